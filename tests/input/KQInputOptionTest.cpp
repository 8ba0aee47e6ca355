// The option holder over the preference file: the record every controller
// reads, and what it pushes to the engine, the punctuation mapping and the
// windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KQControllerRig.h"
#include "KQInputTestSetup.h"
#include "KQRecordingEngine.h"
#include "KQScriptedEngine.h"
#include "common/KQPreference.h"

namespace {

namespace fs = std::filesystem;
using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

// Builds a hot key in the shape the preference file stores, a dictionary of key code and modifier
// mask. The tests here follow one path: values go into the preference store, the option holder
// reads them when the rig starts or when prefChanged names their group, and the outcome is checked
// in the client record, in the recorded engine calls or in the skins the windows received. A value
// that is stored but refused therefore shows as a record or an engine that still holds something
// else.
Value HotKey(int64_t code, int64_t flags) {
  return Value(Dict{{std::string(KQPrefEntry::kKeyCode), Value(code)},
                    {std::string(KQPrefEntry::kKeyFlags), Value(flags)}});
}

// The engine's options as the conversion layer reads them, in the record's
// fields.
_KQ_ENGINE_OPTION EngineOptions(KQInputConvert &c) {
  // Each option comes back as an optional, and an absent one is read as 0 or false. A zero in the
  // result can thus mean either switched off or not given.
  const KQEngineOptions n = c.getOptions();
  _KQ_ENGINE_OPTION o = {};
  o.nFuzzy = n.fuzzy.value_or(0);
  o.nAssistMatch = n.assistMatch.value_or(0);
  o.nSPAssist = n.spAssist.value_or(false);
  o.nLearn = n.learn.value_or(false);
  o.nCorrection = n.correction.value_or(false);
  o.nPersonalPhrase = n.personalPhrase.value_or(false);
  o.nCloudMaxLen = n.cloudMaxLength.value_or(0);
  o.nCloudItem = n.cloudPlace.value_or(false);
  return o;
}

// The content is filler. Tests give each file its own size and recognise by that size which file
// reached the engine.
void WriteFile(const std::string &path, size_t bytes) { kqtest::writeWholeFile(path, std::string(bytes, '\x5a')); }

TEST(KQInputOption, InitialValuesBeforeAnyPreference) {
  KQInputOption option;
  // Holds the record by reference, so the last check can compare its address with what a second
  // call returns.
  const KQInputOptionClient &o = *option.getClientOption();
  // Bits 2 to 8, 11 and 17 to 22.
  EXPECT_EQ(KQInputOptionFlags(o), 0x1FCu | 0x800u | 0x7E0000u);
  EXPECT_EQ(o.skeySimpTradCode, 17u);
  EXPECT_EQ(o.skeyHalfFullPuncCode, 49u);
  EXPECT_EQ(o.skeyEnCnPuncCode, 47u);
  EXPECT_EQ(o.skeySimpTradFlags, 0x40000u);
  EXPECT_EQ(o.skeyHalfFullPuncFlags, 0x20000u);
  EXPECT_EQ(o.skeyEnCnPuncFlags, 0x40000u);
  EXPECT_EQ(o.pinyinType, 0u);
  EXPECT_EQ(o.shuangpinType, 7u);
  EXPECT_EQ(o.inputCnLang, 1);
  EXPECT_EQ(o.keyboardLayout, "com.apple.keylayout.US");
  EXPECT_TRUE(o.appInitEnLang.empty());
  EXPECT_EQ(option.getClientOption(), &o);  // one record, read through this pointer
}

// The defaults of the key table, as the record holds them after loading.
TEST(KQInputOption, TheDefaultsOfTheFile) {
  // No preferences are passed, so what the record holds below comes from the defaults and not from
  // a stored choice.
  KQControllerRig rig;
  const KQInputOptionClient &o = rig.client();
  // TurnPage 7: comma and period, minus and equals, brackets; no Shift+Tab
  // and Tab, no Up and Down.
  EXPECT_TRUE(o.pageTurnByCommaPeriod && o.pageTurnByMinusEqual && o.pageTurnBySquareBrackets);
  EXPECT_FALSE(o.pageTurnByShiftTabTab || o.pageTurnByUpDown);
  // Sel23Item 2: a lone Control tap; QuickDelPhrase 2: Control+Shift+digit.
  EXPECT_FALSE(o.sel23ItemByShift || o.sel23ItemByFenSplit);
  EXPECT_TRUE(o.sel23ItemByCtrl);
  EXPECT_FALSE(o.delPhraseByCtrl);
  EXPECT_TRUE(o.delPhraseByCtrlShift);
  // SwitchChiEngInput 1; CommitChiResult YES; half width; Chinese.
  EXPECT_TRUE(o.switchLangByShift);
  EXPECT_FALSE(o.switchLangByCtrl);
  EXPECT_TRUE(o.commitCompWhenSwitchLang);
  EXPECT_FALSE(o.cnLangUseEnPunc);
  EXPECT_TRUE(o.inputHalfPunc);
  EXPECT_EQ(o.inputCnLang, 1);
  EXPECT_FALSE(o.commitWordByCommaPeriod || o.commitWordByMinusEqual || o.commitWordBySquareBrackets);
  // Hot keys: Control+T and Control+period on, Shift+Space off.
  EXPECT_TRUE(o.skeySimpTradEnabled && o.skeyEnCnPuncEnabled);
  EXPECT_FALSE(o.skeyHalfFullPuncEnabled);
  // The enabled silent-mode record of the defaults.
  EXPECT_EQ(o.appInitEnLang,
            (std::set<std::string>{"gnome-terminal-server", "xfce4-terminal", "mate-terminal", "tilix"}));
  EXPECT_FALSE(rig.convert().isTradMode());
}

TEST(KQInputOption, KeysAndBehaviourTable) {
  struct Case {
    const char *name;
    // Lists just the keys a case changes; the predicate then looks at the fields those keys should
    // move and at neighbours that should stay off.
    KQControllerRig::PrefList prefs;
    std::function<bool(const KQInputOptionClient &)> holds;
  } cases[] = {
      {"TurnPage 8 and 16",
       {{KQPrefKey::TurnPage, Value(24)}},
       [](auto &o) { return o.pageTurnByShiftTabTab && o.pageTurnByUpDown && !o.pageTurnByCommaPeriod; }},
      {"Sel23Item 5",
       {{KQPrefKey::Sel23Item, Value(5)}},
       [](auto &o) { return o.sel23ItemByShift && !o.sel23ItemByCtrl && o.sel23ItemByFenSplit; }},
      {"CommitWordByPhrase 6",
       {{KQPrefKey::CommitWordByPhrase, Value(6)}},
       [](auto &o) {
         // 6 is 2 + 4: the bit for comma and period (1) is clear, those for minus and equals (2)
         // and for brackets (4) are set.
         return !o.commitWordByCommaPeriod && o.commitWordByMinusEqual && o.commitWordBySquareBrackets;
       }},
      {"QuickDelPhrase 1",
       {{KQPrefKey::QuickDelPhrase, Value(1)}},
       [](auto &o) { return o.delPhraseByCtrl && !o.delPhraseByCtrlShift; }},
      {"SwitchChiEngInput 2",
       {{KQPrefKey::SwitchChiEngInput, Value(2)}},
       [](auto &o) { return !o.switchLangByShift && o.switchLangByCtrl; }},
      {"English punctuation",
       {{KQPrefKey::UseEngSymbolUnderChi, Value(true)}},
       [](auto &o) { return o.cnLangUseEnPunc; }},
      {"CommitChiResult NO",
       {{KQPrefKey::CommitChiResult, Value(false)}},
       [](auto &o) { return !o.commitCompWhenSwitchLang; }},
      {"a layout",
       {{KQPrefKey::KeyboardLayout, Value("xkb:de")}},
       [](auto &o) { return o.keyboardLayout == "xkb:de"; }},
      {"Shift+Space on",
       {{KQPrefKey::EnableSwitchHalfFull, Value(true)}},
       [](auto &o) {
         // The case stores only the switch, no key, so code 49 and mask 0x20000 are the ones the
         // record already has by default.
         return o.skeyHalfFullPuncEnabled && o.skeyHalfFullPuncCode == 49 &&
                o.skeyHalfFullPuncFlags == 0x20000;
       }},
      {"another symbol key",
       {{KQPrefKey::SwitchSymbol, HotKey(43, 0x80000)}},
       [](auto &o) { return o.skeyEnCnPuncCode == 43 && o.skeyEnCnPuncFlags == 0x80000; }},
      {"a disabled silent-mode record",
       {{KQPrefKey::SlientModeAppList,
         Value(Array{Value(Dict{{std::string(KQPrefEntry::kBundleID), Value("a")},
                                {std::string(KQPrefEntry::kEnabled), Value(false)}}),
                     Value(Dict{{std::string(KQPrefEntry::kBundleID), Value("b")},
                                {std::string(KQPrefEntry::kEnabled), Value(true)}})})}},
       [](auto &o) { return o.appInitEnLang == std::set<std::string>{"b"}; }},
      {"EnableSlientMode NO",
       {{KQPrefKey::EnableSlientMode, Value(false)}},
       [](auto &o) { return o.appInitEnLang.empty(); }},
  };
  // Each case gets its own engine and rig, so no preference carries over from the case before.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KQScriptedEngine engine;
    // The engine is declared before the rig that uses its table, so it is destroyed after it.
    KQControllerRig rig({.engine = engine.table(), .prefs = c.prefs});
    EXPECT_TRUE(c.holds(rig.client()));
  }
}

