// kqinput as a process: registration in every branch, and the engine as a
// private ibus-daemon starts it (one copy per bus, its menu, its ends).
// Each case runs in its own dbus-run-session with its own daemon, whose
// environment (offscreen Qt, the fresh folders of this process) kqinput
// inherits.
#include <errno.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "IBusTestKit.h"
#include "common/KQPrefKeys.h"
#include "platform/core/DesktopEntry.h"
#include "platform/core/Files.h"
#include "platform/core/InputSourceRegistry.h"
#include "platform/core/Paths.h"
#include "platform/ims/ibus/Registration.h"
#include "platform/testing/TestSupport.h"

using namespace kqtest;
using std::chrono::seconds;

namespace {

const std::string kKQInput = KQ_KQINPUT;
const std::string kStagedComponents = stagedPrefix() + "/share/ibus/component";

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string readText(const std::string &path) {
  std::optional<kq::plat::Bytes> b = kq::plat::readFile(path, 1 << 20);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

std::vector<kq::plat::InputSource> registered(kq::plat::InputSource::Kind kind) {
  kq::plat::InputSourceRegistry reg(kq::plat::Paths::fromEnvironment(), kq::plat::Bundle::at(stagedPrefix()));
  return reg.list(kind);
}

// Starts a daemon on the staged component and the engine in a focused
// context.
struct Served {
  explicit Served(unsigned capabilities = kDefaultCaps, const std::string &components = kStagedComponents)
      : caps(capabilities), daemon(components) {}
  unsigned caps;
  IBusDaemon daemon;
  std::unique_ptr<IBusTestBus> bus;
  std::unique_ptr<IBusTestContext> ctx;
  bool up() {
    if (!daemon.start()) return false;
    bus = std::make_unique<IBusTestBus>();
    ctx = std::make_unique<IBusTestContext>(*bus, "gtk3-im:gedit", caps);
    ctx->focusIn();
    return ctx->setEngine("kqpinyin");
  }
  pid_t engine() {
    std::vector<pid_t> all = processesOf(kKQInput, daemon.pid());
    return all.size() == 1 ? all[0] : -1;
  }
};

}  // namespace

TEST(KQInputRegister, WithTheStagedFolderNothingIsWritten) {
  const kqtest::Run r = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "input sources: YES")) << r.output;
  EXPECT_TRUE(has(r.output, "the component is in " + kStagedComponents)) << r.output;
  auto methods = registered(kq::plat::InputSource::Kind::Method);
  auto modes = registered(kq::plat::InputSource::Kind::Mode);
  ASSERT_EQ(methods.size(), 1u);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_TRUE(methods[0].enabled && modes[0].enabled);
  EXPECT_EQ(modes[0].engine, "kqpinyin");
}

