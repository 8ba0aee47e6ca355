// Learning under attack, through a private ibus-daemon: kqinput killed with
// SIGKILL after and during saves, a commit of text and keys, two learners on
// one data folder, a full disk, a read-only folder, and strange files where
// the user files go. Each case runs in its own dbus-run-session; the cases
// that mount a file system run in a mount namespace of their own.
//
// The kill loops run KQTEST_KILLS rounds each (10 by default; 100 for the
// full run) and print their figures.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "IBusTestKit.h"
#include "PipedChild.h"
#include "platform/core/Files.h"
#include "platform/core/Paths.h"
#include "platform/core/Plist.h"
#include "platform/testing/TestSupport.h"

using namespace kqtest;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

const std::string kKQInput = KQ_KQINPUT;
const std::string kClient = KQ_IBUS_CLIENT;
const std::string kSession = KQ_KQSESSION;
const std::string kConvert = KQ_KQCONVERT;
const std::string kNotifyd = KQ_FAKE_NOTIFYD;
const std::string kComponents = stagedPrefix() + "/share/ibus/component";
constexpr const char *kUserName = "KQInputPinyinUser_v1.mvdic";

// A client of the panel's kind under Wayland: the page comes as a lookup
// table the test can read.
constexpr unsigned kPanelCaps = kDefaultCaps | (1u << 1) | (1u << 2);

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string readText(const std::string &path) {
  std::optional<kq::plat::Bytes> b = kq::plat::readFile(path, 16 << 20);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

int rounds() {
  const char *n = std::getenv("KQTEST_KILLS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 10;
}

kq::plat::Paths paths() { return kq::plat::Paths::fromEnvironment(); }
std::string userFile() { return paths().dict() + "/" + kUserName; }

// Build settings with a short save delay, for the daemon to hand kqinput.
void useSaveDelay(int secs) {
  const std::string file = freshFolder("settings") + "/KQBuildSettings.plist";
  ASSERT_TRUE(kq::plat::writeAtomic(file, kq::plat::plist::toXml(kq::plat::plist::Dict{
                                              {"LearnedSaveDelaySecs", int64_t(secs)}})));
  setenv("KQINPUT_SETTINGS", file.c_str(), 1);
}

std::vector<IBusSignal> ofKind(const std::vector<IBusSignal> &all, const std::string &kind) {
  std::vector<IBusSignal> out;
  for (const IBusSignal &s : all) {
    if (s.kind == kind) out.push_back(s);
  }
  return out;
}

// A daemon on the staged component, a focused context and the engine.
struct Served {
  explicit Served(unsigned capabilities = kPanelCaps) : caps(capabilities), daemon(kComponents) {}
  unsigned caps;
  IBusDaemon daemon;
  std::unique_ptr<IBusTestBus> bus;
  std::unique_ptr<IBusTestContext> ctx;
  bool up(const std::vector<std::string> &extra = {}) {
    if (!daemon.start(extra)) return false;
    bus = std::make_unique<IBusTestBus>();
    return engineUp();
  }
  // A new context and engine: after a kill the daemon starts kqinput anew.
  // The engine's menu may come while setEngine still waits (a slow start
  // makes it ask again), so every signal of the new context counts.
  bool engineUp() {
    ctx = std::make_unique<IBusTestContext>(*bus, "gtk3-im:gedit", caps);
    ctx->focusIn();
    if (!ctx->setEngine("kqpinyin")) return false;
    return iterateUntil([&] { return !ofKind(ctx->signals, "properties").empty(); }, seconds(60));
  }
  pid_t engine() {
    std::vector<pid_t> all = processesOf(kKQInput, daemon.pid());
    return all.size() == 1 ? all[0] : -1;
  }
  bool kill9() {
    const pid_t pid = engine();
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0) return false;
    return waitGone(pid, seconds(10));
  }
  // After a kill: the daemon learns of the engine's end on its own time,
  // so a new context asks again until a new kqinput answers a key.
  bool restarted() {
    return iterateUntil([&] {
      if (!engineUp() || engine() <= 0) return false;
      ctx->take();
      ctx->type("a");
      const bool answered = !ofKind(ctx->take(), "preedit").empty();
      ctx->key(0xff1b, 1, 0);
      ctx->key(0xff1b, 1, 1u << 30);
      ctx->take();
      return answered;
    }, seconds(60));
  }
  // The page shown for the keys (the keys are then dropped).
  std::vector<std::string> page(const std::string &keys) {
    ctx->take();
    ctx->type(keys);
    const std::vector<IBusSignal> tables = ofKind(ctx->take(), "lookup");
    ctx->key(0xff1b, 1, 0);  // Escape
    ctx->key(0xff1b, 1, 1u << 30);
    ctx->take();
    return tables.empty() ? std::vector<std::string>{} : tables.back().candidates;
  }
  // Commits the text shown for the keys; false when it is not on the page.
  bool commit(const std::string &keys, const std::string &text) {
    ctx->take();
    ctx->type(keys);
    const std::vector<IBusSignal> tables = ofKind(ctx->signals, "lookup");
    if (tables.empty()) return false;
    const std::vector<std::string> &p = tables.back().candidates;
    const auto at = std::find(p.begin(), p.end(), text);
    if (at == p.end() || at - p.begin() >= 9) {
      ctx->key(0xff1b, 1, 0);
      return false;
    }
    ctx->type(std::to_string(at - p.begin() + 1));
    return ctx->committed() == text;
  }
};

// The second candidate committed three times, with a new focus each time
// (no context): then it is first.
std::string learnSecond(Served &s, const std::string &keys) {
  const std::vector<std::string> before = s.page(keys);
  if (before.size() < 2) return "";
  for (int i = 0; i < 3; i++) {
    s.ctx->focusOut();
    s.ctx->focusIn();
    if (!s.commit(keys, before[1])) return "";
  }
  return before[1];
}

// Waits until the file's modification time differs from before.
bool savedSince(const std::string &path, const struct timespec &before, milliseconds limit) {
  return iterateUntil([&] {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 &&
           (st.st_mtim.tv_sec != before.tv_sec || st.st_mtim.tv_nsec != before.tv_nsec);
  }, limit);
}

struct timespec mtimeOf(const std::string &path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {0, 0};
  return st.st_mtim;
}

// Temporaries of the learned files left in tmp/ or Dict/.
std::vector<std::string> temporaries() {
  std::vector<std::string> out;
  for (const std::string &folder : {paths().temp(), paths().dict()}) {
    DIR *d = ::opendir(folder.c_str());
    if (!d) continue;
    while (dirent *e = ::readdir(d)) {
      const std::string n = e->d_name;
      for (const char *base : {kUserName, "KQInputUrl_v1.mvdic", "KQInputEmail_v1.mvdic"}) {
        const std::string b = base;
        const size_t at = n.find(b + ".");
        if (at <= 1 && n.size() == at + b.size() + 7 && n.compare(n.size() - 4, 4, ".bad") != 0)
          out.push_back(folder + "/" + n);
      }
    }
    ::closedir(d);
  }
  return out;
}

// kqconvert over a copy of the user dictionary: exit 4 means the image
// does not validate.
kqtest::Run convertWith(const std::string &keysFile, const std::vector<std::string> &extra = {}) {
  const std::string copy = freshFolder("copy") + "/user.mvdic";
  std::optional<kq::plat::Bytes> bytes = kq::plat::readFile(userFile(), 512u << 20);
  if (bytes) kq::plat::writeAtomic(copy, *bytes);
  std::vector<std::string> argv{kConvert, "-u", copy};
  argv.insert(argv.end(), extra.begin(), extra.end());
  std::string cmd;
  for (const std::string &a : argv) cmd += "'" + a + "' ";
  return runProgram({"sh", "-c", cmd + "< '" + keysFile + "' 2>&1"});
}

const std::vector<std::string> kWords = {"shiyan", "jiqi",   "xianzai", "gongzuo", "xuexi",  "wenti",  "shijian",
                                         "dianhua", "yinyue", "zhuyi",   "fangshi", "jieguo", "shuju",  "xitong",
                                         "wenjian", "mulu",   "jiemian", "banben",  "peizhi", "shuru"};

}  // namespace