TEST(KQInputOption, ASwitchedOffHotKeyKeepsItsCodeAndMask) {
  KQScriptedEngine engine;
  KQControllerRig rig({.engine = engine.table(), .prefs = {{KQPrefKey::SwitchSymbol, HotKey(12, 0x80000)}}});
  EXPECT_TRUE(rig.client().skeyEnCnPuncEnabled);
  EXPECT_EQ(rig.client().skeyEnCnPuncCode, 12u);
  // Switches the hot key off and stores a different key in the same step. The record has to drop
  // the enabled flag yet keep code 12 and mask 0x80000, not take 13 and 0.
  rig.setPrefs({{KQPrefKey::EnableSwitchSymbol, Value(false)}, {KQPrefKey::SwitchSymbol, HotKey(13, 0)}});
  rig.option().prefChanged(KQInputOption::kGroupKeys);
  EXPECT_FALSE(rig.client().skeyEnCnPuncEnabled);
  EXPECT_EQ(rig.client().skeyEnCnPuncCode, 12u);
  EXPECT_EQ(rig.client().skeyEnCnPuncFlags, 0x80000u);
}

TEST(KQInputOption, EngineOptionsSchemeAndPageSize) {
  KQRecordingEngine engine;
  KQControllerRig rig({.engine = engine.table(),
                       .prefs = {{KQPrefKey::PinyinType, Value(1)},
                                 {KQPrefKey::ShuangPinType, Value(12)},
                                 {KQPrefKey::EnableFuzzy, Value(false)},
                                 {KQPrefKey::FuzzyValue, Value(0x1F)},
                                 {KQPrefKey::SPAssistMatch, Value(2)},
                                 {KQPrefKey::EnableSPAssist, Value(true)},
                                 {KQPrefKey::AdjustFreq, Value(false)},
                                 {KQPrefKey::CandMaxNum, Value(11)}}});
  // A stored number outside 3 to 9 gives scheme 7 and stays stored.
  EXPECT_EQ(rig.client().pinyinType, 1u);
  // The record keeps the stored 12 while the engine is given scheme 7, so the replacement happens
  // on the way to the engine.
  EXPECT_EQ(rig.client().shuangpinType, 12u);
  ASSERT_FALSE(engine.schemes.empty());
  EXPECT_EQ(engine.schemes.back(), 7);
  _KQ_ENGINE_OPTION o = EngineOptions(rig.convert());
  // The mask 0x1F is stored, but with EnableFuzzy off the engine gets 0.
  EXPECT_EQ(o.nFuzzy, 0u);
  EXPECT_EQ(o.nAssistMatch, 2u);
  EXPECT_EQ(o.nSPAssist, 1u);
  EXPECT_EQ(o.nLearn, 0u);
  // Correction, personal phrases and the cloud length are not among the preferences set above, so
  // these three are defaults.
  EXPECT_EQ(o.nCorrection, 1u);
  EXPECT_EQ(o.nPersonalPhrase, 1u);
  EXPECT_EQ(o.nCloudMaxLen, 20u);
  // Asked for the place; with no cloud configured the engine holds none.
  EXPECT_EQ(engine.options.back().nCloudItem, 0u);
  EXPECT_EQ(o.nCloudItem, 0u);

  // Fuzzy on passes the mask as a value; full Pinyin is scheme 2 and keeps
  // the stored shuangpin number; a page size in range is taken.
  rig.setPrefs({{KQPrefKey::PinyinType, Value(0)},
                {KQPrefKey::EnableFuzzy, Value(true)},
                {KQPrefKey::CandMaxNum, Value(7)},
                {KQPrefKey::EnableSpecPhrase, Value(false)}});
  // Storing values is one step and applying them another: prefChanged with the engine group makes
  // the option holder push the new scheme and options.
  rig.option().prefChanged(KQInputOption::kGroupEngine);
  EXPECT_EQ(engine.schemes.back(), 2);
  EXPECT_EQ(rig.client().pinyinType, 0u);
  EXPECT_EQ(rig.client().shuangpinType, 12u);
  o = EngineOptions(rig.convert());
  EXPECT_EQ(o.nFuzzy, 0x1Fu);
  // Was 1 under the defaults; EnableSpecPhrase set to false is what turns it to 0.
  EXPECT_EQ(o.nPersonalPhrase, 0u);
}