TEST(KQInputRegister, AnEmptyWritableFolderGetsTheComponentAndADaemonOnItServes) {
  const std::string folder = freshFolder("components");
  const kqtest::Run r = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + folder});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "wrote " + folder + "/kqinput.xml")) << r.output;
  EXPECT_EQ(readText(folder + "/kqinput.xml"), kq::plat::ims::componentXml(kq::plat::Bundle::at(stagedPrefix())));
  struct stat st;
  ASSERT_EQ(::stat((folder + "/kqinput.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "every user's daemon reads it";

  Served s(kDefaultCaps, folder);
  ASSERT_TRUE(s.up());
  ASSERT_TRUE(s.ctx->waitFor("properties", seconds(30)));
  s.ctx->type("nihao ");
  EXPECT_EQ(s.ctx->committed(), "你好");
}

// A folder the user cannot write (here one that cannot be made at all):
// the component goes into the user's own folder, the user's registry cache
// lists it, and the line names the daemon's path that keeps it for good.
TEST(KQInputRegister, AFolderThatCannotBeMadeIsNamedForTheDaemon) {
  const std::string mine = std::string(std::getenv("XDG_DATA_HOME")) + "/ibus/component";
  const std::string cache = std::string(std::getenv("XDG_CACHE_HOME")) + "/ibus/bus/registry";
  const kqtest::Run r = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=/proc/kqinput-none/component"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "/proc/kqinput-none/component cannot be written; wrote " + mine + "/kqinput.xml")) << r.output;
  EXPECT_TRUE(has(r.output, "IBUS_COMPONENT_PATH=/proc/kqinput-none/component:" + mine)) << r.output;
  EXPECT_EQ(readText(mine + "/kqinput.xml"), kq::plat::ims::componentXml(kq::plat::Bundle::at(stagedPrefix())));
  struct stat st;
  ASSERT_EQ(::stat((mine + "/kqinput.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(::stat(cache.c_str(), &st), 0) << "the registry cache that lists it";
}

namespace {

// The command registration leaves to the user, between backquotes after
// "run " or "with ".
std::string namedCommand(const std::string &output) {
  for (const char *lead : {"run `", "with `"}) {
    const size_t at = output.find(lead);
    if (at == std::string::npos) continue;
    const size_t from = at + std::strlen(lead), to = output.find('`', from);
    if (to != std::string::npos) return output.substr(from, to - from);
  }
  return {};
}

// The daemon that the address file names (a daemon started with
// --daemonize is no child of ours).
pid_t daemonOfAddressFile() {
  const char *file = std::getenv("IBUS_ADDRESS_FILE");
  const std::string text = file ? readText(file) : std::string();
  const size_t at = text.find("IBUS_DAEMON_PID=");
  return at == std::string::npos ? -1 : pid_t(std::atol(text.c_str() + at + 16));
}

// The machine's package test installs kqinput into the system's IBus
// folder and cache, which a daemon with --cache=auto reads: a case that
// starts one holds that test's lock shared while it runs.
class SystemIBusFolders {
 public:
  SystemIBusFolders() : fd_(::open("/var/lock/kqinput-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) fd_ = ::open("/var/lock/kqinput-package-test.lock", O_RDONLY | O_CLOEXEC);
    held_ = fd_ < 0 || iterateUntil([&] { return ::flock(fd_, LOCK_SH | LOCK_NB) == 0; }, seconds(420));
  }
  ~SystemIBusFolders() {
    if (fd_ >= 0) ::close(fd_);
  }
  SystemIBusFolders(const SystemIBusFolders &) = delete;
  SystemIBusFolders &operator=(const SystemIBusFolders &) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace

// The daemon's own folder cannot be written: after registration the one
// command it names (`ibus restart`, or a daemon start that reads the
// folders afresh where IBus's system cache would hide them) gives a
// daemon, its environment unchanged, that serves the engine.
TEST(KQInputRegister, ARestartedDaemonFindsTheEngineInTheUsersOwnFolder) {
  const SystemIBusFolders system;
  if (!system.held()) GTEST_SKIP() << "the machine's package test keeps the system's IBus folders";
  const std::string none = "/proc/kqinput-none/component";
  IBusDaemon daemon(none);
  ASSERT_TRUE(daemon.start({"--cache=auto"}));
  const kqtest::Run r = runProgram({kKQInput, "--register"});
  EXPECT_EQ(r.code, 0) << r.output;
  const std::string command = namedCommand(r.output);
  ASSERT_FALSE(command.empty()) << r.output;
  const kqtest::Run again = runProgram({"sh", "-c", command});
  EXPECT_EQ(again.code, 0) << again.output;
  const bool served = iterateUntil([&] {
    IBusTestBus bus;
    return bus.connected() && bus.setGlobalEngine("kqpinyin") && bus.globalEngine() == "kqpinyin";
  }, seconds(60));
  // A daemon the command started on its own goes by its pid.
  const pid_t started = daemonOfAddressFile();
  if (started > 0 && started != daemon.pid()) {
    const std::vector<pid_t> engines = processesOf(std::string(), started);
    ::kill(started, SIGTERM);
    EXPECT_TRUE(waitGone(started, seconds(10)));
    for (pid_t e : engines) waitGone(e, seconds(10));
  }
  EXPECT_TRUE(served) << command;
}

TEST(KQInputRegister, OnlyRegisterRegistersHelpAndVersionPrintOthersAreRefused) {
  const std::string folder = freshFolder("components");
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int code;
    const char *says;
  } cases[] = {
      {"help", {"--help"}, 0, "usage: kqinput [--register [--no-menu-entries] | --help | --version]"},
      {"short help", {"-h"}, 0, "--register"},
      {"version", {"--version"}, 0, "kqinput 1.1.27"},
      {"unknown", {"anything"}, 2, "unknown argument anything\nusage: kqinput"},
      {"register and more", {"--register", "--now"}, 2, "usage: kqinput"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv{kKQInput};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const kqtest::Run r = runProgram(argv, {"IBUS_COMPONENT_PATH=" + folder});
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_TRUE(has(r.output, c.says)) << r.output;
    EXPECT_FALSE(has(r.output, "IBus:")) << "nothing registered: " << r.output;
  }
  struct stat st;
  EXPECT_NE(::stat((folder + "/kqinput.xml").c_str(), &st), 0) << "no component written";
  EXPECT_TRUE(registered(kq::plat::InputSource::Kind::Mode).empty()) << "no input source enabled";
}

// A session whose GSettings backend cannot store (dconf with no dconf
// service on the bus) takes the write and drops it: that is a failure.
TEST(KQInputRegister, APreloadThatDoesNotKeepIsReportedAsAFailure) {
  const kqtest::Run r =
      runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents, "GSETTINGS_BACKEND=dconf"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_TRUE(has(r.output, "could not add kqpinyin to preload-engines")) << r.output;
  EXPECT_FALSE(has(r.output, "added kqpinyin")) << r.output;
}

TEST(KQInputRegister, PreloadEnginesGainsTheEngineOnce) {
  const kqtest::Run set = runProgram({"gsettings", "set", "org.freedesktop.ibus.general", "preload-engines", "['xkb:us::eng']"});
  ASSERT_EQ(set.code, 0) << set.output;
  for (int i = 0; i < 2; ++i) {
    const kqtest::Run r = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents});
    EXPECT_EQ(r.code, 0) << r.output;
  }
  const kqtest::Run get = runProgram({"gsettings", "get", "org.freedesktop.ibus.general", "preload-engines"});
  EXPECT_EQ(get.output, "['xkb:us::eng', 'kqpinyin']\n");
}

TEST(KQInputRegister, WithoutTheBundlesSourcesItSaysNoAndStillExits0) {
  // The program alone in a prefix of its own, without share/kqinput.
  const std::string prefix = freshFolder("prefix");
  kq::plat::makeDirs(prefix + "/bin");
  std::optional<kq::plat::Bytes> exe = kq::plat::readFile(kKQInput, 1u << 30);
  ASSERT_TRUE(exe);
  ASSERT_TRUE(kq::plat::writeAtomic(prefix + "/bin/kqinput", *exe));
  ASSERT_EQ(::chmod((prefix + "/bin/kqinput").c_str(), 0755), 0);
  const kqtest::Run r = runProgram({prefix + "/bin/kqinput", "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "input sources: NO")) << r.output;
}

// A daemon that reads the folders afresh (whatever the system's cache
// holds) is started again by `ibus restart` with its own arguments.
TEST(KQInputRegister, ARunningDaemonWithoutTheEngineIsLeftRunning) {
  const std::string folder = freshFolder("components");
  IBusDaemon daemon(folder);
  ASSERT_TRUE(daemon.start({"--cache=refresh"}));
  const kqtest::Run r = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + folder});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "run `ibus restart`")) << r.output;
  EXPECT_TRUE(daemon.running());
}

// The programs' menu entries reach the user's applications folder once over
// two runs; a demo's private session asks for none.
TEST(KQInputRegister, TheMenuEntriesAreCopiedOnceOverTwoRuns) {
  const std::string apps = kq::plat::userApplicationsFolder();
  const std::string staged = readText(stagedPrefix() + "/share/applications/kqinput-preference.desktop");
  ASSERT_FALSE(staged.empty());
  kq::plat::removeTree(apps);
  const kqtest::Run none =
      runProgram({kKQInput, "--register", "--no-menu-entries"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents});
  EXPECT_EQ(none.code, 0) << none.output;
  EXPECT_FALSE(kq::plat::isDirectory(apps)) << none.output;
  const kqtest::Run first = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents});
  EXPECT_TRUE(has(first.output, "menu: wrote " + apps + "/kqinput-preference.desktop")) << first.output;
  const kqtest::Run second = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents});
  EXPECT_TRUE(has(second.output, "menu: kqinput-preference.desktop is in " + apps)) << second.output;
  EXPECT_EQ(readText(apps + "/kqinput-preference.desktop"), staged);
  // The about program's entry too: the name its update notification gives
  // the desktop, so that a click reaches the program.
  EXPECT_TRUE(has(first.output, "menu: wrote " + apps + "/kqinput-about.desktop")) << first.output;
  EXPECT_EQ(readText(apps + "/kqinput-about.desktop"),
            readText(stagedPrefix() + "/share/applications/kqinput-about.desktop"));
}

