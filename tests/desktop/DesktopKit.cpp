/*
 * Brings up a private X desktop for tests (Xvfb, a session bus, openbox and an IBus daemon with
 * kqpinyin chosen), then sends it keys and clicks and reads back its windows and pixels.
 * Desktop::start runs the steps in that order because each needs the ones before it, and passes
 * addresses on through this process's environment. Every server is a Program, whose output lines
 * tell when Xvfb and the bus are ready. Nearly everything here is asynchronous, so readiness is
 * polled with waitFor. The destructor takes the desktop down from IBus back to the X server.
 */
#include "DesktopKit.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "IBusTestKit.h"
#include "PipedChild.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

namespace kqtest {

namespace {

using Clock = std::chrono::steady_clock;

// The windows kqinput names (input/KQCandWindow.cpp, KQTipsWindow.cpp).
constexpr const char *kBarTitle = "kqinput candidates";
// Both titles are compared whole with the window's own, so a change in kqinput needs the same
// change here.
constexpr const char *kTipTitle = "kqinput tip";

// Splits at the first '=', so "XMODIFIERS=@im=ibus" sets the value "@im=ibus". An empty value
// removes the variable instead of setting it empty, and an entry without '=' is ignored.
void setEnv(const std::string &entry) {
  const size_t eq = entry.find('=');
  if (eq == std::string::npos) return;
  const std::string name = entry.substr(0, eq), value = entry.substr(eq + 1);
  if (value.empty()) {
    unsetenv(name.c_str());
  } else {
    setenv(name.c_str(), value.c_str(), 1);
  }
}

// Gives an empty string for a window that has no title or is already gone. Xlib allocates the
// name, so it is copied and then freed with XFree.
std::string titleOf(Display *d, Window w) {
  char *name = nullptr;
  if (!XFetchName(d, w, &name) || !name) return {};
  std::string s = name;
  XFree(name);
  return s;
}

// Another program's window can go between listing it and reading it (a
// BadWindow); Xlib's default handler would then exit the test, its desktop
// left running. The call fails instead, as the callers expect.
int keepGoing(Display *, XErrorEvent *) { return 0; }

}  // namespace

// ---- Program ----

Program::Program(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
  const PipedChild child = spawnPiped(argv, env, PipedStreams::kInAndOut);
  pid_ = child.pid;
  out_ = child.out;
  in_ = child.in;
}

Program::~Program() { stop(); }

// WNOHANG makes this a check without waiting, and it also reaps a child that has ended. pid_ is
// then cleared so that stop() cannot signal a number the system may have given to another process.
bool Program::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

// The order matters: closing the input lets a client end by itself, stopChild ends one that has
// not, and poll() then collects the last output before its pipe is closed. Each member is reset to
// -1, so a second call, as from the destructor, does nothing more.
void Program::stop() {
  if (in_ >= 0) ::close(in_);  // a client's cue to end
  in_ = -1;
  if (pid_ > 0) stopChild(pid_);
  pid_ = -1;
  poll();
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

// Moves whatever the child has written into lines_, without the line feeds. An unfinished line
// waits in partial_ for a later call: "a 1\nb" adds the line "a 1" and keeps "b". It relies on a
// read of out_ returning at once when there is nothing to read.
void Program::poll() {
  if (out_ < 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) break;
    partial_.append(buf, size_t(n));
  }
  for (size_t nl = partial_.find('\n'); nl != std::string::npos; nl = partial_.find('\n')) {
    lines_.push_back(partial_.substr(0, nl));
    partial_.erase(0, nl + 1);
  }
}

// Searches from the newest line back and returns what follows the word and one space. For "caret",
// the line "caret 1 2 3 4" gives "1 2 3 4", while "carets 1" does not match.
std::optional<std::string> Program::last(const std::string &word) {
  poll();
  const std::string lead = word + " ";
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (it->rfind(lead, 0) == 0) return it->substr(lead.size());
  }
  return std::nullopt;
}

// All four numbers must be there; a shorter report gives no rectangle rather than a partly filled
// one.
std::optional<XRect> caretOf(const std::string &fields) {
  XRect r;
  if (std::sscanf(fields.c_str(), "%d %d %d %d", &r.x, &r.y, &r.width, &r.height) != 4) return std::nullopt;
  return r;
}

// 0 is X's None, so it counts as no window.
std::optional<unsigned long> windowOf(const std::string &fields) {
  unsigned long w = 0;
  if (std::sscanf(fields.c_str(), "%lu", &w) != 1 || w == 0) return std::nullopt;
  return w;
}

// ---- Desktop ----

Desktop::Desktop() : folder_(freshFolder("desktop")) {}