TEST(KQInputOption, PageSizeOutsideThreeToNineIsIgnored) {
  // Starts with a refused size already stored, so the first round covers the start-up path and
  // shows the default page of 5.
  KQControllerRig rig({.prefs = {{KQPrefKey::CandMaxNum, Value(11)}}});
  kq::plat::ims::FakeClient client(*rig.server);
  client.focusIn();
  KQInputController &c = rig.controllerOf(client);
  // Each size as set, or the one before it; the next page as full.
  for (auto [size, shown] : {std::pair{11, 5}, std::pair{7, 7}, std::pair{2, 7}, std::pair{3, 3}, std::pair{9, 9}}) {
    SCOPED_TRACE(size);
    // The first round uses the 11 stored at construction. Later rounds change the size on the
    // running rig, so 2 is refused and leaves the 7 set just before it, while 3 and 9 show that
    // both ends of the range are accepted.
    if (size != 11) {
      rig.setPrefs({{KQPrefKey::CandMaxNum, Value(size)}});
      rig.option().prefChanged(KQInputOption::kGroupEngine);
    }
    // Drops the composition of the previous round, so that "shi" is typed from nothing and its
    // first page is built with the current size.
    c.reset(client);
    KQTypeKeys(c, client, "shi");
    EXPECT_EQ(rig.cand->page().items.size(), size_t(shown));
    // Moving on has to succeed and give a second full page, so the size holds beyond the first
    // page; at size 9 this needs at least 18 candidates.
    ASSERT_TRUE(c.pageDown());
    EXPECT_EQ(rig.cand->page().items.size(), size_t(shown));
  }
}

