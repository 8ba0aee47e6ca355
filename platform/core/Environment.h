// The few environment variables the layer reads, captured once at start so
// that nothing later depends on the environment changing under it.
#pragma once

#include <string>

namespace kq::plat {

struct Environment {
  std::string xdgDataHome;   // XDG_DATA_HOME, may be empty
  std::string xdgDataDirs;   // XDG_DATA_DIRS, else "/usr/local/share:/usr/share"
  std::string home;          // HOME, else the password entry's home
  std::string settingsFile;  // KQINPUT_SETTINGS; honoured only with test hooks
  bool wayland = false;      // WAYLAND_DISPLAY set or XDG_SESSION_TYPE=wayland

  static Environment read();             // reads the variables now
  static const Environment &process();   // read() on first use, then kept
};

// True in builds configured with -DKQ_TEST_HOOKS=ON.
bool testHooksBuilt();

}  // namespace kq::plat