// Learn, wait past the save delay, SIGKILL, restart: the learning is there.
// Then kills at random moments, around and during saves: the file always
// validates and the next start leaves no temporary.
TEST(KQLearningProcess, AKillLosesAtMostTheLastPause) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  useSaveDelay(1);
  Served s;
  ASSERT_TRUE(s.up());
  const int n = rounds();
  int lost = 0, invalid = 0, leftAfterStart = 0, midSave = 0;
  for (int round = 0; round < n; round++) {
    SCOPED_TRACE(round);
    const std::string keys = kWords[(size_t)round % kWords.size()];
    ASSERT_FALSE(learnSecond(s, keys).empty()) << keys;
    // The last commit had no focus-out after it: only the save after the
    // pause writes it.
    const struct timespec before = mtimeOf(userFile());
    ASSERT_TRUE(savedSince(userFile(), before, seconds(20))) << "saved once typing paused";
    // What the engine shows now, learning included, is what a restart must
    // show. A new focus first (nothing is left to save): the last commit as
    // left context is no learning.
    s.ctx->focusOut();
    s.ctx->focusIn();
    const std::vector<std::string> shown = s.page(keys);
    ASSERT_TRUE(s.kill9());
    ASSERT_TRUE(s.restarted());
    const std::vector<std::string> after = s.page(keys);
    lost += after != shown;
    EXPECT_EQ(after, shown);
  }
  std::mt19937 random(20240601);
  const std::string keysFile = freshFolder("keys") + "/keys";
  ASSERT_TRUE(kq::plat::writeAtomic(keysFile, "nihao\n"));
  for (int round = 0; round < n; round++) {
    SCOPED_TRACE(round);
    const int commits = (int)(random() % 4);
    for (int i = 0; i < commits; i++) {
      const std::string keys = kWords[random() % kWords.size()];
      const std::vector<std::string> p = s.page(keys);
      if (!p.empty()) s.commit(keys, p[random() % std::min<size_t>(p.size(), 5)]);
    }
    // Around the save: it starts a second after the last key and takes a
    // few tens of milliseconds.
    std::this_thread::sleep_for(milliseconds(800 + random() % 500));
    ASSERT_TRUE(s.kill9());
    midSave += !temporaries().empty();
    ASSERT_TRUE(s.restarted());
    const std::vector<std::string> left = temporaries();
    leftAfterStart += !left.empty();
    EXPECT_TRUE(left.empty()) << left.front();
    if (::access(userFile().c_str(), F_OK) == 0) {
      const kqtest::Run r = convertWith(keysFile);
      invalid += r.code == 4;
      EXPECT_EQ(r.code, 0) << r.output;
    }
  }
  std::printf("kill loop: %d rounds learned and killed after the pause, %d learnings lost; "
              "%d random kills, %d during a save (a temporary left), %d temporaries after the next start, "
              "%d files that did not validate\n",
              n, lost, n, midSave, leftAfterStart, invalid);
}