namespace {

// The menu the engine registered, once it did.
std::vector<std::pair<std::string, std::string>> registeredMenu(Served &s) {
  const IBusSignal *props = nullptr;
  iterateUntil([&] {
    for (const IBusSignal &sig : s.ctx->signals) {
      if (sig.kind == "properties" && !sig.properties.empty()) props = &sig;
    }
    return props != nullptr;
  }, seconds(30));
  return props ? props->properties : std::vector<std::pair<std::string, std::string>>{};
}

}  // namespace

// Feedback is offered only where the build names an address for it (one
// daemon per process: libibus keeps one bus).
TEST(KQInputProcess, TheEngineRegistersItsMenu) {
  Served s;
  ASSERT_TRUE(s.up());
  EXPECT_EQ(registeredMenu(s),
            (std::vector<std::pair<std::string, std::string>>{{"kq.menu.1", "偏好设置"}, {"kq.menu.3", "关于"}}));
}

TEST(KQInputProcess, WithAFeedbackAddressTheMenuOffersFeedback) {
  const std::string settings = freshFolder("settings") + "/KQBuildSettings.plist";
  ASSERT_TRUE(kq::plat::writeAtomic(settings, std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                          "<key>FeedbackURL</key><string>https://example.org/f</string>"
                                                          "</dict></plist>")));
  setenv("KQINPUT_SETTINGS", settings.c_str(), 1);  // the daemon hands it on to kqinput
  Served s;
  ASSERT_TRUE(s.up());
  EXPECT_EQ(registeredMenu(s), (std::vector<std::pair<std::string, std::string>>{
                                   {"kq.menu.1", "偏好设置"}, {"kq.menu.2", "意见反馈"}, {"kq.menu.3", "关于"}}));
}