TEST(KQInputOption, StartUpChoicesAtStartAndOnPrefInitOnly) {
  KQControllerRig rig({.prefs = {{KQPrefKey::InitLanguage, Value(1)},
                                 {KQPrefKey::InitFullWidthSymbol, Value(1)},
                                 {KQPrefKey::InitTradInput, Value(1)}}});
  // InitLanguage 1 starts in English, which the record holds as inputCnLang 0.
  EXPECT_EQ(rig.client().inputCnLang, 0);
  // The preference and the field run in opposite senses: InitFullWidthSymbol 1 makes inputHalfPunc
  // false.
  EXPECT_FALSE(rig.client().inputHalfPunc);
  EXPECT_TRUE(rig.convert().isTradMode());

  // An ordinary change leaves them.
  rig.setPrefs({{KQPrefKey::InitLanguage, Value(0)},
                {KQPrefKey::InitFullWidthSymbol, Value(0)},
                {KQPrefKey::InitTradInput, Value(0)}});
  // Even the group that covers everything leaves the start-up choices alone; otherwise a change in
  // the settings would undo a switch the user made while typing.
  rig.option().prefChanged(KQInputOption::kGroupAll);
  EXPECT_EQ(rig.client().inputCnLang, 0);
  EXPECT_TRUE(rig.convert().isTradMode());

  // prefInit reads the file as it is now, written behind the store's back.
  Dict file{{std::string(KQPrefName(KQPrefKey::InitLanguage)), Value(2)},
            {std::string(KQPrefName(KQPrefKey::InitFullWidthSymbol)), Value(1)}};
  // Replaces the whole file. InitTradInput is left out of it, so that choice falls back to its
  // default.
  std::ofstream(rig.root + "/KQInput/KQInputUserPreference.plist") << kq::plat::plist::toXml(Value(file));
  rig.option().prefInit();
  // InitLanguage 2 gives Chinese, so of the values tried here only 1 starts in English.
  EXPECT_EQ(rig.client().inputCnLang, 1);
  EXPECT_FALSE(rig.client().inputHalfPunc);
  // The new file has no InitTradInput, and prefInit turns the traditional mode off instead of
  // keeping the earlier state.
  EXPECT_FALSE(rig.convert().isTradMode());
}

