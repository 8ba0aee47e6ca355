// The sentence graph over small images whose best sentences are worked out
// by hand (costs on the fixture's curve: a step without a stored pair is
// 0.8 w + 2000, the sentence end 3600), the corrected sentence and its
// checks, the mends, and the sentence readers.
#include <gtest/gtest.h>

#include <random>

#include "KQInstSize.h"
#include "PYSearchFixture.h"

using namespace pyfix;

namespace {

const std::vector<Entry> kJintian = {
    {u"今天", "jin'tian", 3000}, {u"天气", "tian'qi", 3500}, {u"很好", "hen'hao", 3200},
    {u"今", "jin", 6000},        {u"天", "tian", 5000},      {u"气", "qi", 6500},
    {u"很", "hen", 5500},        {u"好", "hao", 5200},       {u"天天", "tian'tian", 4500},
};

// ---- Best sentences ---------------------------------------------------------------

TEST(PYGraph, BestSentenceByHand) {
  struct Case {
    const char *name;
    std::vector<Pair> pairs;
    bool prePhrase;
    std::u16string sentence;
    u32 cost;
  } cases[] = {
      // 4400 + 4800 + 4560 + 3600.
      {"unigrams only", {}, false, u"今天'天气'很好", 17360},
      // 今 6800, 天天 0.2 x 4500 + 0.8 x 100 = 980, 气 1380, 很好 4560, end 3600.
      {"two stored pairs",
       {{u"今", "jin", u"天天", "tian'tian", 100}, {u"天天", "tian'tian", u"气", "qi", 100}},
       false,
       u"今'天天'气'很好",
       17320},
      {"one of them removed", {{u"今", "jin", u"天天", "tian'tian", 100}}, false, u"今天'天气'很好", 17360},
      // 今天 after the begin: 0.2 x 3000 + 0.8 x 100 = 680.
      {"the begin sentinel's pair",
       {{nullptr, nullptr, u"今天", "jin'tian", 100}},
       false,
       u"今天'天气'很好",
       13640},
      // After a committed phrase the first one pays its unigram, 3000.
      {"a phrase precedes", {}, true, u"今天'天气'很好", 15960},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    e.Base(kJintian);
    if (!k.pairs.empty()) e.Bigram(k.pairs);
    e.Core({{u"今天", "jin'tian", 10}});
    e.Start();
    PYGraph_SetPrePhrase(&e.graph, k.prePhrase ? 0x200000001ull : 0, k.prePhrase);
    e.Type("jintiantianqihenhao");
    ASSERT_EQ(e.Generate(), 1u) << e.Dump();
    EXPECT_EQ(e.Sentence(), k.sentence);
    EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, 0), k.cost);
    EXPECT_EQ(PYGraph_GetSentenceCortpinNum(&e.graph, 0), 0u);
  }
}

TEST(PYGraph, OtherDictionariesFillWhatTheBaseLacks) {
  Engine e;
  e.Base({{u"我", "wo", 3000},
          {u"爱", "ai", 3500},
          {u"天", "tian", 5000},
          {u"安", "an", 5500},
          {u"门", "men", 5200}});
  e.Core({{u"天安门", "tian'an'men", 100}});  // per mille 0 of a core smaller than the base: C[100]
  e.User({{u"北京", "bei'jing", 500}});       // the largest weight: C[400]
  e.Start();
  // At the converted end 0 the user's 北京 does not begin there: the keys
  // stand for themselves.
  e.Type("woaibeijingtiananmen");
  ASSERT_EQ(e.Generate(), 1u);
  EXPECT_EQ(e.Sentence().substr(0, 4), u"我'爱'");
  EXPECT_EQ(e.Sentence().find(u"北京"), std::u16string::npos);
  EXPECT_EQ(e.Sentence().substr(e.Sentence().size() - 3), u"天安门");
  // With 我爱 selected it does: 6000 + 3600 + 3600.
  e.Type("woaibeijingtiananmen", 4);
  ASSERT_EQ(e.Generate(), 1u) << e.Dump();
  EXPECT_EQ(e.Sentence(), u"北京'天安门");
  EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, 0), 13200u);
}

// A user list that loops back: the graph still ends, takes each phrase once
// and the list is cut.
TEST(PYGraph, LoopingUserList) {
  Engine e;
  e.Base({{u"人", "ren", 4000}});
  e.Core({{u"人", "ren", 1}});
  e.User({{u"中国", "zhong'guo", 500}, {u"忠国", "zhong'guo", 400}, {u"钟国", "zhong'guo", 300}});
  e.Start();
  _PY_DICT_STATE *s = e.search->pList[e.search->nUserSlot].pState;
  std::vector<u16> ids = Ids(u"中国", "zhong'guo");
  u32 cap;
  _PY_DICT_NODE *nodes = PYDict_GetUserGroupNodes(s, &cap);
  u32 head = PYDict_GetUserGroupHead(s, PYDict_GetPinyinGroupIndex(Enc(), ids.data(), 2)), last = head;
  while (nodes[last].nNext != PY_DICT_NODE_NONE) last = nodes[last].nNext;
  nodes[last].nNext = head;
  e.Type("zhongguoren");
  // The second sentence is the next of the user's phrases.
  ASSERT_EQ(e.Generate(), 2u);
  // 中国 at C[400] = 5000: 6000 + 5200 + 3600.
  EXPECT_EQ(e.Sentence(), u"中国'人");
  EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, 0), 14800u);
  EXPECT_EQ(e.Sentence(1), u"忠国'人");
  EXPECT_EQ(nodes[last].nNext, PY_DICT_NODE_NONE);
  u32 seen = 0;
  for (u32 i = 0; i < e.graph.pNodes[7].nItemCount; i++)
    seen += e.graph.pNodes[7].pItem[i].nSlot == e.search->nUserSlot;
  EXPECT_EQ(seen, 3u) << e.Dump();
}

