/*
 * Drives the keys pane and its hot key recorders through their controllers, with no widgets. A
 * pane test sets up the rig's file and layouts, builds a Pane that fills its controls from them,
 * acts on a control, then compares the saved file with the rig's list of posts. The setup has to
 * come first, because the pane is filled just once, when it is made. The recorder tests need no
 * rig: they feed key codes and flags to a recorder and check its combination, tooltip and
 * callbacks.
 */
#include <gtest/gtest.h>

#include "KQPrefHotKeyRecorder.h"
#include "KQPrefKeyViewController.h"
#include "KQPrefClick.h"
#include "KQPrefTestRig.h"

namespace {

using kq::plat::InputSource;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;
namespace keys = kq::plat::keys;

// Key codes in the macOS numbering, where 0 is the A key. Zero is thus a real key, and the
// recording cases use nullopt for a key that has no code.
constexpr uint16_t kT = 17, kA = 0;

// A pane as the frame makes it: filled once, after the test's file and layouts.
struct Pane {
  // The pane is built on the rig's context, so the rig must be declared before the Pane and
  // outlive it.
  explicit Pane(KQPrefTestRig &rig) : pane(*rig.context) { pane.viewCreated(); }
  KQPrefKeyViewController pane;
};

// The stored form of a combination: a dictionary of two integers. Control+T is KeyCode 17 with
// KeyFlags 0x40000, which is 262144.
Value hotKey(int64_t code, int64_t flags) { return Value(Dict{{"KeyCode", Value(code)}, {"KeyFlags", Value(flags)}}); }

InputSource source(std::string id, std::string name, InputSource::Kind kind) {
  InputSource s;
  s.id = std::move(id);
  s.localizedName = std::move(name);
  s.kind = kind;
  return s;
}

// The third source is an input method, not a layout, and must not show up in the pop-up. German is
// therefore at index 1, which the KeyboardLayout case selects.
void addLayouts(KQPrefTestRig &rig) {
  rig.sources->sources = {source("xkb:us", "English (US)", InputSource::Kind::Layout),
                          source("xkb:de", "German", InputSource::Kind::Layout),
                          source("kqinput", "KQ", InputSource::Kind::Method)};
}

// Every control writes its key with the key table's type, saves, and posts
// the keys bit once; the file an observer reads at the post has the value.
TEST(KQPrefKeyViewController, EveryControlWritesItsKeyAndPostsTheKeysFlag) {
  // TurnPage is a set of bits: 1 comma and period, 2 minus and equal, 4 brackets, 8 Tab, 16 Page
  // Up and Down. With no file it starts at 7, so turning the comma box off gives 7 - 1 = 6 and
  // turning the Tab box on gives 7 + 8 = 15. The other numeric keys hold a single choice, with 0
  // for None.
  struct Case {
    const char *outlet;
    // The new state of a button; for the pop-up, the index of the item to choose.
    int state;
    const char *key;
    Value value;
  } cases[] = {
      {"enableUseShiftCHENBtn", 1, "SwitchChiEngInput", Value(1)},
      {"enableUseCtrlCHENBtn", 1, "SwitchChiEngInput", Value(2)},
      {"enableUseNoneCHENBtn", 1, "SwitchChiEngInput", Value(0)},
      {"enableCommitWhenSwitchToENBtn", 0, "CommitChiResult", Value(false)},
      {"enableUseCommaPeriodPageBtn", 0, "TurnPage", Value(6)},
      {"enableUseMinusEqualPageBtn", 0, "TurnPage", Value(5)},
      {"enableUseBracketsPageBtn", 0, "TurnPage", Value(3)},
      {"enableUseTabShiftTabPageBtn", 1, "TurnPage", Value(15)},
      {"enableUsePageUpDownPageBtn", 1, "TurnPage", Value(23)},
      {"enableUseShiftSel23ItemBtn", 1, "Sel23Item", Value(1)},
      {"enableUseCtrlSel23ItemBtn", 1, "Sel23Item", Value(2)},
      {"enableUseFenSplitSel23ItemBtn", 1, "Sel23Item", Value(4)},
      {"enableUseNoneSel23ItemBtn", 1, "Sel23Item", Value(0)},
      {"enableUseCtrlNumDeleteWordBtn", 1, "QuickDelPhrase", Value(1)},
      {"enableUseCtrlShiftNumDeleteWordBtn", 1, "QuickDelPhrase", Value(2)},
      {"enableUseNoneDeleteWordBtn", 1, "QuickDelPhrase", Value(0)},
      {"enableSwitchJianFanTiHotKeyBtn", 0, "EnableSwitchJianfan", Value(false)},
      {"enableSwitchCHENSymbolHotKeyBtn", 0, "EnableSwitchSymbol", Value(false)},
      {"enableSwitchQuanBanJiaoHotKeyBtn", 1, "EnableSwitchHalfFull", Value(true)},
      {"KeyboardLayoutPopUpBtn", 1, "KeyboardLayout", Value("xkb:de")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.outlet) + " " + c.key);
    // A new rig for each case starts with no file and no posts, which the size and post checks
    // below depend on.
    KQPrefTestRig rig;
    addLayouts(rig);
    Pane p(rig);
    KQPrefClick(p.pane, c.outlet, c.state);
    auto file = rig.read();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 1u) << "only the control's key is written";
    EXPECT_EQ(file->at(c.key), c.value);
    // Asserted, not expected, since fileAtPost[0] is read next and must exist.
    ASSERT_EQ(rig.posts, std::vector<int64_t>{1});
    ASSERT_TRUE(rig.fileAtPost[0]);
    EXPECT_EQ(rig.fileAtPost[0]->at(c.key), c.value) << "saved before the post";
  }
}