TEST(KQInputProcess, ASecondCopyOnTheSameBusExits0WhileTheFirstServesOn) {
  Served s;
  ASSERT_TRUE(s.up());
  const pid_t first = s.engine();
  ASSERT_GT(first, 0);
  const kqtest::Run second = runProgram({kKQInput});
  EXPECT_EQ(second.code, 0) << second.output;
  EXPECT_EQ(s.engine(), first);
  s.ctx->focusOut();
  s.ctx->take();
  s.ctx->focusIn();
  EXPECT_TRUE(s.ctx->waitFor("properties", seconds(20))) << "the first still serves";
}

TEST(KQInputProcess, WithoutABusOrWithoutTheGLibLoopItExits1) {
  const kqtest::Run noBus = runProgram({kKQInput}, {"IBUS_ADDRESS_FILE=" + freshFolder("none") + "/address", "IBUS_ADDRESS="});
  EXPECT_EQ(noBus.code, 1) << noBus.output;
  EXPECT_TRUE(has(noBus.output, "kqinput: no IBus daemon answers")) << noBus.output;
  const kqtest::Run noGLib = runProgram({kKQInput}, {"QT_NO_GLIB=1"});
  EXPECT_EQ(noGLib.code, 1) << noGLib.output;
  EXPECT_TRUE(has(noGLib.output, "does not run GLib's main context")) << noGLib.output;
}

// libibus keeps one address per process, so one daemon per case.
TEST(KQInputProcess, SigtermEndsItCleanly) {
  Served s;
  ASSERT_TRUE(s.up());
  const pid_t engine = s.engine();
  ASSERT_GT(engine, 0);
  ASSERT_EQ(::kill(engine, SIGTERM), 0);
  EXPECT_TRUE(waitGone(engine, seconds(30)));
}

TEST(KQInputProcess, TheDaemonsExitEndsItCleanly) {
  Served s;
  ASSERT_TRUE(s.up());
  const pid_t engine = s.engine();
  ASSERT_GT(engine, 0);
  EXPECT_TRUE(s.bus->exitDaemon());
  EXPECT_TRUE(waitGone(engine, seconds(30)));
}

