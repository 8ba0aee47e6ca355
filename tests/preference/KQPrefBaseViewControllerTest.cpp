/*
 * Drives the preferences pane and its fuzzy-pair sheet with simulated clicks and checks what a
 * user and the input method would notice: control states, the preferences file and the posted
 * bits. A case builds a KQPrefTestRig, writes a file into it if it needs stored values, and then
 * builds the pane, which is filled from that file. A click sets a control and runs its action,
 * after which rig.read() gives the file and rig.posts the bits in posting order. Sheets opened by
 * a click run inside that click, so their scripted step is queued beforehand.
 */
#include <gtest/gtest.h>

#include "KQPrefBaseViewController.h"
#include "KQPrefClick.h"
#include "KQPrefFuzzyWindowController.h"
#include "KQPrefTestRig.h"
#include "platform/core/Files.h"

namespace {

using kq::plat::plist::Dict;
using kq::plat::plist::Value;

// A pane as the frame makes it: filled once.
struct Pane {
  // viewCreated() runs here, so a test that wants stored values shown must write the file before
  // it builds a Pane.
  explicit Pane(KQPrefTestRig &rig) : pane(*rig.context) { pane.viewCreated(); }
  KQPrefBaseViewController pane;
};

// Every control of the pane: its action writes its key with the value and
// property-list type of the key table, saves, and posts the key's bit once;
// an observer that reads the file when the post arrives sees the value.
TEST(KQPrefBaseViewController, EveryControlWritesItsKeyAndPostsItsFlag) {
  // Radios store the integers 0 or 1, boxes store booleans, and the pop-up stores its item number
  // plus 3: item 2 gives 5 and item 6 gives 9.
  struct Case {
    const char *outlet;
    int state;  // a box's state or the pop-up's item
    const char *key;
    Value value;
    int64_t flag;
  } cases[] = {
      {"enableQuanPinBtn", 1, "PinyinType", Value(0), 8},
      {"enableShuangPinBtn", 1, "PinyinType", Value(1), 8},
      {"shuangPinStylePopUpBtn", 2, "ShuangPinType", Value(5), 8},
      {"shuangPinStylePopUpBtn", 6, "ShuangPinType", Value(9), 8},
      {"enableInitCHBtn", 1, "InitLanguage", Value(0), 1},
      {"enableInitENBtn", 1, "InitLanguage", Value(1), 1},
      {"enableUseEnSymbolUnderCHBtn", 1, "UseEngSymbolUnderChi", Value(true), 1},
      {"enableBanJiaoBtn", 1, "InitFullWidthSymbol", Value(0), 1},
      {"enableQuanJiaoBtn", 1, "InitFullWidthSymbol", Value(1), 1},
      {"enableJianTiBtn", 1, "InitTradInput", Value(0), 8},
      {"enableFanTiBtn", 1, "InitTradInput", Value(1), 8},
      {"enableUseFanTiYinHaoUnderJianTiBtn", 1, "UseFanSymbolUndeJian", Value(true), 1},
      {"enableFuzzyBtn", 1, "EnableFuzzy", Value(true), 8},
      {"enableSpaceBetweenCHENBtn", 1, "UseSpaceBetweenCHEN", Value(true), 1},
      {"enableCorrentErrorBtn", 0, "PinyinCorrect", Value(false), 8},
      {"enableAdjustFreqBtn", 0, "AdjustFreq", Value(false), 8},
      {"enableAutoEnModeBtn", 0, "EnableSlientMode", Value(false), 1},
      {"enablePhraseBtn", 0, "EnableSpecPhrase", Value(false), 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.outlet) + " " + c.key);
    // A new rig for each row starts without a file or posts; otherwise keys of earlier rows would
    // break the size check below.
    KQPrefTestRig rig;
    Pane p(rig);
    KQPrefClick(p.pane, c.outlet, c.state);
    auto file = rig.read();
    // Stops the test here when there is no file, as the next lines dereference the optional.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 1u) << "only the control's key is written";
    EXPECT_EQ(file->at(c.key), c.value);
    // Comparing the whole vector checks the bit and that there was one post. It must be fatal,
    // because fileAtPost[0] is read next.
    ASSERT_EQ(rig.posts, std::vector<int64_t>{c.flag});
    ASSERT_TRUE(rig.fileAtPost[0]);
    EXPECT_EQ(rig.fileAtPost[0]->at(c.key), c.value) << "saved before the post";
  }
}