Desktop::~Desktop() {
  // Closed while Xvfb still runs: by default Xlib exits the whole process when it finds its
  // connection lost.
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  // The daemon first (it ends kqinput, which saves), then what it stood on.
  if (ibus_) {
    const pid_t daemon = ibus_->pid();
    // Listed while the daemon is alive, since its children get another parent once it is gone and
    // could no longer be found through it.
    const std::vector<pid_t> children = daemon > 0 ? processesOf(std::string(), daemon) : std::vector<pid_t>{};
    ibus_->stop();
    for (pid_t p : children) {
      // Each child gets up to 10 seconds to finish its saving before it is killed.
      if (!waitGone(p, std::chrono::seconds(10))) ::kill(p, SIGKILL);
    }
  }
  wm_.reset();
  bus_.reset();
  xvfb_.reset();
}

// Tries pred about every 20 ms. It runs at least once even with a limit of zero, and once more
// after the limit, so a condition met during the last sleep still counts. A slow pred is not
// interrupted and can overrun the limit.
bool Desktop::waitFor(const std::function<bool()> &pred, milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() >= end) return pred();
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

bool Desktop::startX() {
  // With -displayfd 1, Xvfb picks a free display number itself and prints it once it is ready, so
  // parallel runs do not collide. An output of "99" becomes the display ":99".
  xvfb_ = std::make_unique<Program>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24",
                                                              "-nolisten", "tcp"});
  // The wait also ends when Xvfb exits, so a failed start does not take the full 20 seconds; the
  // next line tells the two apart.
  if (!waitFor([&] { return !xvfb_->lines().empty() || !xvfb_->running(); }, std::chrono::seconds(20))) return false;
  if (xvfb_->lines().empty()) return false;
  displayName_ = ":" + xvfb_->lines().front();
  setenv("DISPLAY", displayName_.c_str(), 1);
  display_ = XOpenDisplay(displayName_.c_str());
  XSetErrorHandler(keepGoing);
  return display_ != nullptr;
}

// A bus that starts nothing installed on demand but dconf, which the
// daemon's configuration and GSettings write through, as on a desktop.
bool Desktop::startBus() {
  const std::string services = folder_ + "/services";
  kq::plat::makeDirs(services);
  kq::plat::writeAtomic(services + "/ca.desrt.dconf.service",
                        std::string("[D-BUS Service]\nName=ca.desrt.dconf\nExec=/usr/libexec/dconf-service\n"));
  const std::string config = folder_ + "/session-bus.conf";
  kq::plat::writeAtomic(config, "<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=" + folder_ +
                                    "</listen><auth>EXTERNAL</auth><servicedir>" + services +
                                    "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
  bus_ = std::make_unique<Program>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"});
  // The bus prints its address once it is listening, so the first line is both the sign of
  // readiness and the value clients need. As above, an early exit ends the wait too.
  if (!waitFor([&] { return !bus_->lines().empty() || !bus_->running(); }, std::chrono::seconds(20))) return false;
  if (bus_->lines().empty()) return false;
  busAddress_ = bus_->lines().front();
  setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
  return true;
}

// Started before IBus's XIM server and without it: a window manager that
// opened an input method would wait on one that is not there yet.
bool Desktop::startWindowManager() {
  wm_ = std::make_unique<Program>(std::vector<std::string>{"openbox", "--sm-disable"},
                                  std::vector<std::string>{"XMODIFIERS="});
  // A window manager that follows the EWMH standard sets this property on the root window, so its
  // presence shows that openbox has taken over.
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  return waitFor([&] {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    // The call returns Success for a property that does not exist too, with no items, so n has to
    // be checked as well.
    const bool has = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &n, &after, &data) == Success &&
                     n == 1;
    if (data) XFree(data);
    return has;
  }, std::chrono::seconds(20));
}

