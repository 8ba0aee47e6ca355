// The shuangpin assist sheet under a test runtime: imports with unique
// names, deletion with the selection rule, what OK writes and posts, and
// the controls that follow the assist switch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "KQPrefBaseViewController.h"
#include "KQPrefSPAssistWindowController.h"
#include "KQPrefTestRig.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

namespace {

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;
using Sheet = KQPrefSPAssistWindowController;
namespace files = KQPrefDictFiles;

// Builds the bytes of a little-endian UTF-16 file: the mark ff fe, then each unit with its low
// byte first. 中 is U+4E2D, so it goes out as 2d 4e.
std::string utf16le(const std::u16string &text) {
  std::string bytes = "\xff\xfe";
  for (char16_t c : text) {
    bytes += char(c & 0xff);
    bytes += char(c >> 8);
  }
  return bytes;
}

// Puts the table alone in a fresh folder and returns its path. The file name matters, because an
// imported table is named after it without the extension: "abc.txt" becomes "abc". The default
// bytes hold two usable lines, one character and two keys each.
std::string table(const std::string &name, const std::string &bytes = utf16le(u"中 z k\n国 g u\n")) {
  const std::string dir = kqtest::freshFolder("assistsrc");
  kq::plat::writeAtomic(dir + "/" + name, bytes);
  return dir + "/" + name;
}

// Reads the settings file again on each call, so a test sees what was really saved and not what
// the sheet holds. With no file or no SPAssist key the result is empty, which lets a test check
// for "nothing stored" without a special case.
files::Records stored(const KQPrefTestRig &rig) {
  auto file = rig.read();
  if (!file || !file->count("SPAssist")) return {};
  return files::recordsOf(file->at("SPAssist"));
}

// Uses lstat, so anything at the path counts, a folder or a dangling link included.
bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A table's file is found by its GUID, not its name, so tables of one name do not share a file.
std::string assistFile(const KQPrefTestRig &rig, const std::string &guid) {
  return rig.root + "/KQInput/Dict/SPAssist/" + guid + ".mvdic";
}

Value record(const std::string &guid, const std::string &name) {
  return Value(Dict{{"GUID", Value(guid)}, {"Name", Value(name)}});
}

// Runs the sheet from the general pane's edit button with fn inside it.
void runSheet(KQPrefTestRig &rig, std::function<void(Sheet &)> fn) {
  // The pane reads its settings through the rig, so a test must write its starting values before
  // it calls this.
  KQPrefBaseViewController pane(*rig.context);
  pane.viewCreated();
  // The handler has to be queued before the button is sent, since the sheet runs to its end inside
  // send. The cast to Sheet is unchecked; the name compared below confirms afterwards that the
  // right sheet ran.
  rig.sheets.next([fn](KQPrefSheet &s) { fn(static_cast<Sheet &>(s)); });
  ASSERT_TRUE(pane.send("editShuangpinAssist"));
  ASSERT_EQ(rig.sheets.ran.back(), "KQPrefSPAssistWindowController");
}

// Importing one file again must neither replace the earlier table nor reuse its name: the second
// copy gets "(1)" and the third "(2)".
TEST(KQPrefSPAssistWindowController, ATableImportedThreeTimesGetsThreeNames) {
  KQPrefTestRig rig;
  rig.writeBehind("EnableSPAssist", Value(true));
  const std::string abc = table("abc.txt");
  runSheet(rig, [&](Sheet &sheet) {
    for (int i = 0; i < 3; ++i) {
      // One answer is queued per import, as each press of the add button opens the file panel
      // once.
      rig.panels->answerOpen(abc);
      ASSERT_TRUE(sheet.send("addSPAssistCode"));
    }
    // The built-in table holds place 0, so the third import sits at 3, and that newest table is
    // the one selected.
    EXPECT_EQ(sheet.spAssistCodePopUpBtn.items,
              (std::vector<std::string>{Sheet::kBuiltInTitle, "abc", "abc(1)", "abc(2)"}));
    EXPECT_EQ(sheet.spAssistCodePopUpBtn.selection, 3);
    EXPECT_TRUE(sheet.spAssistCodeDelBtn.enabled);
  });
  EXPECT_TRUE(rig.panels->alerts.empty());
  const files::Records records = stored(rig);
  ASSERT_EQ(records.size(), 3u);
  // A set drops duplicates, so three entries at the end prove that the three GUIDs differ.
  std::set<std::string> guids;
  for (const Dict &d : records) {
    guids.insert(files::textOf(d, "GUID"));
    EXPECT_TRUE(exists(assistFile(rig, files::textOf(d, "GUID"))));
  }
  EXPECT_EQ(guids.size(), 3u);
  EXPECT_EQ(files::textOf(records[2], "Name"), "abc(2)");
  EXPECT_TRUE(rig.posts.empty()) << "imports post nothing; the sheet was closed without OK";
}

// The rig starts without a settings file, so the values read back here are the defaults that OK
// writes even when the user touched nothing.
TEST(KQPrefSPAssistWindowController, OkWithoutAChangePostsEight) {
  KQPrefTestRig rig;
  runSheet(rig, [](Sheet &sheet) { ASSERT_TRUE(sheet.send("comfirm")); });
  EXPECT_EQ(rig.posts, std::vector<int64_t>{8});
  const auto file = rig.read();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->at("EnableSPSuperJianpin"), Value(true));
  EXPECT_EQ(file->at("EnableSPAssist"), Value(false));
  EXPECT_EQ(file->at("SPAssistMatch"), Value(0));
}