// The engine saves as the daemon goes; a test's folders are removed after
// it, so stopping the daemon waits for it.
TEST(KQInputProcess, StoppingTheDaemonWaitsForTheEngineItStarted) {
  pid_t engine = -1;
  {
    Served s;
    ASSERT_TRUE(s.up());
    EXPECT_EQ(s.ctx->type("nihao "), (std::vector<bool>(6, true)));
    EXPECT_EQ(s.ctx->committed(), "你好");
    engine = s.engine();
    ASSERT_GT(engine, 0);
    s.ctx.reset();
    s.bus.reset();
    s.daemon.stop();
    EXPECT_TRUE(waitGone(engine, std::chrono::milliseconds(1))) << "kqinput outlives its daemon's stop";
  }
  waitGone(engine, seconds(30));
}

TEST(KQInputProcess, SelectingThePinyinModeInAnotherProcessSwitchesIBus) {
  ASSERT_EQ(runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents}).code, 0);
  IBusDaemon daemon(kStagedComponents);
  ASSERT_TRUE(daemon.start());
  IBusTestBus bus;
  const kqtest::Run select = runProgram({KQ_IBUS_CLIENT, "select-source 砚舟拼音"});
  EXPECT_EQ(select.code, 0) << select.output;
  EXPECT_TRUE(iterateUntil([&] { return bus.globalEngine() == "kqpinyin"; }, seconds(30))) << bus.globalEngine();
}

// ---- Typing through the daemon ----

namespace {

unsigned charsOf(const std::string &utf8) {
  unsigned n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::vector<IBusSignal> ofKind(const std::vector<IBusSignal> &all, const std::string &kind) {
  std::vector<IBusSignal> out;
  for (const IBusSignal &s : all) {
    if (s.kind == kind) out.push_back(s);
  }
  return out;
}

// The preference file as the preferences program writes it.
void writePreferences(const std::vector<std::pair<KQPrefKey, kq::plat::plist::Value>> &prefs) {
  kq::plat::plist::Dict file;
  for (const auto &[key, value] : prefs) file.insert_or_assign(std::string(KQPrefName(key)), value);
  const kq::plat::Paths paths = kq::plat::Paths::fromEnvironment();
  kq::plat::makeDirs(paths.support);
  ASSERT_TRUE(
      kq::plat::writeAtomic(paths.support + "/KQInputUserPreference.plist", kq::plat::plist::toXml(file)));
}

}  // namespace

TEST(KQInputTyping, NihaoGivesPreeditsThenTheCommit) {
  Served s;
  ASSERT_TRUE(s.up());
  ASSERT_TRUE(s.ctx->waitFor("properties", seconds(30)));
  s.ctx->take();
  EXPECT_EQ(s.ctx->type("nihao"), (std::vector<bool>(5, true)));
  const std::vector<IBusSignal> preedits = ofKind(s.ctx->take(), "preedit");
  ASSERT_EQ(preedits.size(), 5u);
  const char *want[] = {"n", "ni", "nih", "niha", "nihao"};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The marked text may carry the engine's syllable separators.
    std::string plain;
    for (char c : preedits[i].text) {
      if (c != ' ' && c != '\'') plain += c;
    }
    EXPECT_EQ(plain, want[i]);
    EXPECT_TRUE(preedits[i].underlined);
    EXPECT_TRUE(preedits[i].visible);
    EXPECT_EQ(preedits[i].cursor, charsOf(preedits[i].text)) << "the cursor at the end";
  }
  EXPECT_EQ(s.ctx->type(" "), (std::vector<bool>{true}));
  const std::vector<IBusSignal> after = s.ctx->take();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0].kind, "commit");
  EXPECT_EQ(after[0].text, "你好");
  const std::vector<IBusSignal> last = ofKind(after, "preedit");
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back().text, "");
  EXPECT_FALSE(last.back().visible);
}

namespace {

// The first key's preedit with layout chosen in the preference file.
std::string firstLetterWith(const char *layout) {
  writePreferences({{KQPrefKey::KeyboardLayout, layout}});
  Served s;
  if (!s.up() || !s.ctx->waitFor("properties", seconds(30))) return "(no engine)";
  s.ctx->take();
  constexpr unsigned kKeyvalY = 0x79, kEvdevY = 21;
  if (!s.ctx->key(kKeyvalY, kEvdevY, 0)) return "(not taken)";
  const std::vector<IBusSignal> preedits = ofKind(s.ctx->take(), "preedit");
  return preedits.empty() ? "(no preedit)" : preedits.back().text;
}

}  // namespace

