/*
 * Drives the skin pane and its plan editor in-process, with a test rig supplying the settings
 * file, the record of posts and the answers to sheets. A pane test seeds the file, builds the
 * pane, clicks, and then compares the file, the posts and the controls. Sheets and the font panel
 * run inside the click that opens them, so their answers are set up first. Changes to plans or
 * font are expected to post 4, a change of candidate count 8. The last two tests skip the pane and
 * run the editor directly on a record, which it changes in place.
 */
#include <gtest/gtest.h>

#include <limits>

#include "KQPrefClick.h"
#include "KQPrefSkinPlanWindowController.h"
#include "KQPrefSkinViewController.h"
#include "KQPrefTestRig.h"
#include "common/KQPrefKeys.h"

namespace {

using Well = KQPrefSkinPlanWindowController::Well;
using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

// Building this loads the pane from the settings file, so a test calls writeFile before it. The
// rig is declared first in each test and so is destroyed after the pane that was given its
// context.
struct Pane {
  explicit Pane(KQPrefTestRig &rig) : pane(*rig.context) { pane.viewCreated(); }
  KQPrefSkinViewController pane;
};

// One value serves for all three background channels, giving a grey. The candidate colours are
// left out, so these records also show that a plan can be read without them.
Value plan(int64_t guid, const char *name, double bg = 0) {
  return Value(Dict{{"GUID", Value(guid)},
                    {"Name", Value(name)},
                    {"BGColorR", Value(bg)},
                    {"BGColorG", Value(bg)},
                    {"BGColorB", Value(bg)},
                    {"BGAlpha", Value(1.0)}});
}

// Keeps the list's order, so a comparison checks positions as well as members. The value must be
// an array and each element a readable plan, because neither result is checked before it is
// dereferenced.
std::vector<int64_t> guids(const Value &plans) {
  std::vector<int64_t> out;
  for (const Value &p : *plans.array()) out.push_back(KQSkinPlan::fromRecord(p)->guid);
  return out;
}

// A missing file or key gives an empty list, which no test can confuse with a list holding just
// the first plan, {0}.
std::vector<int64_t> fileGuids(KQPrefTestRig &rig) {
  auto file = rig.read();
  if (!file || !file->count("SkinPlan")) return {};
  return guids(file->at("SkinPlan"));
}

// The editor answered: its handler, then OK.
void answerEditor(KQPrefTestRig &rig, std::function<void(KQPrefSkinPlanWindowController &)> edit = {}) {
  // The handler runs later, when a click opens the editor, so it keeps its own copy of edit.
  // Whatever edit itself captures by reference must still be alive at that click.
  rig.sheets.next([edit](KQPrefSheet &s) {
    auto &editor = static_cast<KQPrefSkinPlanWindowController &>(s);
    if (edit) edit(editor);
    ASSERT_TRUE(editor.send("comfirm"));
  });
}

// The built-ins have GUIDs 0 to 4, so the next number is 4 + 1 = 5. One click has to add the
// record, make it current and select it, yet observers must hear of it once.
TEST(KQPrefSkinViewController, WithTheBuiltInsNewGivesGuidFiveAppendsSelectsAndPostsAppearanceOnce) {
  KQPrefTestRig rig;
  Pane p(rig);
  ASSERT_EQ(p.pane.skinSelectPopUpBtn.items.size(), 5u);
  EXPECT_EQ(p.pane.maxGUID(), 4);
  answerEditor(rig);
  KQPrefClick(p.pane, "createSkinBtn", 0);
  EXPECT_EQ(rig.sheets.ran, std::vector<std::string>{"KQPrefSkinPlanWindowController"});
  auto file = rig.read();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->at("SkinCurPlan"), Value(5));
  EXPECT_EQ(guids(file->at("SkinPlan")), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
  // The list and the current plan both change, but they go out as a single post.
  EXPECT_EQ(rig.posts, std::vector<int64_t>{4});
  EXPECT_EQ(p.pane.skinSelectPopUpBtn.selection, 5);
  EXPECT_EQ(p.pane.skinSelectPopUpBtn.items.back(), "新建皮肤");
  EXPECT_TRUE(p.pane.deleteSkinBtn.enabled);
  // The new record as stored: integer GUID, string name, real colours.
  const Dict &made = *file->at("SkinPlan").array()->back().dict();
  EXPECT_EQ(made.at("GUID"), Value(5));
  EXPECT_EQ(made.at("Name"), Value("新建皮肤"));
  EXPECT_EQ(made.at("BGColorR"), Value(0.0));
  EXPECT_EQ(made.at("NorCandColorG"), Value(198.0));
  EXPECT_EQ(made.at("HotCandColorB"), Value(255.0));
  EXPECT_EQ(made.at("BGAlpha"), Value(1.0));
  // The preview must equal the plan as read back from the file, so what the user sees is what was
  // saved.
  EXPECT_EQ(p.pane.previewPlan(), *KQSkinPlan::fromRecord(Value(made)));
}

TEST(KQPrefSkinViewController, DeletingSelectsTheNextPlanOrTheNewLast) {
  // SkinCurPlan holds a GUID while the popup holds a position, and the two part ways after a
  // deletion. Deleting position 2 leaves 0, 1, 3, 4: the selection stays 2, but the current plan
  // becomes 3.
  struct Case {
    int selected;
    int wantSelection;
    int64_t wantCurrent;
    std::vector<int64_t> wantGuids;
  } cases[] = {
      {4, 3, 3, {0, 1, 2, 3}},  // the last: the new last
      {2, 2, 3, {0, 1, 3, 4}},  // plan 2 of 5: the one that moved to 2
      {1, 1, 2, {0, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.selected);
    KQPrefTestRig rig;
    Pane p(rig);
    KQPrefClick(p.pane, "skinSelectPopUpBtn", c.selected);
    // Choosing the plan has posted already; clearing leaves only the deletion's own post to be
    // counted.
    rig.posts.clear();
    KQPrefClick(p.pane, "deleteSkinBtn", 0);
    EXPECT_EQ(p.pane.skinSelectPopUpBtn.selection, c.wantSelection);
    EXPECT_EQ(p.pane.skinSelectPopUpBtn.items.size(), 4u);
    EXPECT_EQ(fileGuids(rig), c.wantGuids);
    EXPECT_EQ(rig.read()->at("SkinCurPlan"), Value(c.wantCurrent));
    EXPECT_EQ(rig.posts, std::vector<int64_t>{4});
    EXPECT_EQ(p.pane.previewPlan().guid, c.wantCurrent);
  }
}

TEST(KQPrefSkinViewController, TheFirstPlanCannotBeDeleted) {
  KQPrefTestRig rig;
  Pane p(rig);
  EXPECT_FALSE(p.pane.deleteSkinBtn.enabled) << "the first is selected";
  KQPrefClick(p.pane, "skinSelectPopUpBtn", 1);
  EXPECT_TRUE(p.pane.deleteSkinBtn.enabled);
  KQPrefClick(p.pane, "deleteSkinBtn", 0);  // leaves 0, 2, 3, 4 with 2 selected
  // From 0, 2, 3, 4 with 2 selected, each click removes the selected plan and selects the one that
  // moved up: 2 goes, then 3, then 4. Nothing is left after that but the first plan, which ends up
  // selected.
  for (int i = 0; i < 3; ++i) KQPrefClick(p.pane, "deleteSkinBtn", 0);
  EXPECT_EQ(fileGuids(rig), std::vector<int64_t>{0});
  EXPECT_EQ(p.pane.skinSelectPopUpBtn.selection, 0);
  EXPECT_FALSE(p.pane.deleteSkinBtn.enabled);
  rig.posts.clear();
  KQPrefClick(p.pane, "deleteSkinBtn", 0);  // a stray click
  // The handler itself must refuse the first plan, as this click reaches it although the button is
  // disabled.
  EXPECT_EQ(fileGuids(rig), std::vector<int64_t>{0});
  EXPECT_TRUE(rig.posts.empty());
}

// Guards against writing the popup's position as the plan's number: once 2 is gone, position 2
// holds GUID 3.
TEST(KQPrefSkinViewController, AfterGuidTwoIsDeletedPositionTwoWritesGuidThree) {
  KQPrefTestRig rig;
  Pane p(rig);
  KQPrefClick(p.pane, "skinSelectPopUpBtn", 2);
  KQPrefClick(p.pane, "deleteSkinBtn", 0);
  // The deletion left position 2 selected, so the test moves away first to make the next click a
  // real change.
  KQPrefClick(p.pane, "skinSelectPopUpBtn", 0);
  rig.posts.clear();
  KQPrefClick(p.pane, "skinSelectPopUpBtn", 2);
  EXPECT_EQ(rig.read()->at("SkinCurPlan"), Value(3));
  EXPECT_EQ(rig.posts, std::vector<int64_t>{4});
}

TEST(KQPrefSkinViewController, ACancelledNewPlanWritesNothingYetUsesUpItsNumber) {
  KQPrefTestRig rig;
  Pane p(rig);
  // This handler answers with cancel and never sends OK, so the new record must be dropped.
  rig.sheets.next([](KQPrefSheet &s) { s.send("cancel"); });
  KQPrefClick(p.pane, "createSkinBtn", 0);
  EXPECT_FALSE(rig.read()) << "no file written";
  EXPECT_TRUE(rig.posts.empty());
  EXPECT_EQ(p.pane.skinSelectPopUpBtn.items.size(), 5u);
  // Closed without an answer (Escape) is a cancel too.
  KQPrefClick(p.pane, "createSkinBtn", 0);
  EXPECT_FALSE(rig.read());
  answerEditor(rig);
  KQPrefClick(p.pane, "createSkinBtn", 0);
  // Number 5 went to the cancelled plan and 6 to the one closed without an answer, so the first
  // plan kept gets 7.
  EXPECT_EQ(fileGuids(rig), (std::vector<int64_t>{0, 1, 2, 3, 4, 7}));
  EXPECT_EQ(rig.read()->at("SkinCurPlan"), Value(7));
}

TEST(KQPrefSkinViewController, EditingReplacesThePlanInPlaceKeepingKeysItDoesNotKnowAndCancelLeavesIt) {
  KQPrefTestRig rig;
  Dict odd = *plan(7, "mine", 10).dict();
  // A key the program has no field for. It must survive an edit, so saving has to change the
  // stored record and not rebuild it from the known fields.
  odd["Extra"] = Value("kept");
  rig.writeFile({{"SkinPlan", Value(Array{plan(0, "first"), Value(odd), plan(9, "last")})},
                 {"SkinCurPlan", Value(7)}});
  Pane p(rig);
  ASSERT_EQ(p.pane.skinSelectPopUpBtn.selection, 1);
  rig.sheets.next([](KQPrefSheet &s) {
    auto &editor = static_cast<KQPrefSkinPlanWindowController &>(s);
    // The editor changes its record at once, so both a colour and the name are altered here to
    // show that cancel undoes them in the pane as well as in the file.
    editor.editColor(Well::BG, 1, 0, 0);
    editor.skinPlanNameText.title = "changed";
    s.send("cancel");
  });
  KQPrefClick(p.pane, "editSkinBtn", 0);
  EXPECT_EQ(rig.read()->at("SkinPlan").array()->at(1), Value(odd)) << "cancel: the stored plan as it was";
  EXPECT_EQ(p.pane.plans().at(1), Value(odd)) << "and the pane's";

  // Filled inside the sheet's handler, because the editor can no longer be asked once the click
  // has returned.
  KQSkinPlan shown;
  answerEditor(rig, [&](KQPrefSkinPlanWindowController &editor) {
    editor.editColor(Well::HotCand, 0.5, 1, 0);
    editor.skinPlanNameText.title = "renamed";
    shown = editor.previewPlan();
  });
  KQPrefClick(p.pane, "editSkinBtn", 0);
  const std::optional<Dict> file = rig.read();
  ASSERT_TRUE(file);
  const Array &stored = *file->at("SkinPlan").array();
  ASSERT_EQ(stored.size(), 3u);
  const Dict &edited = *stored[1].dict();
  EXPECT_EQ(edited.at("Extra"), Value("kept"));
  EXPECT_EQ(edited.at("Name"), Value("renamed"));
  // 0.5 × 255 is 127.5, and the fraction is cut, not rounded.
  EXPECT_EQ(edited.at("HotCandColorR"), Value(127.0));
  EXPECT_EQ(edited.at("HotCandColorG"), Value(255.0));
  shown.name = "renamed";  // the name goes in on OK
  EXPECT_EQ(*KQSkinPlan::fromRecord(stored[1]), shown) << "read back as the editor showed it";
  EXPECT_EQ(p.pane.skinSelectPopUpBtn.items, (std::vector<std::string>{"first", "renamed", "last"}));
  EXPECT_EQ(p.pane.skinSelectPopUpBtn.selection, 1);
  // The edited plan keeps its GUID, so the current plan still names it.
  EXPECT_EQ(rig.read()->at("SkinCurPlan"), Value(7));
}

// Opening the pane must not repair the file; the list is written only when the user acts. Elements
// that are not records are skipped, and the built-ins step in only if no record remains.
TEST(KQPrefSkinViewController, AnUnusablePlanListShowsTheBuiltInsAndTheFirstActionWritesThem) {
  struct Case {
    const char *name;
    std::optional<Value> skinPlan;
    size_t wantPlans;
  } cases[] = {
      {"empty", Value(Array{}), 5},
      {"not an array", Value("plans"), 5},
      {"no records", Value(Array{Value(3), Value("x")}), 5},
      {"records among others: the records", Value(Array{Value(3), plan(0, "a"), plan(4, "b")}), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KQPrefTestRig rig;
    rig.writeFile({{"SkinPlan", *c.skinPlan}, {"SkinCurPlan", Value(4)}});
    const std::optional<Dict> before = rig.read();
    Pane p(rig);
    EXPECT_EQ(p.pane.skinSelectPopUpBtn.items.size(), c.wantPlans);
    EXPECT_EQ(rig.read(), before) << "the file left alone";
    KQPrefClick(p.pane, "skinSelectPopUpBtn", 1);
    // In the last case the stray 3 is dropped and the two real plans are written, without
    // built-ins being added to them.
    const std::vector<int64_t> want = c.wantPlans == 5 ? std::vector<int64_t>{0, 1, 2, 3, 4} : std::vector<int64_t>{0, 4};
    EXPECT_EQ(fileGuids(rig), want) << "the plans written with the choice";
    EXPECT_EQ(rig.posts, std::vector<int64_t>{4});
  }
}

// One more than the greatest int64_t would overflow, so numbering falls back to the lowest unused
// number. With 0, 2 and the greatest taken that is 1, and with 1 taken too it is 3.
TEST(KQPrefSkinViewController, PastTheGreatestNumberANewPlanTakesTheLeastFreeOne) {
  KQPrefTestRig rig;
  const int64_t greatest = std::numeric_limits<int64_t>::max();
  rig.writeFile({{"SkinPlan", Value(Array{plan(0, "a"), plan(greatest, "b"), plan(2, "c")})}});
  Pane p(rig);
  EXPECT_EQ(p.pane.maxGUID(), greatest);
  answerEditor(rig);
  KQPrefClick(p.pane, "createSkinBtn", 0);
  EXPECT_EQ(fileGuids(rig), (std::vector<int64_t>{0, greatest, 2, 1}));
  answerEditor(rig);
  KQPrefClick(p.pane, "createSkinBtn", 0);
  EXPECT_EQ(fileGuids(rig), (std::vector<int64_t>{0, greatest, 2, 1, 3}));
  EXPECT_EQ(rig.read()->at("SkinCurPlan"), Value(3));
}

TEST(KQPrefSkinViewController, ACurrentPlanNamingNoneShowsTheFirstAndDuplicatesTheFirstOfThem) {
  // GUID 42 names no plan, so position 0 is shown. GUID 5 occurs at 1 and 2 and the first wins.
  // GUID 6 shows that a plan after the duplicates is still found, at 3.
  struct Case {
    int64_t current;
    int wantSelection;
  } cases[] = {{42, 0}, {5, 1}, {6, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.current);
    KQPrefTestRig rig;
    rig.writeFile({{"SkinPlan", Value(Array{plan(0, "a"), plan(5, "b"), plan(5, "c"), plan(6, "d")})},
                   {"SkinCurPlan", Value(c.current)}});
    const std::optional<Dict> before = rig.read();
    Pane p(rig);
    EXPECT_EQ(p.pane.skinSelectPopUpBtn.selection, c.wantSelection);
    // The names differ even where the GUIDs do not, so this tells which of the two duplicates is
    // previewed.
    EXPECT_EQ(p.pane.previewPlan().name, p.pane.skinSelectPopUpBtn.items[size_t(c.wantSelection)]);
    EXPECT_EQ(rig.read(), before);
    EXPECT_TRUE(rig.posts.empty());
  }
}

// The popup starts at three candidates, so the stored count is the position plus 3: position 0
// gives 3 and position 6 gives 9. The preview takes that many samples from the front of the list.
TEST(KQPrefSkinViewController, TheCountShowsThatManySamplesAndPostsEngine) {
  for (int index = 0; index < 7; ++index) {
    SCOPED_TRACE(index);
    KQPrefTestRig rig;
    Pane p(rig);
    KQPrefClick(p.pane, "candNumPopUpBtn", index);
    EXPECT_EQ(rig.read()->at("CandMaxNum"), Value(index + 3));
    EXPECT_EQ(rig.posts, std::vector<int64_t>{8});
    const std::vector<std::string> shown = p.pane.previewCandidates();
    ASSERT_EQ(shown.size(), size_t(index + 3));
    EXPECT_EQ(shown, std::vector<std::string>(KQPrefSkinViewController::samples().begin(),
                                              KQPrefSkinViewController::samples().begin() + index + 3));
  }
  EXPECT_EQ(std::vector<std::string>(KQPrefSkinViewController::samples().begin(),
                                     KQPrefSkinViewController::samples().begin() + 3),
            (std::vector<std::string>{"砚舟输入法", "砚舟", "燕州"}));
}

TEST(KQPrefSkinViewController, AStoredCountOutsideThreeToNineShowsFiveAndWritesNothing) {
  // The values just below and just above the range, and a negative one. Each shows position 2,
  // which is 2 + 3 = 5 candidates, and stays in the file as it was.
  for (int64_t stored : {2, 10, -1}) {
    SCOPED_TRACE(stored);
    KQPrefTestRig rig;
    rig.writeFile({{"CandMaxNum", Value(stored)}});
    Pane p(rig);
    EXPECT_EQ(p.pane.candNumPopUpBtn.selection, 2);
    EXPECT_EQ(p.pane.previewCandidates().size(), 5u);
    EXPECT_EQ(rig.read()->at("CandMaxNum"), Value(stored));
  }
  KQPrefTestRig rig;
  // Nine is the upper end and still valid, at position 9 - 3 = 6.
  rig.writeFile({{"CandMaxNum", Value(9)}});
  Pane p(rig);
  EXPECT_EQ(p.pane.candNumPopUpBtn.selection, 6);
  EXPECT_EQ(p.pane.previewCandidates().size(), 9u);
}

TEST(KQPrefSkinViewController, TheFontPanelOpensOnTheStoredFontAndItsAnswerIsWrittenCut) {
  KQPrefTestRig rig;
  rig.writeFile({{"CandFont", Value(Dict{{"CandFontCHName", Value("Noto Sans CJK SC")}, {"CandFontSize", Value(20)}})}});
  Pane p(rig);
  // On loading, the label has only the stored name to show; a display name is known only after the
  // panel has answered.
  EXPECT_EQ(p.pane.fontLab.title, "Noto Sans CJK SC  20pt");
  std::optional<KQPrefSkinViewController::Font> opened;
  // The first name is the one stored and used by the preview, the second only goes on the label.
  // The size is cut to a whole number, so 18.7 becomes 18 in the file, the label and the preview.
  std::optional<KQPrefSkinViewController::Font> answer = KQPrefSkinViewController::Font{"DejaVu Sans", "DejaVu Sans Bold", 18.7};
  // The answer is captured by reference, so emptying it further down turns the same panel into one
  // closed without a choice.
  p.pane.setFontPanel([&](const KQPrefSkinViewController::Font &initial) {
    opened = initial;
    return answer;
  });
  KQPrefClick(p.pane, "fontSelectBtn", 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->name, "Noto Sans CJK SC");
  EXPECT_EQ(opened->pointSize, 20);
  EXPECT_EQ(rig.read()->at("CandFont"),
            Value(Dict{{"CandFontCHName", Value("DejaVu Sans")}, {"CandFontSize", Value(18)}}));
  EXPECT_EQ(rig.posts, std::vector<int64_t>{4});
  EXPECT_EQ(p.pane.fontLab.title, "DejaVu Sans Bold  18pt") << "the display name after a change";
  EXPECT_EQ(p.pane.previewFont().size, 18);
  EXPECT_EQ(p.pane.previewFont().name, "DejaVu Sans");

  // Closed: nothing.
  answer.reset();
  rig.posts.clear();
  KQPrefClick(p.pane, "fontSelectBtn", 0);
  EXPECT_TRUE(rig.posts.empty());
}

// With no store behind the pane it still shows the built-ins and handles clicks, but no action may
// create a file or post a change.
TEST(KQPrefSkinViewController, WithoutAStoreNothingIsWrittenAndTheFontPanelOpensOnHei) {
  KQPrefTestRig rig(KQPrefTestRig::Options{.store = false});
  Pane p(rig);
  EXPECT_EQ(p.pane.skinSelectPopUpBtn.items.size(), 5u);
  std::optional<KQPrefSkinViewController::Font> opened;
  p.pane.setFontPanel([&](const KQPrefSkinViewController::Font &initial) {
    opened = initial;
    // The panel answers with a font here, so the lack of a write comes from the missing store and
    // not from a cancelled choice.
    return std::optional(initial);
  });
  KQPrefClick(p.pane, "fontSelectBtn", 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->name, "hei");
  EXPECT_EQ(opened->pointSize, 16);
  answerEditor(rig);
  KQPrefClick(p.pane, "createSkinBtn", 0);
  KQPrefClick(p.pane, "skinSelectPopUpBtn", 2);
  KQPrefClick(p.pane, "candNumPopUpBtn", 0);
  EXPECT_FALSE(rig.read());
  EXPECT_TRUE(rig.posts.empty());
}

TEST(KQPrefSkinPlanWindowController, RandomDrawsNineInOrderKeepingTheNameAndTheOpacity) {
  KQPrefTestRig rig;
  KQPrefSkinPlanWindowController editor(*rig.context);
  Dict record = *plan(3, "keep", 20).dict();
  record["BGAlpha"] = Value(0.25);
  // The record is handed over before the window loads, because loading fills the name and the
  // slider from it: an opacity of 0.25 shows as 25.
  editor.setSkinInfo(&record);
  editor.windowDidLoad();
  EXPECT_EQ(editor.skinPlanNameText.title, "keep");
  EXPECT_EQ(editor.skinAlphaSlid.state, 25);
  // Only the low byte of a draw is used, so 0x1234503 gives 3. Counting up from a low byte of 0
  // makes each value equal its place in the drawing order.
  uint32_t next = 0x1234500;
  editor.random = [&] { return next++; };  // low bytes 0, 1, 2, ...
  const int before = editor.previewRevision();
  ASSERT_TRUE(editor.send("randomPlan"));
  const char *order[] = {"BGColorR",      "BGColorG",      "BGColorB",      "NorCandColorR", "NorCandColorG",
                         "NorCandColorB", "HotCandColorR", "HotCandColorG", "HotCandColorB"};
  // Nine draws give the values 0 to 8, so a channel drawn out of turn shows up under its own key.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(record.at(order[i]), Value(double(i))) << order[i];
  EXPECT_EQ(record.at("Name"), Value("keep"));
  EXPECT_EQ(record.at("BGAlpha"), Value(0.25));
  EXPECT_GT(editor.previewRevision(), before);
  EXPECT_EQ(editor.wellColor(Well::HotCand), (KQSkinColor{6, 7, 8}));
}

// A colour channel from 0 to 1 is limited to that range, multiplied by 255 and cut to a whole
// number. The record, the well and the preview must all follow at once, before any OK.
TEST(KQPrefSkinPlanWindowController, WellsAndTheSliderChangeTheRecordAtOnce) {
  KQPrefTestRig rig;
  KQPrefSkinPlanWindowController editor(*rig.context);
  Dict record = *plan(3, "p").dict();
  editor.setSkinInfo(&record);
  editor.windowDidLoad();
  struct Case {
    Well well;
    double r, g, b;
    const char *prefix;
    double wantR, wantG, wantB;
  } cases[] = {
      {Well::BG, 1, 0.5, 0, "BGColor", 255, 127, 0},
      {Well::NorCand, 198 / 255.0, 0.999, 2.0, "NorCandColor", 198, 254, 255},
      {Well::HotCand, -1, 0.0039, 0.004, "HotCandColor", 0, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prefix);
    const int before = editor.previewRevision();
    editor.editColor(c.well, c.r, c.g, c.b);
    const std::string p = c.prefix;
    EXPECT_EQ(record.at(p + "R"), Value(c.wantR));
    EXPECT_EQ(record.at(p + "G"), Value(c.wantG));
    EXPECT_EQ(record.at(p + "B"), Value(c.wantB));
    EXPECT_EQ(editor.wellColor(c.well), (KQSkinColor{c.wantR, c.wantG, c.wantB}));
    EXPECT_GT(editor.previewRevision(), before);
  }
  // The slider counts in hundredths, so 40 is stored as 0.4 and 100 as 1.0.
  KQPrefClick(editor, "skinAlphaSlid", 40);
  EXPECT_EQ(record.at("BGAlpha"), Value(0.4));
  EXPECT_EQ(editor.previewPlan().bgAlpha, 0.4);
  KQPrefClick(editor, "skinAlphaSlid", 100);
  EXPECT_EQ(record.at("BGAlpha"), Value(1.0));
  EXPECT_FALSE(rig.read()) << "the editor writes no file";
}

}  // namespace