// A pair is never for paging and fixing words at once: turning one use on
// turns the other off, both keys in one save and one post.
TEST(KQPrefKeyViewController, PageAndFixWordPairsAreExclusive) {
  struct Case {
    const char *box;
    // Both keys use the same bit for the same pair. In the brackets case the bit is 4: TurnPage
    // goes from 2 to 6 as it gains the bit, and CommitWordByPhrase from 7 to 3 as it loses it.
    int64_t pageBefore, fixBefore, pageAfter, fixAfter;
    const char *partner;
  } cases[] = {
      {"enableUseCommaPeriodPageBtn", 0, 1, 1, 0, "enableUseCommaPeriodFixWordBtn"},
      {"enableUseBracketsPageBtn", 2, 7, 6, 3, "enableUseBracketsFixWordBtn"},
      {"enableUseMinusEqualFixWordBtn", 7, 0, 5, 2, "enableUseMinusEqualPageBtn"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.box);
    KQPrefTestRig rig;
    rig.writeFile(Dict{{"TurnPage", Value(c.pageBefore)}, {"CommitWordByPhrase", Value(c.fixBefore)}});
    Pane p(rig);
    // The partner must start on, or its being off at the end would prove nothing.
    ASSERT_EQ(p.pane.outlet(c.partner)->state, 1);
    KQPrefClick(p.pane, c.box, 1);
    auto file = rig.read();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->at("TurnPage"), Value(c.pageAfter));
    EXPECT_EQ(file->at("CommitWordByPhrase"), Value(c.fixAfter));
    EXPECT_EQ(rig.posts, std::vector<int64_t>{1}) << "one post for both keys";
    ASSERT_TRUE(rig.fileAtPost[0]);
    EXPECT_EQ(*rig.fileAtPost[0], *file);
    EXPECT_EQ(p.pane.outlet(c.partner)->state, 0);
  }
}

// A page box turned off, and the Tab and arrow boxes either way, leave
// CommitWordByPhrase alone; a sender that matches no box writes TurnPage
// back as it was and still saves and posts.
TEST(KQPrefKeyViewController, PageBoxesLeaveFixWordKeysAlone) {
  // The starting file has TurnPage 7 and CommitWordByPhrase 5, so bits 1 and 4 are set in both.
  // Such an overlap is left as it is by these clicks; only turning a pair on for one use clears
  // the other. The last case turns off a bit that was already clear, so 7 stays 7.
  struct Case {
    const char *box;
    int state;
    int64_t pageAfter;
  } cases[] = {
      {"enableUseCommaPeriodPageBtn", 0, 6},
      {"enableUseTabShiftTabPageBtn", 1, 15},
      {"enableUsePageUpDownPageBtn", 1, 23},
      {"enableUsePageUpDownPageBtn", 0, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.box);
    KQPrefTestRig rig;
    rig.writeFile(Dict{{"TurnPage", Value(7)}, {"CommitWordByPhrase", Value(5)}});
    Pane p(rig);
    KQPrefClick(p.pane, c.box, c.state);
    auto file = rig.read();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->at("TurnPage"), Value(c.pageAfter));
    EXPECT_EQ(file->at("CommitWordByPhrase"), Value(5));
    EXPECT_EQ(p.pane.enableUseCommaPeriodFixWordBtn.state, 1);
  }
  KQPrefTestRig rig;
  rig.writeFile(Dict{{"TurnPage", Value(9)}});
  Pane p(rig);
  // Sends the action without clicking a box first. The stored 9, bits 1 and 8, must come back
  // unchanged.
  ASSERT_TRUE(p.pane.send("changePage"));
  EXPECT_EQ(rig.read()->at("TurnPage"), Value(9));
  EXPECT_EQ(rig.posts, std::vector<int64_t>{1});
}