// The stored value is read as an integer, so true counts as 1. Styles 1 and 2 pass through, and
// the other values tried, 0, 3 and -1, give 0.
TEST(KQInputOption, QuotationStyleByItsIntegerValue) {
  struct {
    Value value;
    unsigned style;
  } cases[] = {{Value(true), 1}, {Value(2), 2}, {Value(0), 0}, {Value(3), 0}, {Value(-1), 0}};
  // One engine serves all the rigs of this test, so it is declared outside the loop and outlives
  // each of them.
  KQScriptedEngine engine;
  for (const auto &c : cases) {
    KQControllerRig rig({.engine = engine.table(), .prefs = {{KQPrefKey::UseFanSymbolUndeJian, c.value}}});
    EXPECT_EQ(rig.shared->symbol->inputTrad(), c.style);
  }
  KQControllerRig rig({.engine = engine.table(), .prefs = {{KQPrefKey::UseSpaceBetweenCHEN, Value(true)}}});
  EXPECT_TRUE(rig.convert().isSeparatedSpace());
}

// Copies the plan list the shared consumer gives at this moment and removes the plan with that
// GUID. Call it while SkinPlan still has its default, before another list is stored. Every entry
// must be a dictionary with an integer GUID, since the filter reads it without checking.
Array BuiltInPlansWithout(int64_t guid) {
  Array plans = *KQPreference::sharedPreferenceConsumer()->valueByKey(KQPrefKey::SkinPlan)->array();
  std::erase_if(plans, [&](const Value &p) { return *p.dict()->at("GUID").integer() == guid; });
  return plans;
}