// As desktops start it, with XIM and the panel; its own component folder
// first (an installed copy of ours in the system's must not serve), and no
// registry cache, which is shared with the machine.
bool Desktop::startIBus(const Options &options) {
  // An address file in the test's own folder keeps clients on this daemon and away from one of the
  // user's session. Its appearance is also the sign, below, that the daemon is up.
  const std::string address = folder_ + "/ibus-address";
  setenv("IBUS_ADDRESS_FILE", address.c_str(), 1);
  std::vector<std::string> env{"IBUS_COMPONENT_PATH=" + stagedPrefix() + "/share/ibus/component:/usr/share/ibus/component"};
  env.insert(env.end(), options.daemonEnv.begin(), options.daemonEnv.end());
  // The user chose kqpinyin, as registration records it. IBus's panel
  // selects the first of preload-engines once it is up; on a fresh
  // configuration it would select a keyboard layout instead, whenever it
  // gets there (dconf starts on demand), over an engine set before it.
  const Run chosen = runProgram({"gsettings", "set", "org.freedesktop.ibus.general", "preload-engines", "['kqpinyin']"},
                                {}, std::chrono::seconds(20));
  if (chosen.code != 0) {
    std::fprintf(stderr, "desktop: setting preload-engines gave %d (%s)\n", chosen.code, chosen.output.c_str());
    return false;
  }
  // A longer reply timeout than a desktop's 15 s: a sanitizer build of
  // kqinput on a loaded machine can take longer to offer its engine, and a
  // creation the daemon gave up on leaves it unable to make the engine again.
  ibus_ = std::make_unique<Program>(
      std::vector<std::string>{"ibus-daemon", "--xim", "--cache=none", "--timeout=120000"}, env);
  struct stat st;
  // This wait also ends when the daemon exits; the engine check below then decides the result.
  if (!waitFor([&] { return ::stat(address.c_str(), &st) == 0 || !ibus_->running(); }, std::chrono::seconds(30)))
    return false;
  // The panel's own choice: one the harness made could be replaced by it.
  Run now;
  const bool up = waitFor([&] {
    now = runProgram({"ibus", "engine"}, {}, std::chrono::seconds(20));
    return now.code == 0 && now.output.rfind("kqpinyin", 0) == 0;
  }, std::chrono::seconds(90));
  if (!up) std::fprintf(stderr, "desktop: `ibus engine` gave %d (%s)\n", now.code, now.output.c_str());
  return up;
}

// The environment is set before the first child starts, so all of them inherit it. The chain of &&
// stops at the first step that fails and names it on standard error; whatever did start is taken
// down by the destructor.
bool Desktop::start(const Options &options) {
  for (const char *e : {"GTK_IM_MODULE=ibus", "QT_IM_MODULE=ibus", "XMODIFIERS=@im=ibus", "LANG=C.UTF-8",
                        "LC_ALL=", "GSETTINGS_BACKEND=dconf", "NO_AT_BRIDGE=1", "GTK_A11Y=none", "GDK_BACKEND=x11",
                        "QT_QPA_PLATFORM=xcb", "XDG_SESSION_TYPE=x11", "WAYLAND_DISPLAY=", "GDK_SCALE=",
                        "QT_SCALE_FACTOR="}) {
    setEnv(e);
  }
  const auto step = [](bool ok, const char *what) {
    if (!ok) std::fprintf(stderr, "desktop: %s did not come up\n", what);
    return ok;
  };
  return step(startX(), "the X server") && step(startBus(), "the session bus") &&
         step(startWindowManager(), "the window manager") && step(startIBus(options), "IBus with kqpinyin");
}

// ---- XTest ----

void Desktop::key(const std::string &keysymName, unsigned modifiers) {
  // The name is an X keysym name such as "Return" or "a". One that is unknown or has no key on the
  // keyboard gives code 0, and nothing is sent.
  const KeySym sym = XStringToKeysym(keysymName.c_str());
  const KeyCode code = XKeysymToKeycode(display_, sym);
  if (!code) return;
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L), control = XKeysymToKeycode(display_, XK_Control_L);
  // The bits are those of X's ShiftMask (1) and ControlMask (4). Modifiers go down before the key
  // and come up after it in reverse order, so the key's events carry them.
  if (modifiers & 1) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
  if (modifiers & 4) XTestFakeKeyEvent(display_, control, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (modifiers & 4) XTestFakeKeyEvent(display_, control, False, CurrentTime);
  if (modifiers & 1) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(milliseconds(15));
}

// Sends one key per character, except that a name in braces is one key: "ni{Return}" sends n, i
// and Return. A '{' with no '}' after it starts no name.
void Desktop::type(const std::string &keys) {
  static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
  for (size_t i = 0; i < keys.size(); ++i) {
    const char c = keys[i];
    if (c == '{') {
      const size_t end = keys.find('}', i);
      if (end != std::string::npos) {
        key(keys.substr(i + 1, end - i - 1));
        i = end;
        continue;
      }
    }
    const bool shift = (c >= 'A' && c <= 'Z') || std::strchr(kShifted, c);
    char name[2] = {c, 0};
    // Keysyms are looked up by name. A letter or digit is its own name, but space, line feed and
    // slash have to be spelled out. 'A' goes as "A" with Shift.
    key(c == ' ' ? "space" : c == '\n' ? "Return" : c == '/' ? "slash" : name, shift ? 1 : 0);
  }
}