// Filling from the file: a value a group does not know shows None.
TEST(KQPrefKeyViewController, FillsFromTheFile) {
  KQPrefTestRig rig;
  // Sel23Item 3 is not read as 1 + 2: that group is a single choice of 1, 2, 4 or 0, so 3 falls to
  // None, as does 9 for QuickDelPhrase. TurnPage 24 is 8 + 16, which turns on the Tab and Page Up
  // boxes and leaves comma and period off.
  rig.writeFile(Dict{{"Sel23Item", Value(3)},
                     {"SwitchChiEngInput", Value(2)},
                     {"QuickDelPhrase", Value(9)},
                     {"TurnPage", Value(24)},
                     {"CommitWordByPhrase", Value(4)},
                     {"CommitChiResult", Value(false)}});
  Pane p(rig);
  KQPrefKeyViewController &k = p.pane;
  EXPECT_EQ(k.enableUseNoneSel23ItemBtn.state, 1);
  // A sum of zero means that none of the three other buttons is on beside None.
  EXPECT_EQ(k.enableUseShiftSel23ItemBtn.state + k.enableUseCtrlSel23ItemBtn.state +
                k.enableUseFenSplitSel23ItemBtn.state,
            0);
  EXPECT_EQ(k.enableUseCtrlCHENBtn.state, 1);
  EXPECT_EQ(k.enableUseShiftCHENBtn.state, 0);
  EXPECT_EQ(k.enableUseNoneDeleteWordBtn.state, 1);
  EXPECT_EQ(k.enableUseCtrlShiftNumDeleteWordBtn.state, 0);
  EXPECT_EQ(k.enableCommitWhenSwitchToENBtn.state, 0);
  EXPECT_EQ(k.enableUseCommaPeriodPageBtn.state, 0);
  EXPECT_EQ(k.enableUseTabShiftTabPageBtn.state, 1);
  EXPECT_EQ(k.enableUsePageUpDownPageBtn.state, 1);
  EXPECT_EQ(k.enableUseBracketsFixWordBtn.state, 1);
  EXPECT_EQ(k.enableUseCommaPeriodFixWordBtn.state, 0);
  // Choosing a known value replaces the unknown 3 in the file and moves the group off None.
  KQPrefClick(k, "enableUseShiftSel23ItemBtn", 1);
  EXPECT_EQ(rig.read()->at("Sel23Item"), Value(1));
  EXPECT_EQ(k.enableUseNoneSel23ItemBtn.state, 0);
}

// Turning a hot key off disables its recorder and keeps its combination;
// a record of the wrong shape shows an empty recorder and stays stored.
TEST(KQPrefKeyViewController, HotKeyBoxesEnableTheirRecorders) {
  KQPrefTestRig rig;
  // Code 49 with flag 0x40000 is Control+Space. SwitchSymbol is a string where a dictionary is
  // expected, and SwitchJianfan is left out so that its default is seen.
  rig.writeFile(Dict{{"EnableSwitchHalfFull", Value(true)},
                     {"SwitchHalfFull", hotKey(49, 0x40000)},
                     {"SwitchSymbol", Value("Ctrl+/")}});
  Pane p(rig);
  KQPrefKeyViewController &k = p.pane;
  EXPECT_TRUE(k.switchQuanBanJiaoHotKeyControl.enabled());
  EXPECT_EQ(k.switchQuanBanJiaoHotKeyControl.text(), "Ctrl+Space");
  EXPECT_FALSE(k.switchCHENSymbolHotKeyControl.combination());
  EXPECT_EQ(k.switchJianFanTiHotKeyControl.combination(), (KQPrefHotKey{17, 0x40000})) << "the default";
  KQPrefClick(k, "enableSwitchQuanBanJiaoHotKeyBtn", 0);
  EXPECT_FALSE(k.switchQuanBanJiaoHotKeyControl.enabled());
  EXPECT_EQ(k.switchQuanBanJiaoHotKeyControl.combination(), (KQPrefHotKey{49, 0x40000}));
  auto file = rig.read();
  EXPECT_EQ(file->at("EnableSwitchHalfFull"), Value(false));
  EXPECT_EQ(file->at("SwitchHalfFull"), hotKey(49, 0x40000));
  // The click above saved the file, so this shows that saving one key does not drop or repair a
  // malformed record under another.
  EXPECT_EQ(file->at("SwitchSymbol"), Value("Ctrl+/"));
  k.switchQuanBanJiaoHotKeyControl.begin();
  EXPECT_FALSE(k.switchQuanBanJiaoHotKeyControl.recording()) << "a disabled recorder does not start";
}