// A changed table makes OK post 10 where an unchanged one posts 8. The second run goes back to the
// built-in table, which is stored as an empty GUID and is a change as well, hence two posts of 10.
TEST(KQPrefSPAssistWindowController, ChoosingATableWritesItsGuidAndPostsTen) {
  KQPrefTestRig rig;
  rig.writeBehind("EnableSPAssist", Value(true));
  rig.writeBehind("SPAssist", Value(Array{record("aaa", "mine"), record("bbb", "other")}));
  runSheet(rig, [](Sheet &sheet) {
    EXPECT_EQ(sheet.spAssistCodePopUpBtn.selection, 0);
    // Setting the selection only moves the control; the action sent next is what tells the sheet
    // of the choice.
    sheet.spAssistCodePopUpBtn.selection = 2;
    ASSERT_TRUE(sheet.send("editSPAssistCode"));
    sheet.spAssistMatchPopUpBtn.selection = 2;
    ASSERT_TRUE(sheet.send("comfirm"));
  });
  EXPECT_EQ(rig.read()->at("SPAssistCodeID"), Value("bbb"));
  EXPECT_EQ(rig.read()->at("SPAssistMatch"), Value(2));
  runSheet(rig, [](Sheet &sheet) {
    EXPECT_EQ(sheet.spAssistCodePopUpBtn.selection, 2) << "the stored table is selected";
    EXPECT_EQ(sheet.spAssistMatchPopUpBtn.selection, 2);
    sheet.spAssistCodePopUpBtn.selection = 0;
    ASSERT_TRUE(sheet.send("editSPAssistCode"));
    EXPECT_FALSE(sheet.spAssistCodeDelBtn.enabled);
    ASSERT_TRUE(sheet.send("comfirm"));
  });
  EXPECT_EQ(rig.read()->at("SPAssistCodeID"), Value(""));
  EXPECT_EQ(rig.posts, (std::vector<int64_t>{10, 10}));
}

// Items carry their GUIDs: two records of one name are told apart, and the
// selection moves to the item now at the deleted one's place, else the
// new last.
TEST(KQPrefSPAssistWindowController, DeletionFindsTheRecordByGuid) {
  KQPrefTestRig rig;
  rig.writeBehind("EnableSPAssist", Value(true));
  kq::plat::makeDirs(rig.root + "/KQInput/Dict/SPAssist");
  // Each record gets a real file, so the checks below can tell exactly which one a deletion
  // removed.
  for (const char *g : {"g1", "g2", "g3"}) kq::plat::writeAtomic(assistFile(rig, g), std::string_view("x"));
  rig.writeBehind("SPAssist", Value(Array{record("g1", "same"), record("g2", "same"), record("g3", "last")}));
  rig.writeBehind("SPAssistCodeID", Value("g2"));
  runSheet(rig, [&](Sheet &sheet) {
    // The items are built-in, g1, g2, g3, so g2 is at 2. A search by name would have stopped at
    // g1, at 1.
    EXPECT_EQ(sheet.spAssistCodePopUpBtn.selection, 2) << "the second of the two names";
    ASSERT_TRUE(sheet.send("delSPAssistCode"));
    EXPECT_TRUE(exists(assistFile(rig, "g1")));
    EXPECT_FALSE(exists(assistFile(rig, "g2")));
    EXPECT_EQ(sheet.itemGUIDs(), (std::vector<std::string>{"", "g1", "g3"}));
    // With g2 gone the list is built-in, g1, g3 and place 2 now holds g3. Deleting that leaves no
    // place 2, so the selection falls back to g1 at 1.
    EXPECT_EQ(sheet.spAssistCodePopUpBtn.selection, 2) << "the item now at that place";
    ASSERT_TRUE(sheet.send("delSPAssistCode"));
    EXPECT_EQ(sheet.spAssistCodePopUpBtn.selection, 1) << "else the new last";
    ASSERT_TRUE(sheet.send("comfirm"));
  });
  const files::Records records = stored(rig);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(files::textOf(records[0], "GUID"), "g1");
  // The stored choice was g2 and is now g1, a changed table, which is why OK posts 10.
  EXPECT_EQ(rig.read()->at("SPAssistCodeID"), Value("g1"));
  EXPECT_EQ(rig.posts, std::vector<int64_t>{10}) << "deletions post nothing";
}