// ---- The corrected sentence ---------------------------------------------------------

std::vector<Entry> Corrected(u32 siheCost) {
  std::vector<Entry> es = {
      {u"我", "wo", 3000}, {u"是", "shi", 3000},         {u"中国人", "zhong'guo'ren", 4000},
      {u"四", "si", 6000}, {u"中国", "zhong'guo", 3500}, {u"人", "ren", 4000}};
  if (siheCost) es.push_back({u"四合", "si'he", siheCost});
  return es;
}

TEST(PYGraph, CorrectedSentence) {
  struct Case {
    const char *name;
    const char *keys;
    u32 correction;
    u32 siheCost;
    u8 count;
    std::u16string corrected;
    i32 compare;  // plain against corrected
  } cases[] = {
      // Plain 我 四 h 中国人 46000; corrected 我 是 中国人 34865, within the
      // margin and
      // reliable. The plain one holds the key h, a letter: 11510 off it
      // when the two are compared.
      {"kept", "wosihzhongguoren", 1, 0, 2, u"我'是'中国人", 46000 - 11510 - 34865},
      {"correction off", "wosihzhongguoren", 0, 0, 1, u"", 0},
      // A plain 我 四合 中国人 of 23355 keeps 34865 at the margin exactly...
      {"at the margin", "wosihzhongguoren", 1, 3000, 2, u"我'是'中国人", -11510},
      // ...and drops it 8 above.
      {"beyond the margin", "wosihzhongguoren", 1, 2990, 1, u"", 0},
      // One character per segment is not reliable.
      {"unreliable", "wosih", 1, 0, 1, u"", 0},
      {"nothing corrected", "woshizhongguoren", 1, 0, 1, u"", 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    e.option.nCorrection = k.correction;
    PYSplit_SetCortPinMaxNum(&e.split, k.correction, 0);
    e.Base(Corrected(k.siheCost));
    e.Core({{u"我", "wo", 1}});
    e.Start();
    e.Type(k.keys);
    ASSERT_EQ(e.Generate(), k.count) << e.Dump();
    EXPECT_EQ(PYGraph_GetSentenceCortpinNum(&e.graph, 0), 0u);
    if (k.count == 2) {
      EXPECT_EQ(e.Sentence(1), k.corrected);
      EXPECT_EQ(PYGraph_GetSentenceCortpinNum(&e.graph, 1), 1u);
      EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, 1), 34865u);
      EXPECT_EQ(PYGraph_IsReliableSentence(&e.graph, 1), 1u);
      EXPECT_EQ(PYGraph_SentenceCompare(&e.graph, 0, 1), k.compare);
    }
  }
}

// ---- The second plain sentence -----------------------------------------------------

// 天琪 at this weight costs 0.8 w + 2000 after 今天, against 4800 for 天气:
// a second sentence 0.8 w - 2800 above the best, at the margin exactly.
constexpr u32 kTianqiAtMargin = (PY_GRAPH_SECOND_MARGIN + 2800) / 4 * 5;
static_assert((PY_GRAPH_SECOND_MARGIN + 2800) % 4 == 0, "the weight gives the margin exactly");

TEST(PYGraph, SecondSentence) {
  struct Case {
    const char *name;
    std::vector<Entry> extra;
    u8 count;
    std::u16string second;
    u32 cost;
  } cases[] = {
      // 今'天天'气'很好, 今天'天'气'很好, 今天'天气'很'好...: the same text cut
      // otherwise is no second sentence.
      {"only other cuts of the text", {}, 1, u"", 0},
      // 14560 + 0.8 x 4000 over 17360.
      {"another text", {{u"天琪", "tian'qi", 4000}}, 2, u"今天'天琪'很好", 17760},
      {"at the margin", {{u"天琪", "tian'qi", kTianqiAtMargin}}, 2, u"今天'天琪'很好",
       17360 + PY_GRAPH_SECOND_MARGIN},
      {"beyond the margin", {{u"天琪", "tian'qi", kTianqiAtMargin + 10}}, 1, u"", 0},
      // A last phrase of its own: 很号 costs 0.8 x 3300 + 2000 after 天气.
      {"at the end", {{u"很号", "hen'hao", 3300}}, 2, u"今天'天气'很号", 17440},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    std::vector<Entry> es = kJintian;
    es.insert(es.end(), k.extra.begin(), k.extra.end());
    e.Base(es);
    e.Core({{u"今天", "jin'tian", 10}});
    e.Start();
    e.Type("jintiantianqihenhao");
    ASSERT_EQ(e.Generate(), k.count) << e.Dump();
    EXPECT_EQ(e.Sentence(), u"今天'天气'很好");
    EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, 0), 17360u);
    if (k.count < 2) continue;
    EXPECT_EQ(e.Sentence(1), k.second);
    EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, 1), k.cost);
    EXPECT_EQ(PYGraph_GetSentenceCortpinNum(&e.graph, 1), 0u);
    EXPECT_EQ(PYGraph_GetSentenceLen(&e.graph, 1), 6u);
    EXPECT_EQ(PYGraph_GetSentenceSegNum(&e.graph, 1), 3u);
    EXPECT_LT(PYGraph_SentenceCompare(&e.graph, 0, 1), 0);
    // Its characters' keys, for a commit of it.
    _PY_CHAR_RANGE r[8];
    ASSERT_EQ(PYGraph_GetItemMatchRange(&e.graph, 1, r, 8), 6u);
    const _PY_CHAR_RANGE want[] = {{0, 3}, {3, 4}, {7, 4}, {11, 2}, {13, 3}, {16, 3}};
    for (u32 i = 0; i < 6; i++) {
      EXPECT_EQ(r[i].nFirstKey, want[i].nFirstKey) << i;
      EXPECT_EQ(r[i].nKeyCount, want[i].nKeyCount) << i;
    }
  }
}