// Each recorder stores under its own key, one save and one keys post.
TEST(KQPrefKeyViewController, RecordersStoreTheirHotKeys) {
  struct Case {
    const char *recorder;
    const char *key;
  } cases[] = {
      {"switchJianFanTiHotKeyControl", "SwitchJianfan"},
      {"switchCHENSymbolHotKeyControl", "SwitchSymbol"},
      {"switchQuanBanJiaoHotKeyControl", "SwitchHalfFull"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.recorder);
    KQPrefTestRig rig;
    // A disabled recorder ignores begin(), so the box of the half and full width recorder has to
    // be on before its case can record.
    rig.writeFile(Dict{{"EnableSwitchHalfFull", Value(true)}});
    Pane p(rig);
    KQPrefHotKeyRecorder *r = p.pane.recorder(c.recorder);
    ASSERT_NE(r, nullptr);
    r->begin();
    // Caps Lock is held as well but is not part of the combination: the stored flags are 262144,
    // Control alone.
    EXPECT_TRUE(r->press(kT, keys::kControl | keys::kCapsLock));
    auto file = rig.read();
    EXPECT_EQ(file->at(c.key), hotKey(17, 262144));
    EXPECT_EQ(rig.posts, std::vector<int64_t>{1});
    EXPECT_EQ(rig.fileAtPost[0]->at(c.key), hotKey(17, 262144));
  }
}

// Recording: a combination needs Control, Alt or Super, or Shift with
// Space, Tab or a function key; the reserved ones and the rest are refused
// with the old kept and the reason in the tooltip; Escape cancels.
TEST(KQPrefHotKeyRecorder, RecordsOnlyUsableCombinations) {
  struct Case {
    // Empty for a key that has no code. Such a key is refused even with Control held.
    std::optional<uint16_t> code;
    uint64_t flags;
    std::optional<KQPrefHotKey> kept;  // none: refused
  } cases[] = {
      {kT, keys::kControl, KQPrefHotKey{17, 262144}},
      {kT, keys::kControl | keys::kCapsLock, KQPrefHotKey{17, 262144}},
      {keys::kSpace, keys::kShift, KQPrefHotKey{49, 131072}},
      {keys::kTab, keys::kShift, KQPrefHotKey{48, 131072}},
      {122, keys::kShift, KQPrefHotKey{122, 131072}},
      {kA, keys::kCommand | keys::kOption, KQPrefHotKey{0, keys::kCommand | keys::kOption}},
      {kA, 0, std::nullopt},
      {kA, keys::kShift, std::nullopt},
      {kA, keys::kCapsLock, std::nullopt},
      {std::nullopt, keys::kControl, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.code ? int(*c.code) : -1) << " " << c.flags);
    KQPrefHotKeyRecorder r("r");
    // Each case starts from a combination that differs from the ones recorded, so a refusal shows
    // as this one being kept.
    const KQPrefHotKey old{47, keys::kControl};
    r.setCombination(old);
    int changes = 0;
    r.setChanged([&](const KQPrefHotKey &) { ++changes; });
    r.begin();
    EXPECT_TRUE(r.recording());
    // Pressing Control itself is taken but does not end the recording; otherwise no combination
    // could be completed.
    EXPECT_TRUE(r.press(keys::kControlKey, keys::kControl)) << "a modifier alone waits";
    EXPECT_TRUE(r.recording());
    // press() returns true for a refused combination too: the recorder used the key and stopped
    // recording, even though nothing changed.
    EXPECT_TRUE(r.press(c.code, c.flags));
    EXPECT_FALSE(r.recording());
    EXPECT_EQ(r.combination(), c.kept ? *c.kept : old);
    EXPECT_EQ(changes, c.kept ? 1 : 0);
    // The tooltip is empty exactly when the combination was accepted; a refusal leaves its reason
    // there.
    EXPECT_EQ(r.toolTip().empty(), bool(c.kept));
  }
}

