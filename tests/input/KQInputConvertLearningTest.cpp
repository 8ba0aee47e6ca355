// What the conversion layer learned reaches the disk: soon after a commit
// once typing pauses, merged with what another learner on the same folder
// saved meanwhile, with failures told once per cause, without a hang on a
// strange file and without the temporaries of a killed save left behind.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "input/convert/KQInputConvert.h"
#include "KQInputTestSetup.h"
#include "input/convert/KQLearningSaver.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/ManualClock.h"
#include "UMDict.h"

namespace {

namespace fs = std::filesystem;

// A runtime of virtual time and recorded notifications over a data root.
struct Rig {
  std::shared_ptr<kq::plat::ManualClock> clock = std::make_shared<kq::plat::ManualClock>();
  std::shared_ptr<kq::plat::RecordingNotifier> notifier = std::make_shared<kq::plat::RecordingNotifier>();
  std::string root = kqtest::freshDataRoot();
  kq::plat::ScopedRuntime runtime{[this] {
    kq::plat::Runtime::Parts p;
    p.clock = clock;
    p.notifier = notifier;
    p.paths = kq::plat::Paths::underRoot(root);
    p.settings = kq::plat::Settings{};
    return p;
  }()};
  std::string dict() const { return root + "/KQInput/Dict/"; }
  std::string temp() const { return root + "/KQInput/tmp/"; }
  std::string userFile() const { return kqtest::userDictFile(root); }
};

int PageIndexOf(KQInputConvert &c, const std::u16string &text) {
  const std::vector<std::u16string> &page = c.getPageItems();
  for (size_t i = 0; i < page.size(); i++) {
    if (page[i] == text) return (int)i;
  }
  return -1;
}

// The second candidate for the keys, committed three times: then first.
std::u16string LearnSecond(KQInputConvert &c, const std::string &keys) {
  kqtest::typeKeys(c, keys);
  const std::u16string target = c.getPageItems().at(1);
  for (int round = 0; round < 3; round++) {
    c.resetContext();
    kqtest::typeKeys(c, keys);
    const int at = PageIndexOf(c, target);
    if (at < 0 || c.selPageItem(at) != target) return u"";
  }
  c.reset();
  return target;
}

std::u16string FirstFor(KQInputConvert &c, const std::string &keys) {
  kqtest::typeKeys(c, keys);
  const std::u16string first = c.getPageItems().at(0);
  c.reset();
  return first;
}

}  // namespace

TEST(KQInputConvertLearning, ACommitIsSavedOnceTypingPauses) {
  Rig rig;
  KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, rig.root));
  const double pause = KQLearningSaver::kDefaultPauseSecs;
  const std::u16string learned = LearnSecond(c, "shiyan");
  ASSERT_FALSE(learned.empty());
  rig.clock->advance(pause - 1);
  EXPECT_FALSE(fs::exists(rig.userFile())) << "typing may go on";
  rig.clock->advance(2);
  ASSERT_TRUE(fs::exists(rig.userFile()));
  EXPECT_FALSE(c.learningUnsaved());
  {
    KQInputConvert fresh(kqtest::convertSetup(nullptr, nullptr, rig.root));
    EXPECT_EQ(FirstFor(fresh, "shiyan"), learned);
  }

  // Keys put the save off, but not for ever: at most four pauses after the
  // first unsaved commit.
  ASSERT_FALSE(LearnSecond(c, "jiqi").empty());
  const auto before = fs::last_write_time(rig.userFile());
  double waited = 0;
  while (fs::last_write_time(rig.userFile()) == before && waited < 10 * pause) {
    c.processKey('a');
    c.reset();
    rig.clock->advance(pause / 3);
    waited += pause / 3;
  }
  EXPECT_GE(waited, 4 * pause - pause / 3);
  EXPECT_LE(waited, 4 * pause + pause / 3);
  EXPECT_FALSE(c.learningUnsaved());
  // Nothing learned since: no timer writes again.
  const auto saved = fs::last_write_time(rig.userFile());
  rig.clock->advance(10 * pause);
  EXPECT_EQ(fs::last_write_time(rig.userFile()), saved);
}

// The Return key's commit of converted text and keys counts too: it may
// teach the engine what was converted.
TEST(KQInputConvertLearning, ACommittedCompositionIsSavedToo) {
  Rig rig;
  KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, rig.root));
  kqtest::typeKeys(c, "nihao");
  EXPECT_EQ(c.commitComp(), u"nihao");
  c.reset();
  EXPECT_TRUE(c.learningUnsaved());
  c.saveLearned();
  EXPECT_TRUE(fs::exists(rig.userFile()));
}