// Takes root coordinates; -1 means the screen the pointer is on. XSync waits until the server has
// handled the events, not until the program under the pointer has reacted, so callers have to wait
// for the effect.
void Desktop::click(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

// ---- Windows ----

std::optional<XRect> Desktop::rootRect(unsigned long window) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, window, &a)) return std::nullopt;
  // The position in the attributes is relative to the parent, which for a managed window is often
  // the window manager's frame. Translating the window's own origin gives its place on the screen.
  int x = 0, y = 0;
  Window child;
  if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) return std::nullopt;
  return XRect{x, y, a.width, a.height};
}

std::optional<XRect> Desktop::kqinputWindow(const std::string &title) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  // Only direct children of the root are searched, so the position in their attributes is already
  // in root coordinates and needs no translation.
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) return std::nullopt;
  std::optional<XRect> found;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    // A window that is hidden, or that vanished since the listing, is passed over, so a result
    // means one that is on show.
    if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
    if (titleOf(display_, children[i]) == title) found = XRect{a.x, a.y, a.width, a.height};
  }
  if (children) XFree(children);
  return found;
}

std::optional<XRect> Desktop::bar() { return kqinputWindow(kBarTitle); }
std::optional<XRect> Desktop::tip() { return kqinputWindow(kTipTitle); }

// Unlike tip(), this also counts an unmapped window, so the two together tell a hidden tip from
// one that does not exist.
bool Desktop::tipExists() {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) found = titleOf(display_, children[i]) == kTipTitle;
  if (children) XFree(children);
  return found;
}

// For a managed window the move is a request the window manager carries out in its own time, so
// the new position may not be there yet on return.
void Desktop::move(unsigned long window, int x, int y) {
  XMoveWindow(display_, window, x, y);
  XSync(display_, False);
}

bool Desktop::focus(unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager: the window manager obeys
  e.xclient.data.l[1] = CurrentTime;
  // The message goes to the root window with the substructure masks, which is where EWMH has
  // window managers listen for such requests.
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(display_, False);
  // The focus is in the window or a child of it (GTK focuses one).
  return waitFor([&] {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(display_, &w, &revert);
    // Climbs from the focused window towards the root, at most 8 levels. None (0) and PointerRoot
    // (1) are not real windows, and the root's parent is None, so the condition ends the climb
    // there. With the focus in a direct child, the second round finds the window.
    for (int depth = 0; depth < 8 && w > PointerRoot; ++depth) {
      if (w == window) return true;
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(display_, w, &root, &parent, &children, &n)) return false;
      if (children) XFree(children);
      w = parent;
    }
    return false;
  }, std::chrono::seconds(10));
}

std::optional<unsigned long> Desktop::windowOfClass(const std::string &resClass) {
  // Depth first, down to three levels below the root, so a client window inside a window manager's
  // frame is found. It is a std::function because the lambda has to call itself.
  std::function<std::optional<unsigned long>(Window, int)> search = [&](Window w, int depth) -> std::optional<unsigned long> {
    XClassHint hint{};
    if (XGetClassHint(display_, w, &hint)) {
      const bool match = hint.res_class && resClass == hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      XWindowAttributes a;
      // A match that is not on show does not end the search; it goes on to that window's children
      // and then its siblings.
      if (match && XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable) return w;
    }
    if (depth == 0) return std::nullopt;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::optional<unsigned long> found;
    if (XQueryTree(display_, w, &root, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) found = search(children[i], depth - 1);
    }
    if (children) XFree(children);
    return found;
  };
  return search(DefaultRootWindow(display_), 3);
}

// Returns the smallest rectangle, in root coordinates, that holds every pixel of exactly this
// colour. It reads the root's image over the window's area, so whatever covers the window is read
// as well. A window partly off the screen makes XGetImage fail, which gives no result.
std::optional<XRect> Desktop::pixelsOf(unsigned long window, unsigned rgb) {
  const std::optional<XRect> r = rootRect(window);
  if (!r) return std::nullopt;
  XImage *image = XGetImage(display_, DefaultRootWindow(display_), r->x, r->y, unsigned(r->width),
                            unsigned(r->height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  // The box starts inside out, so the first match sets all four sides and right stays -1 when
  // nothing matches. Matches at x 3 to 7 and y 2, in a window at 100,50, give x 103, y 52, width
  // 5, height 1.
  int left = r->width, top = r->height, right = -1, bottom = -1;
  for (int y = 0; y < r->height; ++y) {
    for (int x = 0; x < r->width; ++x) {
      // The screen was started with a depth of 24, so the low 24 bits are the colour and anything
      // above them is masked off.
      if ((XGetPixel(image, x, y) & 0xffffff) != rgb) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  XDestroyImage(image);
  if (right < 0) return std::nullopt;
  return XRect{r->x + left, r->y + top, right - left + 1, bottom - top + 1};
}

}  // namespace kqtest