TEST(KQPrefHotKeyRecorder, RefusesEveryReservedCombination) {
  ASSERT_EQ(KQPrefReservedHotKeys().size(), 9u);
  for (const KQPrefReservedHotKey &row : KQPrefReservedHotKeys()) {
    SCOPED_TRACE(KQPrefHotKeyText(row.combo));
    KQPrefHotKeyRecorder r("r");
    r.setCombination(KQPrefHotKey{17, keys::kControl});
    r.begin();
    // Caps Lock is added to show that a reserved combination is recognised with it on. A
    // comparison of the raw flags would let the combination through.
    r.press(row.combo.keyCode, row.combo.flags | keys::kCapsLock);
    EXPECT_EQ(r.combination(), (KQPrefHotKey{17, keys::kControl}));
    EXPECT_EQ(r.toolTip(), row.why);
  }
  // Pins one row by its place and its displayed text, so reordering the table needs a change here.
  EXPECT_EQ(KQPrefHotKeyText(KQPrefReservedHotKeys()[1].combo), "Alt+F4");
}

TEST(KQPrefHotKeyRecorder, EscapeCancelsAndOnlyARecordingRecorderTakesKeys) {
  KQPrefHotKeyRecorder r("r");
  r.setCombination(KQPrefHotKey{17, keys::kControl});
  // False tells the caller that the key was not used. Control+T with Alt instead would be a valid
  // combination, so it is the missing begin() that turns it away.
  EXPECT_FALSE(r.press(kT, keys::kOption)) << "not recording";
  r.begin();
  EXPECT_EQ(r.text(), "Type a hot key");
  EXPECT_TRUE(r.press(keys::kEscape, 0));
  EXPECT_FALSE(r.recording());
  EXPECT_EQ(r.text(), "Ctrl+T");
  r.begin();
  // The callback answers whether a combination is in use elsewhere. Returning true refuses it, and
  // the text put in why becomes the tooltip.
  r.setTaken([](const KQPrefHotKey &, std::string &why) {
    why = "used";
    return true;
  });
  r.press(kT, keys::kOption);
  EXPECT_EQ(r.combination(), (KQPrefHotKey{17, keys::kControl})) << "taken elsewhere: kept";
  EXPECT_EQ(r.toolTip(), "used");
}

// The layout pop-up lists the layouts in order and stores the chosen id.
TEST(KQPrefKeyViewController, LayoutPopUp) {
  {
    KQPrefTestRig rig;
    addLayouts(rig);
    Pane p(rig);
    EXPECT_EQ(p.pane.KeyboardLayoutPopUpBtn.items, (std::vector<std::string>{"English (US)", "German"}));
    EXPECT_EQ(p.pane.layoutIds(), (std::vector<std::string>{"xkb:us", "xkb:de"}));
    EXPECT_EQ(p.pane.KeyboardLayoutPopUpBtn.selection, 0) << "the key table's default is the US layout";
  }
  {
    // The stored layout is not among the sources. The pop-up then selects nothing, and filling the
    // pane neither replaces the stored id nor posts.
    KQPrefTestRig rig;
    addLayouts(rig);
    rig.writeFile(Dict{{"KeyboardLayout", Value("xkb:fr")}});
    Pane p(rig);
    EXPECT_EQ(p.pane.KeyboardLayoutPopUpBtn.selection, -1);
    EXPECT_EQ(rig.read()->at("KeyboardLayout"), Value("xkb:fr"));
    EXPECT_TRUE(rig.posts.empty());
  }
  {
    // With no sources there is no selected layout to store, so even the action itself must leave
    // the file uncreated.
    KQPrefTestRig rig;
    Pane p(rig);
    EXPECT_TRUE(p.pane.KeyboardLayoutPopUpBtn.items.empty());
    ASSERT_TRUE(p.pane.send("editKeyboardLayout"));
    EXPECT_FALSE(rig.read()) << "nothing to choose, nothing written";
  }
}

// Without a store nothing is written and the recorders keep their defaults.
TEST(KQPrefKeyViewController, WithoutAStoreNothingIsWritten) {
  KQPrefTestRig rig(KQPrefTestRig::Options{.store = false});
  Pane p(rig);
  KQPrefClick(p.pane, "enableUseBracketsPageBtn", 0);
  p.pane.switchJianFanTiHotKeyControl.begin();
  // Alt+T is a combination the recorder accepts, so the absence of a file comes from the missing
  // store and not from a refusal.
  p.pane.switchJianFanTiHotKeyControl.press(kT, keys::kOption);
  EXPECT_FALSE(rig.read());
  EXPECT_TRUE(rig.posts.empty());
  // This recorder was not touched, so the combination it holds is its default, there without any
  // file to read.
  EXPECT_TRUE(p.pane.switchCHENSymbolHotKeyControl.combination());
}

}  // namespace