// Two layers on one folder (two logins): each saves what it learned, and the
// second save takes in the first's. Both orders; the second learner goes on
// learning on the merged image, and a third sees everything.
TEST(KQInputConvertLearning, TwoLearnersOnOneFolderLoseNothing) {
  for (bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "A saves first" : "B saves first");
    Rig rig;
    KQInputConvert a(kqtest::convertSetup(nullptr, nullptr, rig.root));
    KQInputConvert b(kqtest::convertSetup(nullptr, nullptr, rig.root));
    const std::u16string fromA = LearnSecond(a, "shiyan");
    const std::u16string fromB = LearnSecond(b, "jiqi");
    ASSERT_FALSE(fromA.empty());
    ASSERT_FALSE(fromB.empty());
    KQInputConvert &first = aFirst ? a : b, &second = aFirst ? b : a;
    first.saveLearned();
    second.saveLearned();
    EXPECT_FALSE(second.learningUnsaved());
    // The second one now converts over the merged image.
    EXPECT_EQ(FirstFor(second, "shiyan"), fromA);
    EXPECT_EQ(FirstFor(second, "jiqi"), fromB);
    const std::u16string more = LearnSecond(second, "xianzai");
    ASSERT_FALSE(more.empty());
    second.saveLearned();
    KQInputConvert third(kqtest::convertSetup(nullptr, nullptr, rig.root));
    EXPECT_EQ(FirstFor(third, "shiyan"), fromA);
    EXPECT_EQ(FirstFor(third, "jiqi"), fromB);
    EXPECT_EQ(FirstFor(third, "xianzai"), more);
    // The first one's next save takes the second's learning in as well.
    first.saveLearned();
    EXPECT_FALSE(first.learningUnsaved()) << "nothing new: nothing to save";
    ASSERT_FALSE(LearnSecond(first, "yi").empty());
    first.saveLearned();
    EXPECT_EQ(FirstFor(first, "xianzai"), more);
  }
}

// A merge hands the engine new images, which would drop typed keys: while
// keys are typed it waits, and runs after the next pause.
TEST(KQInputConvertLearning, AMergeWaitsForTheInputToEnd) {
  Rig rig;
  KQInputConvert a(kqtest::convertSetup(nullptr, nullptr, rig.root));
  KQInputConvert b(kqtest::convertSetup(nullptr, nullptr, rig.root));
  const std::u16string fromA = LearnSecond(a, "shiyan");
  const std::u16string fromB = LearnSecond(b, "jiqi");
  a.saveLearned();
  kqtest::typeKeys(b, "nihao");
  b.saveLearned();
  EXPECT_TRUE(b.learningUnsaved());
  EXPECT_EQ(b.getKeyString(), u"nihao") << "the keys stay";
  b.reset();
  rig.clock->advance(KQLearningSaver::kDefaultPauseSecs + 1);
  EXPECT_FALSE(b.learningUnsaved());
  KQInputConvert third(kqtest::convertSetup(nullptr, nullptr, rig.root));
  EXPECT_EQ(FirstFor(third, "shiyan"), fromA);
  EXPECT_EQ(FirstFor(third, "jiqi"), fromB);
}

// A save that fails is written to the log and told once per file and cause;
// learning stays in memory, the next try saves it, and a later failure is
// told again.
TEST(KQInputConvertLearning, AFailedSaveIsToldOnceAndTriedAgain) {
  Rig rig;
  KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, rig.root));
  const std::u16string learned = LearnSecond(c, "shiyan");
  // A folder where the file goes: the write fails.
  fs::create_directories(rig.userFile() + "/in-the-way");
  const size_t warned = kq::plat::rt().warnings().size();
  c.saveLearned();
  ASSERT_EQ(rig.notifier->notices.size(), 1u);
  EXPECT_NE(rig.notifier->notices[0].body.find(rig.userFile()), std::string::npos) << rig.notifier->notices[0].body;
  ASSERT_GT(kq::plat::rt().warnings().size(), warned);
  EXPECT_NE(kq::plat::rt().warnings().back().find(rig.userFile()), std::string::npos);
  EXPECT_TRUE(c.learningUnsaved());
  // The retry on its timer fails the same way: logged, not told again.
  rig.clock->advance(KQLearningSaver::kDefaultPauseSecs + 1);
  EXPECT_EQ(rig.notifier->notices.size(), 1u);
  EXPECT_EQ(kq::plat::rt().warnings().size(), warned + 2);
  // The way clears: the next retry saves it.
  fs::remove_all(rig.userFile());
  rig.clock->advance(2 * KQLearningSaver::kDefaultPauseSecs + 1);
  EXPECT_FALSE(c.learningUnsaved());
  {
    KQInputConvert fresh(kqtest::convertSetup(nullptr, nullptr, rig.root));
    EXPECT_EQ(FirstFor(fresh, "shiyan"), learned);
  }
  // Failing again later is news again.
  ASSERT_FALSE(LearnSecond(c, "jiqi").empty());
  fs::remove(rig.userFile());
  fs::create_directories(rig.userFile() + "/in-the-way");
  c.saveLearned();
  EXPECT_EQ(rig.notifier->notices.size(), 2u);
}

