// The dictionary tab's controllers under a test runtime: the turn between
// the local and the online pane on the manual clock, and the local pane's
// import and deletion with their files, records, posts and alerts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "KQPrefDictViewController.h"
#include "KQPrefImportProgressWindowController.h"
#include "KQPrefTestRig.h"
#include "UMDict.h"
#include "common/KQNotificationNames.h"
#include "platform/core/Files.h"
#include "platform/core/Workers.h"
#include "platform/testing/TestSupport.h"

namespace {

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;
using Local = KQPrefLocalDictViewController;
namespace files = KQPrefDictFiles;

// At noon UTC the date is still 5 March in time zones less than twelve hours away, so the Date
// text expected below does not depend on the machine's zone there.
constexpr double k5March2014 = 1394020800;  // noon UTC

// UTF-16 little endian with its byte-order mark.
std::string utf16le(const std::u16string &text) {
  // The two bytes are U+FEFF with its low byte first; the import tells the encoding by such a mark
  // or refuses the file.
  std::string bytes = "\xff\xfe";
  for (char16_t c : text) {
    // Low byte first: 你 is U+4F60 and becomes 60 4f. A character outside the basic plane is two
    // units and is written as two such pairs.
    bytes += char(c & 0xff);
    bytes += char(c >> 8);
  }
  return bytes;
}

// n lines of phrases the import takes.
std::string phrases(int n) {
  // A line is phrase, pinyin with ' between syllables, and frequency, separated by spaces. Leaving
  // out the frequency makes a line the import cannot use, as a failing case below does.
  static const char16_t *const kLines[] = {u"你好 ni'hao 9", u"中国 zhong'guo 9", u"天气 tian'qi 9",
                                           u"大学 da'xue 9", u"学生 xue'sheng 9"};
  std::u16string text;
  // The five lines repeat, so phrases(1200) holds each of them 240 times; the imported dictionary
  // still counts 1200.
  for (int i = 0; i < n; ++i) text += std::u16string(kLines[i % 5]) + u"\n";
  return utf16le(text);
}

std::string fixture(const std::string &name, const std::string &bytes) {
  // The file goes to a folder of its own outside the rig's root, so it does not show up in the
  // folder listings. Its name without the extension becomes the dictionary's name.
  const std::string dir = kqtest::freshFolder("dictsrc");
  kq::plat::writeAtomic(dir + "/" + name, bytes);
  return dir + "/" + name;
}

Value cate(const std::string &guid, const std::string &name) {
  // Every field of a record is text, the count and the version too; a number here would not match
  // what an import writes.
  return Value(Dict{{"GUID", Value(guid)},
                    {"Name", Value(name)},
                    {"Type", Value("--")},
                    {"Count", Value("3")},
                    {"Date", Value("2014-01-01")},
                    {"Version", Value("1")}});
}

std::string cateFile(const KQPrefTestRig &rig, const std::string &guid) {
  // The record's GUID is the file's base name, which is the only link between a record and its
  // dictionary.
  return rig.root + "/KQInput/Dict/Cate/" + guid + ".mvdic";
}

// The names in a folder, sorted; none when it is missing.
std::vector<std::string> namesIn(const std::string &folder) {
  std::vector<std::string> names;
  // With an error code the iterator comes out empty for a missing folder; without one it would
  // throw.
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  // Directory order is unspecified, so the names are sorted to be comparable with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

bool exists(const std::string &path) {
  struct stat st;
  // lstat does not follow links, so a link left behind counts as existing even when its target is
  // gone.
  return lstat(path.c_str(), &st) == 0;
}

files::Records stored(const KQPrefTestRig &rig) {
  // Reads the file and not the pane's rows, so a test sees what was saved. A missing file and a
  // missing key both give an empty list.
  auto file = rig.read();
  if (!file) return {};
  auto it = file->find("CateDict");
  return files::recordsOf(it == file->end() ? std::nullopt : std::optional<Value>(it->second));
}

// Runs the pane's import to its end: the worker on its thread, the pane's
// poll on the manual clock.
void finishImport(KQPrefTestRig &rig, Local &local) {
  // Each round moves the manual clock by one poll and gives the worker thread 5 ms of real time.
  // Without the sleep the rounds could run out before the worker is done; with it the wait is at
  // least 20 seconds before the test gives up.
  for (int i = 0; i < 4000 && local.importing(); ++i) {
    rig.clock->advance(Local::kPollSecs);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A fatal check leaves this helper only; the calling test goes on with its own checks.
  ASSERT_FALSE(local.importing());
}

void importWith(KQPrefTestRig &rig, Local &local) {
  // The answers for the open panel, and for an alert if one is expected, must be queued before
  // this, as the action asks for the file at once.
  ASSERT_TRUE(local.send("addCateDict"));
  finishImport(rig, local);
}

struct Tab {
  // Creating the view fills the local pane, so records a test wants listed are written before the
  // Tab is built.
  explicit Tab(KQPrefTestRig &rig) : tab(*rig.context) { tab.viewCreated(); }
  Local &local() { return tab.localPane(); }
  KQPrefDictViewController tab;
};

TEST(KQPrefDictViewController, TheTurnSwapsAtItsMiddleAndIgnoresASecondClick) {
  KQPrefTestRig rig;
  Tab t(rig);
  auto &tab = t.tab;
  EXPECT_TRUE(tab.localVisible());
  EXPECT_EQ(tab.moreCateDictBtn.title, "更多分类词库");
  // Building the tab may already have refreshed the online pane, so the check below compares with
  // this count and not with a fixed number.
  const int onlineUpdates = tab.onlinePane().updateCount();
  ASSERT_TRUE(tab.send("moreCateDict"));
  EXPECT_FALSE(tab.moreCateDictBtn.enabled);
  // The turn takes 1.5 s and swaps the panes at 0.75 s. The steps land on either side of both
  // moments: 0.5 and 0.74 before the swap, 0.76 after it, 1.48 before the end and 1.52 after it.
  rig.clock->advance(0.5);
  // The click is accepted but has no effect. Had it restarted the turn, the swap would have moved
  // to 1.25 s and the check at 0.76 s would fail.
  ASSERT_TRUE(tab.send("moreCateDict")) << "a second click meanwhile";
  rig.clock->advance(0.24);
  EXPECT_TRUE(tab.localVisible());
  EXPECT_LT(tab.flipAngle(), 0) << "to the online pane the turn goes to -pi";
  rig.clock->advance(0.02);
  EXPECT_FALSE(tab.localVisible()) << "swapped at 0.75 s";
  EXPECT_EQ(tab.moreCateDictBtn.title, "本地分类词库");
  EXPECT_EQ(tab.onlinePane().updateCount(), onlineUpdates + 1) << "the pane now shown is refreshed";
  EXPECT_FALSE(tab.moreCateDictBtn.enabled);
  rig.clock->advance(0.72);
  EXPECT_TRUE(tab.flipping());
  rig.clock->advance(0.04);
  EXPECT_FALSE(tab.flipping());
  EXPECT_TRUE(tab.moreCateDictBtn.enabled);
  EXPECT_FALSE(tab.localVisible()) << "the second click did not turn it back";
  // The animation must stop its timer at the end, or it would keep firing on a tab that stands
  // still.
  EXPECT_EQ(rig.clock->pending(), 0u);

  // And back: +pi, the local pane refreshed from the file.
  rig.writeBehind("CateDict", Value(Array{cate("aa", "online")}));
  ASSERT_TRUE(tab.send("moreCateDict"));
  rig.clock->advance(0.3);
  EXPECT_GT(tab.flipAngle(), 0);
  // 0.3 + 1.3 = 1.6 s, past both the swap and the end of the turn back.
  rig.clock->advance(1.3);
  EXPECT_TRUE(tab.localVisible());
  EXPECT_EQ(tab.moreCateDictBtn.title, "更多分类词库");
  // The record was written to the file while the online pane was showing, so the row proves that
  // the local pane was read again.
  ASSERT_EQ(t.local().numberOfRowsInTableView(), 1) << "a dictionary installed meanwhile shows";
  EXPECT_EQ(t.local().objectValue(Local::kNameColumn, 0), "online");
}

TEST(KQPrefDictViewController, ACitiesFileBecomesARecordAndPostsTwoOnce) {
  KQPrefTestRig rig;
  *rig.clock = kq::plat::ManualClock(k5March2014);
  // The clock already stands at the fixed day here; the record's Date comes from it.
  Tab t(rig);
  rig.panels->answerOpen(fixture("cities.txt", phrases(1200)));
  importWith(rig, t.local());
  ASSERT_EQ(rig.panels->opened.size(), 1u);
  // The open panel offers text files and nothing else.
  EXPECT_EQ(rig.panels->opened[0].types, std::vector<std::string>{"txt"});
  EXPECT_TRUE(rig.panels->alerts.empty()) << (rig.panels->alerts.empty() ? "" : rig.panels->alerts[0].informative);
  const files::Records records = stored(rig);
  ASSERT_EQ(records.size(), 1u);
  const std::string guid = files::textOf(records[0], "GUID");
  // regex_match must cover the whole text, so this means exactly 32 lowercase hex digits.
  EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9a-f]{32}"))) << guid;
  // Compares the whole record, so an extra or missing key fails too. The GUID is drawn at random
  // and is therefore taken from the record itself.
  EXPECT_EQ(records[0], (Dict{{"GUID", Value(guid)},
                              {"Name", Value("cities")},
                              {"Type", Value("--")},
                              {"Count", Value("1200")},
                              {"Date", Value("2014-03-05")},
                              {"Version", Value("1")}}));
  EXPECT_TRUE(exists(cateFile(rig, guid)));
  struct stat st;
  ASSERT_EQ(stat((rig.root + "/KQInput/Dict/Cate").c_str(), &st), 0);
  // The mask leaves the permission bits: the folder is open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(rig.posts, std::vector<int64_t>{2});
  ASSERT_EQ(t.local().numberOfRowsInTableView(), 1);
  // The new row is selected after the import, and the selection is what enables the delete button.
  EXPECT_EQ(t.local().loaclCateDictTableView.selection, 0);
  EXPECT_TRUE(t.local().deleteCateBtn.enabled);
  EXPECT_EQ(t.local().objectValue(Local::kCountColumn, 0), "1200");
  EXPECT_EQ(t.local().objectValue(Local::kDateColumn, 0), "2014-03-05");
}

TEST(KQPrefDictViewController, EachFailingImportNamesItsCauseAndChangesNothing) {
  // Two ways to be refused: text without the UTF-16 mark, and the right encoding with a line that
  // lacks its frequency. The cause is looked for as a part of the alert's text.
  struct Case {
    const char *name;
    std::string bytes;
    const char *cause;
  } cases[] = {
      {"UTF-8", "你好 ni'hao 100\n中国 zhong'guo 80\n", "文件仅支持Unicode编码格式。"},
      {"no usable line", utf16le(u"你好 ni'hao\n"), "词语 拼音 词频"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KQPrefTestRig rig;
    // One record is there beforehand, so the checks can tell an untouched list from an emptied
    // one.
    rig.writeBehind("CateDict", Value(Array{cate("aa", "kept")}));
    Tab t(rig);
    rig.panels->answerOpen(fixture("bad.txt", c.bytes));
    rig.panels->answerAlert(1);
    importWith(rig, t.local());
    ASSERT_EQ(rig.panels->alerts.size(), 1u);
    EXPECT_EQ(rig.panels->alerts[0].message, "导入失败！");
    EXPECT_NE(rig.panels->alerts[0].informative.find(c.cause), std::string::npos) << rig.panels->alerts[0].informative;
    EXPECT_EQ(stored(rig).size(), 1u);
    EXPECT_TRUE(rig.posts.empty());
    // No half-made dictionary stays behind; a missing folder counts as empty here.
    EXPECT_EQ(namesIn(rig.root + "/KQInput/Dict/Cate"), std::vector<std::string>{});
  }
  // A source that cannot be read.
  KQPrefTestRig rig;
  Tab t(rig);
  // The panel answers with a path at which nothing was created, so the import fails on reading,
  // before the encoding matters.
  rig.panels->answerOpen(rig.root + "/missing.txt");
  rig.panels->answerAlert(1);
  importWith(rig, t.local());
  ASSERT_EQ(rig.panels->alerts.size(), 1u);
  EXPECT_EQ(rig.panels->alerts[0].informative, "无法读取所选文件。");
  EXPECT_TRUE(rig.posts.empty());
}

TEST(KQPrefDictViewController, DeletingTheLastOfThreeSelectsTheNewLast) {
  KQPrefTestRig rig;
  kq::plat::makeDirs(rig.root + "/KQInput/Dict/Cate");
  // One byte is enough, since listing and deleting go by the record and the file's name, not by
  // its contents.
  for (const char *g : {"g1", "g2", "g3"}) kq::plat::writeAtomic(cateFile(rig, g), std::string_view("x"));
  rig.writeBehind("CateDict", Value(Array{cate("g1", "a"), cate("g2", "b"), cate("g3", "c")}));
  Tab t(rig);
  Local &local = t.local();
  ASSERT_EQ(local.numberOfRowsInTableView(), 3);
  // Rows alone do not enable the button; a row has to be selected first.
  EXPECT_FALSE(local.deleteCateBtn.enabled);
  // Tells the pane about the selection as the table would; the delete action works on this row.
  local.tableViewSelectionDidChange(2);
  ASSERT_TRUE(local.send("deleteCateDict"));
  EXPECT_FALSE(exists(cateFile(rig, "g3")));
  EXPECT_TRUE(exists(cateFile(rig, "g2")));
  ASSERT_EQ(local.numberOfRowsInTableView(), 2);
  // Row 2 no longer exists among the two that are left, so the selection moves to row 1.
  EXPECT_EQ(local.loaclCateDictTableView.selection, 1);
  EXPECT_EQ(stored(rig).size(), 2u);
  EXPECT_EQ(rig.posts, std::vector<int64_t>{2});
  // The first row: the selection stays on its place.
  local.tableViewSelectionDidChange(0);
  ASSERT_TRUE(local.send("deleteCateDict"));
  EXPECT_EQ(local.loaclCateDictTableView.selection, 0);
  // The list a, b, c has lost c and then a, so b has moved up into the selected place.
  EXPECT_EQ(local.objectValue(Local::kNameColumn, 0), "b");
}

// A GUID that is no plain name names no file: its record goes, nothing
// outside the folder is touched.
TEST(KQPrefDictViewController, AGuidWithAPathDeletesNoFile) {
  KQPrefTestRig rig;
  kq::plat::makeDirs(rig.root + "/KQInput/Dict/Cate");
  // This is where the GUID ../x would lead if it were joined to the Cate folder, so the file would
  // vanish if the name were used as it stands.
  const std::string victim = rig.root + "/KQInput/Dict/x.mvdic";
  kq::plat::writeAtomic(victim, std::string_view("keep"));
  rig.writeBehind("CateDict", Value(Array{cate("../x", "evil")}));
  Tab t(rig);
  t.local().tableViewSelectionDidChange(0);
  ASSERT_TRUE(t.local().send("deleteCateDict"));
  EXPECT_TRUE(exists(victim));
  EXPECT_TRUE(stored(rig).empty());
  // The list of records has changed, so the post is made although no file went.
  EXPECT_EQ(rig.posts, std::vector<int64_t>{2});
}

// A dictionary whose file will not go (here a folder in its place) keeps
// its record and row, and the user is told why.
TEST(KQPrefDictViewController, ADictionaryWhoseFileWillNotGoIsKept) {
  KQPrefTestRig rig;
  // Makes a folder named like the dictionary's file, which removing a plain file cannot take away.
  ASSERT_TRUE(kq::plat::makeDirs(cateFile(rig, "g1")));
  rig.writeBehind("CateDict", Value(Array{cate("g1", "stuck")}));
  Tab t(rig);
  t.local().tableViewSelectionDidChange(0);
  rig.panels->answerAlert(1);
  ASSERT_TRUE(t.local().send("deleteCateDict"));
  ASSERT_EQ(rig.panels->alerts.size(), 1u);
  EXPECT_EQ(rig.panels->alerts[0].message, "无法删除词库");
  // The record must stay with its file: if it went alone, the file would remain with no row left
  // to delete it from.
  EXPECT_EQ(stored(rig).size(), 1u);
  EXPECT_EQ(t.local().numberOfRowsInTableView(), 1);
  EXPECT_TRUE(rig.posts.empty());
}

// A drawn id that a file or a record already has is drawn again, so no
// dictionary is replaced.
TEST(KQPrefDictViewController, ARepeatedDrawDrawsAgain) {
  KQPrefTestRig rig;
  Tab t(rig);
  // The random source is replaced by this list, so that ids repeat.
  std::vector<uint32_t> draws{7, 7, 7, 8};
  size_t at = 0;
  // When the list runs out its last number, 8, is given again and again. The variable at goes on
  // counting, so it tells how many draws were made.
  t.local().setDraw([&] { return draws[std::min(at++, draws.size() - 1)]; });
  rig.panels->answerOpen(fixture("a.txt", phrases(3)));
  importWith(rig, t.local());
  // Kept now, as the second import must come out with a different id.
  const std::string first = files::textOf(stored(rig).at(0), "GUID");
  rig.panels->answerOpen(fixture("b.txt", phrases(5)));
  importWith(rig, t.local());
  const files::Records records = stored(rig);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(files::textOf(records[1], "GUID"), first);
  EXPECT_EQ(files::textOf(records[0], "Count"), "3") << "the first dictionary is still there";
  EXPECT_GE(at, 3u);
  // Two files for two records: the second import did not write over the first one's file.
  EXPECT_EQ(namesIn(rig.root + "/KQInput/Dict/Cate").size(), 2u);
}

TEST(KQPrefDictViewController, AFiftyFirstImportIsRefused) {
  KQPrefTestRig rig;
  Array fifty;
  // Records without files are enough to reach the limit, as the import counts the records and not
  // the folder.
  for (int i = 0; i < 50; ++i) fifty.push_back(cate("g" + std::to_string(i), "n" + std::to_string(i)));
  rig.writeBehind("CateDict", Value(fifty));
  Tab t(rig);
  rig.panels->answerOpen(fixture("a.txt", phrases(3)));
  rig.panels->answerAlert(1);
  importWith(rig, t.local());
  ASSERT_EQ(rig.panels->alerts.size(), 1u);
  EXPECT_EQ(rig.panels->alerts[0].informative, "最多可使用50个分类词库");
  // The limit itself is allowed: 50 stay, and the one that would make 51 is refused.
  EXPECT_EQ(stored(rig).size(), 50u);
  EXPECT_TRUE(rig.posts.empty());
}

// The pane's copy is from its last refresh; a record the online pane added
// since is kept by the import.
TEST(KQPrefDictViewController, AnOnlineRecordAddedDuringALocalImportSurvivesIt) {
  KQPrefTestRig rig;
  Tab t(rig);
  // Pins down that the pane's rows are older than the record written on the next line. An import
  // that saved these rows plus its own would lose that record.
  ASSERT_EQ(t.local().numberOfRowsInTableView(), 0);
  rig.writeBehind("CateDict", Value(Array{cate("online1", "downloaded")}));
  rig.panels->answerOpen(fixture("mine.txt", phrases(3)));
  importWith(rig, t.local());
  const files::Records records = stored(rig);
  ASSERT_EQ(records.size(), 2u);
  // The records read from the file keep their order and the new one goes to the end, hence the
  // selected row 1 below.
  EXPECT_EQ(files::textOf(records[0], "GUID"), "online1");
  EXPECT_EQ(files::textOf(records[1], "Name"), "mine");
  EXPECT_EQ(t.local().numberOfRowsInTableView(), 2);
  EXPECT_EQ(t.local().loaclCateDictTableView.selection, 1);
}

// The import runs on a worker under a progress sheet; the bar is full when
// the record is saved, and a record the online pane saves meanwhile stays.
TEST(KQPrefDictViewController, AnImportRunsUnderAProgressSheetThatFillsBeforeTheRecord) {
  KQPrefTestRig rig;
  Tab t(rig);
  // Points to the progress sheet while its step runs and is null otherwise, so the observer can
  // tell whether the sheet was still up.
  KQPrefImportProgressWindowController *shown = nullptr;
  std::vector<int> barAtPost;
  // The vector's address also serves as the observer's identity when it is removed below. An entry
  // of -1 would mean that the post came after the sheet was gone.
  rig.bus->observe(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, &barAtPost,
                   [&](const Dict &) { barAtPost.push_back(shown ? shown->progressIndicator.state : -1); });
  rig.sheets.next([&](KQPrefSheet &s) {
    // The cast relies on the import opening no other kind of sheet; the name checked in
    // rig.sheets.ran confirms it.
    shown = static_cast<KQPrefImportProgressWindowController *>(&s);
    EXPECT_TRUE(t.local().importing());
    EXPECT_FALSE(t.local().addCateDictBtn.enabled);
    EXPECT_NE(shown->messageField.title.find("big"), std::string::npos) << shown->messageField.title;
    // Saved while the worker is busy, so the import must read the file again at its end to keep
    // this record.
    rig.writeBehind("CateDict", Value(Array{cate("online1", "downloaded")}));
    // The step stands in for the sheet's event loop: it drives the pane's poll until the import
    // itself ends the sheet.
    for (int i = 0; i < 4000 && !s.ended(); ++i) {
      rig.clock->advance(Local::kPollSecs);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Cleared before the step returns, as the sheet is not to be used after its run.
    shown = nullptr;
  });
  rig.panels->answerOpen(fixture("big.txt", phrases(20000)));
  // Comes back after the sheet has run, so the import is finished on the next lines without
  // finishImport.
  ASSERT_TRUE(t.local().send("addCateDict"));
  // The observer refers to locals of this test, so it is taken off the bus before they go.
  rig.bus->removeObserver(&barAtPost);
  EXPECT_FALSE(t.local().importing());
  EXPECT_TRUE(t.local().addCateDictBtn.enabled);
  EXPECT_EQ(rig.sheets.ran, std::vector<std::string>{"KQPrefImportProgressWindowController"});
  EXPECT_EQ(rig.sheets.codes, std::vector<int>{1}) << "ended by the import";
  // One post, made while the sheet was up and its bar stood at 100.
  EXPECT_EQ(barAtPost, std::vector<int>{100});
  const files::Records records = stored(rig);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(files::textOf(records[0], "GUID"), "online1");
  EXPECT_EQ(files::textOf(records[1], "Count"), "20000");
  EXPECT_TRUE(rig.panels->alerts.empty());
}

// Closing the sheet early hides it only; a pane gone before the end leaves
// no file.
TEST(KQPrefDictViewController, AnImportOutlivingItsSheetEndsAndOneOutlivingItsPaneLeavesNoFile) {
  KQPrefTestRig rig;
  Tab t(rig);
  rig.panels->answerOpen(fixture("a.txt", phrases(3)));
  // No step is queued for the sheet, so it closes while the import goes on; finishImport then
  // drives the poll to the end.
  ASSERT_TRUE(t.local().send("addCateDict"));
  finishImport(rig, t.local());
  EXPECT_EQ(stored(rig).size(), 1u) << "ended after the sheet was closed";
  {
    // A pane of its own in a block: it is destroyed at the closing brace, before anything has
    // moved the clock to let it take in the result.
    Local gone(*rig.context);
    gone.updateView();
    rig.panels->answerOpen(fixture("b.txt", phrases(5000)));
    ASSERT_TRUE(gone.send("addCateDict"));
  }
  // The worker outlives the pane, so the folder is looked at after it has ended; earlier the check
  // could miss a file still to come.
  ASSERT_TRUE(kq::plat::joinWorkers(20000));
  // The one file and the one record belong to a.txt.
  EXPECT_EQ(namesIn(rig.root + "/KQInput/Dict/Cate").size(), 1u);
  EXPECT_EQ(stored(rig).size(), 1u);
}

}  // namespace

namespace {

// A store whose saves fail.
class FailingStore : public IKQPreferenceProductor {
 public:
  // Reading and setting go to the real shared store, so the pane sees the rig's values; saving
  // alone is replaced.
  bool updatePreference() override { return shared()->updatePreference(); }
  // Reports failure without touching the disk, so the values set before it stay in memory and do
  // not reach the file.
  bool savePreference() override { return false; }
  std::optional<Value> valueByKey(std::string_view key) override { return shared()->valueByKey(key); }
  void setValueByKey(const Value *value, std::string_view key) override { shared()->setValueByKey(value, key); }

 private:
  // Looked up at each call instead of kept, so the class holds no pointer to a store of an earlier
  // rig.
  static IKQPreferenceProductor *shared() { return KQPreference::sharedPreferenceProductor(); }
};

// When the record cannot be saved the new file goes again and the user is
// told; nothing is held for a later save to list.
TEST(KQPrefDictViewController, AnImportWhoseRecordCannotBeSavedRemovesItsFile) {
  KQPrefTestRig rig;
  FailingStore store;
  // A change step of its own in place of the rig's, fed with the failing store. The lambda refers
  // to the local store, which is declared first and so outlives the step and the pane.
  KQPrefChangeStep step([&store] { return &store; });
  KQPrefContext context{step, rig.sheets};
  KQPrefLocalDictViewController local(context);
  local.updateView();
  rig.panels->answerOpen(fixture("cities.txt", phrases(3)));
  // Two answers for two alerts: the failed save is told first, then the import that failed because
  // of it.
  rig.panels->answerAlert(1);
  rig.panels->answerAlert(1);
  importWith(rig, local);
  ASSERT_EQ(rig.panels->alerts.size(), 2u);
  EXPECT_EQ(rig.panels->alerts[0].message, "无法保存偏好设置");
  EXPECT_EQ(rig.panels->alerts[1].message, "导入失败！");
  EXPECT_EQ(rig.panels->alerts[1].informative, "词库记录无法保存，导入的文件已删除。");
  EXPECT_EQ(namesIn(rig.root + "/KQInput/Dict/Cate"), std::vector<std::string>{});
  // An ordinary change is held and retried with the next save. This one must not be, as it would
  // then list a dictionary whose file has been removed.
  EXPECT_EQ(step.heldCount(), 0u);
  EXPECT_EQ(local.numberOfRowsInTableView(), 0);
  EXPECT_TRUE(rig.posts.empty());
}

}  // namespace

namespace {

// An address file as kqinput keeps it: shipped addresses, then learned ones.
std::string addressFile(const std::vector<std::u16string> &shipped, const std::vector<std::u16string> &learned) {
  // Words of 64 bits give the block 8-byte alignment; the size is counted in words here and turned
  // back into bytes for the block.
  std::vector<u64> words((UM_DICT_MIN_SIZE + 8192) / 8, 0);
  _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()), u32(words.size() * 8)};
  _UM_DICT d;
  // The last argument 1 sets up an empty dictionary in the block; addressesIn passes 0 to open one
  // that exists. The check is not fatal because a function that returns a value cannot use ASSERT.
  EXPECT_TRUE(UMDict_Initialize(&d, &b, 1));
  u16 scratch[UM_DICT_SLOTS];
  for (const std::u16string &s : shipped)
    EXPECT_EQ(UMDict_AddItem(&d, reinterpret_cast<const u16 *>(s.data()), u16(s.size()), UM_KIND_SHIPPED, scratch, nullptr), 1u);
  for (const std::u16string &s : learned)
    EXPECT_EQ(UMDict_AddItem(&d, reinterpret_cast<const u16 *>(s.data()), u16(s.size()), UM_KIND_LEARNED, scratch, nullptr), 1u);
  // The whole block is the file, its unused rest included.
  return std::string(reinterpret_cast<const char *>(b.pAddress), b.nSize);
}

// The addresses of a file, in its order; none when it does not open.
std::vector<std::u16string> addressesIn(const std::string &path) {
  std::optional<kq::plat::Bytes> bytes = kq::plat::readFile(path, 1 << 20);
  if (!bytes) return {};
  // The block borrows the memory of bytes, so the strings are copied into out before the function
  // returns.
  _KQ_BLOCK b = {bytes->data(), u32(bytes->size())};
  _UM_DICT d;
  // The validity check comes first, so a damaged file gives an empty list and is not opened.
  if (!UMDict_IsValidBlock(&b) || !UMDict_Initialize(&d, &b, 0)) return {};
  std::vector<std::u16string> out;
  for (u16 i = 0; i < UMDict_GetLiveTotal(&d); ++i) {
    const u16 *s = UMDict_GetItemStringPtr(&d, i);
    // Items without text or with kind 0 are passed over. The length is given explicitly when the
    // text is copied.
    if (s && UMDict_GetItemKind(&d, i)) out.emplace_back(reinterpret_cast<const char16_t *>(s), UMDict_GetItemStringLen(&d, i));
  }
  // Sorted by text, so callers can compare with a fixed list whatever order the items have in the
  // file.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// The clear button asks first; on "确认" the learned web and mail addresses
// go, the shipped ones and every other file stay, and 2 is posted once.
TEST(KQPrefDictViewController, ClearingAddressesAsksThenKeepsOnlyTheShippedOnes) {
  KQPrefTestRig rig;
  const std::string dict = rig.root + "/KQInput/Dict";
  ASSERT_TRUE(kq::plat::makeDirs(dict + "/Cate"));
  const std::string url = dict + "/KQInputUrl_v1.mvdic", mail = dict + "/KQInputEmail_v1.mvdic";
  ASSERT_TRUE(kq::plat::writeAtomic(url, addressFile({u"www.example.org", u"www.example.com"}, {u"learned.example.net"})));
  ASSERT_TRUE(kq::plat::writeAtomic(mail, addressFile({u"example.org"}, {u"mine.example", u"yours.example"})));
  // From here on the name phrases means this path and hides the helper function above.
  const std::string phrases = dict + "/KQInputSpecPhrase_v1.mvdic", user = dict + "/KQInputPinyinUser_v1.mvdic";
  ASSERT_TRUE(kq::plat::writeAtomic(phrases, std::string_view("phrases")));
  ASSERT_TRUE(kq::plat::writeAtomic(user, std::string_view("user")));
  ASSERT_TRUE(kq::plat::writeAtomic(cateFile(rig, "g1"), std::string_view("cate")));
  rig.writeBehind("CateDict", Value(Array{cate("g1", "a")}));
  Tab t(rig);
  Local &local = t.local();
  EXPECT_TRUE(local.clearAddressBtn.enabled);

  // The alternate button is the cancel button, so the first round must leave the files and the
  // posts alone.
  rig.panels->answerAlert(kq::plat::kAlertAlternate);
  ASSERT_TRUE(local.send("clearAddresses"));
  ASSERT_EQ(rig.panels->alerts.size(), 1u);
  EXPECT_EQ(rig.panels->alerts[0].message, Local::kClearQuestion);
  EXPECT_EQ(rig.panels->alerts[0].defaultButton, "确认");
  EXPECT_EQ(rig.panels->alerts[0].alternateButton, "取消");
  // Two shipped addresses and one learned one.
  EXPECT_EQ(addressesIn(url).size(), 3u) << "cancelled";
  EXPECT_TRUE(rig.posts.empty());

  rig.panels->answerAlert(kq::plat::kAlertDefault);
  ASSERT_TRUE(local.send("clearAddresses"));
  // The count covers both rounds: the question was asked twice and nothing else was shown.
  EXPECT_EQ(rig.panels->alerts.size(), 2u) << "no failure alert";
  EXPECT_EQ(addressesIn(url), (std::vector<std::u16string>{u"www.example.com", u"www.example.org"}));
  EXPECT_EQ(addressesIn(mail), (std::vector<std::u16string>{u"example.org"}));
  // Two files were rewritten, yet they share one post.
  EXPECT_EQ(rig.posts, std::vector<int64_t>{2});
  // These files hold plain words, so an attempt to open or rewrite them as dictionaries would
  // show.
  EXPECT_EQ(kq::plat::asText(*kq::plat::readFile(phrases, 64)), "phrases");
  EXPECT_EQ(kq::plat::asText(*kq::plat::readFile(user, 64)), "user");
  EXPECT_EQ(kq::plat::asText(*kq::plat::readFile(cateFile(rig, "g1"), 64)), "cate");
  EXPECT_EQ(stored(rig).size(), 1u);
  // The complete listing of the folder: a file that was lost or left over would change it.
  EXPECT_EQ(namesIn(dict), (std::vector<std::string>{"Cate", "KQInputEmail_v1.mvdic", "KQInputPinyinUser_v1.mvdic",
                                                     "KQInputSpecPhrase_v1.mvdic", "KQInputUrl_v1.mvdic"}))
      << "no temporary left";
}

// A missing file has nothing to clear; a damaged one is left as it is and
// named in the alert, the other file still cleared.
TEST(KQPrefDictViewController, ClearingAddressesLeavesADamagedFileAndSaysSo) {
  struct Case {
    const char *name;
    // An empty optional means that no file is written, which is not the same as a file with
    // damaged contents.
    std::optional<std::string> mail;  // none: no file
    bool fails;
  } cases[] = {{"no mail file", std::nullopt, false}, {"junk", std::string(4096, 'Z'), true}, {"short", "abc", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KQPrefTestRig rig;
    const std::string dict = rig.root + "/KQInput/Dict";
    ASSERT_TRUE(kq::plat::makeDirs(dict));
    const std::string url = dict + "/KQInputUrl_v1.mvdic", mail = dict + "/KQInputEmail_v1.mvdic";
    ASSERT_TRUE(kq::plat::writeAtomic(url, addressFile({u"www.example.org"}, {u"learned.example.net"})));
    if (c.mail) {
      ASSERT_TRUE(kq::plat::writeAtomic(mail, *c.mail));
    }
    Tab t(rig);
    rig.panels->answerAlert(kq::plat::kAlertDefault);
    // A second answer is queued only where a failure alert is due after the question.
    if (c.fails) rig.panels->answerAlert(kq::plat::kAlertDefault);
    ASSERT_TRUE(t.local().send("clearAddresses"));
    EXPECT_EQ(addressesIn(url), (std::vector<std::u16string>{u"www.example.org"}));
    // The post is made even when the mail file fails, because the web addresses have changed.
    EXPECT_EQ(rig.posts, std::vector<int64_t>{2});
    if (!c.fails) {
      EXPECT_EQ(rig.panels->alerts.size(), 1u);
      EXPECT_FALSE(exists(mail)) << "no file made";
      // The checks below need the second alert and the mail contents, and this case has neither.
      continue;
    }
    ASSERT_EQ(rig.panels->alerts.size(), 2u);
    EXPECT_EQ(rig.panels->alerts[1].message, Local::kClearFailed);
    EXPECT_NE(rig.panels->alerts[1].informative.find(mail), std::string::npos) << rig.panels->alerts[1].informative;
    // The damaged file keeps its contents byte for byte; it is not replaced by an empty
    // dictionary.
    EXPECT_EQ(kq::plat::asText(*kq::plat::readFile(mail, 1 << 20)), *c.mail) << "left as it was";
  }
}