TEST(KQInputOption, SkinPlanByGuidNotByPosition) {
  KQScriptedEngine engine;
  KQControllerRig rig({.engine = engine.table()});
  ASSERT_FALSE(rig.cand->skins.empty());
  EXPECT_EQ(rig.cand->skins.back().plan.guid, 0);  // SkinCurPlan 0 by default
  EXPECT_EQ(rig.cand->skins.back().font.name, std::optional<std::string>("LucidaGrande"));
  EXPECT_EQ(rig.cand->skins.back().font.size, 16);

  // Plan 2 deleted, plan 3 (now the third) chosen: both windows get plan 3.
  rig.setPrefs({{KQPrefKey::SkinPlan, Value(BuiltInPlansWithout(2))}, {KQPrefKey::SkinCurPlan, Value(3)}});
  rig.option().prefChanged(KQInputOption::kGroupAppearance);
  // With plan 2 gone, GUID 3 sits at index 2, so a lookup by position would not find it there.
  EXPECT_EQ(rig.cand->skins.back().plan.guid, 3);
  EXPECT_EQ(rig.cand->skins.back().plan.name, "简约蓝");
  EXPECT_EQ(rig.cand->skins.back().plan.bgColor, (KQSkinColor{97, 167, 244}));
  // The candidate window's skin is a plan with a font, while the tips window gets the plan alone,
  // hence the comparison with the plan part.
  EXPECT_EQ(rig.tips->skins.back(), rig.cand->skins.back().plan);

  // A GUID no plan has: the first plan.
  rig.setPrefs({{KQPrefKey::SkinCurPlan, Value(9)}});
  rig.option().prefChanged(KQInputOption::kGroupAppearance);
  EXPECT_EQ(rig.cand->skins.back().plan.guid, 0);
  EXPECT_EQ(rig.tips->skins.back().guid, 0);

  // No plans at all: both keep their skins.
  const size_t before = rig.cand->skins.size();
  // Only the plan list changes here; SkinCurPlan is still 9 from the step before.
  rig.setPrefs({{KQPrefKey::SkinPlan, Value(Array{})}});
  rig.option().prefChanged(KQInputOption::kGroupAppearance);
  // The count of skins handed over is compared, since an unchanged last skin could also be the
  // same one sent again.
  EXPECT_EQ(rig.cand->skins.size(), before);
}