// The controls that depend on another: the scheme pop-up and the assist
// button on the mode, each edit button on its box.
TEST(KQPrefBaseViewController, ControlsFollowTheirSwitches) {
  KQPrefTestRig rig;
  Pane p(rig);
  // Nothing is stored yet, so the pane starts in the mode where the scheme controls have no use.
  EXPECT_FALSE(p.pane.shuangPinStylePopUpBtn.enabled);
  EXPECT_FALSE(p.pane.shuangPinAssistEditBtn.enabled);
  KQPrefClick(p.pane, "enableShuangPinBtn", 1);
  EXPECT_TRUE(p.pane.shuangPinStylePopUpBtn.enabled && p.pane.shuangPinAssistEditBtn.enabled);
  EXPECT_EQ(p.pane.enableQuanPinBtn.state, 0);
  KQPrefClick(p.pane, "enableQuanPinBtn", 1);
  EXPECT_FALSE(p.pane.shuangPinStylePopUpBtn.enabled || p.pane.shuangPinAssistEditBtn.enabled);
  EXPECT_EQ(p.pane.enableShuangPinBtn.state, 0);

  struct {
    const char *box;
    // A reference to the pane's own control, so the checks below read its state after the click
    // and not a copy from before.
    KQPrefOutlet &edit;
  } boxes[] = {{"enableFuzzyBtn", p.pane.fuzzyEditBtn},
               {"enableAutoEnModeBtn", p.pane.editAutoEnModeBtn},
               {"enablePhraseBtn", p.pane.editPhraseBtn}};
  for (auto &b : boxes) {
    SCOPED_TRACE(b.box);
    // On and then off, so both directions are checked whatever state the box had at the start.
    KQPrefClick(p.pane, b.box, 1);
    EXPECT_TRUE(b.edit.enabled);
    KQPrefClick(p.pane, b.box, 0);
    EXPECT_FALSE(b.edit.enabled);
  }
}

// The pane shows the file: every key of the pane, values other than the
// defaults.
TEST(KQPrefBaseViewController, TheFileFillsThePaneOnce) {
  KQPrefTestRig rig;
  rig.writeFile(Dict{{"PinyinType", Value(1)},          {"ShuangPinType", Value(4)},
                     {"InitLanguage", Value(1)},        {"InitFullWidthSymbol", Value(1)},
                     {"InitTradInput", Value(1)},       {"UseEngSymbolUnderChi", Value(true)},
                     {"UseFanSymbolUndeJian", Value(2)}, {"EnableFuzzy", Value(true)},
                     {"UseSpaceBetweenCHEN", Value(true)}, {"PinyinCorrect", Value(false)},
                     {"AdjustFreq", Value(false)},      {"EnableSlientMode", Value(false)},
                     {"EnableSpecPhrase", Value(false)}});
  Pane p(rig);
  const KQPrefBaseViewController &v = p.pane;
  // Stored scheme 4 is item 4 - 3 = 1.
  EXPECT_EQ(v.shuangPinStylePopUpBtn.selection, 1);
  EXPECT_EQ(v.enableShuangPinBtn.state, 1);
  EXPECT_EQ(v.enableQuanPinBtn.state, 0);
  EXPECT_TRUE(v.shuangPinStylePopUpBtn.enabled && v.shuangPinAssistEditBtn.enabled);
  // With states of 0 or 1, a sum of 3 means the three radios are on, and the sum of 0 on the next
  // line means their three counterparts are off.
  EXPECT_EQ(v.enableInitENBtn.state + v.enableQuanJiaoBtn.state + v.enableFanTiBtn.state, 3);
  EXPECT_EQ(v.enableInitCHBtn.state + v.enableBanJiaoBtn.state + v.enableJianTiBtn.state, 0);
  EXPECT_EQ(v.enableUseEnSymbolUnderCHBtn.state, 1);
  EXPECT_EQ(v.enableUseFanTiYinHaoUnderJianTiBtn.state, 1) << "2 shows on";
  EXPECT_EQ(v.enableFuzzyBtn.state, 1);
  EXPECT_TRUE(v.fuzzyEditBtn.enabled);
  EXPECT_EQ(v.enableSpaceBetweenCHENBtn.state, 1);
  EXPECT_EQ(v.enableCorrentErrorBtn.state + v.enableAdjustFreqBtn.state, 0);
  EXPECT_EQ(v.enableAutoEnModeBtn.state + v.enablePhraseBtn.state, 0);
  EXPECT_FALSE(v.editAutoEnModeBtn.enabled || v.editPhraseBtn.enabled);
  // Filling the controls must not count as a change: one update, and no post although the shown
  // values differ from the defaults.
  EXPECT_EQ(v.updateViewCount(), 1);
  EXPECT_TRUE(rig.posts.empty());
}

