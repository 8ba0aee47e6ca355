/*
 * Starts a private ibus-daemon, connects clients to it and turns the signals they receive into
 * plain records. The daemon's start() puts its address into this process's environment, so a bus
 * object has to be created after it, and a context after the bus. Signal handlers append to the
 * context's signals vector while GLib's default main context runs, which the waiting helpers and
 * key() take care of. The remaining functions start, find and stop processes, partly through
 * /proc, and map characters to key codes.
 */
#include "IBusTestKit.h"

#include <ibus.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "PipedChild.h"
#include "platform/core/KeyCodes.h"
#include "platform/testing/TestSupport.h"

namespace kqtest {

namespace {

using Clock = std::chrono::steady_clock;

std::string utf8Of(IBusText *t) {
  const gchar *s = t ? ibus_text_get_text(t) : nullptr;
  return s ? s : "";
}

std::string escapeJson(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

std::string jsonList(const std::vector<std::string> &v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ",\"" : "\"") + escapeJson(v[i]) + "\"";
  return out + "]";
}

// Inverts macKeyFromEvdev by trying the codes from 0 to 255, so the lowest one wins when several
// map to the same key. The result 0 means no match, and usIBusKey relies on that.
unsigned evdevOf(uint16_t macKey) {
  for (unsigned e = 0; e < 256; ++e) {
    if (kq::plat::keys::macKeyFromEvdev(e) == macKey) return e;
  }
  return 0;
}

constexpr unsigned kShiftL = 0xffe1, kEvLeftShift = 42;

void record(IBusTestContext *self, IBusSignal s) { self->signals.push_back(std::move(s)); }

}  // namespace

bool iterateUntil(const std::function<bool()> &pred, milliseconds limit) {
  const auto end = Clock::now() + limit;
  // The condition is tested before the time, so one that already holds succeeds even with a zero
  // limit, and it gets a last test once the limit has passed. The iteration does not block; the
  // short sleep happens only when nothing was dispatched, which keeps a burst of events fast
  // without spinning when idle.
  while (!pred()) {
    if (Clock::now() >= end) return pred();
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

void iterateFor(milliseconds span) { iterateUntil([] { return false; }, span); }

// ---- the daemon ----

IBusDaemon::IBusDaemon(std::string componentPath, std::string folder) : componentPath_(std::move(componentPath)) {
  if (folder.empty()) folder = freshFolder("ibus");
  addressFile_ = folder + "/address";
}

IBusDaemon::~IBusDaemon() { stop(); }

bool IBusDaemon::running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }

bool IBusDaemon::start(const std::vector<std::string> &extra, milliseconds limit,
                       const std::vector<std::string> &launcher) {
  // Both variables are set before the fork so that the child inherits them, and they stay set so
  // that libibus in this process looks for the same daemon. A leftover address file is removed as
  // well, since the wait below takes the file's existence as the sign that the daemon is
  // listening.
  setenv("IBUS_ADDRESS_FILE", addressFile_.c_str(), 1);
  setenv("IBUS_COMPONENT_PATH", componentPath_.c_str(), 1);
  ::unlink(addressFile_.c_str());
  std::vector<std::string> args = launcher;
  for (const char *a : {"ibus-daemon", "--panel=disable", "--config=disable", "--cache=none"}) args.push_back(a);
  args.insert(args.end(), extra.begin(), extra.end());
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    // Reached only when the exec failed. _exit ends the child without running the exit handlers or
    // flushing the stdio buffers it copied from the test process.
    _exit(127);
  }
  // The address file appears once the daemon listens; then a connection.
  struct stat st;
  if (!iterateUntil([&] { return ::stat(addressFile_.c_str(), &st) == 0 || !running(); }, limit) || !running()) {
    return false;
  }
  ibus_init();
  return iterateUntil([] {
    IBusBus *b = ibus_bus_new();
    const bool up = ibus_bus_is_connected(b);
    g_object_unref(b);
    return up;
  }, limit);
}

void IBusDaemon::stop() {
  if (pid_ <= 0) return;
  // The engines it started save as they end, into the test's folders,
  // which go once the test is over: they are waited for too.
  const std::vector<pid_t> engines = processesOf(std::string(), pid_);
  // The engines have to be listed before this point: once the daemon has ended, its children get
  // another parent and a search by its pid would no longer find them.
  stopChild(pid_);
  pid_ = -1;
  // These are grandchildren, which waitpid cannot reap from here, so their end is watched through
  // /proc. Each one has its own ten seconds.
  for (pid_t e : engines) {
    if (!waitGone(e, std::chrono::seconds(10))) ::kill(e, SIGKILL);
  }
}

// ---- signals ----

std::string IBusSignal::json() const {
  // The kind goes in unescaped because the handlers below set it from plain literals; text that
  // comes from the engine passes through escapeJson.
  std::string j = "{\"signal\":\"" + kind + "\"";
  if (kind == "commit" || kind == "preedit" || kind == "auxiliary") j += ",\"text\":\"" + escapeJson(text) + "\"";
  if (kind == "preedit") {
    j += ",\"cursor\":" + std::to_string(cursor) + ",\"underlined\":" + (underlined ? "true" : "false");
  }
  if (kind == "preedit" || kind == "lookup" || kind == "auxiliary") j += std::string(",\"visible\":") + (visible ? "true" : "false");
  if (kind == "lookup") {
    j += ",\"candidates\":" + jsonList(candidates) + ",\"labels\":" + jsonList(labels) +
         ",\"highlight\":" + std::to_string(highlight);
  }
  if (kind == "properties") {
    std::vector<std::string> keys, labelsOf;
    for (const auto &p : properties) keys.push_back(p.first), labelsOf.push_back(p.second);
    j += ",\"keys\":" + jsonList(keys) + ",\"labels\":" + jsonList(labelsOf);
  }
  // The cursor field doubles as the number of characters to delete, as the delete-surrounding-text
  // handler stores it there.
  if (kind == "delete") j += ",\"offset\":" + std::to_string(offset) + ",\"count\":" + std::to_string(cursor);
  return j + "}";
}

// ---- the bus ----

IBusTestBus::IBusTestBus() {
  ibus_init();
  bus_ = ibus_bus_new();
}

IBusTestBus::~IBusTestBus() { g_object_unref(bus_); }

bool IBusTestBus::connected() const { return ibus_bus_is_connected(bus_); }

std::string IBusTestBus::globalEngine() {
  IBusEngineDesc *d = connected() ? ibus_bus_get_global_engine(bus_) : nullptr;
  if (!d) return "";
  std::string name = ibus_engine_desc_get_name(d);
  g_object_unref(d);
  return name;
}

bool IBusTestBus::setGlobalEngine(const std::string &name) {
  return connected() && ibus_bus_set_global_engine(bus_, name.c_str());
}

bool IBusTestBus::exitDaemon() { return connected() && ibus_bus_exit(bus_, FALSE); }

// ---- contexts ----

IBusTestContext::IBusTestContext(IBusTestBus &bus, const std::string &clientName, unsigned caps) {
  // On either early return ctx_ stays null, valid() reports false, and the methods that talk to
  // IBus do nothing or return an empty or false result.
  if (!bus.connected()) return;
  ctx_ = ibus_bus_create_input_context(bus.bus(), clientName.c_str());
  if (!ctx_) return;
  ibus_input_context_set_capabilities(ctx_, caps);
  // The unary plus turns the captureless lambda into the plain function pointer that G_CALLBACK
  // can cast. The object itself travels as user data, so its address has to stay the same for as
  // long as the handlers are connected.
  g_signal_connect(ctx_, "commit-text", G_CALLBACK(+[](IBusInputContext *, IBusText *t, IBusTestContext *self) {
    IBusSignal s;
    s.kind = "commit";
    s.text = utf8Of(t);
    record(self, s);
  }), this);
  g_signal_connect(ctx_, "update-preedit-text",
                   G_CALLBACK(+[](IBusInputContext *, IBusText *t, guint cursor, gboolean visible, IBusTestContext *self) {
    IBusSignal s;
    s.kind = "preedit";
    s.text = utf8Of(t);
    s.cursor = cursor;
    s.visible = visible;
    const guint chars = t ? ibus_text_get_length(t) : 0;
    if (t && t->attrs) {
      for (guint i = 0; IBusAttribute *a = ibus_attr_list_get(t->attrs, i); ++i) {
        // One single attribute has to span the text. For six characters, an underline from 0 to 6
        // sets the flag, but two underlines from 0 to 2 and from 2 to 6 do not. Lengths and
        // indexes count characters, not UTF-8 bytes.
        if (ibus_attribute_get_attr_type(a) == IBUS_ATTR_TYPE_UNDERLINE &&
            ibus_attribute_get_value(a) == IBUS_ATTR_UNDERLINE_SINGLE && ibus_attribute_get_start_index(a) == 0 &&
            ibus_attribute_get_end_index(a) >= chars) {
          s.underlined = true;
        }
      }
    }
    record(self, s);
  }), this);
  g_signal_connect(ctx_, "show-preedit-text", G_CALLBACK(+[](IBusInputContext *, IBusTestContext *self) {
    IBusSignal s;
    s.kind = "preedit-show";
    record(self, s);
  }), this);
  g_signal_connect(ctx_, "hide-preedit-text", G_CALLBACK(+[](IBusInputContext *, IBusTestContext *self) {
    IBusSignal s;
    s.kind = "preedit-hide";
    record(self, s);
  }), this);
  g_signal_connect(ctx_, "register-properties", G_CALLBACK(+[](IBusInputContext *, IBusPropList *list, IBusTestContext *self) {
    IBusSignal s;
    s.kind = "properties";
    for (guint i = 0; IBusProperty *p = ibus_prop_list_get(list, i); ++i) {
      s.properties.emplace_back(ibus_property_get_key(p), utf8Of(ibus_property_get_label(p)));
    }
    record(self, s);
  }), this);
  g_signal_connect(ctx_, "update-lookup-table",
                   G_CALLBACK(+[](IBusInputContext *, IBusLookupTable *table, gboolean visible, IBusTestContext *self) {
    IBusSignal s;
    s.kind = "lookup";
    s.visible = visible;
    const guint n = ibus_lookup_table_get_number_of_candidates(table);
    for (guint i = 0; i < n; ++i) {
      s.candidates.push_back(utf8Of(ibus_lookup_table_get_candidate(table, i)));
      // A candidate without a label adds no entry, so labels can be shorter than candidates.
      if (IBusText *label = ibus_lookup_table_get_label(table, i)) s.labels.push_back(utf8Of(label));
    }
    s.highlight = ibus_lookup_table_get_cursor_pos(table);
    record(self, s);
  }), this);
  g_signal_connect(ctx_, "update-auxiliary-text",
                   G_CALLBACK(+[](IBusInputContext *, IBusText *t, gboolean visible, IBusTestContext *self) {
    IBusSignal s;
    s.kind = "auxiliary";
    s.text = utf8Of(t);
    s.visible = visible;
    record(self, s);
  }), this);
  // Hiding is recorded under the same kind as an update, with empty text and visible left false,
  // so a reader of the last auxiliary signal sees the current state.
  g_signal_connect(ctx_, "hide-auxiliary-text", G_CALLBACK(+[](IBusInputContext *, IBusTestContext *self) {
    IBusSignal s;
    s.kind = "auxiliary";
    record(self, s);
  }), this);
  g_signal_connect(ctx_, "delete-surrounding-text",
                   G_CALLBACK(+[](IBusInputContext *, gint offset, guint n, IBusTestContext *self) {
    IBusSignal s;
    s.kind = "delete";
    s.offset = offset;
    s.cursor = n;
    record(self, s);
  }), this);
}

IBusTestContext::~IBusTestContext() {
  if (!ctx_) return;
  // The handlers go first, so that nothing emitted while the proxy is being destroyed can write
  // into this dying object.
  g_signal_handlers_disconnect_by_data(ctx_, this);
  ibus_proxy_destroy(IBUS_PROXY(ctx_));
  g_object_unref(ctx_);
}

void IBusTestContext::focusIn() {
  if (ctx_) ibus_input_context_focus_in(ctx_);
}
void IBusTestContext::focusOut() {
  if (ctx_) ibus_input_context_focus_out(ctx_);
}
void IBusTestContext::reset() {
  if (ctx_) ibus_input_context_reset(ctx_);
}
void IBusTestContext::propertyActivate(const std::string &name) {
  if (ctx_) ibus_input_context_property_activate(ctx_, name.c_str(), PROP_STATE_UNCHECKED);
}
void IBusTestContext::setCursorLocation(int x, int y, int w, int h) {
  if (ctx_) ibus_input_context_set_cursor_location(ctx_, x, y, w, h);
}
void IBusTestContext::setSurroundingText(const std::string &utf8, unsigned cursor, unsigned anchor) {
  if (ctx_) ibus_input_context_set_surrounding_text(ctx_, ibus_text_new_from_string(utf8.c_str()), cursor, anchor);
}

std::string IBusTestContext::engine() {
  IBusEngineDesc *d = ctx_ ? ibus_input_context_get_engine(ctx_) : nullptr;
  return d ? ibus_engine_desc_get_name(d) : "";
}

bool IBusTestContext::setEngine(const std::string &name, milliseconds limit) {
  if (!ctx_) return false;
  const auto end = Clock::now() + limit;
  // Each round sends the request again and polls for up to three seconds. A round that begins just
  // before the limit still runs in full, so the call can take about three seconds longer than the
  // limit.
  while (Clock::now() < end) {
    ibus_input_context_set_engine(ctx_, name.c_str());
    if (iterateUntil([&] { return engine() == name; }, std::chrono::seconds(3))) return true;
  }
  return engine() == name;
}

bool IBusTestContext::key(unsigned keyval, unsigned keycode, unsigned state) {
  if (!ctx_) return false;
  const bool handled = ibus_input_context_process_key_event(ctx_, keyval, keycode, state);
  // Signals the engine sent before its answer are queued by now.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return handled;
}

std::vector<bool> IBusTestContext::type(const std::string &ascii) {
  std::vector<bool> answers;
  for (char c : ascii) {
    UsIBusKey k;
    if (!usIBusKey(c, &k)) {
      // A character without a US key sends nothing but still gets an answer, so answers[i] belongs
      // to ascii[i].
      answers.push_back(false);
      continue;
    }
    // The state given with an event describes the modifiers held before it. A shifted character
    // therefore sends Shift down with state 0, the key down and up with the Shift mask, and Shift
    // up with the mask still set.
    if (k.shift) key(kShiftL, kEvLeftShift, 0);
    const unsigned state = k.shift ? IBUS_SHIFT_MASK : 0;
    answers.push_back(key(k.keyval, k.keycode, state));
    key(k.keyval, k.keycode, state | IBUS_RELEASE_MASK);
    if (k.shift) key(kShiftL, kEvLeftShift, IBUS_SHIFT_MASK | IBUS_RELEASE_MASK);
  }
  return answers;
}

void IBusTestContext::tapShift() {
  key(kShiftL, kEvLeftShift, 0);
  key(kShiftL, kEvLeftShift, IBUS_SHIFT_MASK | IBUS_RELEASE_MASK);
}

std::vector<IBusSignal> IBusTestContext::take() {
  std::vector<IBusSignal> out;
  out.swap(signals);
  return out;
}

bool IBusTestContext::waitFor(const std::string &kind, milliseconds limit) {
  // Only signals recorded after this call count; one that is already in the list does not end the
  // wait. Positions are compared by index because the vector may reallocate as handlers append to
  // it.
  const size_t from = signals.size();
  return iterateUntil([&] {
    for (size_t i = from; i < signals.size(); ++i) {
      if (signals[i].kind == kind) return true;
    }
    return false;
  }, limit);
}

std::string IBusTestContext::committed() const {
  std::string all;
  for (const IBusSignal &s : signals) {
    if (s.kind == "commit") all += s.text;
  }
  return all;
}

Run runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env, milliseconds limit) {
  Run run;
  const PipedChild child = spawnPiped(argv, env, PipedStreams::kOutAndError);
  if (child.pid < 0) return run;
  const pid_t pid = child.pid;
  const int out = child.out;
  const auto end = Clock::now() + limit;
  int status = 0;
  bool done = false, killed = false;
  char buf[4096];
  while (true) {
    ssize_t n;
    while ((n = ::read(out, buf, sizeof buf)) > 0) run.output.append(buf, size_t(n));
    if (!done && ::waitpid(pid, &status, WNOHANG) == pid) done = true;
    if (done && n <= 0) break;
    if (!done && Clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // The loop goes round once more after the kill and collects what the program had written
      // before it ends.
      done = killed = true;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  ::close(out);
  // A program that died of a signal of its own also keeps the code -1, as WIFEXITED is false for
  // it.
  if (!killed && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  return run;
}

namespace {
// A line such as "812 (prog) S 640" gives 640. With a space in the name, as in "812 (my prog) S
// 640", the fields shift, the last conversion fails and the result is 0, the same as for a process
// that has gone.
pid_t parentOf(pid_t pid) {
  FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  int p = 0, ppid = 0;
  char comm[256] = {0}, state = 0;
  // The name may hold spaces; the program's does not.
  const bool read = std::fscanf(f, "%d %255s %c %d", &p, comm, &state, &ppid) == 4;
  std::fclose(f);
  return read ? pid_t(ppid) : 0;
}
}  // namespace

std::vector<pid_t> processesOf(const std::string &path, pid_t parent) {
  std::vector<pid_t> out;
  DIR *proc = ::opendir("/proc");
  if (!proc) return out;
  while (dirent *e = ::readdir(proc)) {
    // Entries that are not processes, such as "self", convert to 0 and are skipped.
    const pid_t pid = pid_t(std::strtol(e->d_name, nullptr, 10));
    if (pid <= 0) continue;
    char exe[PATH_MAX];
    const std::string link = std::string("/proc/") + e->d_name + "/exe";
    const ssize_t n = ::readlink(link.c_str(), exe, sizeof exe - 1);
    // The link cannot be read for kernel threads, zombies or processes this user may not inspect,
    // so these are left out even when path is empty.
    if (n <= 0) continue;
    // readlink does not terminate what it writes; the byte held back from the size above leaves
    // room for this.
    exe[n] = 0;
    if ((path.empty() || path == exe) && (parent == 0 || parentOf(pid) == parent)) out.push_back(pid);
  }
  ::closedir(proc);
  return out;
}

void stopChild(pid_t pid, milliseconds limit) {
  ::kill(pid, SIGTERM);
  int status = 0;
  const auto end = Clock::now() + limit;
  // waitpid returns 0 while the child runs and its pid once it is reaped; an error also ends the
  // loop. The wait sleeps without running the main context, so no IBus signals are delivered
  // during it.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
}

bool waitGone(pid_t pid, milliseconds limit) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  // A missing stat file means the process has been reaped. A line that does not parse counts as
  // still there, and polling continues.
  return iterateUntil([&] {
    FILE *f = std::fopen(stat.c_str(), "r");
    if (!f) return true;
    // A zombie child of the daemon counts as gone.
    int p = 0;
    char comm[256] = {0}, state = 0;
    const bool read = std::fscanf(f, "%d %255s %c", &p, comm, &state) == 3;
    std::fclose(f);
    return read && state == 'Z';
  }, limit);
}

bool usIBusKey(char c, UsIBusKey *out) {
  // The cast through unsigned char keeps a byte of 0x80 or above from being sign-extended into a
  // huge code point.
  const auto key = kq::plat::keys::usKeyFor(char32_t(static_cast<unsigned char>(c)));
  if (!key) return false;
  // For printable ASCII the keysym equals the character code, so 'a' is 0x61. Control characters
  // have keysyms of their own, hence the switch; both line endings become Return.
  unsigned keyval = static_cast<unsigned char>(c);
  switch (c) {
    case '\n':
    case '\r': keyval = IBUS_KEY_Return; break;
    case '\t': keyval = IBUS_KEY_Tab; break;
    case '\b': keyval = IBUS_KEY_BackSpace; break;
    case 0x1b: keyval = IBUS_KEY_Escape; break;
    default: break;
  }
  *out = UsIBusKey{keyval, evdevOf(key->code), key->shift};
  // A key that evdevOf could not map is reported as false, although *out has already been written
  // by then.
  return out->keycode != 0;
}

}  // namespace kqtest