TEST(KQInputConvertLearning, TheNoticeNamesTheFileAndWhatToDo) {
  const struct {
    const char *name;
    int error;
    const char *says;
  } cases[] = {
      {"disk full", ENOSPC, "磁盘已满，无法保存 /data/Dict/user.mvdic。请释放磁盘空间"},
      {"quota", EDQUOT, "磁盘已满"},
      {"read-only file system", EROFS, "无法写入 /data/Dict（只读或没有权限），未能保存 /data/Dict/user.mvdic。请让该文件夹可写"},
      {"no permission", EACCES, "请让该文件夹可写"},
      {"anything else", EIO, "（cannot write it）。学到的词先留在内存中，稍后会再次保存；详情见数据文件夹中的 kqinput.log"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto [title, body] = KQLearningSaver::notice({"/data/Dict/user.mvdic", c.error, "cannot write it"});
    EXPECT_FALSE(title.empty());
    EXPECT_NE(body.find("/data/Dict/user.mvdic"), std::string::npos) << body;
    EXPECT_NE(body.find(c.says), std::string::npos) << body;
  }
}

// A kill during a save leaves a temporary: the next start removes those of
// the learned files' names (in tmp/, and beside the file as older versions
// made them), and nothing else.
TEST(KQInputConvertLearning, TemporariesOfAKilledSaveGoAtTheNextStart) {
  Rig rig;
  const char *stale[] = {"tmp/KQInputPinyinUser_v1.mvdic.Ab3dE9", "Dict/.KQInputPinyinUser_v1.mvdic.x0Y1z2",
                         "Dict/KQInputPinyinUser_v1.mvdic.QQQQQQ", "tmp/KQInputUrl_v1.mvdic.a1b2c3",
                         "Dict/.KQInputEmail_v1.mvdic.zzzzzz"};
  const char *kept[] = {"Dict/KQInputPinyinUser_v1.mvdic.bad", "Dict/notes.txt", "tmp/KQInputPinyinUser_v1.mvdic.lock",
                        "tmp/other.Ab3dE9"};
  for (const char *name : stale) kqtest::writeWholeFile(rig.root + "/KQInput/" + name, "x");
  for (const char *name : kept) kqtest::writeWholeFile(rig.root + "/KQInput/" + name, "x");
  ::chmod((rig.root + "/KQInput/tmp").c_str(), 0700);
  KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, rig.root));
  for (const char *name : stale) EXPECT_FALSE(fs::exists(rig.root + "/KQInput/" + name)) << name;
  for (const char *name : kept) EXPECT_TRUE(fs::exists(rig.root + "/KQInput/" + name)) << name;
  // A save makes its temporary in tmp/, not among the user's files.
  ASSERT_FALSE(LearnSecond(c, "shiyan").empty());
  c.saveLearned();
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(rig.dict())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KQInputEmail_v1.mvdic", "KQInputPinyinUser_v1.mvdic",
                                             "KQInputPinyinUser_v1.mvdic.bad", "KQInputUrl_v1.mvdic", "notes.txt"}));
}

// A FIFO, a folder or a socket where a user file goes: the layer starts (a
// blocking open would hang it for good) and converts; those paths are left
// as they are.
TEST(KQInputConvertLearning, StrangeFilesAtTheUserFilesPathsDoNotHang) {
  const char *names[] = {"KQInputPinyinUser_v1.mvdic", "KQInputUrl_v1.mvdic", "KQInputEmail_v1.mvdic",
                         "KQInputChaiZi_v1.mvdic",     "KQInputHanInfo_v1.mvdic", "KQInputSpecPhrase_v1.mvdic",
                         "KQInputSPAssist_v1.mvdic"};
  for (const char *kind : {"fifo", "folder", "socket"}) {
    SCOPED_TRACE(kind);
    Rig rig;
    fs::create_directories(rig.dict());
    std::vector<int> sockets;
    for (const char *name : names) {
      const std::string path = rig.dict() + name;
      if (std::string(kind) == "fifo") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      } else if (std::string(kind) == "folder") {
        fs::create_directories(path);
      } else {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(s, (sockaddr *)&addr, sizeof addr), 0);
        sockets.push_back(s);
      }
    }
    KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, rig.root));
    ASSERT_TRUE(c.hasEngine());
    EXPECT_EQ(c.userDictState(), KQUserDictFile::Load::Unreadable);
    c.updateCateDicts({}, KQDictFiles::kSPAssistDictName);
    kqtest::typeKeys(c, "nihao");
    ASSERT_FALSE(c.getPageItems().empty());
    EXPECT_EQ(c.selPageItem(0), u"你好");
    c.saveLearned();
    for (const char *name : names) {
      struct stat st;
      ASSERT_EQ(::lstat((rig.dict() + name).c_str(), &st), 0) << name;
      EXPECT_FALSE(S_ISREG(st.st_mode)) << name;
    }
    for (int s : sockets) ::close(s);
  }
}