TEST(KQPrefBaseViewController, ASchemeOutsideThreeToNineShowsSevenAndWritesNothing) {
  // 2 and 10 lie just outside the range at either end; the other two are a negative and a large
  // number.
  for (int64_t stored : {2, 10, -1, 100000}) {
    SCOPED_TRACE(stored);
    KQPrefTestRig rig;
    rig.writeFile(Dict{{"ShuangPinType", Value(stored)}, {"PinyinType", Value(1)}});
    // The raw bytes are compared, so even a rewrite of the same values in another layout would be
    // noticed.
    const auto before = kq::plat::readFile(rig.file(), 1 << 20);
    Pane p(rig);
    // The fallback scheme 7 is item 4. It is a matter of display: the stored number stays until
    // the user picks an item.
    EXPECT_EQ(p.pane.shuangPinStylePopUpBtn.selection, 7 - 3);
    EXPECT_EQ(kq::plat::readFile(rig.file(), 1 << 20), before);
    // Picks the item that is already shown. The action must write 4 + 3 = 7 all the same, or the
    // out-of-range number would stay in the file.
    KQPrefClick(p.pane, "shuangPinStylePopUpBtn", 4);
    EXPECT_EQ(rig.read()->at("ShuangPinType"), Value(7)) << "written once chosen";
  }
}

TEST(KQPrefBaseViewController, TheThirdSchemeWritesFiveAndPostsEightOnce) {
  KQPrefTestRig rig;
  Pane p(rig);
  KQPrefClick(p.pane, "enableShuangPinBtn", 1);
  // The mode click posted 8, the same bit the pop-up posts; without this the last check would see
  // two entries.
  rig.posts.clear();
  KQPrefClick(p.pane, "shuangPinStylePopUpBtn", 2);
  EXPECT_EQ(rig.read()->at("ShuangPinType"), Value(5));
  EXPECT_EQ(rig.posts, std::vector<int64_t>{8});
}

TEST(KQPrefBaseViewController, TraditionalQuotesTwoShowsOnAndOffThenOnWritesYes) {
  KQPrefTestRig rig;
  rig.writeFile(Dict{{"UseFanSymbolUndeJian", Value(2)}});
  Pane p(rig);
  EXPECT_EQ(p.pane.enableUseFanTiYinHaoUnderJianTiBtn.state, 1);
  KQPrefClick(p.pane, "enableUseFanTiYinHaoUnderJianTiBtn", 0);
  // The stored number 2 is replaced by a boolean at the first change, so switching back on gives
  // true and not 2.
  EXPECT_EQ(rig.read()->at("UseFanSymbolUndeJian"), Value(false));
  KQPrefClick(p.pane, "enableUseFanTiYinHaoUnderJianTiBtn", 1);
  EXPECT_EQ(rig.read()->at("UseFanSymbolUndeJian"), Value(true));
  // Two clicks make two posts; they are not merged into one.
  EXPECT_EQ(rig.posts, (std::vector<int64_t>{1, 1}));
}

