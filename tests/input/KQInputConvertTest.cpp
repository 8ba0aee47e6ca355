// The conversion layer over a scripted engine: keys, candidates, selection
// and its count, the composition, the separating spaces, and what every
// operation gives without an engine.
#include <gtest/gtest.h>

#include "KQInputTestSetup.h"
#include "KQScriptedEngine.h"
#include "input/convert/KQInputConvert.h"

namespace {

using Cand = KQScriptedEngine::Cand;

// Turns n engine units into a string the tests can compare. The cast reads each u16 as one
// char16_t, and n must not be negative, since it becomes a size_t.
std::u16string U(const u16 *p, int n) { return std::u16string(reinterpret_cast<const char16_t *>(p), (size_t)n); }

// Each call must answer with a plain nothing: false, an empty string, 0, or -1 where 0 would read
// as an empty candidate list.
TEST(KQInputConvert, WithoutAnEngineEveryOperationIsNeutral) {
  KQScriptedEngine engine;
  engine.failCreate = true;
  // Three candidates stand ready in the script, so the empty answers below come from the missing
  // engine and not from an empty list.
  engine.cands = KQScriptedEngine::Numbered(3);
  KQInputConvert c(kqtest::convertSetup(engine.table()));
  ASSERT_FALSE(c.hasEngine());

  EXPECT_FALSE(c.setOptions(KQEngineOptions{}));
  EXPECT_FALSE(c.getOptions().fuzzy);
  c.setScheme(3);
  c.setTradMode(true);
  // The request for traditional mode is not remembered either: with no engine to hold the option,
  // it reads back as off.
  EXPECT_FALSE(c.isTradMode());
  c.reset();
  c.resetContext();
  c.rollbackLastCommit();
  EXPECT_FALSE(c.processKey('a'));
  EXPECT_EQ(c.getKeyString(), u"");
  const KQInputModes modes = c.getInputModes();
  EXPECT_FALSE(modes.vMode || modes.uMode || modes.letters || modes.address || modes.noSyllable);
  EXPECT_FALSE(c.isFreeEdit());
  EXPECT_FALSE(c.moveCaret(1));
  EXPECT_EQ(c.prepairCands(5), -1);
  EXPECT_EQ(c.getCandTotal(), -1);
  EXPECT_EQ(c.getCandItem(0), u"");
  EXPECT_EQ(c.getCandIndex(u"c0"), -1);
  EXPECT_EQ(c.getCandPrefix(), u"");
  EXPECT_EQ(c.selCandItem(0), u"");
  EXPECT_FALSE(c.delCandItem(0));
  EXPECT_EQ(c.commitComp(), u"");
  EXPECT_EQ(c.getCompString(), u"");
  EXPECT_EQ(c.getCompCaretPos(), 0);
  EXPECT_FALSE(c.setCandRangeWordOnly());
  EXPECT_FALSE(c.isCandRangeWordOnly());
  c.resetPage();
  EXPECT_TRUE(c.getPageItems().empty());
  EXPECT_FALSE(c.getNewPage(0, 5, nullptr));
  EXPECT_EQ(c.getPageItemCount(), 0);
  EXPECT_FALSE(c.pageUp());
  EXPECT_FALSE(c.prevPageItem());
  EXPECT_FALSE(c.nextPageItem());
  EXPECT_EQ(c.getPageItem(0), u"");
  EXPECT_EQ(c.selPageItem(0), u"");
  EXPECT_FALSE(c.delPageItem(0));
  EXPECT_EQ(c.getCloudState(), KQCloudState::kNone);
  EXPECT_FALSE(c.requestCloud());
  EXPECT_FALSE(c.isASTActive());
  EXPECT_FALSE(c.entryAST());
  EXPECT_FALSE(c.exitAST());
  EXPECT_EQ(c.getASTString(), u"");
  // The refused deletions above add nothing here, while with an engine even a refused deletion
  // counts.
  EXPECT_EQ(c.commitTimes(), 0);
  // Nothing reached the engine but the failed creation.
  EXPECT_EQ(engine.updates.size(), 1u);
  EXPECT_TRUE(engine.keys.empty());
  // An engine that was never created must not be shut down.
  EXPECT_FALSE(engine.terminated);
}

TEST(KQInputConvert, AnIncompleteTableMakesNoEngine) {
  KQScriptedEngine engine;
  // A copy is changed, so the scripted engine's own table keeps its entry. One null function is
  // enough to turn the whole table down.
  _KQ_ENGINE_INTERFACE table = *engine.table();
  table.pfnAstGetKeyString = nullptr;
  KQInputConvert c(kqtest::convertSetup(&table));
  EXPECT_FALSE(c.hasEngine());
  // The table is checked before creation is tried: a creation that fails leaves one update on
  // record, and here there is none.
  EXPECT_TRUE(engine.updates.empty());
}

TEST(KQInputConvert, CreationHandsTheEngineTheBuiltInImagesAndTheUserBlock) {
  KQScriptedEngine engine;
  {
    KQInputConvert c(kqtest::convertSetup(engine.table()));
    ASSERT_TRUE(c.hasEngine());
    // This one update comes from creation itself, as no key has been typed yet.
    ASSERT_EQ(engine.updates.size(), 1u);
    const std::vector<u32> ids = engine.updates[0].ids;
    // The range built below runs to begin() + 4, which would be past the end of a shorter list, so
    // the test stops here in that case.
    ASSERT_GE(ids.size(), 4u);
    // The order counts, the user block coming after the three built-in images. Further ids may
    // follow and are not compared.
    EXPECT_EQ(std::vector<u32>(ids.begin(), ids.begin() + 4),
              (std::vector<u32>{KQ_DICT_ID_PY_BASE, KQ_DICT_ID_PY_BIGRAM, KQ_DICT_ID_PY_CORE, KQ_DICT_ID_PY_USER}));
    EXPECT_FALSE(engine.terminated);
  }
  // The inner scope has destroyed the conversion layer, and its destructor shuts the engine down.
  // The engine is declared outside so that it outlives the layer and can still be read here.
  EXPECT_TRUE(engine.terminated);
}

TEST(KQInputConvert, KeysGoToTheAssistModeWhileItIsActive) {
  KQScriptedEngine engine;
  KQInputConvert c(kqtest::convertSetup(engine.table()));
  EXPECT_TRUE(c.processKey('n'));
  EXPECT_TRUE(c.processKey('i'));
  EXPECT_EQ(c.getKeyString(), u"ni");
  EXPECT_TRUE(c.entryAST());
  EXPECT_TRUE(c.isASTActive());
  EXPECT_TRUE(c.processKey('r'));
  // The key typed in assist mode goes to that mode's own string, and the two pinyin keys stay
  // untouched.
  EXPECT_EQ(c.getKeyString(), u"ni");
  EXPECT_EQ(c.getASTString(), u"r");
  EXPECT_TRUE(c.exitAST());
  // Leaving a mode that is already left reports false.
  EXPECT_FALSE(c.exitAST());
  // Key 8 is backspace. It takes the last letter off "ni", which also shows that keys reach the
  // ordinary input again after the assist mode ends.
  c.processKey(8);
  EXPECT_EQ(c.getKeyString(), u"n");
  c.reset();
  EXPECT_EQ(c.getKeyString(), u"");
  c.rollbackLastCommit();
  c.resetContext();
  EXPECT_EQ(engine.rollbacks, 1);
  // The count is one although reset() was called as well: clearing the keys leaves the engine's
  // context alone.
  EXPECT_EQ(engine.contextResets, 1);
}

TEST(KQInputConvert, OptionsSchemeAndTraditionalMode) {
  KQScriptedEngine engine;
  KQInputConvert c(kqtest::convertSetup(engine.table()));
  KQEngineOptions option;
  option.fuzzy = 0x15;
  EXPECT_TRUE(c.setOptions(option));
  EXPECT_EQ(c.getOptions().fuzzy, 0x15u);

  EXPECT_FALSE(c.isTradMode());
  c.setTradMode(true);
  EXPECT_TRUE(c.isTradMode());
  EXPECT_EQ(engine.option.nTraditional, 1u);
  // Switching the mode changes its own field and carries the other options along, so the fuzzy
  // bits set earlier survive.
  EXPECT_EQ(engine.option.nFuzzy, 0x15u);
  c.setTradMode(false);
  EXPECT_FALSE(c.isTradMode());

  c.setScheme(3);
  EXPECT_EQ(engine.schemeId(), 3);
  c.setScheme(99);  // no such scheme: nothing changes
  c.setScheme(-1);
  EXPECT_EQ(engine.schemeId(), 3);

  EXPECT_FALSE(c.isSeparatedSpace());
  c.setSeparatedSpace(true);
  EXPECT_TRUE(c.isSeparatedSpace());
}

TEST(KQInputConvert, SelectionReturnsTheCommitOnlyWhenTheInputIsComplete) {
  KQScriptedEngine engine;
  // The third field is the text to commit. Candidate 1 has none, which stands for a choice that
  // converts just part of the keys.
  engine.cands = {{u"你好", KQ_CAND_INFO_PINYIN, u"你好"}, {u"你", KQ_CAND_INFO_PINYIN, u""}};
  KQInputConvert c(kqtest::convertSetup(engine.table()));
  for (char k : std::string("nihao")) c.processKey((u16)k);
  // Asking for the page also hands the candidates out, and a selection by index is accepted within
  // that number.
  ASSERT_EQ(c.getPageItems().size(), 2u);

  EXPECT_EQ(c.selCandItem(1), u"");  // partial
  EXPECT_EQ(c.commitTimes(), 0);
  EXPECT_TRUE(c.getPageItems().size() == 2u);
  EXPECT_EQ(c.selCandItem(0), u"你好");
  EXPECT_EQ(c.commitTimes(), 1);
  // Both choices reached the engine, in the order made, though just the second one counted as a
  // commit.
  EXPECT_EQ(engine.selectedItems, (std::vector<u16>{1, 0}));

  // Beyond the candidates handed out: the engine is not asked.
  EXPECT_EQ(c.selCandItem(7), u"");
  EXPECT_EQ(c.selCandItem(-1), u"");
  EXPECT_EQ(engine.selectedItems.size(), 2u);

  // A refused selection commits nothing, even with an old commit readable.
  c.getPageItems();
  engine.selectOk = false;
  EXPECT_EQ(c.selCandItem(0), u"");
  EXPECT_EQ(c.commitTimes(), 1);
}

TEST(KQInputConvert, DeletionsCountWhetherOrNotTheEngineDeletes) {
  KQScriptedEngine engine;
  engine.cands = KQScriptedEngine::Numbered(4);
  KQInputConvert c(kqtest::convertSetup(engine.table()));
  c.processKey('a');
  c.getPageItems();
  EXPECT_TRUE(c.delCandItem(1));
  engine.deleteOk = false;
  EXPECT_FALSE(c.delCandItem(2));
  // One deletion done and one refused make two.
  EXPECT_EQ(c.commitTimes(), 2);

  // A page deletion resets the pages only when the engine deleted.
  engine.deleteOk = true;
  c.getPageItems();
  c.nextPageItem();
  // The highlight serves as a marker: a page reset puts it back to 0, so a 1 after the refused
  // deletion shows that the pages were kept.
  ASSERT_EQ(c.getPageHotItemIndex(), 1);
  engine.deleteOk = false;
  EXPECT_FALSE(c.delPageItem(1));
  EXPECT_EQ(c.getPageHotItemIndex(), 1);
  engine.deleteOk = true;
  EXPECT_TRUE(c.delPageItem(1));
  EXPECT_EQ(c.getPageHotItemIndex(), 0);
  EXPECT_TRUE(c.pageRecords().empty());
  // Two candidate deletions and two page deletions, one of each pair refused, make four.
  EXPECT_EQ(c.commitTimes(), 4);
  // No record for the page: nothing to delete.
  EXPECT_FALSE(c.delPageItem(0));
  EXPECT_EQ(c.commitTimes(), 4);
}

TEST(KQInputConvert, TheCompositionIsTheHighlightedCandidates) {
  KQScriptedEngine engine;
  engine.cands = KQScriptedEngine::Numbered(12);
  engine.comp = u"ni'hao";
  engine.compCaret = 4;
  engine.commitText = u"nihao";
  KQInputConvert c(kqtest::convertSetup(engine.table()));
  c.processKey('n');
  // No page yet: candidate 0.
  EXPECT_EQ(c.getCompString(), u"ni'hao");
  EXPECT_EQ(c.getCompCaretPos(), 4);
  c.getPageItems();
  c.pageDown();
  c.getPageItems();
  c.nextPageItem();
  c.nextPageItem();
  c.getCompString();
  EXPECT_EQ(c.commitComp(), u"nihao");
  // The first request had no page and used candidate 0. Then the second page starts at 5 and its
  // highlight is 2, giving 5 + 2 = 7. Reading the caret position adds no entry.
  EXPECT_EQ(engine.compIndexes, (std::vector<u16>{0, 7}));
  EXPECT_EQ(engine.commitIndexes, (std::vector<u16>{7}));
}

TEST(KQInputConvert, FreeEdit) {
  // The input is free to edit when there are keys but no candidates handed out, or in URL mode
  // while the first page is showing.
  const struct {
    const char *name;
    std::u16string keys;
    u32 state;
    int cands;
    bool secondPage;
    bool expected;
  } cases[] = {
      {"no keys", u"", 0, 0, false, false},
      {"keys, nothing handed out", u"xx", 0, 0, false, true},
      {"keys and candidates", u"ni", 0, 3, false, false},
      {"URL mode, first page", u"www", KQ_INPUT_STATE_URL, 8, false, true},
      {"URL mode, a later page", u"www", KQ_INPUT_STATE_URL, 8, true, false},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    KQScriptedEngine engine;
    engine.cands = KQScriptedEngine::Numbered(t.cands);
    KQInputConvert c(kqtest::convertSetup(engine.table()));
    for (char16_t k : t.keys) c.processKey(k);
    engine.state = t.state;
    // With no candidates the page is not requested, so the count of those handed out stays at
    // nothing.
    if (t.cands) c.getPageItems();
    if (t.secondPage) {
      // URL mode shows one candidate on its first page, so eight are enough for a second.
      ASSERT_TRUE(c.pageDown());
      c.getPageItems();
    }
    EXPECT_EQ(c.isFreeEdit(), t.expected);
  }
}

TEST(KQInputConvert, CaretFilterAndAssistChangesResetThePages) {
  KQScriptedEngine engine;
  engine.cands = KQScriptedEngine::Numbered(12);
  KQInputConvert c(kqtest::convertSetup(engine.table()));
  c.processKey('a');
  // Brings the layer to its second page from wherever it is. The reset comes first because
  // otherwise a repeated call would page on from the last position. Twelve candidates in pages of
  // five leave room for it.
  auto paged = [&] {
    c.resetPage();
    c.getPageItems();
    c.pageDown();
    c.getPageItems();
    return c.currentPage() == 1;
  };
  ASSERT_TRUE(paged());
  EXPECT_TRUE(c.moveCaret(1));
  EXPECT_EQ(c.currentPage(), 0);
  ASSERT_TRUE(paged());
  engine.moveOk = false;
  EXPECT_FALSE(c.moveCaret(1));
  // A caret move the engine refuses leaves the page where it was.
  EXPECT_EQ(c.currentPage(), 1);

  EXPECT_TRUE(c.setCandRangeWordOnly());
  EXPECT_TRUE(c.isCandRangeWordOnly());
  EXPECT_EQ(c.currentPage(), 0);
  engine.filterOk = false;
  ASSERT_TRUE(paged());
  EXPECT_FALSE(c.setCandRangeWordOnly());
  // Unlike a refused caret move, a refused filter still goes back to the first page.
  EXPECT_EQ(c.currentPage(), 0);

  ASSERT_TRUE(paged());
  c.setTradMode(true);
  EXPECT_EQ(c.currentPage(), 0);
  ASSERT_TRUE(paged());
  c.reset();
  EXPECT_EQ(c.currentPage(), 0);
  EXPECT_TRUE(c.pageRecords().empty());
}

TEST(KQInputConvert, SeparatingSpaces) {
  // The spaces go in place and need room for a closing zero. "ab你好cd" has 6 units and becomes 8
  // with two spaces: a capacity of 9 holds that and the zero, while 8 does not, and the text then
  // stays wholly unchanged instead of half spaced.
  const struct {
    const char *name;
    std::u16string text;
    int capacity;
    std::u16string expected;
  } cases[] = {
      {"Latin, Chinese, Latin", u"ab你好cd", 128, u"ab 你好 cd"},
      {"one unit to spare", u"ab你好cd", 9, u"ab 你好 cd"},
      {"the spaced form reaches the capacity", u"ab你好cd", 8, u"ab你好cd"},
      {"Chinese then Latin", u"你a", 128, u"你 a"},
      {"unit 127 is no side", u"a\x7f你\x7f", 128, u"a\x7f你\x7f"},
      {"126 is Latin", u"~你", 128, u"~ 你"},
      {"one unit", u"你", 128, u"你"},
      {"empty", u"", 128, u""},
      {"no boundary", u"你好", 128, u"你好"},
      {"a surrogate pair is one side", u"a😀b", 128, u"a 😀 b"},
      {"a space counts as Latin", u"a 你", 128, u"a  你"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    std::vector<u16> buffer(t.text.begin(), t.text.end());
    // The rest of the buffer is filled with a value other than zero, so that a closing zero found
    // later must have been written by the call.
    buffer.resize((size_t)t.capacity, 0xAAAA);
    const int n = KQInputConvert::insertSpace(buffer.data(), (int)t.text.size(), t.capacity);
    EXPECT_EQ(U(buffer.data(), n), t.expected);
    // The zero is checked when spaces were added; a text returned unchanged may be followed by the
    // filler.
    if (n > (int)t.text.size()) {
      EXPECT_EQ(buffer[(size_t)n], 0);
    }
  }
}

TEST(KQInputConvert, SeparatingSpacesInCandidatesAndCommits) {
  KQScriptedEngine engine;
  engine.cands = {{u"ab你好", KQ_CAND_INFO_PINYIN, u"ab你好cd"}, {u"你好", KQ_CAND_INFO_PINYIN, u""}};
  KQInputConvert c(kqtest::convertSetup(engine.table()));
  c.processKey('a');
  c.getPageItems();
  EXPECT_EQ(c.getCandItem(0), u"ab你好");
  // The setting applies to candidates already handed out, without asking for a new page.
  c.setSeparatedSpace(true);
  EXPECT_EQ(c.getCandItem(0), u"ab 你好");
  EXPECT_EQ(c.getCandIndex(u"ab 你好"), 0);
  EXPECT_EQ(c.getCandIndex(u"你好"), 1);
  // The lookup compares with the text as shown, so the engine's unspaced form no longer matches.
  EXPECT_EQ(c.getCandIndex(u"ab你好"), -1);
  EXPECT_EQ(c.getCandIndex(u""), -1);
  // The commit text gets its spaces too, at both of its boundaries.
  EXPECT_EQ(c.selCandItem(0), u"ab 你好 cd");
}

}  // namespace