// A table whose file will not go (here a folder in its place) keeps its
// record and item, and the user is told why.
TEST(KQPrefSPAssistWindowController, ATableWhoseFileWillNotGoIsKept) {
  KQPrefTestRig rig;
  rig.writeBehind("EnableSPAssist", Value(true));
  ASSERT_TRUE(kq::plat::makeDirs(assistFile(rig, "g1")));
  rig.writeBehind("SPAssist", Value(Array{record("g1", "stuck")}));
  runSheet(rig, [&](Sheet &sheet) {
    sheet.spAssistCodePopUpBtn.selection = 1;
    // The alert comes up while the deletion is being handled, so its answer must be waiting
    // beforehand.
    rig.panels->answerAlert(1);
    ASSERT_TRUE(sheet.send("delSPAssistCode"));
    EXPECT_EQ(sheet.itemGUIDs(), (std::vector<std::string>{"", "g1"}));
  });
  ASSERT_EQ(rig.panels->alerts.size(), 1u);
  EXPECT_EQ(rig.panels->alerts[0].message, "无法删除辅助码表");
  EXPECT_EQ(stored(rig).size(), 1u);
}

// Disabled controls still hold their values, and OK saves those values whatever the switch says.
// Turning assist off therefore does not lose the chosen table.
TEST(KQPrefSPAssistWindowController, WithAssistOffTheTableControlsAreDisabledYetOkWritesThem) {
  KQPrefTestRig rig;
  rig.writeBehind("SPAssist", Value(Array{record("aaa", "mine")}));
  rig.writeBehind("SPAssistCodeID", Value("aaa"));
  runSheet(rig, [](Sheet &sheet) {
    EXPECT_EQ(sheet.enableSPAssistBtn.state, 0);
    EXPECT_FALSE(sheet.spAssistCodePopUpBtn.enabled);
    EXPECT_FALSE(sheet.spAssistCodeAddBtn.enabled);
    EXPECT_FALSE(sheet.spAssistCodeDelBtn.enabled);
    EXPECT_FALSE(sheet.spAssistMatchPopUpBtn.enabled);
    // The state is set by hand, so the switch's action must be sent for the other controls to
    // follow it.
    sheet.enableSPAssistBtn.state = 1;
    ASSERT_TRUE(sheet.send("changeEnableSPAssist"));
    EXPECT_TRUE(sheet.spAssistCodeDelBtn.enabled);
    sheet.enableSPAssistBtn.state = 0;
    ASSERT_TRUE(sheet.send("changeEnableSPAssist"));
    EXPECT_FALSE(sheet.spAssistCodeDelBtn.enabled);
    sheet.spAssistMatchPopUpBtn.selection = 1;
    ASSERT_TRUE(sheet.send("comfirm"));
  });
  EXPECT_EQ(rig.read()->at("SPAssistCodeID"), Value("aaa"));
  EXPECT_EQ(rig.read()->at("SPAssistMatch"), Value(1));
  // The table is still "aaa", so this is the post of an unchanged table although the match setting
  // was altered.
  EXPECT_EQ(rig.posts, std::vector<int64_t>{8});
}

// Each failure must leave the sheet as it was, with no item and no record added, and raise one
// alert that fits its cause. The first source is proper UTF-16, but its only line has two
// characters before the keys, so nothing in it can be used.
TEST(KQPrefSPAssistWindowController, FailedImportsNameTheirCause) {
  struct Case {
    const char *name;
    std::string bytes;  // "<missing>": no file
    const char *message;
    const char *informative;
  } cases[] = {
      {"no usable line", utf16le(u"中国 zg\n"), "双拼辅助码导入无法完成，文件仅支持Unicode编码格式！", ""},
      {"unreadable", "<missing>", "双拼辅助码导入失败！", "无法读取所选文件。"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KQPrefTestRig rig;
    rig.writeBehind("EnableSPAssist", Value(true));
    // The missing source is a path in the rig's own folder where nothing was created.
    const std::string source = c.bytes == "<missing>" ? rig.root + "/none.txt" : table("bad.txt", c.bytes);
    runSheet(rig, [&](Sheet &sheet) {
      rig.panels->answerOpen(source);
      rig.panels->answerAlert(1);
      ASSERT_TRUE(sheet.send("addSPAssistCode"));
      // Only the built-in item is left.
      EXPECT_EQ(sheet.spAssistCodePopUpBtn.items.size(), 1u);
    });
    ASSERT_EQ(rig.panels->alerts.size(), 1u);
    EXPECT_EQ(rig.panels->alerts[0].message, c.message);
    EXPECT_EQ(rig.panels->alerts[0].informative, c.informative);
    EXPECT_TRUE(stored(rig).empty());
  }
}

}  // namespace
