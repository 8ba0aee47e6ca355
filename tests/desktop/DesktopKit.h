// A desktop of the test's own, as a user has one: an X server (Xvfb), a
// session bus that starts only dconf on demand, a window manager (openbox),
// and IBus's daemon started the way desktops start it (--xim, its panel,
// its dconf configuration) with kqinput's staged component, kqpinyin the
// user's engine in that configuration. Real programs type into it through
// XTest, and what they show is read back from the X server. Every process
// is the test's child, stopped by its pid in the reverse order; the
// environment goes to everything the test starts.
//
// Clients report on standard output, one line each ("window XID SCALE",
// "caret X Y W H" in device pixels of window XID, "text JSON", ...); a
// Program keeps their lines.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace kqtest {

using std::chrono::milliseconds;

// A child process, its standard output a pipe read line by line; its
// standard input a pipe too, closed to tell a client to end.
class Program {
 public:
  Program(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});
  ~Program();  // stop()
  Program(const Program &) = delete;
  Program &operator=(const Program &) = delete;

  bool running();
  pid_t pid() const { return pid_; }
  // SIGTERM, a bounded wait, then SIGKILL; by pid.
  void stop();
  // Reads what has arrived (never blocks).
  void poll();
  const std::vector<std::string> &lines() { return poll(), lines_; }
  // The last line that starts with "word ", without it; none yet.
  std::optional<std::string> last(const std::string &word);

 private:
  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
};

struct XRect {
  int x = 0, y = 0, width = 0, height = 0;
  int bottom() const { return y + height; }
};

class Desktop {
 public:
  struct Options {
    // Extra environment of IBus's daemon and so of kqinput ("NAME=value").
    std::vector<std::string> daemonEnv;
  };
  Desktop();
  ~Desktop();
  Desktop(const Desktop &) = delete;
  Desktop &operator=(const Desktop &) = delete;

  // Starts everything and waits until IBus's panel has made kqpinyin the
  // engine.
  bool start(const Options &options);
  bool start() { return start(Options{}); }
  // Waits until pred() holds (the X server and the programs' lines polled).
  bool waitFor(const std::function<bool()> &pred, milliseconds limit = std::chrono::seconds(20));
  Display *display() const { return display_; }

  // ---- XTest ----
  // Each character as its US key, Shift around the shifted ones; keysym
  // names in braces ("{Escape}", "{Return}") as one key.
  void type(const std::string &keys);
  void key(const std::string &keysymName, unsigned modifiers = 0);  // 1 Shift, 4 Control
  void click(int x, int y);

  // ---- Windows ----
  // The window of a program's top level, frame excluded, in root pixels.
  std::optional<XRect> rootRect(unsigned long window);
  // kqinput's bar or tip, while mapped; none otherwise.
  std::optional<XRect> bar();
  std::optional<XRect> tip();
  bool tipExists();  // made at all (mapped or not)
  // The window manager's frame around window moves to (x, y).
  void move(unsigned long window, int x, int y);
  // Asks the window manager to focus window and waits until the X server
  // has the keyboard focus in it.
  bool focus(unsigned long window);
  // The first top-level window of this WM_CLASS class.
  std::optional<unsigned long> windowOfClass(const std::string &resClass);
  // The bounding box of the pixels of one colour in a window's rectangle.
  std::optional<XRect> pixelsOf(unsigned long window, unsigned rgb);

  const std::string &folder() const { return folder_; }

 private:
  std::optional<XRect> kqinputWindow(const std::string &title);
  bool startX();
  bool startBus();
  bool startWindowManager();
  bool startIBus(const Options &options);

  std::string folder_;
  std::unique_ptr<Program> xvfb_, bus_, wm_, ibus_;
  std::string displayName_, busAddress_;
  Display *display_ = nullptr;
};

// Parses "caret X Y W H" and "window XID SCALE" lines.
std::optional<XRect> caretOf(const std::string &fields);
std::optional<unsigned long> windowOf(const std::string &fields);

}  // namespace kqtest