// A phrase that covers every key is no sentence, first or second: the
// second one has two segments too.
TEST(PYGraph, SecondSentenceHasTwoSegments) {
  Engine e;
  e.Base({{u"天气", "tian'qi", 3000}, {u"天琪", "tian'qi", 3100}, {u"天", "tian", 5000}, {u"气", "qi", 6500},
          {u"琪", "qi", 6600}});
  e.Core({{u"天", "tian", 10}});
  e.Start();
  e.Type("tianqi");
  ASSERT_EQ(e.Generate(), 2u) << e.Dump();
  EXPECT_EQ(e.Sentence(0), u"天'气");
  EXPECT_EQ(e.Sentence(1), u"天'琪");
}

// A kept corrected sentence holds the second slot; one that is not kept
// leaves it to the second plain sentence.
TEST(PYGraph, CorrectedSentenceKeepsTheSecondSlot) {
  struct Case {
    const char *name;
    u32 correction;
    std::u16string second;
    u8 corrected;
  } cases[] = {
      {"corrected kept", 1, u"我'是'中国人", 1},
      // 忠国人 costs 0.8 x 4100 + 2000, 80 more than 中国人.
      {"correction off", 0, u"我'四'h'忠国人", 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    e.option.nCorrection = k.correction;
    PYSplit_SetCortPinMaxNum(&e.split, k.correction, 0);
    std::vector<Entry> es = Corrected(0);
    es.push_back({u"忠国人", "zhong'guo'ren", 4100});
    e.Base(es);
    e.Core({{u"我", "wo", 1}});
    e.Start();
    e.Type("wosihzhongguoren");
    ASSERT_EQ(e.Generate(), 2u) << e.Dump();
    EXPECT_EQ(e.Sentence(0), u"我'四'h'中国人");
    EXPECT_EQ(e.Sentence(1), k.second);
    EXPECT_EQ(PYGraph_GetSentenceCortpinNum(&e.graph, 1), k.corrected);
  }
}

// ---- Acceptance rules ---------------------------------------------------------------

// The cost of the item with this text at node k, or none.
u32 ItemCost(Engine &e, u8 k, const std::u16string &text) {
  const _PY_GRAPH_NODE &n = e.graph.pNodes[k];
  for (u32 i = 0; i < n.nItemCount; i++) {
    _PY_PHRASE_REF r = {n.pItem[i].nPhraseId, n.pItem[i].nSlot};
    if (n.pItem[i].nSlot != PY_SEARCH_SLOT_NONE && e.RefText(r) == text) return n.pItem[i].nPlainCost;
  }
  return PY_COST_NONE;
}

TEST(PYGraph, LettersCapitalsAndInitials) {
  struct Case {
    const char *name;
    const char *keys;
    std::u16string text;
    u32 cost;
  } cases[] = {
      // After 我 (4400): 0.8 x 40000 + 2000, 11510 for letters, 1200 off per
      // character of a letter phrase of five or more.
      {"letter phrase of six", "woabcdef", u"abcdef", 4400 + 34000 + 11510 - 7200},
      {"letter phrase of four", "woabcd", u"abcd", 4400 + 34000 + 11510},
      {"typed capitals", "woABCD", u"abcd", 4400 + 34000 + 11510},
      {"a capital after a small letter", "woaBCD", u"abcd", PY_COST_NONE},
      {"capitals into Han characters", "woAI", u"爱", 4400 + 4800},
      {"a capital ending small keys", "woaI", u"爱", PY_COST_NONE},
      // Two initials: 0.8 x 3500 + 2000 + 2 x 5755, then the end.
      {"initials under full Pinyin", "wozg", u"中国", 4400 + 4800 + 11510},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    e.Base({{u"我", "wo", 3000},
            {u"爱", "ai", 3500},
            {u"中国", "zhong'guo", 3500},
            {u"abcdef", "a'b'c'd'e'f", 40000},
            {u"abcd", "a'b'c'd", 40000}});
    e.Core({{u"我", "wo", 1}});
    e.Start();
    e.Type(k.keys);
    e.Generate();
    EXPECT_EQ(ItemCost(e, e.Last(), k.text), k.cost) << e.Dump();
  }
}

// A sentence has two segments at least: a phrase that covers every key is
// never a sentence on its own (the ranking lists it as a phrase).
TEST(PYGraph, OnePhraseIsNoSentenceOfItsOwn) {
  Engine e;
  e.Base({{u"中国", "zhong'guo", 3000}});
  e.Core({{u"中国", "zhong'guo", 1}});
  e.Start();
  e.Type("zhongguo");
  for (u8 i = 0; i < e.Generate(); i++) {
    EXPECT_GE(PYGraph_GetSentenceSegNum(&e.graph, i), 2u);
    EXPECT_NE(e.Sentence(i), u"中国");
  }
}

TEST(PYGraph, PlainReliability) {
  struct Case {
    u32 cost;
    u32 reliable;
  } cases[] = {{25870, 1}, {25875, 0}};  // averages 24496 and 24500 over 中 and 国
  for (const Case &k : cases) {
    SCOPED_TRACE(k.cost);
    Engine e;
    e.Base({{u"中", "zhong", k.cost}, {u"国", "guo", k.cost}});
    e.Core({{u"中", "zhong", 1}});
    e.Start();
    e.Type("zhongguo");
    ASSERT_EQ(e.Generate(), 1u);
    EXPECT_EQ(e.Sentence(), u"中'国");
    EXPECT_EQ(PYGraph_IsReliableSentence(&e.graph, 0), k.reliable);
  }
}

// ---- Mends ---------------------------------------------------------------------------

// A syllable read as the start of a longer one costs 8632; inside the keys,
// where they are also spelt in full, it costs 17265 more, so xian'zai reads
// 先 (xian) rather than 相 (xiang) however much cheaper 相 is. At the end
// of the keys the partial reading stays as it was, and so it does where the
// keys cannot be spelt in full (zhon is no syllable: the user abbreviates).
TEST(PYGraphMend, PartialSyllablesInsideFullySpeltKeys) {
  struct Case {
    const char *keys;
    std::u16string sentence;
    u32 cost;
  } cases[] = {
      // 先 after the begin 0.8 x 20000 + 2000, 在 5200, the end 3600; 相
      // would cost 11432 (0.8 x 1000 + 2000 + 8632) + 17265 + 5200 + 3600.
      {"xianzai", u"先'在", 18000 + 5200 + 3600},
      // Ending the keys: 相 pays a second partial cost there, 11432 + 8632,
      // and loses to 先 after 在 (18000).
      {"zaixian", u"在'先", 5200 + 18000 + 3600},
      // Not spelt in full, the last partial syllable pays once.
      {"zaizhon", u"在'中", 5200 + 11432 + 3600},
      // Inside a phrase too: 相在 would cost 2000 + 8632 + 17265; 先在 2800;
      // the last 相 would cost 11432 + 8632 against 先's 18000.
      {"xianzaixian", u"先在'先", 2800 + 18000 + 3600},
      // Not spelt in full: zhon'zai keeps the partial reading at 8632.
      {"zhonzai", u"中'在", 11432 + 5200 + 3600},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    Engine e;
    e.Base({{u"先", "xian", 20000},
            {u"相", "xiang", 1000},
            {u"在", "zai", 4000},
            {u"中", "zhong", 1000},
            {u"先在", "xian'zai", 1000},
            {u"相在", "xiang'zai", 1}});
    e.Core({{u"在", "zai", 1}});
    e.Start();
    e.Type(k.keys);
    ASSERT_GE(e.Generate(), 1u) << e.Dump();
    EXPECT_EQ(e.Sentence(), k.sentence) << e.Dump();
    EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, 0), k.cost) << e.Dump();
  }
}