// The keys pane's layout reaches the client: with German chosen the key in
// the US y position types z; US leaves it y.
TEST(KQInputTyping, TheChosenKeyboardLayoutTypesItsLetters) { EXPECT_EQ(firstLetterWith("xkb:de"), "z"); }
TEST(KQInputTyping, TheUSLayoutLeavesKeysAsTheyCome) { EXPECT_EQ(firstLetterWith("xkb:us"), "y"); }

TEST(KQInputTyping, FocusingAnotherContextDropsTheFirstsComposition) {
  Served s;
  ASSERT_TRUE(s.up());
  IBusTestContext b(*s.bus, "QIBusInputContext");
  s.ctx->type("ni");
  s.ctx->focusOut();
  b.focusIn();
  ASSERT_TRUE(iterateUntil([&] { return b.engine() == "kqpinyin"; }, seconds(20)));
  ASSERT_TRUE(b.waitFor("properties", seconds(20)));
  const std::vector<IBusSignal> a = ofKind(s.ctx->signals, "preedit");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.back().text, "") << "A's preedit is cleared";
  s.ctx->take();
  b.type("nihao ");
  EXPECT_EQ(b.committed(), "你好");
  EXPECT_EQ(s.ctx->committed(), "") << "nothing reaches A";
}

namespace {

kq::plat::plist::Dict silentApp(const std::string &bundleId) {
  return kq::plat::plist::Dict{{std::string(KQPrefEntry::kBundleID), bundleId},
                               {std::string(KQPrefEntry::kEnabled), true},
                               {std::string(KQPrefEntry::kName), bundleId},
                               {std::string(KQPrefEntry::kIcon), ""}};
}

// The daemon asks a new engine whether it takes the contexts' names and
// focuses it without them until the answer is in, which a loaded machine
// delays past several keys. A context of another silent-mode client shows
// when the names arrive: its first key is then the client's.
bool namesReachTheEngine(IBusTestBus &bus, const std::string &client) {
  return iterateUntil([&] {
    IBusTestContext probe(bus, "gtk3-im:" + client);
    probe.focusIn();
    const bool english = probe.type("a") == std::vector<bool>{false};
    probe.key(0xff1b, 1, 0);  // Escape drops what the nameless context composed
    probe.key(0xff1b, 1, 1u << 30);
    probe.focusOut();
    if (!english) iterateFor(std::chrono::milliseconds(50));
    return english;
  }, seconds(30));
}

}  // namespace

TEST(KQInputTyping, ASilentModeClientStartsInEnglish) {
  writePreferences({{KQPrefKey::SlientModeAppList,
                     kq::plat::plist::Array{silentApp("org.example.term"), silentApp("org.example.probe")}}});
  Served s;
  ASSERT_TRUE(s.up());
  ASSERT_TRUE(namesReachTheEngine(*s.bus, "org.example.probe"));
  // A terminal the engine has not seen yet.
  IBusTestContext term(*s.bus, "gtk3-im:org.example.term");
  s.ctx->focusOut();
  term.focusIn();
  ASSERT_TRUE(term.waitFor("properties", seconds(20)));
  EXPECT_EQ(term.type("a"), (std::vector<bool>{false})) << "English: the client types it";
  term.focusOut();
  s.ctx->focusIn();
  ASSERT_TRUE(s.ctx->waitFor("properties", seconds(20)));
  EXPECT_EQ(s.ctx->type("a"), (std::vector<bool>{true})) << "the others stay Chinese";
}

TEST(KQInputTyping, AResetDropsTheCompositionWithoutACommit) {
  Served s;
  ASSERT_TRUE(s.up());
  s.ctx->type("ni");
  s.ctx->take();
  s.ctx->reset();
  ASSERT_TRUE(s.ctx->waitFor("preedit", seconds(10)));
  iterateFor(std::chrono::milliseconds(200));
  EXPECT_EQ(ofKind(s.ctx->signals, "preedit").back().text, "");
  EXPECT_EQ(s.ctx->committed(), "");
  s.ctx->take();
  s.ctx->type("a ");
  EXPECT_EQ(s.ctx->committed(), "啊") << "the reset key string was gone";
}

TEST(KQInputTyping, AShiftTapSwitchesToEnglishShiftHeldDoesNot) {
  Served s;
  ASSERT_TRUE(s.up());
  // Shift held around "A": no switch.
  s.ctx->type("A");
  s.ctx->key(0xff1b, 1, 0);  // Escape drops whatever "A" composed
  s.ctx->take();
  EXPECT_EQ(s.ctx->type("a"), (std::vector<bool>{true})) << "still Chinese";
  s.ctx->key(0xff1b, 1, 0);
  s.ctx->tapShift();
  EXPECT_EQ(s.ctx->type("a"), (std::vector<bool>{false})) << "English after the tap";
}

