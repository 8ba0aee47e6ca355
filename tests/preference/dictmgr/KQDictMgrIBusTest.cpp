// Where a user sees an import: a category dictionary made by the text
// import, personal phrases imported beside the shipped ones and an imported
// assist table reach the input method's page. kqinput runs under a private
// ibus-daemon (each case's own dbus-run-session), as IBus starts it, and
// under Wayland, so its page arrives as IBus's lookup table. Preferences
// are saved as the preferences program saves them, and the change flag is
// posted by another program of ours on the bus, which stays connected while
// kqinput checks who sent it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "IBusPageSession.h"
#include "KQCatePackage.h"
#include "KQDictMgr.h"
#include "KQDictMgrTestSupport.h"
#include "KQPPMgr.h"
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

// kqinput on a private daemon, focused, its engine chosen.
struct Session : IBusPageSession {
  // What the preferences program does after saving: post the flags; the
  // next activation applies them.
  bool post(long flags) {
    BusPeer peer(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, KQ_PREF_FLAG_KEY, flags);
    if (!peer.posted()) return false;
    nextFocus(milliseconds(500));
    return true;
  }
};

std::string today() {
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char text[32];
  strftime(text, sizeof text, "%Y年%m月%d日", &t);
  return text;
}

}  // namespace

TEST(KQDictMgrIBus, AnImportedDictionaryReachesThePageAtTheNextFocus) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  kq::plat::ScopedRuntime runtime;
  const std::string phrase = "夔罍甗", keys = "kuileiyan";

  IBusPageSession session;
  ASSERT_TRUE(session.start());
  IBusTestContext &ctx = session.ctx();
  const std::vector<std::string> before = session.pageOf(keys);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::count(before.begin(), before.end(), phrase), 0) << "no built-in dictionary holds it";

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
  // The next activation applies the flag.
  session.nextFocus(milliseconds(500));
  ctx.type(keys);
  const std::vector<std::string> after = lastPage(ctx);
  const auto at = std::find(after.begin(), after.end(), phrase);
  ASSERT_NE(at, after.end()) << "the page holds the phrase";
  const long index = at - after.begin();
  ASSERT_LT(index, 9);
  ctx.type(std::to_string(index + 1));
  EXPECT_EQ(ctx.committed(), phrase) << "its digit commits it";
}

TEST(KQDictMgrIBus, ImportedPhrasesReachThePageBesideTheShippedOnes) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  kq::plat::ScopedRuntime runtime;
  const std::string key = "kqdz", value = "北京市海淀区";
  Session s;
  ASSERT_TRUE(s.start());
  const std::vector<std::string> before = s.pageOf(key);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::count(before.begin(), before.end(), value), 0);

  // What the phrase editor does: the current file (the user's, else the
  // shipped one) in a block under a manager, then the import with keep
  // current items into the user's file, and flag 2.
  const std::string dict = kq::plat::Paths::fromEnvironment().dict();
  ASSERT_TRUE(kq::plat::makeDirs(dict, 0700));
  const std::string userFile = dict + "/KQInputSpecPhrase_v1.mvdic";
  kqdmtest::Phrases current(::access(userFile.c_str(), F_OK) == 0
                                ? userFile
                                : stagedPrefix() + "/share/kqinput/KQInputSpecPhrase_v1.mvdic");
  ASSERT_NE(current.m(), nullptr);
  const std::string source = freshFolder("import") + "/phrases.txt";
  ASSERT_TRUE(kq::plat::writeAtomic(source, kqdmtest::utf16le(utf16(key + ",3=" + value + "\nkqyx,2=kq@example.com\n"))));
  u32 count = 0;
  ASSERT_EQ(KQPPMgr_ImportDictByTxt(current.m(), source.c_str(), userFile.c_str(), 1, 9, &count), KQ_DICTMGR_OK);
  ASSERT_EQ(count, 2u);
  ASSERT_TRUE(s.post(KQ_PREF_FLAG_DICTIONARIES));

  const std::vector<std::string> after = s.pageOf(key);
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[2], value) << "the value at its position 3";
  const std::string day = today();
  const std::vector<std::string> date = s.pageOf("rq");
  ASSERT_GE(date.size(), 2u);
  EXPECT_TRUE(date[1] == day || date[1] == today()) << "the shipped phrases stay: " << date[1];
}

TEST(KQDictMgrIBus, AnImportedAssistTablePicksTheCharacterOfItsLetter) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  kq::plat::ScopedRuntime runtime;
  std::shared_ptr<KQPreference> store = KQPreference::construct();
  ASSERT_TRUE(store);
  using kq::plat::plist::Value;
  store->setValueByKey(Value(1), KQPrefKey::PinyinType);
  store->setValueByKey(Value(7), KQPrefKey::ShuangPinType);
  store->setValueByKey(Value(true), KQPrefKey::EnableSPAssist);
  ASSERT_TRUE(store->savePreference());

  // A letter the built-in table does not give 中.
  const u32 builtIn = kqdmtest::assistMask(stagedPrefix() + "/share/kqinput/KQInputSPAssist_v1.mvdic", u'中');
  ASSERT_NE(builtIn, 0xFFFFFFFFu);
  char letter = 0;
  for (char c : std::string("kqwjxfgdbmlhnprstcyz")) {
    if (!(builtIn & (1u << (c - 'a')))) {
      letter = c;
      break;
    }
  }
  ASSERT_NE(letter, 0);
  const std::string keys = kqdmtest::sp7Keys("zhong") + letter;
  ASSERT_EQ(keys.size(), 3u);

  Session s;
  ASSERT_TRUE(s.start());
  const std::vector<std::string> before = s.pageOf(keys);
  ASSERT_FALSE(before.empty());
  EXPECT_NE(before[0], "中") << "the built-in table does not give it " << letter;

  // What the assist sheet does: import into Dict/SPAssist/<id>.mvdic, name
  // it in SPAssistCodeID, post flags 2 and 8.
  const std::string id = "5b7e0c2a9d4f41e3a6c8b1d0f2e3a4c5";
  const std::string folder = kq::plat::Paths::fromEnvironment().dict() + "/SPAssist";
  ASSERT_TRUE(kq::plat::makeDirs(folder, 0700));
  const std::string source = freshFolder("import") + "/assist.txt";
  ASSERT_TRUE(kq::plat::writeAtomic(source, kqdmtest::utf16le(utf16(std::string("中 ") + letter + "\n"))));
  u32 count = 0;
  ASSERT_EQ(KQDictMgr_ImportDictByTxt(source.c_str(), (folder + "/" + id + ".mvdic").c_str(), KQ_DICT_ID_SP_ASSIST,
                                      &count),
            KQ_DICTMGR_OK);
  ASSERT_EQ(count, 1u);
  store->setValueByKey(Value(id), KQPrefKey::SPAssistCodeID);
  ASSERT_TRUE(store->savePreference());
  ASSERT_TRUE(s.post(KQ_PREF_FLAG_DICTIONARIES | KQ_PREF_FLAG_ENGINE));

  const std::vector<std::string> after = s.pageOf(keys);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], "中") << "its letter " << letter << " picks it";
  s.ctx().type(keys + "1");
  EXPECT_EQ(s.ctx().committed(), "中");
}