// Backspace over a selection moves the start back: the nodes before the old
// start must be filled again when the keys there changed meanwhile or in
// the same step, or the sentence is wrong or missing.
TEST(PYGraphMend, StartMovingBackRefillsTheGraph) {
  struct Case {
    const char *name;
    const char *before;  // typed, then 今天 selected
    const char *after;   // the selection taken back with these keys
  } cases[] = {
      {"the same keys", "jintiantianqihenhao", "jintiantianqihenhao"},
      {"keys changed in the same step", "jintiantianqihenhao", "henhaotianqihenhao"},
      {"a key typed before the selection", "jintiantianqihenhao", "jintianntianqihenhao"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e, fresh;
    for (Engine *x : {&e, &fresh}) {
      x->Base(kJintian);
      x->Core({{u"今天", "jin'tian", 10}});
      x->Start();
    }
    e.Type(k.before);
    ASSERT_EQ(e.Generate(), 1u);
    e.Type(k.before, 7);  // 今天 selected
    ASSERT_EQ(e.Generate(), 1u);
    EXPECT_EQ(e.Sentence(), u"天气'很好");
    e.Type(k.after, 0);
    u8 n = e.Generate();
    fresh.Type(k.after);
    ASSERT_EQ(n, fresh.Generate());
    EXPECT_EQ(e.Sentence(), fresh.Sentence());
    EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, 0), PYGraph_GetSentenceWeight(&fresh.graph, 0));
  }
}

// Typing key by key refills from the first changed node. A node refilled
// right after it was the last one searched (the old last key, refilled when
// the next key puts a syllable ending there on a best path) must be searched
// afresh, not resumed where its exhausted search stopped.
TEST(PYGraphMend, KeyByKeyEqualsAtOnce) {
  const char *inputs[] = {"zhonghuarenmingongheguo", "wosihzhongguoren", "zhongguorenmin'ou", "xianzaizhong"};
  for (const char *keys : inputs) {
    SCOPED_TRACE(keys);
    Engine once, typed;
    for (Engine *x : {&once, &typed}) {
      x->Base({{u"中华", "zhong'hua", 3000},
               {u"人民", "ren'min", 3000},
               {u"共和国", "gong'he'guo", 3500},
               {u"哦", "o", 6000},
               {u"欧", "ou", 6000},
               {u"中", "zhong", 5000},
               {u"人", "ren", 5000},
               {u"民", "min", 6000},
               {u"明", "ming", 5500},
               {u"共", "gong", 6000},
               {u"国", "guo", 5000},
               {u"中国", "zhong'guo", 3000},
               {u"是", "shi", 3000},
               {u"我", "wo", 3000},
               {u"现在", "xian'zai", 3000},
               {u"西安", "xi'an", 3500},
               {u"在", "zai", 4000}});
      x->Core({{u"中国人", "zhong'guo'ren", 50}, {u"人民共和国", "ren'min'gong'he'guo", 40}});
      x->Start();
    }
    once.Type(keys);
    once.Generate();
    std::string k;
    for (const char *p = keys; *p; p++) {
      k += *p;
      typed.Type(k);
      typed.Generate();
    }
    EXPECT_EQ(typed.Dump(), once.Dump());
    EXPECT_EQ(typed.Sentence(), once.Sentence());
  }
}