TEST(KQPrefBaseViewController, FuzzyOffDisablesTheEditButtonAndKeepsThePairs) {
  KQPrefTestRig rig;
  rig.writeFile(Dict{{"EnableFuzzy", Value(true)}, {"FuzzyValue", Value(16)}});
  Pane p(rig);
  EXPECT_TRUE(p.pane.fuzzyEditBtn.enabled);
  KQPrefClick(p.pane, "enableFuzzyBtn", 0);
  EXPECT_FALSE(p.pane.fuzzyEditBtn.enabled);
  EXPECT_EQ(rig.read()->at("EnableFuzzy"), Value(false));
  // The pairs live under their own key, so switching the feature off and on again does not lose
  // the user's choice.
  EXPECT_EQ(rig.read()->at("FuzzyValue"), Value(16));
}

// Without a store nothing is written or posted; only the mode radios still
// switch the scheme controls.
TEST(KQPrefBaseViewController, WithoutAStoreNothingIsWrittenYetTheModeRadiosStillSwitch) {
  KQPrefTestRig rig({.store = false});
  Pane p(rig);
  EXPECT_EQ(p.pane.updateViewCount(), 1);
  KQPrefClick(p.pane, "enableShuangPinBtn", 1);
  // Enabling these two follows the radio itself, not a saved value, which is why it works here
  // while the fuzzy box below leaves its edit button off.
  EXPECT_TRUE(p.pane.shuangPinStylePopUpBtn.enabled && p.pane.shuangPinAssistEditBtn.enabled);
  KQPrefClick(p.pane, "shuangPinStylePopUpBtn", 2);
  KQPrefClick(p.pane, "enableFuzzyBtn", 1);
  EXPECT_FALSE(p.pane.fuzzyEditBtn.enabled) << "every other action does nothing";
  KQPrefClick(p.pane, "enableQuanPinBtn", 1);
  EXPECT_FALSE(p.pane.shuangPinStylePopUpBtn.enabled || p.pane.shuangPinAssistEditBtn.enabled);
  EXPECT_FALSE(kq::plat::isRegularFile(rig.file()));
  EXPECT_TRUE(rig.posts.empty());
}

