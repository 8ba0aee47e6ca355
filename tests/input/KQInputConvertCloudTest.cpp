// The cloud place over a scripted engine and a scripted cloud client: the
// query the layer sends, what it lets into the engine, the mark, and that
// without a configured client no place is reserved.
#include <gtest/gtest.h>

#include "KQInputTestSetup.h"
#include "KQScriptedCloud.h"
#include "KQScriptedEngine.h"
#include "input/convert/KQInputConvert.h"

namespace {

using Cand = KQScriptedEngine::Cand;

// "nihaoshijie" with 你好 selected: candidate 0 is shi, the keys jie remain.
struct CloudSetup {
  KQScriptedEngine engine;
  KQScriptedCloudFactory cloud;
  // Declared last, so it is destroyed first, while the engine and the factory it was built on
  // still exist.
  std::unique_ptr<KQInputConvert> c;

  CloudSetup() {
    // The cloud place is the flagged entry at index 1, with no text until an answer is let in; the
    // tests read it as page[1] or getCandItem(1).
    engine.cands = {{u"是", KQ_CAND_INFO_PINYIN, u""},
                    {u"", KQ_CAND_INFO_CLOUD, u""},
                    {u"时", KQ_CAND_INFO_PINYIN, u""},
                    {u"事", KQ_CAND_INFO_PINYIN, u""}};
    engine.comp = u"你好shijie";
    // Each pair is a start and a length in comp: 你好 is units 0 to 1, shi 2 to 4, jie 5 to 7. The
    // query text is the last two spans joined, shijie.
    engine.segments.stConverted = {0, 2};
    engine.segments.stCandidate = {2, 3};
    engine.segments.stRemain = {5, 3};
    engine.option.nFuzzy = 0x15;
    engine.option.nCorrection = 1;
    // The answer is ready before any page is read, so the first getPageItems fills the place at
    // once; a test that wants a pending query resets it first. Caret 7 is the end of shi'jie, the
    // largest caret let through.
    cloud.answer = KQCloudPlace::Answer{u"世界", u"shi'jie", u"shi'jie", 7};
    c = std::make_unique<KQInputConvert>(kqtest::convertSetup(engine.table(), &cloud));
    c->setScheme(4);
    for (char k : std::string("nihaoshijie")) c->processKey((u16)k);
  }
};

// The engine's caret counts all 11 keys, the query's starts after the selected part. nihao takes 5
// keys, so 8 becomes 8 - 5 = 3 and 11 becomes 6. 2 lies before the query and gives 0; 40 and
// 0xFFFF are cut to the query's length, 6.
TEST(KQInputConvertCloud, TheQueryIsTheUnconvertedPartWithItsCaret) {
  const struct {
    const char *name;
    u16 keyCaret;
    u32 expected;
  } cases[] = {
      {"no caret: the end", 0xFFFF, 6},
      {"within the query", 8, 3},
      {"at the end of the keys", 11, 6},
      {"inside the selected part", 2, 0},
      {"past the keys", 40, 6},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    CloudSetup s;
    // Set after the keys were typed and still seen by the query, because the query is built when
    // the page is read.
    s.engine.caret = t.keyCaret;
    s.cloud.answer.reset();
    ASSERT_EQ(s.c->getPageItems().size(), 4u);
    ASSERT_EQ(s.cloud.queries.size(), 1u);
    const auto &q = s.cloud.queries[0];
    EXPECT_EQ(q.input, u"shijie");
    EXPECT_EQ(q.caret, t.expected);
    EXPECT_EQ(q.fuzzy, 0x15u);
    EXPECT_EQ(q.correction, 1u);
    EXPECT_EQ(q.scheme, 4u);
    EXPECT_EQ(s.c->getCloudState(), KQCloudState::kPending);
    EXPECT_EQ(s.c->getPageItems()[1], u"");
  }
}

TEST(KQInputConvertCloud, WhatTheAnswerMakesOfThePlace) {
  // 云 is one UTF-16 unit, so these strings sit exactly at the limit of 128 units and one past it.
  const std::u16string long129(129, u'云');
  const std::u16string long128(128, u'云');
  const struct {
    const char *name;
    KQCloudPlace::Answer answer;
    bool accept, repeat;
    KQCloudState state;
    // A refusal by the layer and one by the engine look alike from outside, empty text and kSame.
    // This flag tells them apart: an answer failing the length, surrogate or caret check must not
    // reach the engine.
    bool engineCalled;
    std::u16string shown;
  } cases[] = {
      {"accepted", {u"世界", u"shi'jie", u"shi'jie", 7}, true, false, KQCloudState::kDiffer, true, u"世界"},
      {"accepted, repeats a candidate", {u"是", u"shi", u"shi", 3}, true, true, KQCloudState::kSame, true, u"是"},
      {"the engine refuses", {u"世界", u"shi'jie", u"shi'jie", 7}, false, false, KQCloudState::kSame, true, u""},
      {"128 units go in", {long128, u"shi", u"shi", 0}, true, false, KQCloudState::kDiffer, true, long128},
      {"129 units of text", {long129, u"shi", u"shi", 0}, true, false, KQCloudState::kSame, false, u""},
      {"129 units of Pinyin", {u"世界", std::u16string(129, u'a'), u"shi", 0}, true, false, KQCloudState::kSame, false,
       u""},
      {"129 units of composition", {u"世界", u"shi", std::u16string(129, u'a'), 0}, true, false, KQCloudState::kSame,
       false, u""},
      {"a lone high surrogate", {u"世\xD83D", u"shi", u"shi", 0}, true, false, KQCloudState::kSame, false, u""},
      {"a lone low surrogate", {u"\xDE00界", u"shi", u"shi", 0}, true, false, KQCloudState::kSame, false, u""},
      {"a pair is fine", {u"世😀", u"shi", u"shi", 0}, true, false, KQCloudState::kDiffer, true, u"世😀"},
      {"the caret past the composition", {u"世界", u"shi'jie", u"shi'jie", 8}, true, false, KQCloudState::kSame, false,
       u""},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    CloudSetup s;
    s.cloud.answer = t.answer;
    s.engine.cloudAccept = t.accept;
    s.engine.cloudRepeat = t.repeat;
    const std::vector<std::u16string> page = s.c->getPageItems();
    ASSERT_EQ(page.size(), 4u);
    EXPECT_EQ(page[1], t.shown);
    EXPECT_EQ(s.c->getCloudState(), t.state);
    // Asserted rather than expected, since cloudCalls[0] is read below.
    ASSERT_EQ(s.engine.cloudCalls.size(), t.engineCalled ? 1u : 0u);
    if (t.engineCalled) {
      const auto &call = s.engine.cloudCalls[0];
      EXPECT_EQ(call.text, t.answer.result);
      EXPECT_EQ(call.pinyin, t.answer.pinyin);
      EXPECT_EQ(call.comp, t.answer.comp);
      EXPECT_EQ(call.caret, t.answer.caret);
    }
  }
}

TEST(KQInputConvertCloud, AFilledPlaceSetsTheMarkFromItsInfo) {
  CloudSetup s;
  s.c->getPageItems();
  ASSERT_EQ(s.cloud.queries.size(), 1u);
  // Read again: the place shows the sentence, nothing is asked again.
  s.engine.cands[1].info |= KQ_CAND_INFO_CLOUD_REPEAT;
  // The flag changes in the engine's list without the layer being told. The item is read again
  // before each check, so that the mark comes from the current info: kSame with the flag, kDiffer
  // without it.
  EXPECT_EQ(s.c->getCandItem(1), u"世界");
  EXPECT_EQ(s.c->getCloudState(), KQCloudState::kSame);
  s.engine.cands[1].info &= ~KQ_CAND_INFO_CLOUD_REPEAT;
  EXPECT_EQ(s.c->getCandItem(1), u"世界");
  EXPECT_EQ(s.c->getCloudState(), KQCloudState::kDiffer);
  EXPECT_EQ(s.cloud.queries.size(), 1u);
}

TEST(KQInputConvertCloud, LookingUpACandidateNeverQueries) {
  CloudSetup s;
  s.cloud.answer.reset();
  s.c->prepairCands(4);
  // The index counts the cloud place: 是 is 0, the empty place 1, 时 2.
  EXPECT_EQ(s.c->getCandIndex(u"时"), 2);
  EXPECT_EQ(s.c->getCandIndex(u"世界"), -1);
  EXPECT_TRUE(s.cloud.queries.empty());
  EXPECT_TRUE(s.cloud.stateSets.empty());
  // Not even a client is made, as that waits for a page to be read.
  EXPECT_EQ(s.cloud.made, 0);
}

TEST(KQInputConvertCloud, TheMarkIsOnlyOnTheFirstPage) {
  CloudSetup s;
  // The four candidates stay and eight x are appended, enough for a second page.
  s.engine.cands.resize(12, Cand{u"x", KQ_CAND_INFO_PINYIN, u""});
  s.c->getPageItems();
  EXPECT_EQ(s.c->getCloudState(), KQCloudState::kDiffer);
  ASSERT_TRUE(s.c->pageDown());
  s.c->getPageItems();
  EXPECT_EQ(s.c->getCloudState(), KQCloudState::kNone);
  ASSERT_TRUE(s.c->pageUp());
  // The mark is back without another getPageItems: returning to the first page is enough.
  EXPECT_EQ(s.c->getCloudState(), KQCloudState::kDiffer);
}

TEST(KQInputConvertCloud, EveryPageResetCancels) {
  CloudSetup s;
  s.cloud.answer.reset();
  EXPECT_EQ(s.c->getCloudState(), KQCloudState::kNone);  // no client yet
  s.c->getPageItems();
  ASSERT_EQ(s.cloud.made, 1);
  // A baseline, so that cancels from the setup and the first page read don't count.
  const int before = s.cloud.cancels;
  s.c->processKey('a');
  s.c->getPageItems();
  s.c->selCandItem(0);
  s.c->moveCaret(1);
  s.c->reset();
  s.c->resetPage();
  // Six calls, five cancels: getPageItems in between only reads the page and is expected to add
  // none.
  EXPECT_EQ(s.cloud.cancels, before + 5);
  EXPECT_EQ(s.cloud.made, 1);
}

TEST(KQInputConvertCloud, WithoutAConfiguredClientNoPlaceIsReserved) {
  const struct {
    const char *name;
    bool factory, configured;
  } cases[] = {{"no factory", false, false}, {"not configured", true, false}, {"configured", true, true}};
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    KQScriptedEngine engine;
    KQScriptedCloudFactory cloud;
    cloud.isConfigured = t.configured;
    cloud.answer = KQCloudPlace::Answer{u"世界", u"shi'jie", u"shi'jie", 7};
    // The engine lists a cloud candidate in all three cases, so without a client the layer itself
    // has to leave it unasked.
    engine.cands = {{u"是", KQ_CAND_INFO_PINYIN, u""}, {u"", KQ_CAND_INFO_CLOUD, u""}};
    // The engine starts with the place reserved, so a 0 after construction shows that the layer
    // cleared it.
    ASSERT_EQ(engine.option.nCloudItem, 1u);
    KQInputConvert c(kqtest::convertSetup(engine.table(), t.factory ? &cloud : nullptr));
    const u32 reserved = t.configured ? 1u : 0u;
    EXPECT_EQ(engine.option.nCloudItem, reserved);
    KQEngineOptions option;
    // Asking for the place explicitly must not bring it back when there is no configured client.
    option.cloudPlace = true;
    c.setOptions(option);
    EXPECT_EQ(engine.option.nCloudItem, reserved);
    c.setTradMode(true);
    EXPECT_EQ(engine.option.nCloudItem, reserved);

    c.processKey('s');
    c.getPageItems();
    EXPECT_EQ(c.requestCloud().has_value(), t.configured);
    EXPECT_EQ(c.getCloudState(), t.configured ? KQCloudState::kDiffer : KQCloudState::kNone);
    EXPECT_EQ(cloud.made, t.configured ? 1 : 0);
    EXPECT_EQ(engine.cloudCalls.empty(), !t.configured);
  }
}

TEST(KQInputConvertCloud, AClientThatCannotBeMadeGivesNothing) {
  CloudSetup s;
  // Set before the first page read, which is when the client would be made. The factory still
  // counts as configured, yet the state must be kNone, not kPending.
  s.cloud.failMake = true;
  s.c->getPageItems();
  EXPECT_FALSE(s.c->requestCloud());
  EXPECT_EQ(s.c->getCloudState(), KQCloudState::kNone);
  EXPECT_TRUE(s.engine.cloudCalls.empty());
}

}  // namespace