TEST(PYGraphMend, QuotasComeFromTheDepth) {
  struct Case {
    const char *name;
    u32 level;
    u32 nodes;  // 0: the level's size
    std::vector<u8> quota;
  } cases[] = {
      {"level 0", 0, 0, {0, 19, 6, 3, 4}},
      {"depth 64: singles at most 32, the rest to the longest", 1, 0, {0, 32, 12, 6, 14}},
      {"room for ten nodes", 0, 10, {0, 19, 6, 3, 4}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    e.Base(kJintian);
    e.Core({{u"今", "jin", 1}});
    e.Start(k.level);
    u32 size = k.nodes ? k.nodes * (KQInstSize_GetSentDepthMaxNum(k.level) * 20 + 32)
                       : PYGraph_GetInstanceSize(k.level);
    std::vector<u64> buf(size / 8 + 1);
    _PY_GRAPH_CONTEXT g;
    ASSERT_EQ(PYGraph_Initialize(&g, &e.split, e.search.get(), k.level, buf.data(), size), 1u);
    EXPECT_EQ(std::vector<u8>(g.aQuota, g.aQuota + 5), k.quota);
    u32 sum = 0;
    for (u8 q : k.quota) sum += q;
    EXPECT_EQ(sum, KQInstSize_GetSentDepthMaxNum(k.level));
  }
  // A busy input never puts more in a node than its quotas allow.
  Engine e;
  std::vector<Entry> many;
  const char16_t *chars = u"一以已意义亿易艺医依衣议益异移疑遗宜仪椅亦役译抑忆逸";
  for (u32 i = 0; chars[i]; i++) many.push_back({std::u16string(1, chars[i]), "yi", 1000 + i});
  e.Base(many);
  e.Core({{u"一", "yi", 1}});
  e.Start();
  e.Type("yiyi");
  e.Generate();
  for (u32 n = 0; n < 4; n++) {
    const _PY_GRAPH_NODE &node = e.graph.pNodes[n];
    EXPECT_LE(node.nItemCount, e.graph.nDepth);
    for (u32 c = 0; c < 5; c++) EXPECT_LE(node.aClassCount[c], e.graph.aQuota[c]) << n << " " << c;
  }
  EXPECT_EQ(e.graph.pNodes[1].aClassCount[1], e.graph.aQuota[1]) << "the key and as many characters as fit";
}

// Readings through a partial syllable of keys spelt whole take at most half
// of a length class: the base's zheng'jie words for zhejie come first in
// their groups and must leave room for the core's whole reading.
TEST(PYGraphMend, PartialReadingsLeaveRoomForWholeOnes) {
  Engine e;
  std::vector<Entry> base = {{u"这", "zhe", 2000}, {u"届", "jie", 3000}, {u"的", "de", 1000}};
  const char16_t *firsts = u"整正政证征郑";
  for (u32 i = 0; firsts[i]; i++) base.push_back({std::u16string(1, firsts[i]) + u"街", "zheng'jie", 100 + i});
  e.Base(base);
  e.Core({{u"这届", "zhe'jie", 1}});
  e.Start();
  e.Type("zhejiede");
  e.Generate();
  const _PY_GRAPH_NODE &node = e.graph.pNodes[5];
  EXPECT_EQ(node.aPartialCount[2], e.graph.aQuota[2] / 2) << "half the class, no more\n" << e.Dump();
  bool found = false;
  for (u32 i = 0; i < node.nItemCount; i++) {
    _PY_PHRASE_REF r = {node.pItem[i].nPhraseId, node.pItem[i].nSlot};
    if (node.pItem[i].nSlot != PY_SEARCH_SLOT_NONE && e.RefText(r) == u"这届") found = true;
  }
  EXPECT_TRUE(found) << e.Dump();
}

TEST(PYGraphMend, NoCostNeverWraps) {
  EXPECT_EQ(PYCandSearch_AddCost(PY_COST_NONE, 1), PY_COST_NONE);
  EXPECT_EQ(PYCandSearch_AddCost(5, PY_COST_NONE), PY_COST_NONE);
  EXPECT_EQ(PYCandSearch_AddCost(PY_COST_NONE - 10, 20), PY_COST_NONE - 1);
  EXPECT_EQ(PYCandSearch_AddCost(7, 8), 15u);
  // Over inputs with typos, every path cost is at least that of the path it
  // extends: a sum that wrapped would make a missing path cheap.
  std::mt19937 rng(7);
  const char *parts[] = {"wo", "sih", "shi", "zhong", "guo", "ren", "si", "he", "zg", "'", "x"};
  for (u32 round = 0; round < 40; round++) {
    Engine e;
    e.Base(Corrected(3000));
    e.Core({{u"我", "wo", 1}});
    e.Start();
    std::string keys;
    while (keys.size() < 20) keys += parts[rng() % 11];
    SCOPED_TRACE(keys);
    e.Type(keys);
    e.Generate();
    for (u32 k = 0; k < keys.size(); k++) {
      const _PY_GRAPH_NODE &n = e.graph.pNodes[k];
      for (u32 i = 0; i < n.nItemCount; i++) {
        const _PY_GRAPH_ITEM &it = n.pItem[i];
        if (it.nPlainCost != PY_COST_NONE && it.nPlainPrev != PY_GRAPH_ITEM_NONE) {
          const _PY_GRAPH_ITEM &p = e.graph.pNodes[it.nPrevNode].pItem[it.nPlainPrev];
          ASSERT_NE(p.nPlainCost, PY_COST_NONE) << e.Dump();
          ASSERT_GE(it.nPlainCost, p.nPlainCost) << e.Dump();
        }
        if (it.nCortCost != PY_COST_NONE && it.nCortPrev != PY_GRAPH_ITEM_NONE) {
          const _PY_GRAPH_ITEM &p = e.graph.pNodes[it.nCortPrevNode].pItem[it.nCortPrev];
          u32 from = it.nCortCount ? p.nPlainCost : p.nCortCost;
          ASSERT_NE(from, PY_COST_NONE) << e.Dump();
          ASSERT_GE(it.nCortCost, from) << e.Dump();
        }
      }
    }
    for (u8 s = 0; s < PYGraph_GetSentenceTotal(&e.graph); s++)
      ASSERT_NE(PYGraph_GetSentenceWeight(&e.graph, s), PY_COST_NONE);
  }
}

TEST(PYGraphMend, MissingSentencesAnswerSafely) {
  Engine e;
  e.Base({{u"中", "zhong", 1000}});
  e.Core({{u"中", "zhong", 1}});
  e.Start();
  e.Type("zhong");
  PYGraph_Build(&e.graph, 0, 0);  // start not below the end: nothing made
  EXPECT_EQ(PYGraph_Generate(&e.graph), 0u);
  for (u8 i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PYGraph_IsReliableSentence(&e.graph, i), 0u);
    EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, i), PY_COST_NONE);
    EXPECT_EQ(PYGraph_GetSentenceSegNum(&e.graph, i), 0u);
    u16 out[8];
    _PY_CHAR_RANGE r[8];
    EXPECT_EQ(PYGraph_GetSentence(&e.graph, i, out, 8), 0u);
    EXPECT_EQ(PYGraph_GetItemMatchRange(&e.graph, i, r, 8), 0u);
  }
  EXPECT_EQ(PYGraph_SentenceCompare(&e.graph, 0, 1), 0);
}