TEST(KQInputOption, AssistAndCategoryFileNames) {
  struct {
    const char *name;
    Value assistId;
    u32 size;  // of the assist image handed over
  } cases[] = {{"empty id: the built-in table", Value(""), 100}, {"an imported table", Value("abc"), 200},
               {"an unsafe id: nothing", Value("../x"), 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    KQRecordingEngine engine;
    KQControllerRig::Options o{.engine = engine.table(), .prefs = {{KQPrefKey::SPAssistCodeID, c.assistId}}};
    // The rig comes before the files because it supplies the dictionary folder. The files are
    // therefore absent at start-up, and the prefChanged below is what makes the option holder look
    // for them.
    KQControllerRig rig(o);
    WriteFile(rig.dictDir() + "/KQInputSPAssist_v1.mvdic", 100);
    WriteFile(rig.dictDir() + "/SPAssist/abc.mvdic", 200);
    WriteFile(rig.dictDir() + "/x", 300);
    rig.option().prefChanged(KQInputOption::kGroupDictionaries);
    // Collects every update of kind 3, including any from start-up, so only the last one reflects
    // the files written above.
    const auto assist = engine.updatesOf(3);
    ASSERT_FALSE(assist.empty());
    if (c.size == 0) {
      // An unsafe id still produces an update, but one with no image in it. The check above that
      // some update exists keeps this apart from nothing having been sent.
      EXPECT_TRUE(assist.back().empty());
    } else {
      ASSERT_EQ(assist.back().size(), 1u);
      EXPECT_EQ(assist.back()[0].size, c.size);
    }
  }
}

// A preference file written by hand with records of the wrong shape and
// values out of range: skipped or clamped, never a crash.
TEST(KQInputOption, WrongShapesAndOutOfRangeValuesFromTheFile) {
  // Each wrong record sits beside a usable one where the key holds a list, so the test shows that
  // a bad entry is skipped without losing the good ones.
  KQRecordingEngine engine;
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>SkinPlan</key><array>
    <string>not a plan</string>
    <dict><key>GUID</key><integer>7</integer><key>BGColorR</key><real>300.5</real>
      <key>BGColorG</key><integer>-5</integer><key>BGAlpha</key><real>2.5</real>
      <key>NorCandColorR</key><string>red</string><key>HotCandColorB</key><real>-1e9</real></dict>
  </array>
  <key>SkinCurPlan</key><integer>7</integer>
  <key>CandFont</key><string>big</string>
  <key>SlientModeAppList</key><array>
    <string>x</string>
    <dict><key>BundleID</key><integer>5</integer><key>Enabled</key><true/></dict>
    <dict><key>BundleID</key><string>ok.app</string><key>Enabled</key><integer>1</integer></dict>
    <dict><key>BundleID</key><string>off.app</string></dict>
  </array>
  <key>SwitchJianfan</key><string>Control+T</string>
  <key>SwitchSymbol</key><dict><key>KeyCode</key><string>47</string></dict>
  <key>CateDict</key><array><integer>1</integer><dict><key>GUID</key><integer>3</integer></dict>
    <dict><key>GUID</key><string>good</string></dict></array>
  <key>KeyboardLayout</key><integer>12</integer>
  <key>TurnPage</key><string>oops</string>
  <key>CandMaxNum</key><real>1e300</real>
</dict></plist>)";
  KQControllerRig rig({.engine = engine.table()});
  // 64 bytes mark this file, so the size seen at the end proves which category was loaded.
  WriteFile(rig.dictDir() + "/Cate/good.mvdic", 64);
  // Written straight to the file after the rig has started, so the values arrive unchecked by the
  // store; prefChanged for all groups then has to read them from disk.
  std::ofstream(rig.root + "/KQInput/KQInputUserPreference.plist") << xml;
  rig.option().prefChanged(KQInputOption::kGroupAll);

  ASSERT_FALSE(rig.cand->skins.empty());
  const KQSkinPlan &plan = rig.cand->skins.back().plan;
  // The string at the head of the list is passed over and the dictionary after it is found by its
  // GUID.
  EXPECT_EQ(plan.guid, 7);
  // Red 300.5 is clamped to 255, green -5 to 0, and blue is missing from the record and reads as
  // 0.
  EXPECT_EQ(plan.bgColor, (KQSkinColor{255, 0, 0}));
  // The alpha of 2.5 is clamped to 1.0.
  EXPECT_EQ(plan.bgAlpha, 1.0);
  // The text "red" is no number and reads as 0.
  EXPECT_EQ(plan.norCandColor.r, 0);
  // -1e9 is clamped to the lower end, 0.
  EXPECT_EQ(plan.hotCandColor.b, 0);
  // CandFont holds a string, so the whole font falls back to its default.
  EXPECT_EQ(rig.cand->skins.back().font, KQCandFont{});
  // Integer 1 counts as enabled, so ok.app stays. The bare string and the record with a number as
  // bundle id are skipped, and off.app has no Enabled entry, which reads as off.
  EXPECT_EQ(rig.client().appInitEnLang, (std::set<std::string>{"ok.app"}));
  // SwitchJianfan holds a string instead of a dictionary, so the default code stays.
  EXPECT_EQ(rig.client().skeySimpTradCode, 17u);
  EXPECT_EQ(rig.client().skeyEnCnPuncCode, 47u);
  // An integer is no layout name, so the default layout stays.
  EXPECT_EQ(rig.client().keyboardLayout, "com.apple.keylayout.US");
  EXPECT_FALSE(rig.client().pageTurnByCommaPeriod);  // "oops" reads 0
  const auto categories = engine.updatesOf(1);
  ASSERT_FALSE(categories.empty());
  // Of the three entries, the bare integer and the record with an integer GUID are dropped, which
  // leaves the one with the string GUID "good".
  ASSERT_EQ(categories.back().size(), 1u);
  EXPECT_EQ(categories.back()[0].size, 64u);
}

}  // namespace