// zhongguoren, 2 (中国), Enter commits 中国ren; that mix is no phrase, so
// zhongguoren with space commits 中国人 again.
TEST(KQLearningProcess, ACommitOfTextAndKeysTeachesNoPhrase) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  Served s;
  ASSERT_TRUE(s.up());
  s.ctx->take();
  s.ctx->type("zhongguoren");
  const std::vector<IBusSignal> tables = ofKind(s.ctx->take(), "lookup");
  ASSERT_FALSE(tables.empty());
  ASSERT_GE(tables.back().candidates.size(), 2u);
  ASSERT_EQ(tables.back().candidates[0], "中国人");
  ASSERT_EQ(tables.back().candidates[1], "中国");
  s.ctx->type("2");
  s.ctx->key(0xff0d, 28, 0);  // Return
  s.ctx->key(0xff0d, 28, 1u << 30);
  EXPECT_EQ(s.ctx->committed(), "中国ren");
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    s.ctx->take();
    s.ctx->type("zhongguoren ");
    EXPECT_EQ(s.ctx->committed(), "中国人");
  }
}

namespace {

// kq-ibus-client as a process with its own IBus address: commands on its
// stdin, its JSON lines collected.
class ClientProcess {
 public:
  bool start(const std::string &addressFile) {
    const PipedChild child = spawnPiped({kClient}, {"IBUS_ADDRESS_FILE=" + addressFile}, PipedStreams::kInAndOut);
    pid_ = child.pid;
    in_ = child.in;
    out_ = child.out;
    return pid_ > 0;
  }
  void send(const std::string &line) {
    const std::string l = line + "\n";
    (void)!::write(in_, l.data(), l.size());
  }
  // Reads until the output holds count commits.
  bool commits(size_t count, milliseconds limit) {
    return iterateUntil([&] {
      drain();
      return countOf("\"signal\":\"commit\"") >= count;
    }, limit);
  }
  bool finish() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    int status = 0;
    const bool gone = iterateUntil([&] {
      drain();
      return ::waitpid(pid_, &status, WNOHANG) == pid_;
    }, seconds(60));
    if (!gone) ::kill(pid_, SIGKILL), ::waitpid(pid_, &status, 0);
    drain();
    return gone && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ~ClientProcess() {
    if (in_ >= 0) finish();
    if (out_ >= 0) ::close(out_);
  }
  const std::string &output() const { return output_; }