namespace {

// An address file: shipped addresses, then learned ones.
std::vector<u8> AddressFile(const std::vector<std::u16string> &shipped, const std::vector<std::u16string> &learned) {
  std::vector<u8> bytes(UM_DICT_MIN_SIZE + 8192, 0);
  _KQ_BLOCK b = {bytes.data(), (u32)bytes.size()};
  _UM_DICT d;
  EXPECT_TRUE(UMDict_Initialize(&d, &b, 1));
  u16 scratch[UM_DICT_SLOTS];
  for (const std::u16string &s : shipped)
    EXPECT_EQ(UMDict_AddItem(&d, (const u16 *)s.data(), (u16)s.size(), UM_KIND_SHIPPED, scratch, nullptr), 1u);
  for (const std::u16string &s : learned)
    EXPECT_EQ(UMDict_AddItem(&d, (const u16 *)s.data(), (u16)s.size(), UM_KIND_LEARNED, scratch, nullptr), 1u);
  return bytes;
}

std::vector<std::u16string> PageFor(KQInputConvert &c, const std::string &keys) {
  kqtest::typeKeys(c, keys);
  const std::vector<std::u16string> page = c.getPageItems();
  c.reset();
  return page;
}

bool Holds(const std::vector<std::u16string> &page, const std::u16string &text) {
  return std::find(page.begin(), page.end(), text) != page.end();
}

}  // namespace

// Another program (the preferences program clearing learned addresses)
// rewrote the address file: the next dictionary update takes it in, so the
// cleared address is offered no more, while what this session learned
// since its last save stays.
TEST(KQInputConvertLearning, AnAddressFileRewrittenElsewhereComesInWithTheDictionaryUpdate) {
  Rig rig;
  const std::string url = rig.dict() + "KQInputUrl_v1.mvdic";
  ASSERT_TRUE(fs::create_directories(rig.dict()) || fs::is_directory(rig.dict()));
  const std::vector<u8> before = AddressFile({u"http://www.example.org"}, {u"http://www.kqcleared.net"});
  ASSERT_TRUE(kq::plat::writeAtomic(url, kq::plat::ByteView(before.data(), before.size())));
  KQInputConvert c(kqtest::convertSetup(nullptr, nullptr, rig.root));
  ASSERT_TRUE(Holds(PageFor(c, "www.kqc"), u"www.kqcleared.net")) << "learned before";
  const std::u16string fromHere = LearnSecond(c, "shiyan");
  ASSERT_FALSE(fromHere.empty());

  std::vector<u8> cleared = before;
  _KQ_BLOCK b = {cleared.data(), (u32)cleared.size()};
  _UM_DICT d;
  ASSERT_TRUE(UMDict_Initialize(&d, &b, 0));
  ASSERT_EQ(UMDict_ClearUserItems(&d), 1u);
  ASSERT_TRUE(kq::plat::writeAtomic(url, kq::plat::ByteView(cleared.data(), cleared.size())));
  EXPECT_TRUE(Holds(PageFor(c, "www.kqc"), u"www.kqcleared.net")) << "until the update";

  ASSERT_TRUE(c.updateCateDicts({}, "KQInputSPAssist_v1.mvdic"));
  EXPECT_FALSE(Holds(PageFor(c, "www.kqc"), u"www.kqcleared.net"));
  EXPECT_EQ(FirstFor(c, "shiyan"), fromHere) << "this session's learning stays";
  EXPECT_FALSE(c.learningUnsaved());
  KQInputConvert fresh(kqtest::convertSetup(nullptr, nullptr, rig.root));
  EXPECT_FALSE(Holds(PageFor(fresh, "www.kqc"), u"www.kqcleared.net"));
  EXPECT_EQ(FirstFor(fresh, "shiyan"), fromHere);
  // Nothing rewritten since: an update writes nothing.
  struct stat was {}, now {};
  ASSERT_EQ(stat(url.c_str(), &was), 0);
  EXPECT_TRUE(c.updateCateDicts({}, "KQInputSPAssist_v1.mvdic"));
  ASSERT_EQ(stat(url.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino);
}
