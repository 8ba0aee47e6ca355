/*
 * Drives the silent-mode application sheet through its controller, without widgets, and checks
 * both its rows and the settings file it leaves behind. Some tests load the sheet directly with
 * windowDidLoad; others open it from the base pane, where a handler queued on the rig acts as the
 * user while the sheet runs. Adding, deleting and switching change only the sheet's own records
 * until "comfirm" stores the list. The rig supplies the file, answers the panels and records
 * posts, so answers must be queued before the action that needs them.
 */
#include <gtest/gtest.h>

#include "KQPrefBaseViewController.h"
#include "KQPrefSlientModeAppWindowController.h"
#include "KQPrefTestRig.h"
#include "platform/core/Environment.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

namespace {

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;
using Sheet = KQPrefSlientModeAppWindowController;

// The name repeats the id and the icon is empty, so a stored list can be compared whole with one
// built from the same calls.
Value app(const char *id, bool enabled) {
  return Value(Dict{{"BundleID", Value(id)}, {"Enabled", Value(enabled)}, {"Name", Value(id)}, {"Icon", Value("")}});
}

// Returns the full path, ready to hand to the open panel as the user's choice.
std::string fixture(const std::string &dir, const std::string &file, const std::string &text) {
  kq::plat::makeDirs(dir);
  kq::plat::writeAtomic(dir + "/" + file, text);
  return dir + "/" + file;
}

TEST(KQPrefSlientModeAppWindowController, TheDefaultListShows) {
  KQPrefTestRig rig;
  Sheet sheet(*rig.context);
  sheet.windowDidLoad();
  ASSERT_EQ(sheet.numberOfRowsInTableView(), 7);
  EXPECT_TRUE(sheet.objectValue(0).enabled);
  EXPECT_EQ(sheet.objectValue(0).name, "终端");
  EXPECT_EQ(sheet.objectValue(0).icon, "org.gnome.Terminal");
  EXPECT_FALSE(sheet.objectValue(4).enabled);
  EXPECT_EQ(sheet.objectValue(4).name, "文件");
  EXPECT_FALSE(sheet.deleteAppBtn.enabled);
  // -1 means no row is selected, and the delete button is off for as long as that holds.
  EXPECT_EQ(sheet.appTableView.selection, -1);
}

// An application added from its desktop entry is recorded by the name IBus
// reports for it, on, and stored only on OK, which posts 1 once.
TEST(KQPrefSlientModeAppWindowController, AnAddedProgramIsStoredOnOkAndPostsOnce) {
  KQPrefTestRig rig;
  const std::string apps = kqtest::freshFolder("apps");
  const std::string gedit = fixture(apps, "org.gnome.gedit.desktop",
                                    "[Desktop Entry]\nType=Application\nName=文本编辑器\nIcon=org.gnome.gedit\n"
                                    "Exec=gedit %U\n");
  rig.panels->answerOpen(gedit);
  KQPrefBaseViewController pane(*rig.context);
  pane.viewCreated();
  // The handler runs inside the send of "editAutoEnMode" below. The cast holds because that action
  // opens this very sheet.
  rig.sheets.next([&](KQPrefSheet &s) {
    auto &sheet = static_cast<Sheet &>(s);
    ASSERT_TRUE(sheet.send("addApp"));
    ASSERT_EQ(sheet.numberOfRowsInTableView(), 8);
    EXPECT_EQ(sheet.appTableView.selection, 7);
    EXPECT_TRUE(sheet.deleteAppBtn.enabled);
    EXPECT_FALSE(rig.read()) << "nothing is written before OK";
    ASSERT_TRUE(sheet.send("comfirm"));
  });
  ASSERT_TRUE(pane.send("editAutoEnMode"));
  EXPECT_EQ(rig.sheets.codes, std::vector<int>{1});
  ASSERT_EQ(rig.panels->opened.size(), 1u);
  EXPECT_EQ(rig.panels->opened[0].types, std::vector<std::string>{"desktop"});
  EXPECT_EQ(rig.panels->opened[0].directory, Sheet::applicationsFolder());
  const auto file = rig.read();
  ASSERT_TRUE(file);
  const Array &list = *file->at("SlientModeAppList").array();
  ASSERT_EQ(list.size(), 8u);
  // The id comes from the Exec line, "gedit %U" without its argument, and not from the file's
  // name, org.gnome.gedit. The name and icon are taken from the entry as they stand.
  EXPECT_EQ(list[7], Value(Dict{{"BundleID", Value("gedit")},
                                {"Enabled", Value(true)},
                                {"Name", Value("文本编辑器")},
                                {"Icon", Value("org.gnome.gedit")}}));
  EXPECT_EQ(*list[0].dict()->at("BundleID").string(), "gnome-terminal-server");
  EXPECT_EQ(rig.posts, std::vector<int64_t>{1});
  // The file as it was at the moment of the post already has eight entries: the list is written
  // first, so whoever acts on the post reads the new one.
  ASSERT_TRUE(rig.fileAtPost[0]);
  EXPECT_EQ(rig.fileAtPost[0]->at("SlientModeAppList").array()->size(), 8u);
}

TEST(KQPrefSlientModeAppWindowController, TheOpenPanelStartsInTheUsersApplications) {
  const kq::plat::Environment &env = kq::plat::Environment::process();
  const std::string mine = env.xdgDataHome + "/applications";
  // The user's folder has to be gone for the fallback to show: the first entry of the system data
  // folders is used until the user's own folder exists.
  kq::plat::removeTree(mine);
  // With a single folder find returns npos, and substr then takes the whole string.
  const std::string first = env.xdgDataDirs.substr(0, env.xdgDataDirs.find(':'));
  EXPECT_EQ(Sheet::applicationsFolder(), first + "/applications");
  ASSERT_TRUE(kq::plat::makeDirs(mine));
  EXPECT_EQ(Sheet::applicationsFolder(), mine);
}

// Entries that are not applications, or have no name, are refused with an
// alert and change nothing; an icon-less one has an empty icon.
TEST(KQPrefSlientModeAppWindowController, EntriesThatAreNotProgramsAreRefused) {
  const std::string apps = kqtest::freshFolder("apps");
  // The last case also shows how the id is found: in "env A=1 /opt/bin/plain" the env word, the
  // assignment and the folder are dropped, leaving "plain".
  struct {
    const char *file, *text;
    bool added;
  } cases[] = {
      {"site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n", false},
      {"noname.desktop", "[Desktop Entry]\nType=Application\nExec=tool\n", false},
      {"plain.desktop", "[Desktop Entry]\nType=Application\nName=Plain\nExec=env A=1 /opt/bin/plain\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    KQPrefTestRig rig;
    Sheet sheet(*rig.context);
    sheet.windowDidLoad();
    rig.panels->answerOpen(fixture(apps, c.file, c.text));
    // An alert's answer is queued only where a refusal is expected; the added case checks that no
    // alert came up.
    if (!c.added) rig.panels->answerAlert(kq::plat::kAlertDefault);
    sheet.send("addApp");
    EXPECT_EQ(sheet.numberOfRowsInTableView(), c.added ? 8 : 7);
    if (c.added) {
      EXPECT_EQ(sheet.records().back().at("BundleID"), Value("plain"));
      EXPECT_EQ(sheet.objectValue(7).icon, "");
      EXPECT_TRUE(rig.panels->alerts.empty());
    } else {
      ASSERT_EQ(rig.panels->alerts.size(), 1u);
      EXPECT_EQ(rig.panels->alerts[0].message, "无法添加该应用程序");
      EXPECT_EQ(rig.panels->alerts[0].icon, "KQInput");
    }
  }
}

TEST(KQPrefSlientModeAppWindowController, ABoxClickedTwiceKeepsEnabled) {
  KQPrefTestRig rig;
  rig.writeFile(Dict{{"SlientModeAppList", Value(Array{app("a", true), app("b", false)})}});
  Sheet sheet(*rig.context);
  sheet.windowDidLoad();
  for (int row : {0, 1}) {
    sheet.tableViewSelectionDidChange(row);
    sheet.send("setEnabled");
    // Row 0 starts on and row 1 off, so after one click each must differ from row == 0. The second
    // click brings the starting value back.
    EXPECT_NE(sheet.objectValue(row).enabled, row == 0) << "one click flips";
    sheet.send("setEnabled");
  }
  sheet.send("comfirm");
  // Comparing the whole list also shows that order, names and icons survive the round trip.
  EXPECT_EQ(rig.read()->at("SlientModeAppList"), Value(Array{app("a", true), app("b", false)}));
}

TEST(KQPrefSlientModeAppWindowController, DeletingTheLastOfThreeSelectsTheNewLast) {
  KQPrefTestRig rig;
  rig.writeFile(Dict{{"SlientModeAppList", Value(Array{app("a", true), app("b", false), app("c", true)})}});
  Sheet sheet(*rig.context);
  sheet.windowDidLoad();
  sheet.tableViewSelectionDidChange(2);
  ASSERT_TRUE(sheet.deleteAppBtn.enabled);
  sheet.send("deleteApp");
  EXPECT_EQ(sheet.numberOfRowsInTableView(), 2);
  // Row 2 is gone, so the selection moves back to 1, the last row left.
  EXPECT_EQ(sheet.appTableView.selection, 1);
  EXPECT_TRUE(sheet.deleteAppBtn.enabled);
  // The middle row: the selection stays on its place.
  sheet.tableViewSelectionDidChange(0);
  sheet.send("deleteApp");
  // Of rows a and b the first is deleted; b moves up into row 0 and the selection stays there.
  EXPECT_EQ(sheet.appTableView.selection, 0);
  EXPECT_EQ(sheet.objectValue(0).name, "b");
  sheet.send("deleteApp");
  EXPECT_EQ(sheet.numberOfRowsInTableView(), 0);
  EXPECT_EQ(sheet.appTableView.selection, -1);
  EXPECT_FALSE(sheet.deleteAppBtn.enabled);
  sheet.send("comfirm");
  // An emptied list is stored as an empty array and not left out of the file.
  EXPECT_EQ(rig.read()->at("SlientModeAppList"), Value(Array{}));
}

TEST(KQPrefSlientModeAppWindowController, ClosingWritesNothingAndWithoutAStoreItStartsEmpty) {
  {
    KQPrefTestRig rig;
    KQPrefBaseViewController pane(*rig.context);
    pane.viewCreated();
    // The handler deletes a row but never sends "comfirm", so the sheet ends without OK: neither a
    // file nor a post may result.
    rig.sheets.next([](KQPrefSheet &s) {
      s.outlet("appTableView")->selection = 0;
      s.send("deleteApp");
    });
    pane.send("editAutoEnMode");
    EXPECT_FALSE(kq::plat::isRegularFile(rig.file()));
    EXPECT_TRUE(rig.posts.empty());
  }
  KQPrefTestRig rig({.store = false});
  Sheet sheet(*rig.context);
  sheet.windowDidLoad();
  EXPECT_EQ(sheet.numberOfRowsInTableView(), 0);
  // Without a store OK still ends the sheet, but no file is created.
  sheet.send("comfirm");
  EXPECT_TRUE(sheet.ended());
  EXPECT_FALSE(kq::plat::isRegularFile(rig.file()));
}

}  // namespace