 private:
  void drain() {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out_, buf, sizeof buf)) > 0) output_.append(buf, (size_t)n);
  }
  size_t countOf(const std::string &part) const {
    size_t n = 0;
    for (size_t at = output_.find(part); at != std::string::npos; at = output_.find(part, at + 1)) n++;
    return n;
  }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string output_;
};

// Lines of keys from the dev set (read where it lies) or, without it, from
// the committed test set: letters only, short enough for one commit.
std::vector<std::string> learningLines(size_t count) {
  std::vector<std::string> out;
  auto take = [&](const std::string &keys) {
    if (keys.size() < 8 || keys.size() > 40 || out.size() >= count) return;
    if (!std::all_of(keys.begin(), keys.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return;
    if (std::find(out.begin(), out.end(), keys) == out.end()) out.push_back(keys);
  };
  std::ifstream dev(KQ_DEVSET);
  for (std::string line; std::getline(dev, line);) take(line.substr(0, line.find('\t')));
  std::ifstream test(KQ_TESTSET);
  for (std::string line; std::getline(test, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    std::string col, keys;
    for (int i = 0; i < 5 && std::getline(cols, col, '\t'); i++) keys = col;
    take(keys);
  }
  return out;
}

// Which of the lines' first candidates are user phrases, in the saved file.
std::vector<std::string> unlearned(const std::vector<std::string> &lines) {
  const std::string keysFile = freshFolder("lines") + "/keys";
  std::string all;
  for (const std::string &l : lines) all += l + "\n";
  kq::plat::writeAtomic(keysFile, all);
  const kqtest::Run r = convertWith(keysFile, {"-n", "1"});
  std::vector<std::string> missing;
  std::istringstream in(r.output);
  std::string line, keys;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      keys = line.substr(2);
    } else if (line.rfind("1\t", 0) == 0 && !has(line, ",user")) {
      missing.push_back(keys);
    }
  }
  if (r.code != 0 && r.code != 1) missing.push_back("kqconvert: " + r.output);
  return missing;
}

// Types each line and commits it with space.
void typeLines(ClientProcess &c, const std::vector<std::string> &lines) {
  c.send("context gtk3-im:gedit");
  c.send("focus");
  c.send("engine kqpinyin");
  for (const std::string &l : lines) c.send("type " + l + " ");
}

}  // namespace

// Two kqinput on two IBus daemons (two logins) and one data folder, each
// learning 20 lines; both learn before either saves, and the one that saves
// second merges: all 40 are learned, in both orders. The clients are
// kq-ibus-client processes, each on its own daemon's address.
static void twoInputMethodsLoseNothing(bool aFirst) {
  const std::vector<std::string> lines = learningLines(40);
  ASSERT_EQ(lines.size(), 40u);
  const std::vector<std::string> a(lines.begin(), lines.begin() + 20), b(lines.begin() + 20, lines.end());
  ASSERT_EQ(unlearned(lines).size(), 40u) << "nothing is learned before";
  IBusDaemon da(kComponents, freshFolder("a")), db(kComponents, freshFolder("b"));
  ASSERT_TRUE(da.start());
  ASSERT_TRUE(db.start());
  ClientProcess ca, cb;
  ASSERT_TRUE(ca.start(da.addressFile()));
  ASSERT_TRUE(cb.start(db.addressFile()));
  typeLines(ca, a);
  typeLines(cb, b);
  ASSERT_TRUE(ca.commits(20, seconds(120))) << ca.output();
  ASSERT_TRUE(cb.commits(20, seconds(120))) << cb.output();
  // The contexts stay focused (nothing saved at a focus-out) until the
  // daemons end, one after the other.
  (aFirst ? da : db).stop();
  (aFirst ? db : da).stop();
  ca.finish();
  cb.finish();
  EXPECT_EQ(unlearned(lines), std::vector<std::string>{});
}

TEST(KQLearningProcess, TwoInputMethodsOnOneFolderLoseNothingTheFirstEndingFirst) { twoInputMethodsLoseNothing(true); }
TEST(KQLearningProcess, TwoInputMethodsOnOneFolderLoseNothingTheSecondEndingFirst) {
  twoInputMethodsLoseNothing(false);
}