// The fuzzy sheet: the boxes show FuzzyValue's bits; OK writes the boxes'
// sum, clearing bits without a box.
TEST(KQPrefFuzzyWindowController, OkWritesTheBoxesBits) {
  // The boxes cover bits 0 to 5 and 8 to 12, eleven in all, which is 0x1f3f. So 4097 (4096 + 1)
  // comes back unchanged, 64 has no box and becomes 0, and 0xffff loses bits 6, 7 and 13 to 15.
  struct {
    int64_t stored;
    std::vector<const char *> on;
    int64_t written;
  } cases[] = {
      {4097, {"enableZToZH", "enableUANToUANG"}, 4097},
      {64, {}, 0},
      {0, {}, 0},
      {0x1f3f, {"enableZToZH", "enableCToCH", "enableSToSH", "enableFToH", "enableLToN", "enableRToL",
                "enableANToANG", "enableENToENG", "enableINToING", "enableIANToIANG", "enableUANToUANG"},
       0x1f3f},
      {0xffff, {"enableZToZH", "enableCToCH", "enableSToSH", "enableFToH", "enableLToN", "enableRToL",
                "enableANToANG", "enableENToENG", "enableINToING", "enableIANToIANG", "enableUANToUANG"},
       0x1f3f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored);
    KQPrefTestRig rig;
    rig.writeFile(Dict{{"EnableFuzzy", Value(true)}, {"FuzzyValue", Value(c.stored)}});
    Pane p(rig);
    // Queued before the click, since the click below runs the sheet and with it this step.
    rig.sheets.next([&](KQPrefSheet &sheet) {
      // Goes over the full table of boxes, so a box that is wrongly on is found as well as one
      // that is wrongly off.
      for (const auto &pair : KQPrefFuzzyWindowController::kPairs) {
        // Compares the text of the names; equal literals from two source files need not share an
        // address.
        const bool on = std::find_if(c.on.begin(), c.on.end(), [&](const char *n) {
                          return std::string(n) == pair.outlet;
                        }) != c.on.end();
        EXPECT_EQ(sheet.outlet(pair.outlet)->state, on ? 1 : 0) << pair.outlet;
      }
      EXPECT_TRUE(sheet.send("comfirm"));
    });
    KQPrefClick(p.pane, "fuzzyEditBtn", 0);
    EXPECT_EQ(rig.sheets.ran, std::vector<std::string>{"KQPrefFuzzyWindowController"});
    EXPECT_EQ(rig.sheets.codes, std::vector<int>{1});
    EXPECT_EQ(rig.read()->at("FuzzyValue"), Value(c.written));
    // OK posts even when the number stays the same, as with 4097 and 0.
    EXPECT_EQ(rig.posts, std::vector<int64_t>{8});
  }
}

TEST(KQPrefFuzzyWindowController, ABoxChangedAndOkWritesItsBit) {
  KQPrefTestRig rig;
  Pane p(rig);
  // The sheet is built and loaded by hand instead of through the pane's button, so the file can be
  // looked at between the click and OK.
  KQPrefFuzzyWindowController sheet(*rig.context);
  sheet.windowDidLoad();
  KQPrefClick(sheet, "enableLToN", 1);
  EXPECT_FALSE(rig.read()) << "the boxes are read on OK";
  ASSERT_TRUE(sheet.send("comfirm"));
  EXPECT_TRUE(sheet.ended());
  // Nothing was stored, so the sum holds the one box that was switched on: 16.
  EXPECT_EQ(rig.read()->at("FuzzyValue"), Value(16));
}

// Closing a sheet (Escape, the title bar) writes nothing.
TEST(KQPrefFuzzyWindowController, ClosingWritesNothing) {
  KQPrefTestRig rig;
  rig.writeFile(Dict{{"EnableFuzzy", Value(true)}, {"FuzzyValue", Value(64)}});
  const auto before = kq::plat::readFile(rig.file(), 1 << 20);
  Pane p(rig);
  // The step changes a box and returns without sending the OK action, so the sheet ends with code
  // 0 instead of 1.
  rig.sheets.next([](KQPrefSheet &sheet) { sheet.outlet("enableZToZH")->state = 1; });
  KQPrefClick(p.pane, "fuzzyEditBtn", 0);
  EXPECT_EQ(rig.sheets.codes, std::vector<int>{0});
  // 64 has no box, so an OK would have written another number here even without the changed box.
  EXPECT_EQ(kq::plat::readFile(rig.file(), 1 << 20), before);
  EXPECT_TRUE(rig.posts.empty());
}

TEST(KQPrefFuzzyWindowController, WithoutAStoreOkStillEndsTheSheet) {
  KQPrefTestRig rig({.store = false});
  KQPrefFuzzyWindowController sheet(*rig.context);
  sheet.windowDidLoad();
  ASSERT_TRUE(sheet.send("comfirm"));
  EXPECT_TRUE(sheet.ended());
  // The same code as an OK that saved: the sheet must not stay open because there is nowhere to
  // write.
  EXPECT_EQ(sheet.returnCode(), 1);
  EXPECT_FALSE(kq::plat::isRegularFile(rig.file()));
}

}  // namespace