// ---- Readers ---------------------------------------------------------------------------

TEST(PYGraph, SentenceTextsAndRanges) {
  Engine e;
  e.Base(kJintian);
  e.Core({{u"今天", "jin'tian", 10}});
  e.Start();
  e.Type("jintiantianqihenhao");
  ASSERT_EQ(e.Generate(), 1u);
  EXPECT_EQ(e.Sentence(0, false), u"今天天气很好");
  EXPECT_EQ(PYGraph_GetSentenceLen(&e.graph, 0), 6u);
  EXPECT_EQ(PYGraph_GetSentenceSegNum(&e.graph, 0), 3u);
  u16 out[32];
  std::vector<u16> want = Ids(u"今天天气很好", "jin'tian'tian'qi'hen'hao");
  ASSERT_EQ(PYGraph_GetSentenceData(&e.graph, 0, out, 32), 6u);
  EXPECT_EQ(std::vector<u16>(out, out + 6), want);
  struct Cut {
    u8 max;
    std::u16string plain, apostrophes;
  } cuts[] = {{1, u"今", u"今"}, {3, u"今天天", u"今天'"}, {8, u"今天天气很好", u"今天'天气'很好"}};
  for (const Cut &c : cuts) {
    SCOPED_TRACE(c.max);
    std::fill(std::begin(out), std::end(out), 0xBEEF);
    u8 n = PYGraph_GetSentence(&e.graph, 0, out, c.max);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(out), n), c.plain);
    n = PYGraph_GetSentenceEx(&e.graph, 0, out, c.max);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(out), n), c.apostrophes);
    for (u32 i = c.max; i < 32; i++) ASSERT_EQ(out[i], 0xBEEF);
  }
  _PY_CHAR_RANGE r[8];
  ASSERT_EQ(PYGraph_GetItemMatchRange(&e.graph, 0, r, 8), 6u);
  const u8 first[] = {0, 3, 7, 11, 13, 16}, count[] = {3, 4, 4, 2, 3, 3};
  for (u32 i = 0; i < 6; i++) {
    EXPECT_EQ(r[i].nFirstKey, first[i]) << i;
    EXPECT_EQ(r[i].nKeyCount, count[i]) << i;
  }
  EXPECT_EQ(PYGraph_GetItemMatchRange(&e.graph, 0, r, 5), 0u);
  // A key nothing covers stands for itself.
  e.Type("jintianv");
  ASSERT_EQ(e.Generate(), 1u);
  EXPECT_EQ(e.Sentence(), u"今天'v");
  ASSERT_EQ(PYGraph_GetSentenceData(&e.graph, 0, out, 32), 3u);
  EXPECT_EQ(out[2], 'v');
  ASSERT_EQ(PYGraph_GetItemMatchRange(&e.graph, 0, r, 8), 3u);
  EXPECT_EQ(r[2].nFirstKey, 7u);
  EXPECT_EQ(r[2].nKeyCount, 1u);
}

}  // namespace

// ---- With the built-in dictionaries ------------------------------------------------------