namespace {

// A client of the panel's kind: the page comes as a lookup table.
constexpr unsigned kPanelCaps = kDefaultCaps | (1u << 1) | (1u << 2);

std::string learnSecond(Served &s) {
  std::string target;
  for (int round = 0; round < 3; ++round) {
    s.ctx->focusOut();
    s.ctx->focusIn();
    iterateFor(std::chrono::milliseconds(100));
    s.ctx->take();
    s.ctx->type("shiyan");
    const std::vector<IBusSignal> tables = ofKind(s.ctx->signals, "lookup");
    if (tables.empty() || tables.back().candidates.size() < 2) return "";
    const std::vector<std::string> &page = tables.back().candidates;
    if (target.empty()) target = page[1];
    const auto at = std::find(page.begin(), page.end(), target);
    if (at == page.end()) return "";
    s.ctx->type(std::to_string(at - page.begin() + 1));
    if (s.ctx->committed() != target) return "";
  }
  return target;
}

}  // namespace

// Learns, ends the engine as end() does, and reads the saved dictionary
// with the session tool: what was learned comes first there. The focus-outs
// between the commits save too, so the file must also have changed at the
// end: the last commit is written by the save on the way out. The waits
// are long: a loaded machine slows an instrumented program's exit. The
// pause before a timed save is an hour, so only the end can write the last
// commit however slow the machine.
static void learnedSurvives(const std::function<void(Served &, pid_t)> &end) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  const std::string settings = freshFolder("settings") + "/KQBuildSettings.plist";
  ASSERT_TRUE(kq::plat::writeAtomic(
      settings, kq::plat::plist::toXml(kq::plat::plist::Dict{{"LearnedSaveDelaySecs", int64_t(3600)}})));
  setenv("KQINPUT_SETTINGS", settings.c_str(), 1);
  Served s(kPanelCaps);
  ASSERT_TRUE(s.up());
  // The second candidate three times, found by its text on the page IBus's
  // panel gets; a new focus each time, so the context plays no part.
  const std::string second = learnSecond(s);
  ASSERT_FALSE(second.empty());
  const std::string userFile = kq::plat::Paths::fromEnvironment().dict() + "/KQInputPinyinUser_v1.mvdic";
  const std::optional<kq::plat::Bytes> before = kq::plat::readFile(userFile, 64u << 20);
  const pid_t engine = s.engine();
  ASSERT_GT(engine, 0);
  end(s, engine);
  ASSERT_TRUE(waitGone(engine, seconds(120)));
  EXPECT_NE(kq::plat::readFile(userFile, 64u << 20), before) << "the last commit is saved on the way out";
  const kqtest::Run session = runProgram({"sh", "-c", "echo shiyan | " KQ_KQSESSION}, {}, seconds(120));
  EXPECT_TRUE(has(session.output, " 1." + second + " ")) << session.output;
}

TEST(KQInputTyping, WhatWasLearnedIsSavedAtSigterm) {
  learnedSurvives([](Served &, pid_t engine) { ASSERT_EQ(::kill(engine, SIGTERM), 0); });
}

// The other two ends a session sends.
TEST(KQInputTyping, WhatWasLearnedIsSavedAtSigint) {
  learnedSurvives([](Served &, pid_t engine) { ASSERT_EQ(::kill(engine, SIGINT), 0); });
}

TEST(KQInputTyping, WhatWasLearnedIsSavedAtSighup) {
  learnedSurvives([](Served &, pid_t engine) { ASSERT_EQ(::kill(engine, SIGHUP), 0); });
}

TEST(KQInputTyping, WhatWasLearnedIsSavedWhenTheDaemonExits) {
  learnedSurvives([](Served &s, pid_t) { ASSERT_TRUE(s.bus->exitDaemon()); });
}

