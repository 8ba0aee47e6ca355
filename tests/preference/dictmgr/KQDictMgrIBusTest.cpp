// Where a user sees an import: a category dictionary made by the text
// import reaches the input method's page. kqinput runs under a private
// ibus-daemon (this case's own dbus-run-session), as IBus starts it, and
// under Wayland, so its page arrives as IBus's lookup table. The preference
// record is saved as the preferences program saves it, and flag 2 is posted
// by another program of ours on the bus, which stays connected while
// kqinput checks who sent it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "IBusTestKit.h"
#include "KQCatePackage.h"
#include "KQDictMgr.h"
#include "common/KQNotificationNames.h"
#include "common/KQPreference.h"
#include "platform/core/Files.h"
#include "platform/core/Paths.h"
#include "platform/core/Runtime.h"
#include "platform/testing/TestSupport.h"

using namespace kqtest;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

const std::string kStagedComponents = stagedPrefix() + "/share/ibus/component";
// Preedit, focus, properties, surrounding text, lookup table and auxiliary text.
constexpr unsigned kPanelCaps = kDefaultCaps | (1u << 1) | (1u << 2);

// kq-bus-peer posting one notification; it stays on the bus until it goes.
class BusPeer {
 public:
  BusPeer(const std::string &name, const std::string &key, long value) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const std::string v = std::to_string(value);
      ::execl(KQ_BUS_PEER, KQ_BUS_PEER, name.c_str(), key.c_str(), v.c_str(), "1", static_cast<char *>(nullptr));
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~BusPeer() {
    if (stdin_ >= 0) ::close(stdin_);
    if (stdout_ >= 0) ::close(stdout_);
    if (pid_ <= 0) return;
    if (!waitGone(pid_, seconds(5))) ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  // Waits for its "posted".
  bool posted() {
    std::string got;
    char c;
    while (pid_ > 0 && got.find("posted\n") == std::string::npos && ::read(stdout_, &c, 1) == 1) got += c;
    return got.find("posted\n") != std::string::npos;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
};

std::vector<std::string> lastPage(IBusTestContext &ctx) {
  std::vector<std::string> page;
  for (const IBusSignal &s : ctx.take()) {
    if (s.kind == "lookup") page = s.candidates;
  }
  return page;
}

}  // namespace

TEST(KQDictMgrIBus, AnImportedDictionaryReachesThePageAtTheNextFocus) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  kq::plat::ScopedRuntime runtime;
  const std::string phrase = "夔罍甗", keys = "kuileiyan";

  IBusDaemon daemon(kStagedComponents);
  ASSERT_TRUE(daemon.start());
  IBusTestBus bus;
  IBusTestContext ctx(bus, "gtk3-im:gedit", kPanelCaps);
  ctx.focusIn();
  ASSERT_TRUE(ctx.setEngine("kqpinyin"));
  ASSERT_TRUE(ctx.waitFor("properties", seconds(30)));
  ctx.take();
  ctx.type(keys);
  const std::vector<std::string> before = lastPage(ctx);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::count(before.begin(), before.end(), phrase), 0) << "no built-in dictionary holds it";
  ctx.key(0xff1b, 1, 0);  // Escape
  ctx.take();

  // What the local pane does: import into Dict/Cate/<id>.mvdic, save the
  // record, post flag 2.
  const std::string id = "3f2a7c9e0b1d4e6f8a5c2b9d0e1f3a4b";
  const std::string cate = kq::plat::Paths::fromEnvironment().dict() + "/Cate";
  ASSERT_TRUE(kq::plat::makeDirs(cate, 0700));
  const std::string source = freshFolder("import") + "/生僻字.txt";
  std::string text;
  for (char16_t c : u"\uFEFF;rare characters\n" + utf16(phrase + " kui'lei'yan 5000\n")) {
    text += static_cast<char>(c & 0xFF);
    text += static_cast<char>(c >> 8);
  }
  ASSERT_TRUE(kq::plat::writeAtomic(source, text));
  u32 count = 0;
  ASSERT_EQ(KQDictMgr_ImportDictByTxt(source.c_str(), (cate + "/" + id + ".mvdic").c_str(), KQ_DICT_ID_CATE_IMPORT, &count),
            KQ_DICTMGR_OK);
  ASSERT_EQ(count, 1u);
  {
    std::shared_ptr<KQPreference> store = KQPreference::construct();
    ASSERT_TRUE(store);
    using kq::plat::plist::Value;
    store->setValueByKey(Value(kq::plat::plist::Array{Value(kq::plat::plist::Dict{
                             {"GUID", Value(id)}, {"Name", Value("生僻字")}, {"Type", Value("--")},
                             {"Count", Value("1")}, {"Date", Value("2024-03-05")}, {"Version", Value("1")}})}),
                         KQPrefKey::CateDict);
    ASSERT_TRUE(store->savePreference());
  }
  BusPeer peer(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, KQ_PREF_FLAG_KEY, KQ_PREF_FLAG_DICTIONARIES);
  ASSERT_TRUE(peer.posted());
  iterateFor(milliseconds(500));  // the signal reaches kqinput, which asks the bus who sent it

  // The next activation applies the flag.
  ctx.focusOut();
  ctx.focusIn();
  iterateFor(milliseconds(300));
  ctx.take();
  ctx.type(keys);
  const std::vector<std::string> after = lastPage(ctx);
  const auto at = std::find(after.begin(), after.end(), phrase);
  ASSERT_NE(at, after.end()) << "the page holds the phrase";
  const long index = at - after.begin();
  ASSERT_LT(index, 9);
  ctx.type(std::to_string(index + 1));
  EXPECT_EQ(ctx.committed(), phrase) << "its digit commits it";
}