class PYGraphBuiltin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine = new Engine();
    engine->Builtin();
    engine->Start();
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }
  static Engine *engine;
};
Engine *PYGraphBuiltin::engine = nullptr;

// The samples convert; typing them key by key gives what typing them at once
// gives.
TEST_F(PYGraphBuiltin, SampleSentences) {
  struct Case {
    const char *keys;
    std::u16string sentence;
    u32 reliable;  // the average cost of its segments is below 24,500
  } cases[] = {
      {"jintiantianqihenhao", u"今天天气很好", 1},
      // Three segments (我爱 is one word) of common words.
      {"woaibeijingtiananmen", u"我爱北京天安门", 1},
      // Four segments; 请问 and 火车站 are rarer, so the average is above.
      {"qingwenhuochezhanzenmezou", u"请问火车站怎么走", 0},
      {"woshiyigexuesheng", u"我是一个学生", 1},
      {"zhonghuarenmingongheguo", u"中华人民共和国", 1},
      {"tashiyigehaoren", u"他是一个好人", 1},
  };
  Engine &e = *engine;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    PYSplit_Reset(&e.split);
    PYGraph_Reset(&e.graph);
    e.Type(k.keys);
    ASSERT_GE(e.Generate(), 1u);
    EXPECT_EQ(e.Sentence(0, false), k.sentence) << e.Dump();
    EXPECT_EQ(PYGraph_IsReliableSentence(&e.graph, 0), k.reliable);
    u32 cost = PYGraph_GetSentenceWeight(&e.graph, 0);
    std::u16string apostrophes = e.Sentence(0, true);
    PYSplit_Reset(&e.split);
    PYGraph_Reset(&e.graph);
    std::string typed;
    for (const char *p = k.keys; *p; p++) {
      typed += *p;
      e.Type(typed);
      e.Generate();
    }
    EXPECT_EQ(e.Sentence(0, true), apostrophes);
    EXPECT_EQ(PYGraph_GetSentenceWeight(&e.graph, 0), cost);
  }
}

// An abbreviation that ends in m or n inside a sentence reads the initial,
// not the nasal syllable (呣) that the same key also spells.
TEST_F(PYGraphBuiltin, AbbreviationsEndingInMOrN) {
  struct Case {
    const char *keys;
    std::u16string sentence;
  } cases[] = {
      {"zgrmdeshenghuo", u"中国人民的生活"},
      {"womenshizhongguorm", u"我们是中国人民"},
      {"wmshizgr", u"我们是中国人"},
  };
  Engine &e = *engine;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    PYSplit_Reset(&e.split);
    PYGraph_Reset(&e.graph);
    e.Type(k.keys);
    ASSERT_GE(e.Generate(), 1u);
    EXPECT_EQ(e.Sentence(0, false), k.sentence) << e.Dump();
  }
}

// A complete syllable inside fully spelt keys is read as itself, not as the
// start of a longer one (jia for 键 jian, yin'han for 银行 yin'hang, yi'hang
// for 银行); the last syllable may still be partial where its reading is far
// likelier (henha for 很好), though not for free (tuodiba is 拖地吧, not 拖地
// 板), and so may syllables of keys that cannot be spelt in full (zhon). Key
// by key gives the same.
TEST_F(PYGraphBuiltin, InnerPartialSyllables) {
  struct Case {
    const char *keys;
    std::u16string sentence;  // empty: only the partial reading is checked
    std::u16string never;     // the reading through a partial syllable
  } cases[] = {
      {"huichejiahuanhangbuzuoteshuchuli", u"", u"回车键"},
      {"hunhedeyinhanheputongguize", u"混合的隐含和普通规则", u"银行"},
      {"yihangbeixuanzhong", u"", u"银行"},
      {"woxiangfangdatupian", u"我想放大图片", u"放到"},
      {"jintiantianqihenha", u"今天天气很好", u""},
      {"zhonhuarenmingongheguo", u"中华人民共和国", u""},
      {"wolaituodiba", u"我来拖地吧", u"地板"},
      {"jiezhiriqishizhegeyuedi", u"截止日期是这个月底", u"约定"},
  };
  Engine &e = *engine;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    PYSplit_Reset(&e.split);
    PYGraph_Reset(&e.graph);
    e.Type(k.keys);
    ASSERT_GE(e.Generate(), 1u);
    std::u16string once = e.Sentence(0, false);
    if (!k.sentence.empty()) {
      EXPECT_EQ(once, k.sentence) << e.Dump();
    }
    if (!k.never.empty()) {
      EXPECT_EQ(once.find(k.never), std::u16string::npos) << e.Dump();
    }
    PYSplit_Reset(&e.split);
    PYGraph_Reset(&e.graph);
    std::string typed;
    for (const char *p = k.keys; *p; p++) {
      typed += *p;
      e.Type(typed);
      e.Generate();
    }
    EXPECT_EQ(e.Sentence(0, false), once);
  }
}