// An X server of the test's own, by pid; its display number through -displayfd.
struct OwnXServer {
  pid_t pid = -1;
  std::string display;
  bool start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
               static_cast<char *>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the number and its newline apart and dies when the pipe
    // is closed between the two: read up to the newline.
    std::string number;
    char c = 0;
    while (number.size() < 16) {
      const ssize_t n = ::read(fds[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty() || c != '\n') return false;
    display = ":" + std::to_string(std::atoi(number.c_str()));
    return true;
  }
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~OwnXServer() { stop(); }
};

// Qt ends an X client with exit() when its X server goes, as at an X logout.
TEST(KQInputTyping, WhatWasLearnedIsSavedWhenTheXServerGoes) {
  OwnXServer x;
  ASSERT_TRUE(x.start());
  setenv("DISPLAY", x.display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  learnedSurvives([&](Served &, pid_t) { x.stop(); });
}

TEST(KQInputTyping, ComingBackFromAnotherEngineReadsTheStartUpChoicesAgainOnce) {
  writePreferences({{KQPrefKey::InitLanguage, 1}});  // start in English
  // Our component beside ibus-data's xkb engines.
  const std::string folder = freshFolder("components");
  ASSERT_TRUE(kq::plat::writeAtomic(folder + "/kqinput.xml", readText(kStagedComponents + "/kqinput.xml")));
  ASSERT_TRUE(kq::plat::writeAtomic(folder + "/simple.xml", readText("/usr/share/ibus/component/simple.xml")));
  Served s(kDefaultCaps, folder);
  ASSERT_TRUE(s.up());
  IBusTestBus &bus = *s.bus;
  IBusTestContext &ctx = *s.ctx;
  ASSERT_TRUE(ctx.waitFor("properties", seconds(30)));
  EXPECT_EQ(ctx.type("a"), (std::vector<bool>{false})) << "English at start";
  ctx.tapShift();
  EXPECT_EQ(ctx.type("a"), (std::vector<bool>{true})) << "Chinese after a tap";
  ctx.key(0xff1b, 1, 0);

  // To another engine and back: English again.
  ASSERT_TRUE(bus.setGlobalEngine("xkb:us::eng"));
  ASSERT_TRUE(iterateUntil([&] { return bus.globalEngine() == "xkb:us::eng"; }, seconds(20)));
  ASSERT_TRUE(bus.setGlobalEngine("kqpinyin"));
  ASSERT_TRUE(iterateUntil([&] { return bus.globalEngine() == "kqpinyin"; }, seconds(20)));
  iterateFor(std::chrono::milliseconds(500));
  EXPECT_EQ(ctx.type("a"), (std::vector<bool>{false})) << "the start-up choice again";

  // A second selection while the mode stays selected reads nothing.
  ctx.tapShift();
  ASSERT_EQ(ctx.type("a"), (std::vector<bool>{true}));
  ctx.key(0xff1b, 1, 0);
  bus.setGlobalEngine("kqpinyin");
  iterateFor(std::chrono::milliseconds(500));
  EXPECT_EQ(ctx.type("a"), (std::vector<bool>{true})) << "still Chinese";
}

TEST(KQInputTyping, UnderWaylandThePanelGetsThePageAndTheTips) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  Served s(kPanelCaps);
  ASSERT_TRUE(s.up());
  ASSERT_TRUE(s.ctx->waitFor("properties", seconds(30)));
  s.ctx->take();
  s.ctx->type("nihao");
  const std::vector<IBusSignal> tables = ofKind(s.ctx->take(), "lookup");
  ASSERT_FALSE(tables.empty());
  const IBusSignal &page = tables.back();
  EXPECT_TRUE(page.visible);
  ASSERT_GE(page.candidates.size(), 2u);
  EXPECT_EQ(page.candidates[0], "你好");
  ASSERT_EQ(page.labels.size(), page.candidates.size());
  EXPECT_EQ(page.labels[0], "1.");
  EXPECT_EQ(page.labels[1], "2.");
  EXPECT_EQ(page.highlight, 0u);
  s.ctx->key(0xff1b, 1, 0);  // Escape
  s.ctx->take();
  s.ctx->tapShift();
  const std::vector<IBusSignal> tip = ofKind(s.ctx->take(), "auxiliary");
  ASSERT_FALSE(tip.empty());
  EXPECT_EQ(tip.back().text, "EN");
  EXPECT_TRUE(tip.back().visible);
  ASSERT_TRUE(s.ctx->waitFor("auxiliary", seconds(10))) << "gone after a second";
  EXPECT_FALSE(ofKind(s.ctx->signals, "auxiliary").back().visible);
}
