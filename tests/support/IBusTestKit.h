// IBus for tests: a private ibus-daemon in a folder of the test's, and
// clients over libibus that type through it and record what comes back.
// Each test runs inside its own dbus-run-session; the daemon gets its own
// address file and component folder, so nothing reaches the user's IBus.
// The daemon passes its environment to the engines it starts (set what
// kqinput must see before start()). Waits are bounded and run GLib's main
// context, on which libibus delivers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

typedef struct _IBusBus IBusBus;
typedef struct _IBusInputContext IBusInputContext;

namespace kqtest {

using std::chrono::milliseconds;

// Runs GLib's default main context until pred() holds or limit passes.
bool iterateUntil(const std::function<bool()> &pred, milliseconds limit);
// Runs it for a while (for checking that nothing more comes).
void iterateFor(milliseconds span);

class IBusDaemon {
 public:
  // componentPath: the daemon's IBUS_COMPONENT_PATH. folder: where the
  // address file goes (a fresh one of the test's when empty).
  explicit IBusDaemon(std::string componentPath, std::string folder = {});
  ~IBusDaemon();  // stop()
  IBusDaemon(const IBusDaemon &) = delete;
  IBusDaemon &operator=(const IBusDaemon &) = delete;

  // Sets IBUS_ADDRESS_FILE for this process (and the daemon), starts
  // `ibus-daemon --panel=disable --config=disable --cache=none` with extra
  // arguments, and waits until a connection is made. launcher: a command
  // the daemon runs under (setpriv ... --), which execs it in place.
  bool start(const std::vector<std::string> &extra = {}, milliseconds limit = std::chrono::seconds(20),
             const std::vector<std::string> &launcher = {});
  // SIGTERM, a bounded wait, then SIGKILL; by pid. Then the programs it
  // started (kqinput saving) are waited for the same way.
  void stop();
  bool running() const;
  pid_t pid() const { return pid_; }
  const std::string &addressFile() const { return addressFile_; }

 private:
  std::string componentPath_, addressFile_;
  pid_t pid_ = -1;
};

// One signal from the engine, as the client saw it.
struct IBusSignal {
  std::string kind;  // commit, preedit, preedit-show, preedit-hide, properties, lookup, auxiliary, delete
  std::string text;  // commit, preedit, auxiliary
  unsigned cursor = 0;
  bool visible = false;
  bool underlined = false;  // preedit: a single underline over the whole text
  std::vector<std::string> candidates, labels;  // lookup
  unsigned highlight = 0;
  std::vector<std::pair<std::string, std::string>> properties;  // key, label
  int offset = 0;  // delete
  std::string json() const;
};

class IBusTestBus {
 public:
  IBusTestBus();  // connects to the daemon of IBUS_ADDRESS_FILE
  ~IBusTestBus();
  bool connected() const;
  IBusBus *bus() const { return bus_; }
  std::string globalEngine();
  bool setGlobalEngine(const std::string &name);
  // `ibus exit`: the daemon quits (and its engines are told).
  bool exitDaemon();

 private:
  IBusBus *bus_;
};

// Default capabilities: preedit, focus, properties and surrounding text.
inline constexpr unsigned kDefaultCaps = (1u << 0) | (1u << 3) | (1u << 4) | (1u << 5);

class IBusTestContext {
 public:
  IBusTestContext(IBusTestBus &bus, const std::string &clientName, unsigned caps = kDefaultCaps);
  ~IBusTestContext();
  IBusTestContext(const IBusTestContext &) = delete;
  IBusTestContext &operator=(const IBusTestContext &) = delete;
  bool valid() const { return ctx_ != nullptr; }

  void focusIn();
  void focusOut();
  void reset();
  void propertyActivate(const std::string &name);
  void setCursorLocation(int x, int y, int w, int h);
  void setSurroundingText(const std::string &utf8, unsigned cursor, unsigned anchor);
  // set_engine, repeated until get_engine names it (IBus starts the
  // engine's program on demand, which may take a while).
  bool setEngine(const std::string &name, milliseconds limit = std::chrono::seconds(60));
  std::string engine();

  // One key press or release; the engine's answer. The signals it caused
  // have arrived when this returns.
  bool key(unsigned keyval, unsigned keycode, unsigned state);
  // Each character as its US key, pressed and released, Shift around the
  // shifted ones; the press answers.
  std::vector<bool> type(const std::string &ascii);
  // A lone Shift press and release.
  void tapShift();

  std::vector<IBusSignal> signals;  // in arrival order
  std::vector<IBusSignal> take();   // the recorded ones, cleared
  // Waits until a recorded signal of that kind arrives.
  bool waitFor(const std::string &kind, milliseconds limit = std::chrono::seconds(10));
  std::string committed() const;  // all commits so far, joined

 private:
  IBusInputContext *ctx_ = nullptr;
  unsigned held_ = 0;
};

// A program run to its end (killed after limit): its exit code (-1 when it
// was killed or did not start) and its stdout and stderr together. env
// entries "NAME=value" are added to this process's environment, "NAME="
// alone removes NAME.
struct Run {
  int code = -1;
  std::string output;
};
Run runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
               milliseconds limit = std::chrono::seconds(60));

// The processes whose executable is path (any when empty; live ones, by
// pid), children of parent when it is not 0.
std::vector<pid_t> processesOf(const std::string &path, pid_t parent = 0);
// Waits until pid is gone (it need not be our child).
bool waitGone(pid_t pid, milliseconds limit);
// Stops a child of ours: SIGTERM, a bounded wait, then SIGKILL; reaped.
void stopChild(pid_t pid, milliseconds limit = std::chrono::seconds(10));

// The US key of an ASCII character: keysym, evdev scan code, Shift.
struct UsIBusKey {
  unsigned keyval, keycode;
  bool shift;
};
bool usIBusKey(char c, UsIBusKey *out);

}  // namespace kqtest