// kqsession beside kqinput on one folder: the session saves after ten
// commits and at its end, kqinput when its daemon ends; whichever saves
// last merges. All 40 lines are learned, in both orders.
static void sessionBesideLosesNothing(bool sessionLast) {
  const std::vector<std::string> lines = learningLines(40);
  ASSERT_EQ(lines.size(), 40u);
  const std::vector<std::string> forIme(lines.begin(), lines.begin() + 20), forSession(lines.begin() + 20, lines.end());
  {
    // The session, fed through a pipe: 15 lines now (it saves after 10).
    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    const pid_t session = ::fork();
    ASSERT_GE(session, 0);
    if (session == 0) {
      ::dup2(in[0], 0);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execl(kSession.c_str(), kSession.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    ::close(in[0]);
    auto feed = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; i++) {
        const std::string l = forSession[i] + " \n";
        (void)!::write(in[1], l.data(), l.size());
      }
    };
    feed(0, 15);
    IBusDaemon d(kComponents);
    ASSERT_TRUE(d.start());
    ClientProcess c;
    ASSERT_TRUE(c.start(d.addressFile()));
    typeLines(c, forIme);
    ASSERT_TRUE(c.commits(20, seconds(120))) << c.output();
    if (sessionLast) {
      d.stop();
      c.finish();
    }
    feed(15, 20);
    ::close(in[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(session, &status, 0), session);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!sessionLast) {
      d.stop();
      c.finish();
    }
    EXPECT_EQ(unlearned(lines), std::vector<std::string>{});
  }
}

TEST(KQLearningProcess, TheSessionBesideTheInputMethodLosesNothingEndingLast) { sessionBesideLosesNothing(true); }
TEST(KQLearningProcess, TheSessionBesideTheInputMethodLosesNothingEndingFirst) { sessionBesideLosesNothing(false); }