// The characters a sentence needs reach their nodes. A frequent partial
// reading at the head of a group (xiang for the keys xian) must not hold
// back the group's whole readings: the graph's quotas take phrases in the
// order the search delivers them. Other syllables ending at the same key
// (an and the partial readings of shua for shuan: 涮) and a syllable with
// many commoner characters (几 among the ji) must not crowd them out: single
// characters take the largest share of a node, and partial readings of keys
// spelt whole (整洁 zheng'jie for zhejie) at most half of each class, leaving
// room for another dictionary's whole ones (这届). Key by key gives the same.
TEST_F(PYGraphBuiltin, TheCharactersASentenceNeedsReachTheNode) {
  struct Case {
    const char *keys;
    std::u16string sentence;
  } cases[] = {
      {"nixianqu", u"你先去"},
      {"ninxianmangwowandianzailianxinin", u"您先忙我晚点再联系您"},
      {"zhejianyifuduoshaoqian", u"这件衣服多少钱"},
      {"nixianqubangwozhange", u"你先去帮我占个"},
      {"jinwanshuanhuoguo", u"今晚涮火锅"},
      {"zhejiewangyoudenaodongyetaidaleba", u"这届网友的脑洞也太大了吧"},
      {"chezhanrentaiduowomenjigedouzousanle", u"车站人太多我们几个都走散了"},
      {"shangbanlushangducheyaochidaojifenzhong", u"上班路上堵车要迟到几分钟"},
  };
  Engine &e = *engine;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    std::string typed;
    PYSplit_Reset(&e.split);
    PYGraph_Reset(&e.graph);
    for (const char *p = k.keys; *p; p++) {
      typed += *p;
      e.Type(typed);
      e.Generate();
    }
    EXPECT_EQ(e.Sentence(0, false), k.sentence) << e.Dump();
    PYSplit_Reset(&e.split);
    PYGraph_Reset(&e.graph);
    e.Type(k.keys);
    ASSERT_GE(e.Generate(), 1u);
    EXPECT_EQ(e.Sentence(0, false), k.sentence) << e.Dump();
  }
}

// Every item's plain path comes from the cheapest plain item at the node
// before it (the earliest on a tie), and no item that can end the sentence
// gives a cheaper one than the best: the bounds that cut a weighing short
// (the lightest stored pair into the phrase) never pass over a cheaper
// way. Real pairs, chat clauses, partial syllables inside and at the end
// (items ending in one are left out at the sentence end).
TEST_F(PYGraphBuiltin, EveryItemTakesItsCheapestWay) {
  const char *cases[] = {
      "nidexintouxiangshizainapaide",
      "womazhuyuanlezhejitiandouzaiyiyuanpeita",
      "tianzhongyuqingle",
      "baoyoumaqin",
      "xiazhouerjian",
      "meigeyuedefangdaiyadewochuanbuguoqi",
      "henha",
      "zhejiewangyoudenaodongyetaidaleba",
      "jialidewangyidaowanshangjiukadedabukaiwangye",
  };
  Engine &e = *engine;
  auto ref = [](const _PY_GRAPH_ITEM &it) { return _PY_PHRASE_REF{it.nPhraseId, it.nSlot}; };
  for (const char *keys : cases) {
    SCOPED_TRACE(keys);
    PYSplit_Reset(&e.split);
    PYGraph_Reset(&e.graph);
    e.Type(keys);
    ASSERT_GE(e.Generate(), 1u);
    const _PY_GRAPH_CONTEXT &g = e.graph;
    u32 weighed = 0;
    for (u32 k = 0; k < strlen(keys); k++) {
      const _PY_GRAPH_NODE &n = g.pNodes[k];
      bool whole = PYSplit_IsQuanpinPath(&e.split, (u8)k) != 0;
      for (u32 i = 0; i < n.nItemCount; i++) {
        const _PY_GRAPH_ITEM &it = n.pItem[i];
        if (it.nPlainCost == PY_COST_NONE || it.nPlainPrev == PY_GRAPH_ITEM_NONE ||
            (it.nPartialCount & PY_GRAPH_RESTRICTED))
          continue;
        const _PY_GRAPH_NODE &pn = g.pNodes[it.nPrevNode];
        auto via = [&](const _PY_GRAPH_ITEM &p) {
          _PY_PHRASE_REF a = ref(p), b = ref(it);
          u64 s = PYCandSearch_GetBigramWeight(e.search.get(), &a, &b);
          if (whole && (p.nPartialCount & PY_GRAPH_PARTIAL_LAST)) s += PY_GRAPH_COST_INNER_PARTIAL;
          return p.nPlainCost + s;
        };
        u64 taken = via(pn.pItem[it.nPlainPrev]);
        for (u32 j = 0; j < pn.nItemCount; j++) {
          const _PY_GRAPH_ITEM &p = pn.pItem[j];
          if (p.nPlainCost == PY_COST_NONE || p.nCortCount) continue;
          u64 v = via(p);
          ASSERT_TRUE(v > taken || (v == taken && j >= it.nPlainPrev))
              << "node " << k << " item " << i << " from " << j << "\n"
              << e.Dump();
          weighed++;
        }
      }
    }
    EXPECT_GT(weighed, 100u);
    const _PY_PHRASE_REF eos = {PY_PHRASE_ID_EOS, PY_SEARCH_SLOT_NONE};
    u8 last = e.split.pNode[strlen(keys) - 1].nBackSkip;
    u32 best = PYGraph_GetSentenceWeight(&g, 0);
    for (u32 i = 0; i < g.pNodes[last].nItemCount; i++) {
      const _PY_GRAPH_ITEM &it = g.pNodes[last].pItem[i];
      if (it.nPlainCost == PY_COST_NONE || it.nPrevNode == PY_SPLIT_NODE_NONE || it.nCortCount ||
          (it.nPartialCount & PY_GRAPH_PARTIAL_LAST))
        continue;
      _PY_PHRASE_REF r = ref(it);
      EXPECT_GE((u64)it.nPlainCost + PYCandSearch_GetBigramWeight(e.search.get(), &r, &eos), best) << "last item " << i;
    }
  }
}
