/*
 * Captures the environment variables the layer uses into one struct: read takes them as they are
 * now, and process keeps the first result for the rest of the run.
 */
#include "platform/core/Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kq::plat {

namespace {

std::string variable(const char *name) {
  const char *v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

Environment Environment::read() {
  Environment env;
  env.xdgDataHome = variable("XDG_DATA_HOME");
  env.xdgDataDirs = variable("XDG_DATA_DIRS");
  if (env.xdgDataDirs.empty()) env.xdgDataDirs = "/usr/local/share:/usr/share";
  env.home = variable("HOME");
  if (env.home.empty()) {
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir) env.home = pw->pw_dir;
  }
  env.settingsFile = variable("KQINPUT_SETTINGS");
  env.wayland = !variable("WAYLAND_DISPLAY").empty() || variable("XDG_SESSION_TYPE") == "wayland";
  return env;
}

const Environment &Environment::process() {
  // The static is set on first use, once even with several threads asking; later changes to the
  // environment are not seen.
  static const Environment env = read();
  return env;
}

bool testHooksBuilt() {
#ifdef KQ_TEST_HOOKS
  return true;
#else
  return false;
#endif
}

}  // namespace kq::plat