namespace {

// kq-fake-notifyd on this test's bus; its log of Notify calls.
struct Notifyd {
  pid_t pid = -1;
  std::string log = freshFolder("notifyd") + "/notify.log";
  bool start() {
    pid = ::fork();
    if (pid == 0) {
      ::execl(kNotifyd.c_str(), kNotifyd.c_str(), log.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    const kqtest::Run owner = runProgram({"sh", "-c",
                                          "for i in $(seq 100); do gdbus call --session --dest "
                                          "org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
                                          "org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications | "
                                          "grep -q true && exit 0; sleep 0.1; done; exit 1"});
    return pid > 0 && owner.code == 0;
  }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    std::istringstream in(readText(log));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  ~Notifyd() {
    if (pid > 0) ::kill(pid, SIGTERM), ::waitpid(pid, nullptr, 0);
  }
};

std::string logFile() { return paths().support + "/kqinput.log"; }

// With kqinput up: one word learned and saved; then, while block() makes
// writes fail, two more: the log names the cause, the user is told once;
// after unblock() the retry saves them all, and a kill loses nothing.
void failedSavesAreToldOnce(Served &s, Notifyd &notifyd, const std::function<void()> &block,
                            const std::function<void()> &unblock, const std::string &logSays,
                            const std::string &noticeSays) {
  std::vector<std::string> words{"shiyan"};
  ASSERT_FALSE(learnSecond(s, "shiyan").empty());
  ASSERT_TRUE(iterateUntil([] { return ::access(userFile().c_str(), F_OK) == 0; }, seconds(20)));
  block();
  for (const char *keys : {"jiqi", "xianzai"}) {
    ASSERT_FALSE(learnSecond(s, keys).empty()) << keys;
    words.push_back(keys);
  }
  ASSERT_TRUE(iterateUntil([&] { return has(readText(logFile()), logSays); }, seconds(20))) << readText(logFile());
  ASSERT_TRUE(iterateUntil([&] { return notifyd.notices().size() >= 1; }, seconds(10)));
  // Two commits failed, and the retries after them: one notice.
  iterateFor(milliseconds(3000));
  ASSERT_EQ(notifyd.notices().size(), 1u);
  EXPECT_TRUE(has(notifyd.notices()[0], noticeSays)) << notifyd.notices()[0];
  EXPECT_TRUE(has(notifyd.notices()[0], userFile())) << notifyd.notices()[0];
  unblock();
  const struct timespec before = mtimeOf(userFile());
  ASSERT_TRUE(savedSince(userFile(), before, seconds(30))) << "the retry saves once it can";
  s.ctx->focusOut();
  s.ctx->focusIn();
  std::vector<std::vector<std::string>> shown;
  for (const std::string &w : words) shown.push_back(s.page(w));
  ASSERT_TRUE(s.kill9());
  ASSERT_TRUE(s.restarted());
  for (size_t i = 0; i < words.size(); i++) EXPECT_EQ(s.page(words[i]), shown[i]) << words[i];
  EXPECT_EQ(notifyd.notices().size(), 1u);
}

}  // namespace

// The data folder on a small tmpfs that fills up.
TEST(KQLearningProcess, AFullDiskIsToldOnceAndLosesNothing) {
  const std::string mount = freshFolder("tmpfs");
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=12m,mode=0700") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  setenv("XDG_DATA_HOME", mount.c_str(), 1);
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  useSaveDelay(1);
  Notifyd notifyd;
  ASSERT_TRUE(notifyd.start());
  Served s;
  ASSERT_TRUE(s.up());
  const std::string filler = mount + "/filler";
  failedSavesAreToldOnce(
      s, notifyd,
      [&] {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        std::vector<char> block(1 << 16, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
      },
      [&] { ::unlink(filler.c_str()); }, "No space left on device", "磁盘已满");
  s.daemon.stop();
  ::umount2(mount.c_str(), MNT_DETACH);
}

// A folder kqinput may not write: the daemon and kqinput run without the
// capabilities that let root write anyway.
TEST(KQLearningProcess, AReadOnlyFolderIsToldOnceAndLosesNothing) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  useSaveDelay(1);
  Notifyd notifyd;
  ASSERT_TRUE(notifyd.start());
  Served s;
  // setpriv in front of the daemon: its programs keep root's uid but not
  // the capabilities that pass over file modes.
  ASSERT_TRUE(s.daemon.start({}, seconds(20), {"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner",
                                                "--inh-caps=-dac_override,-dac_read_search,-fowner", "--"}));
  s.bus = std::make_unique<IBusTestBus>();
  ASSERT_TRUE(s.engineUp());
  failedSavesAreToldOnce(
      s, notifyd, [] { ASSERT_EQ(::chmod(paths().dict().c_str(), 0555), 0); },
      [] { ASSERT_EQ(::chmod(paths().dict().c_str(), 0700), 0); }, "Permission denied", "只读或没有权限");
}

// A FIFO, a folder or a socket at every user file's path: kqinput starts
// and types 你好 within 2 s (a blocking open of a FIFO once hung it for
// good, outliving the daemon). One daemon a process: libibus keeps the
// first address it reads.
static void strangeFilesDoNotHang(const std::string &kind) {
  const char *dictNames[] = {kUserName,
                             "KQInputUrl_v1.mvdic",
                             "KQInputEmail_v1.mvdic",
                             "KQInputChaiZi_v1.mvdic",
                             "KQInputHanInfo_v1.mvdic",
                             "KQInputSpecPhrase_v1.mvdic",
                             "KQInputSPAssist_v1.mvdic"};
  ASSERT_TRUE(kq::plat::makeDirs(paths().dict()));
  std::vector<std::string> at;
  for (const char *n : dictNames) at.push_back(paths().dict() + "/" + n);
  for (const char *n : {"KQInputUserPreference.plist", "InputSources.plist", "kqinput.log"})
    at.push_back(paths().support + "/" + n);
  std::vector<int> sockets;
  for (const std::string &path : at) {
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    } else if (kind == "folder") {
      ASSERT_TRUE(kq::plat::makeDirs(path));
    } else {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof addr.sun_path) << path;
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << path;
      sockets.push_back(fd);
    }
  }
  Served s(kDefaultCaps);
  ASSERT_TRUE(s.up());
  s.ctx->take();
  const auto start = std::chrono::steady_clock::now();
  s.ctx->type("nihao ");
  const bool typed = s.ctx->committed() == "你好" || s.ctx->waitFor("commit", seconds(2));
  const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_TRUE(typed);
  EXPECT_EQ(s.ctx->committed(), "你好");
  EXPECT_LE(took.count(), 2000);
  s.daemon.stop();
  for (int fd : sockets) ::close(fd);
  // Left as they were.
  for (const std::string &path : at) {
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EXPECT_FALSE(S_ISREG(st.st_mode)) << path;
  }
}

TEST(KQLearningProcess, FifosAtTheUserFilesPathsDoNotHang) { strangeFilesDoNotHang("fifo"); }
TEST(KQLearningProcess, FoldersAtTheUserFilesPathsDoNotHang) { strangeFilesDoNotHang("folder"); }
TEST(KQLearningProcess, SocketsAtTheUserFilesPathsDoNotHang) { strangeFilesDoNotHang("socket"); }
