// Dictionary search over small images built here: the search list and its
// order, the phrase search (order of delivery, resuming, callback codes,
// user lists that loop), the weights on the base curve and the accessors,
// and the user dictionary wrappers.
#include <gtest/gtest.h>

#include <algorithm>

#include "KQSort.h"
#include "PYSearchFixture.h"

using namespace pyfix;

namespace {

// ---- The search list ----------------------------------------------------------

struct ListCase {
  const char *name;
  bool user;
  std::vector<u32> list;  // header ids in slot order
  std::vector<u32> seq;   // header ids in sequence order
};

TEST(PYCandSearchList, OrderOfListAndSequence) {
  const u32 B = KQ_DICT_ID_PY_BASE, U = KQ_DICT_ID_PY_USER, P = KQ_DICT_ID_CONTACTS,
            S = KQ_DICT_ID_CATE_RESERVED, C = KQ_DICT_ID_PY_CORE, I = KQ_DICT_ID_CATE_IMPORT,
            G = KQ_DICT_ID_CATEGORY;
  ListCase cases[] = {
      {"everything", true, {B, U, P, S, C, I, G, G}, {B, P, C, U, S, I, G, G}},
      {"no user dictionary", false, {B, P, S, C, I, G, G}, {B, P, C, S, I, G, G}},
  };
  for (const ListCase &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    std::vector<Entry> one = {{u"中", "zhong", 1}};
    e.Base(one);
    if (k.user) e.User(one);
    e.Category(G, one);                    // registry order: categories first
    e.Category(S, one);                    // the special one
    e.Category(S, one);                    // only the first is taken
    e.Category(KQ_DICT_ID_CONTACTS, one);  // header 0x3000002 under 0x3000001: never searched
    e.Category(I, one);
    e.Category(G, one);
    e.Category(G, one, KQ_DICT_ID_CATE_IMPORT);  // registered under another id: never searched
    e.Category(KQ_DICT_ID_CONTACTS, one, KQ_DICT_ID_CONTACTS);
    e.Core(one);
    e.Start();
    const _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
    std::vector<u32> list, seq;
    for (u8 i = 0; i < c->nListCount; i++) list.push_back(PYDict_GetHeaderDictId(c->pList[i].pState));
    for (u8 i = 0; i < c->nSeqCount; i++) seq.push_back(PYDict_GetHeaderDictId(c->pList[c->pSeq[i]].pState));
    EXPECT_EQ(list, k.list);
    EXPECT_EQ(seq, k.seq);
    EXPECT_EQ(c->nBaseSlot, 0);
    EXPECT_EQ(c->nUserSlot, k.user ? 1 : PY_SEARCH_SLOT_NONE);
    EXPECT_EQ(PYCandSearch_GetDictId(c, c->nCoreSlot), KQ_DICT_ID_PY_CORE);
    EXPECT_EQ(PYCandSearch_GetDictId(c, c->nListCount), 0xFFFFFFFFu);
    EXPECT_EQ(PYCandSearch_FindDict(c, KQ_DICT_ID_CONTACTS), &c->pList[k.user ? 2 : 1]);
    EXPECT_EQ(PYCandSearch_GetFirstPyDict(c), &c->pList[0]);
    EXPECT_EQ(PYCandSearch_GetDictSeq(c, &c->pList[3]), 3);
  }
}

TEST(PYCandSearchList, InitializeNeedsBaseCoreRoomAndMode0) {
  struct Case {
    const char *name;
    bool base, core;
    u32 mode;
    u32 shorter;
    u32 expect;
  } cases[] = {
      {"all there", true, true, 0, 0, 1},
      {"no core", true, false, 0, 0, 0},
      {"no base", false, true, 0, 0, 0},
      {"context mode 1", true, true, 1, 0, 0},
      {"list buffer a byte short", true, true, 0, 1, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    std::vector<Entry> one = {{u"中", "zhong", 1}};
    if (k.base) e.Base(one);
    if (k.core) e.Core(one);
    e.reg.assign(KQDict_GetInstanceSize(0) / 8 + 1, 0);
    _KQ_DICT_REGISTRY *reg = KQDict_Initialize(e.reg.data(), KQDict_GetInstanceSize(0), 0);
    KQDict_AddDict(reg, e.blocks.data(), (u16)e.blocks.size());
    u32 size = PYCandSearch_GetInstanceSize(0);
    std::vector<u64> buf(size / 8 + 1);
    auto ctx = std::make_unique<_PY_CAND_SEARCH_CONTEXT>();
    EXPECT_EQ(
        PYCandSearch_Initilize(ctx.get(), &e.split, k.mode, 0, buf.data(), size - k.shorter, reg, &e.option),
        k.expect);
  }
}

// A user image replaced in the registry moves its item: the list follows it
// only through UpdateUserDict.
TEST(PYCandSearchList, ReplacedUserDictionaryIsFoundAgain) {
  Engine e;
  e.Base({{u"人民", "ren'min", 100}});
  e.User({{u"人名", "ren'ming", 500}});
  e.Core({{u"人民", "ren'min", 10}});
  e.Start();
  Engine other;
  other.User({{u"仁民", "ren'min", 700}});
  ASSERT_EQ(KQDict_DelDict(e.registry, KQ_DICT_ID_PY_USER), 1u);
  ASSERT_EQ(KQDict_AddDict(e.registry, other.blocks.data(), 1), 1u);
  ASSERT_EQ(PYCandSearch_UpdateUserDict(e.search.get()), 1u);
  e.Type("renmin");
  PYCandSearch_Reset(e.search.get());
  e.Search(PY_SEARCH_MODE_CAND, 10, e.Last());
  ASSERT_FALSE(e.found.empty());
  EXPECT_EQ(e.found[0].text, u"仁民");
  EXPECT_EQ(e.found[0].slot, e.search->nUserSlot);
}

// ---- Phrase search -------------------------------------------------------------

// User, core and category phrases for "zhongguo", and base phrases that the
// candidate search never delivers.
void ZhongguoDicts(Engine &e) {
  e.Base({{u"中国", "zhong'guo", 100}, {u"种果", "zhong'guo", 200}});
  e.User({{u"钟国", "zhong'guo", 300}, {u"中过", "zhong'guo", 900}});
  e.Core({{u"中国", "zhong'guo", 50}, {u"忠国", "zhong'guo", 80}, {u"中", "zhong", 99}});
  e.Category(KQ_DICT_ID_CATEGORY, {{u"众果", "zhong'guo", 7}});
}

TEST(PYCandSearch, CandidatesComeByDictionaryThenBestFirst) {
  Engine e;
  ZhongguoDicts(e);
  e.Start();
  e.Type("zhongguo");
  EXPECT_EQ(e.Search(PY_SEARCH_MODE_CAND, 100, e.Last()), 5u);
  std::vector<std::u16string> want = {u"中过", u"钟国", u"忠国", u"中国", u"众果"};
  EXPECT_EQ(e.Texts(), want);
  for (auto &f : e.found) {
    EXPECT_NE(f.slot, e.search->nBaseSlot);
    EXPECT_EQ(f.match.nAnchored, 1);
  }
  // The graph takes the base first; the other dictionaries only give groups
  // the base left empty, so the same two-character group yields base
  // phrases only, then the core's single character at its own node.
  e.found.clear();
  e.Search(PY_SEARCH_MODE_GRAPH, 100, e.Last());
  ASSERT_GE(e.found.size(), 2u);
  EXPECT_EQ(e.found[0].text, u"中国");
  EXPECT_EQ(e.found[1].text, u"种果");
  EXPECT_EQ(e.found[0].slot, e.search->nBaseSlot);
  e.found.clear();
  e.Search(PY_SEARCH_MODE_GRAPH, 100, 4);
  EXPECT_EQ(e.Texts(), std::vector<std::u16string>{u"中"});
}

// A complete syllable typed last also reads as a prefix of the longer -ng
// syllable. Where the keys spell it whole (xian, hen) every whole reading
// comes first and the partial ones follow by their shifted values (an
// eighth), however frequent; keys that are no syllable (zhon) keep the
// partial readings in their order.
TEST(PYCandSearch, PartialReadingsGoByTheirShiftedValue) {
  struct Case {
    const char *name;
    const char *keys;
    bool user;  // the phrases go into the user dictionary, else the core
    std::vector<Entry> phrases;
    std::vector<std::u16string> order;
    std::vector<std::u16string> partial;  // the texts read with a partial syllable
  } cases[] = {
      {"core",
       "xian",
       false,
       {{u"向", "xiang", 800}, {u"先", "xian", 300}, {u"想", "xiang", 5000}, {u"县", "xian", 100}},
       {u"先", u"县", u"想", u"向"},
       {u"想", u"向"}},
      {"user",
       "hen",
       true,
       {{u"横", "heng", 900}, {u"很", "hen", 200}, {u"恨", "hen", 50}},
       {u"很", u"恨", u"横"},
       {u"横"}},
      {"two characters",
       "xian",
       false,
       {{u"西昂", "xi'ang", 4000}, {u"西安", "xi'an", 600}, {u"先", "xian", 700}, {u"想", "xiang", 7000}},
       {u"先", u"西安", u"想", u"西昂"},
       {u"想", u"西昂"}},
      {"only partial readings keep their order",
       "zhon",
       false,
       {{u"中", "zhong", 900}, {u"种", "zhong", 500}, {u"重", "zhong", 300}},
       {u"中", u"种", u"重"},
       {u"中", u"种", u"重"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    e.Base({{u"人", "ren", 100}});
    if (k.user) {
      e.User(k.phrases);
      e.Core({{u"人", "ren", 1}});
    } else {
      e.Core(k.phrases);
    }
    e.Start();
    e.Type(k.keys);
    e.Search(PY_SEARCH_MODE_CAND, 100, e.Last());
    EXPECT_EQ(e.Texts(), k.order);
    for (auto &f : e.found) {
      bool partial = std::find(k.partial.begin(), k.partial.end(), f.text) != k.partial.end();
      EXPECT_EQ(f.match.nPartialCount != 0, partial);
    }
    // The graph weighs partial syllables itself and sees each phrase once.
    e.found.clear();
    e.Search(PY_SEARCH_MODE_GRAPH, 100, e.Last());
    std::vector<std::u16string> graph = e.Texts();
    for (const std::u16string &t : k.order)
      EXPECT_LE(std::count(graph.begin(), graph.end(), t), 1) << "delivered twice";
  }
}

// A group's head may lie several phrases after its cursor; delivering it
// must move the cursor past it, in every kind of dictionary.
TEST(PYCandSearchMend, DeliveredPhraseIsNeverDeliveredAgain) {
  struct Case {
    const char *name;
    u32 mode;
  } cases[] = {{"core, candidates", PY_SEARCH_MODE_CAND}, {"base, graph", PY_SEARCH_MODE_GRAPH}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    // Same group (z, g): the best two do not fit "zhongguo".
    std::vector<Entry> group = {{u"中高", "zhong'gao", 1000},
                                {u"中港", "zhong'gang", 900},
                                {u"中国", "zhong'guo", 800},
                                {u"种果", "zhong'guo", 700},
                                {u"钟国", "zhong'guo", 600}};
    std::vector<Entry> costs = group;
    for (auto &c : costs) c.value = 2000 - c.value;
    e.Base(costs);
    e.Core(group);
    e.User({{u"中国", "zhong'guo", 1}});
    e.Start();
    e.Type("zhongguo");
    e.Search(k.mode, 100, e.Last());
    std::vector<std::u16string> got;
    for (auto &f : e.found)
      if (f.slot != e.search->nUserSlot) got.push_back(f.text);
    EXPECT_EQ(got, (std::vector<std::u16string>{u"中国", u"种果", u"钟国"}));
  }
}

TEST(PYCandSearch, ResumingDeliversTheNextBest) {
  Engine e;
  e.Base({{u"中", "zhong", 1}});
  e.Core({{u"中国", "zhong'guo", 50},
          {u"忠国", "zhong'guo", 40},
          {u"种果", "zhong'guo", 30},
          {u"钟国", "zhong'guo", 20},
          {u"众果", "zhong'guo", 10}});
  e.Start();
  e.Type("zhongguo");
  EXPECT_EQ(e.Search(PY_SEARCH_MODE_CAND, 3, e.Last(), 7), 3u);
  EXPECT_EQ(e.Search(PY_SEARCH_MODE_CAND, 1, e.Last(), 7), 1u);
  EXPECT_EQ(e.found[3].text, u"钟国");
  // Another key starts again.
  EXPECT_EQ(e.Search(PY_SEARCH_MODE_CAND, 1, e.Last(), 8), 1u);
  EXPECT_EQ(e.found[4].text, u"中国");
  // A refused phrase does not count; a stopped dictionary gives the rest
  // of the list its turn.
  e.found.clear();
  e.answer = [](const Engine::Found &f) {
    return f.text == u"忠国" ? (u32)PY_SEARCH_DUPLICATE : (u32)PY_SEARCH_ACCEPT;
  };
  EXPECT_EQ(e.Search(PY_SEARCH_MODE_CAND, 2, e.Last(), 9), 2u);
  EXPECT_EQ(e.Texts(), (std::vector<std::u16string>{u"中国", u"忠国", u"种果"}));
}

// Code 4 for a phrase of five characters closes every length from four in
// every later dictionary of the search; shorter phrases still come.
TEST(PYCandSearch, LengthFullClosesLongPhrasesEverywhere) {
  Engine e;
  e.Base({{u"中华人民币", "zhong'hua'ren'min'bi", 100}});
  e.Core({{u"华人民币", "hua'ren'min'bi", 90}, {u"人民币", "ren'min'bi", 80}, {u"币", "bi", 70}});
  e.Start();
  e.Type("zhonghuarenminbi");
  e.answer = [](const Engine::Found &f) {
    return f.text.size() >= 4 ? (u32)PY_SEARCH_LENGTH_FULL : (u32)PY_SEARCH_ACCEPT;
  };
  e.Search(PY_SEARCH_MODE_GRAPH, 100, e.Last());
  EXPECT_EQ(e.Texts(), (std::vector<std::u16string>{u"中华人民币", u"人民币", u"币"}));
}

TEST(PYCandSearch, UserPhrasesBeginAtTheConvertedEnd) {
  Engine e;
  e.Base({{u"人民", "ren'min", 100}, {u"中国", "zhong'guo", 100}});
  e.User({{u"仁民", "ren'min", 500}});
  e.Core({{u"人", "ren", 1}});
  e.Start();
  e.Type("zhongguorenmin");
  e.Search(PY_SEARCH_MODE_GRAPH, 100, e.Last());
  for (auto &f : e.found) EXPECT_NE(f.slot, e.search->nUserSlot) << "not even for the graph";
  e.found.clear();
  e.Type("zhongguorenmin", 8);  // 中国 selected
  PYCandSearch_Reset(e.search.get());
  e.Search(PY_SEARCH_MODE_CAND, 100, e.Last());
  ASSERT_FALSE(e.found.empty());
  EXPECT_EQ(e.found[0].text, u"仁民");
}

TEST(PYCandSearch, EqualScoresGoToTheGroupListedFirst) {
  struct Case {
    const char *name;
    u32 xianCost;
    std::vector<std::u16string> expect;
  } cases[] = {
      // Groups of the last node of "xian", depth first in syllable order: a
      // (an), a + 26 x (xi'an), ... x (xian).
      {"equal costs: the order of the group list", 100, {u"安", u"西安", u"先"}},
      {"a lower cost first", 99, {u"先", u"安", u"西安"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    e.Base({{u"西安", "xi'an", 100}, {u"安", "an", 100}, {u"先", "xian", k.xianCost}});
    e.Core({{u"西", "xi", 1}});
    e.Start();
    e.Type("xian");
    e.Search(PY_SEARCH_MODE_GRAPH, 100, e.Last());
    EXPECT_EQ(e.Texts(), k.expect);
    auto at = [&](u16 g) {
      for (u16 i = 0; i < e.search->nGroupCount; i++)
        if (e.search->aGroup[i].nGroupId == g) return (int)i;
      return -1;
    };
    EXPECT_LT(at(1), at(1 + 26 * 24));
    EXPECT_LT(at(1 + 26 * 24), at(24));
  }
}

// A user list closed back onto an earlier node is walked once and cut where
// it closes; every phrase comes once, and the list keeps all of them.
TEST(PYCandSearch, LoopingUserListIsCutAndEachPhraseComesOnce) {
  struct Case {
    const char *name;
    u32 to;  // node index the last node is linked back to
  } cases[] = {{"onto the head", 0}, {"onto the second", 1}, {"onto itself", 4}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    e.Base({{u"中", "zhong", 1}});
    e.Core({{u"中", "zhong", 1}});
    e.User({{u"中国", "zhong'guo", 500},
            {u"忠国", "zhong'guo", 400},
            {u"中果", "zhong'guo", 300},
            {u"钟国", "zhong'guo", 200},
            {u"种果", "zhong'guo", 100}});
    e.Start();
    _PY_DICT_STATE *s = e.search->pList[e.search->nUserSlot].pState;
    std::vector<u16> ids = Ids(u"中国", "zhong'guo");
    u16 g = PYDict_GetPinyinGroupIndex(Enc(), ids.data(), 2);
    u32 capacity;
    _PY_DICT_NODE *nodes = PYDict_GetUserGroupNodes(s, &capacity);
    std::vector<u32> chain;
    for (u32 n = PYDict_GetUserGroupHead(s, g); n != PY_DICT_NODE_NONE; n = nodes[n].nNext)
      chain.push_back(n);
    ASSERT_EQ(chain.size(), 5u);
    nodes[chain[4]].nNext = chain[k.to];
    e.Type("zhongguo");
    e.Search(PY_SEARCH_MODE_CAND, 100, e.Last());
    EXPECT_EQ(e.Texts(), (std::vector<std::u16string>{u"中国", u"忠国", u"中果", u"钟国", u"种果"}));
    EXPECT_EQ(nodes[chain[4]].nNext, PY_DICT_NODE_NONE);
  }
}

// Single characters near the converted end keep their own cursors per node:
// a later search at the same node goes on where the last one stopped, until
// the node's record is reset.
TEST(PYCandSearch, SingleCharactersContinuePerNode) {
  Engine e;
  e.Base({{u"中", "zhong", 1}});
  e.Core({{u"中", "zhong", 90},
          {u"钟", "zhong", 80},
          {u"种", "zhong", 70},
          {u"终", "zhong", 60},
          {u"中国", "zhong'guo", 99}});
  e.Start();
  e.Type("zhongguo");
  u16 index;
  EXPECT_EQ(PYCandSearch_IsWordNode(e.search.get(), 4, &index), 1u);
  EXPECT_EQ(index, 4u);
  EXPECT_EQ(PYCandSearch_IsWordNode(e.search.get(), 8, &index), 0u);
  EXPECT_EQ(e.Search(PY_SEARCH_MODE_WORD, 2, 4, 1), 2u);
  EXPECT_EQ(e.Search(PY_SEARCH_MODE_WORD, 1, 7, 1), 0u) << "only characters that begin at the converted end";
  EXPECT_EQ(e.Search(PY_SEARCH_MODE_WORD, 1, 4, 2), 1u);
  EXPECT_EQ(e.Texts(), (std::vector<std::u16string>{u"中", u"钟", u"种"}));
  PYCandSearch_ResetNodeWordRecord(e.search.get(), 4);
  e.Search(PY_SEARCH_MODE_WORD, 1, 4, 3);
  EXPECT_EQ(e.found.back().text, u"中") << "its groups start again";
  PYCandSearch_Reset(e.search.get());
  e.Search(PY_SEARCH_MODE_WORD, 1, 4, 4);
  EXPECT_EQ(e.found.back().text, u"中");
}

// Which groups a node lists, and the flags every path to them leaves.
TEST(PYCandSearch, GroupListsAndTheirFlags) {
  Engine e;
  e.Base({{u"中", "zhong", 1}});
  e.Core({{u"中", "zhong", 1}});
  e.Start();
  _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
  _PY_SEARCH_GROUP list[PY_SEARCH_GROUP_MAX];
  auto flags = [&](u16 n, u16 g) -> int {
    for (u16 i = 0; i < n; i++)
      if (list[i].nGroupId == g) return list[i].nFlags;
    return -1;
  };
  const u8 plain = PY_GROUP_BACK | PY_GROUP_NO_LETTER | PY_GROUP_UNRESTRICTED | PY_GROUP_NO_CORRECTED;
  // A key that starts no syllable is only a letter.
  e.Type("v");
  u16 n = PYCandSearch_GetPinyinGroupIdList(c, PY_SEARCH_MODE_GRAPH, 0, list, 0, PY_GROUP_BACK);
  EXPECT_EQ(flags(n, 22), PY_GROUP_BACK | PY_GROUP_LETTER | PY_GROUP_UNRESTRICTED | PY_GROUP_NO_CORRECTED);
  // A syllable and a letter at once: some path has no letter.
  e.Type("a");
  n = PYCandSearch_GetPinyinGroupIdList(c, PY_SEARCH_MODE_GRAPH, 0, list, 0, PY_GROUP_BACK);
  EXPECT_EQ(flags(n, 1), plain);
  // Candidates begin at the converted end: of "xian" the groups of xian and
  // xi'an, not the one of an alone; the graph takes all three.
  e.Type("xian");
  n = PYCandSearch_GetPinyinGroupIdList(c, PY_SEARCH_MODE_CAND, 3, list, 0, PY_GROUP_BACK);
  EXPECT_EQ(flags(n, 24), plain);
  EXPECT_EQ(flags(n, 1 + 26 * 24), plain);
  EXPECT_EQ(flags(n, 1), -1);
  n = PYCandSearch_GetPinyinGroupIdList(c, PY_SEARCH_MODE_GRAPH, 3, list, 0, PY_GROUP_BACK);
  EXPECT_EQ(flags(n, 1), plain);
  // Appending after a full list adds nothing; an unknown kind lists nothing.
  EXPECT_EQ(
      PYCandSearch_GetPinyinGroupIdList(c, PY_SEARCH_MODE_GRAPH, 3, list, PY_SEARCH_GROUP_MAX, PY_GROUP_BACK),
      PY_SEARCH_GROUP_MAX);
  EXPECT_EQ(PYCandSearch_GetPinyinGroupIdList(c, PY_SEARCH_MODE_GRAPH, 3, list, 0, 3), 0u);
  // Group ids outside 1..18278 count as listed.
  EXPECT_EQ(PYCandSearch_IsPyGroupIdExist(c, 0, PY_GROUP_BACK, 0, nullptr, nullptr, 0), 1u);
  EXPECT_EQ(PYCandSearch_IsPyGroupIdExist(c, 18279, PY_GROUP_BACK, 0, nullptr, nullptr, 0), 1u);
}

// Abbreviations: initials list the phrase; the super-jianpin groups of a
// candidate search find it as well.
TEST(PYCandSearch, Initials) {
  Engine e;
  e.Base({{u"中", "zhong", 1}});
  e.Core({{u"中国人", "zhong'guo'ren", 50}, {u"中国", "zhong'guo", 40}});
  e.Start();
  e.Type("zgr");
  e.Search(PY_SEARCH_MODE_CAND, 10, e.Last());
  ASSERT_FALSE(e.found.empty());
  EXPECT_EQ(e.found[0].text, u"中国人");
  EXPECT_EQ(e.found[0].match.nInitialCount, 3);
  bool sj = false;
  for (u16 i = 0; i < e.search->nGroupCount; i++) sj |= (e.search->aGroup[i].nFlags & PY_GROUP_SJ) != 0;
  EXPECT_TRUE(sj);
}

// Code 8 closes a group every path to which is restricted (and some free of
// corrections); code 7 one every path to which holds a correction.
TEST(PYCandSearch, QuotaCodesCloseTheirGroups) {
  struct Case {
    const char *name;
    u32 code;
    u8 flags;  // besides the kind
    bool closed;
  } cases[] = {
      {"quota B, restricted only", PY_SEARCH_QUOTA_B, PY_GROUP_NO_CORRECTED, true},
      {"quota B, some path unrestricted", PY_SEARCH_QUOTA_B, PY_GROUP_NO_CORRECTED | PY_GROUP_UNRESTRICTED,
       false},
      {"quota A, corrections only", PY_SEARCH_QUOTA_A, PY_GROUP_UNRESTRICTED, true},
      {"quota A, some path without", PY_SEARCH_QUOTA_A, PY_GROUP_UNRESTRICTED | PY_GROUP_NO_CORRECTED, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    e.Base({{u"中国", "zhong'guo", 100}, {u"种果", "zhong'guo", 200}});
    e.Core({{u"中", "zhong", 1}});
    e.Start();
    e.Type("zhongguo");
    _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
    ASSERT_EQ(e.Search(PY_SEARCH_MODE_GRAPH, 1, e.Last()), 1u);
    u16 zg = 7 + 26 * 26;
    _PY_SEARCH_GROUP *g = nullptr;
    for (u16 i = 0; i < c->nGroupCount; i++)
      if (c->aGroup[i].nGroupId == zg) g = &c->aGroup[i];
    ASSERT_NE(g, nullptr);
    g->nFlags = (u8)(PY_GROUP_BACK | k.flags);
    u32 quota = 0;
    e.answer = [&](const Engine::Found &) {
      quota = 1;
      return k.code;
    };
    e.Search(PY_SEARCH_MODE_GRAPH, 1, e.Last());
    EXPECT_EQ(quota, 1u);
    EXPECT_EQ((g->nFlags & PY_GROUP_CLOSED) != 0, k.closed);
    if (k.closed) {
      EXPECT_EQ(e.found.size(), 2u) << "the closed group gives nothing more";
    }
  }
}

// ---- Weights ---------------------------------------------------------------------

// Descending quantiles 1000 - k: a frequency f sits at per mille 1000 - f.
u32 Quantile(u32 k) { return 1000 - k; }

TEST(PYCandSearchWeight, EveryKindOnTheBaseCurve) {
  Engine e;
  e.Base({{u"中", "zhong", 1234}, {u"国", "guo", 777}});  // Nb = 2
  e.User({{u"中国", "zhong'guo", 1000}, {u"中果", "zhong'guo", 500}, {u"钟国", "zhong'guo", 0}});
  // Nc = 4 > Nb: per mille 0, 250, 500, 750.
  e.Core({{u"忠国", "zhong'guo", 1000},
          {u"种果", "zhong'guo", 750},
          {u"众果", "zhong'guo", 500},
          {u"重果", "chong'guo", 250}},
         Quantile);
  e.Category(KQ_DICT_ID_CATEGORY, {{u"中锅", "zhong'guo", 1000}, {u"钟锅", "zhong'guo", 1}},
             KQ_DICT_ID_CATEGORY, Quantile);
  e.Start();
  const _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
  auto id = [&](u8 slot, const char16_t *t, const char *p) {
    std::vector<u16> ids = Ids(t, p);
    return PYDict_FindPhraseIdByData(c->pList[slot].pState, ids.data(), (u8)ids.size());
  };
  u8 cat = (u8)(c->nCoreSlot + 1);
  struct Case {
    const char *name;
    _PY_PHRASE_REF ref;
    u32 cost;
  } cases[] = {
      {"base: stored cost", {id(0, u"中", "zhong"), 0}, 1234},
      {"user at the largest weight: C[400]", {id(1, u"中国", "zhong'guo"), 1}, 5000},
      {"user at half of it: C[580]", {id(1, u"中果", "zhong'guo"), 1}, 6800},
      {"user at weight 0: C[760]", {id(1, u"钟国", "zhong'guo"), 1}, 8600},
      {"core at per mille 0: C[100]", {id(c->nCoreSlot, u"忠国", "zhong'guo"), c->nCoreSlot}, 2000},
      {"core at 250: C[550]", {id(c->nCoreSlot, u"种果", "zhong'guo"), c->nCoreSlot}, 6500},
      {"core at 500 reaches index 1000: C[999]",
       {id(c->nCoreSlot, u"众果", "zhong'guo"), c->nCoreSlot},
       10990},
      {"core beyond the base: default", {id(c->nCoreSlot, u"重果", "chong'guo"), c->nCoreSlot}, 30000},
      {"category at 0: C[500]", {id(cat, u"中锅", "zhong'guo"), cat}, 6000},
      {"category at 999: C[999]", {id(cat, u"钟锅", "zhong'guo"), cat}, 10990},
      {"sentence end", {PY_PHRASE_ID_EOS, PY_SEARCH_SLOT_NONE}, 2000},
      {"a key: default", {0xFFFFFFFFu, PY_SEARCH_SLOT_NONE}, 30000},
      {"slot outside the list: default", {id(0, u"中", "zhong"), 60}, 30000},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(PYCandSearch_GetPhraseWeight(c, &k.ref), k.cost);
  }
}

// The largest weight of a damaged or foreign user image may be 0 or lie
// below a phrase's weight; the cost stays on the curve at C[400].
TEST(PYCandSearchMend, UserCostClampsToTheCurve) {
  Engine e;
  e.Base({{u"中", "zhong", 1}}, Params{}, [](u32 k) { return k < 1000 ? 1000 + 10 * k : 0xDEADu; });
  e.User({{u"中国", "zhong'guo", 500}, {u"钟国", "zhong'guo", 100}});
  e.Core({{u"中", "zhong", 1}});
  e.Start();
  _PY_DICT_STATE *s = e.search->pList[1].pState;
  std::vector<u16> ids = Ids(u"中国", "zhong'guo");
  _PY_PHRASE_REF ref = {PYDict_FindPhraseIdByData(s, ids.data(), 2), 1};
  u32 *top = PYDict_Pte_Words(s, PY_BLOCK_MAX_WEIGHT);
  struct Case {
    const char *name;
    u32 top;
    u32 cost;
  } cases[] = {{"largest weight 0", 0, 5000},
               {"largest weight below the phrase's", 400, 5000},
               {"intact", 1000, 6800}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    *top = k.top;
    EXPECT_EQ(PYCandSearch_GetPhraseWeight(e.search.get(), &ref), k.cost);
  }
}

TEST(PYCandSearchWeight, BigramMixes) {
  Engine e;
  e.Base({{u"中国", "zhong'guo", 3000}, {u"人民", "ren'min", 4000}, {u"人", "ren", 5000}});
  e.Bigram({{u"中国", "zhong'guo", u"人民", "ren'min", 1000}, {nullptr, nullptr, u"中国", "zhong'guo", 500}});
  e.Core({{u"人民", "ren'min", 10}}, Quantile);
  e.Start();
  const _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
  _PY_PHRASE_REF zg = {e.BaseId(u"中国", "zhong'guo"), 0}, rm = {e.BaseId(u"人民", "ren'min"), 0},
                 ren = {e.BaseId(u"人", "ren"), 0}, bos = {PY_PHRASE_ID_BOS, 255},
                 eos = {PY_PHRASE_ID_EOS, 255};
  std::vector<u16> ids = Ids(u"人民", "ren'min");
  _PY_PHRASE_REF core = {PYDict_FindPhraseIdByData(c->pList[c->nCoreSlot].pState, ids.data(), 2),
                         c->nCoreSlot};
  struct Case {
    const char *name;
    _PY_PHRASE_REF prev, ref;
    u32 cost;
    u32 stored;
  } cases[] = {
      {"stored pair: 0.2 w + 0.8 b", zg, rm, 800 + 800, 1},
      {"begin sentinel's stored pair", bos, zg, 600 + 400, 1},
      {"no pair: 0.8 w + 0.2 B", zg, ren, 4000 + 2000, 0},
      {"a core phrase backs off", zg, core, 4800 + 2000,
       0},  // core at per mille 990: C[991]... default beyond Nb
      {"end sentinel", rm, eos, 1600 + 2000, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    if (k.ref.nSlot == c->nCoreSlot) {
      u32 w = PYCandSearch_GetPhraseWeight(c, &k.ref);
      EXPECT_EQ(PYCandSearch_GetBigramWeight(c, &k.prev, &k.ref), (u32)(0.8 * w + 0.2 * 10000));
    } else {
      EXPECT_EQ(PYCandSearch_GetBigramWeight(c, &k.prev, &k.ref), k.cost);
    }
    EXPECT_EQ(PYCandSearch_HasBigramWeight(c, &k.prev, &k.ref), k.stored);
  }
}

// The graph stops weighing predecessors once none can beat the best one:
// the least weight a target can get after any predecessor must never be
// above what one of them gives it, and is the back-off mix exactly when no
// stored pair leads to it.
TEST(PYCandSearchWeight, LeastBigramWeightBoundsEveryPredecessor) {
  Engine e;
  e.Base({{u"中国", "zhong'guo", 3000},
          {u"人民", "ren'min", 4000},
          {u"人", "ren", 5000},
          {u"美国", "mei'guo", 3500}});
  e.Bigram({{u"中国", "zhong'guo", u"人民", "ren'min", 1000},
            {u"美国", "mei'guo", u"人民", "ren'min", 700},
            {u"人", "ren", u"人民", "ren'min", 9000},
            {nullptr, nullptr, u"中国", "zhong'guo", 500}});
  e.Core({{u"人民", "ren'min", 10}}, Quantile);
  e.Start();
  _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
  _PY_PHRASE_REF zg = {e.BaseId(u"中国", "zhong'guo"), 0}, rm = {e.BaseId(u"人民", "ren'min"), 0},
                 ren = {e.BaseId(u"人", "ren"), 0}, mg = {e.BaseId(u"美国", "mei'guo"), 0},
                 bos = {PY_PHRASE_ID_BOS, 255};
  const _PY_PHRASE_REF prevs[] = {zg, rm, ren, mg, bos};
  auto least = [&](const _PY_PHRASE_REF &ref) {
    _PY_BIGRAM_TARGET t;
    PYCandSearch_GetBigramTarget(c, &ref, &t);
    return PYCandSearch_GetLeastBigramWeight(&t);
  };
  // The table is made with the list, before any graph search: the
  // lightest pair is known at once, and making it again changes nothing.
  EXPECT_EQ(least(rm), 800u + 560u);
  PYCandSearch_PrepareLeastPairs(c);
  EXPECT_EQ(least(rm), 800u + 560u);
  // A list rebuilt over the same images keeps it, and so does one rebuilt
  // after it was dropped.
  PYCandSearch_UpdateFixedDict(c);
  EXPECT_EQ(least(rm), 800u + 560u);
  c->pLeastPairBase = nullptr;
  EXPECT_EQ(least(rm), 800u) << "unknown: a fifth of the phrase's own cost";
  PYCandSearch_UpdateFixedDict(c);
  EXPECT_EQ(least(rm), 800u + 560u);
  struct Case {
    const char *name;
    _PY_PHRASE_REF ref;
    u32 least;
  } cases[] = {
      {"the lightest of three pairs: 0.2 w + 0.8 x 700", rm, 800 + 560},
      {"only the begin's pair leads to it", zg, 600 + 400},
      {"no pair leads to it: 0.8 w + 0.2 B", ren, 4000 + 2000},
      {"no pair, cheaper phrase", mg, 2800 + 2000},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(least(k.ref), k.least);
    u32 lowest = PY_COST_NONE;
    for (const _PY_PHRASE_REF &p : prevs) {
      u32 w = PYCandSearch_GetBigramWeight(c, &p, &k.ref);
      EXPECT_GE(w, least(k.ref));
      lowest = std::min(lowest, w);
    }
    // The bound is met by some predecessor here, so it is the tightest one.
    EXPECT_EQ(lowest, least(k.ref));
  }
}

TEST(PYCandSearchWeight, StoredValuesAndAttributes) {
  Engine e;
  e.Base({{u"中国", "zhong'guo", 3000}, {u"钟国", "zhong'guo", 4000}});
  e.User({{u"中国", "zhong'guo", 800}, {u"中果", "zhong'guo", 300}});
  e.Core({{u"中国", "zhong'guo", 900}, {u"忠国", "zhong'guo", 100}});  // common above 500
  e.Category(KQ_DICT_ID_CONTACTS, {{u"钟果", "zhong'guo", 5}}, KQ_DICT_ID_CONTACTS);
  e.Start();
  _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
  auto ref = [&](u8 slot, const char16_t *t) {
    std::vector<u16> ids = Ids(t, "zhong'guo");
    return _PY_PHRASE_REF{PYDict_FindPhraseIdByData(c->pList[slot].pState, ids.data(), 2), slot};
  };
  u8 core = c->nCoreSlot;
  _PY_PHRASE_REF b1 = ref(0, u"中国"), b2 = ref(0, u"钟国"), u1 = ref(1, u"中国"), u2 = ref(1, u"中果"),
                 c1 = ref(core, u"中国"), c2 = ref(core, u"忠国");
  EXPECT_EQ(PYCandSearch_GetPhraseOriginalWeight(c, &b1), 3000u);
  EXPECT_EQ(PYCandSearch_GetPhraseOriginalWeight(c, &u2), 300u);
  EXPECT_EQ(PYCandSearch_GetPhraseOriginalWeight(c, &c1), 900u);
  EXPECT_LT(PYCandSearch_DictPhraseCompare(c, &b1, &b2), 0);  // lower cost first
  EXPECT_LT(PYCandSearch_DictPhraseCompare(c, &u1, &u2), 0);  // higher weight first
  EXPECT_GT(PYCandSearch_DictPhraseCompare(c, &c2, &c1), 0);
  EXPECT_EQ(PYCandSearch_DictPhraseCompare(c, &b1, &c1), 0);  // different dictionaries
  EXPECT_EQ(PYCandSearch_GetUserWeight(c, &u1), 800u);
  EXPECT_EQ(PYCandSearch_GetUserWeight(c, &c1), 0u);
  EXPECT_EQ(PYCandSearch_GetPhraseInputFreq(c, &u1), 1u);
  EXPECT_EQ(PYCandSearch_GetPhraseInputFreq(c, &b1), 0xFFFFFFFFu);
  EXPECT_EQ(PYCandSearch_IsCommonPhrase(c, &u2), 1u);
  EXPECT_EQ(PYCandSearch_IsCommonPhrase(c, &c1), 1u);
  EXPECT_EQ(PYCandSearch_IsCommonPhrase(c, &c2), 0u);
  EXPECT_EQ(PYCandSearch_IsCommonPhrase(c, &b1), 0u);
  EXPECT_EQ(PYCandSearch_CorrectPhraseVisible(c, &c2, &c1), 1u);
  EXPECT_EQ(PYCandSearch_CorrectPhraseVisible(c, &c1, &c2), 0u);
  EXPECT_EQ(PYCandSearch_GetPhraseLen(c, &c1), 2u);
  _PY_PHRASE_REF key = {0xFFFFFFFFu, 255};
  EXPECT_EQ(PYCandSearch_GetPhraseLen(c, &key), 0u);
  EXPECT_EQ(PYCandSearch_GetPhraseDataPtr(c, &key), nullptr);
  // Repeats: same text in another dictionary repeats; a key item repeats nothing.
  struct Item {
    _PY_PHRASE_REF ref;
    u32 pad[3];
  } items[] = {{b2, {}}, {u1, {}}, {key, {}}};
  EXPECT_EQ(PYCandSearch_IsRepeatPhrase(c, items, 3, sizeof(Item), &c1), 1u);
  EXPECT_EQ(PYCandSearch_IsRepeatPhrase(c, items, 3, sizeof(Item), &c2), 0u);
  EXPECT_EQ(PYCandSearch_IsRepeatPhrase(c, items, 3, sizeof(Item), &key), 0u);
  std::vector<u16> contact = Ids(u"钟果", "zhong'guo"), other = Ids(u"中国", "zhong'guo");
  EXPECT_EQ(PYCandSearch_IsContactPhrase(c, contact.data(), 2), 1u);
  EXPECT_EQ(PYCandSearch_IsContactPhrase(c, other.data(), 2), 0u);
}

TEST(PYCandSearchWeight, UniformCompareFindsThePerMille) {
  std::vector<u32> q(1000);
  for (u32 k = 0; k < 1000; k++) q[k] = k < 600 ? 1000 - k : 100;  // a flat tail
  struct Case {
    u32 frequency;
    u32 expect;
  } cases[] = {{5000, 0}, {1000, 0}, {999, 1}, {401, 599}, {100, 600}, {150, 600}, {1, 999}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.frequency);
    _PY_SEARCH_PERMILLE t = {q.data(), 1000, 999};
    const void *hit = KQGnuBsearch_s(&k.frequency, q.data(), 1000, 4, PYCandSearch_UniformCompare, &t);
    EXPECT_EQ(hit ? t.nFound : 999u, k.expect);
  }
}

// ---- Pronunciation notes -------------------------------------------------------

// The display of a noted phrase never writes past the caller's capacity and
// never writes a character without its mark.
TEST(PYCandSearchMend, NoteDisplayKeepsToTheCapacity) {
  Engine e;
  e.Base({{u"一刹那", "yi'cha'na", 100}, {u"中", "zhong", 200}}, Params{}, LinearCurve, 4, 16);
  {
    _PY_DICT_STATE s{};
    ASSERT_EQ(PYDict_Initialize(&s, &e.base->block), 1u);
    u32 id = e.BaseId(u"一刹那", "yi'cha'na");
    const u8 tones[] = {5, 4, 5, 0};  // only the second character is marked
    ASSERT_EQ(PYDict_CrtPronAppend(&s, id, id, tones, 4), PY_DICT_OK);
  }
  e.Core({{u"一刹那", "yi'cha'na", 10}});
  e.Start();
  _PY_PHRASE_REF base = {e.BaseId(u"一刹那", "yi'cha'na"), 0};
  std::vector<u16> ids = Ids(u"一刹那", "yi'cha'na");
  const _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
  _PY_PHRASE_REF core = {PYDict_FindPhraseIdByData(c->pList[c->nCoreSlot].pState, ids.data(), 3),
                         c->nCoreSlot};
  u32 baseId = 0;
  EXPECT_EQ(PYCandSearch_IsPhraseCrtPron(c, &core, &baseId), base.nPhraseId);
  EXPECT_EQ(baseId, base.nPhraseId);
  const std::u16string full = u"一刹(chà)那";
  struct Case {
    u8 max;
    std::u16string expect;
  } cases[] = {{0, u""}, {1, u"一"}, {2, u"一"}, {6, u"一"}, {7, u"一刹(chà)"}, {8, full}, {40, full}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.max);
    u16 out[48];
    std::fill(std::begin(out), std::end(out), 0xBEEF);
    u8 n = PYCandSearch_GetCrtPronPhraseString(c, &core, out, k.max);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(out), n), k.expect);
    for (u32 i = k.max; i < 48; i++) ASSERT_EQ(out[i], 0xBEEF) << "written past the capacity at " << i;
  }
  _PY_PHRASE_REF plain = {e.BaseId(u"中", "zhong"), 0};
  u16 out[8];
  EXPECT_EQ(PYCandSearch_GetCrtPronPhraseString(c, &plain, out, 8), 0u);
}

// ---- User dictionary -----------------------------------------------------------

TEST(PYCandSearchUser, LearnedPhraseComesFirstAndRollsBack) {
  Engine e;
  e.Base({{u"人民", "ren'min", 100}});
  e.User({});
  e.Core({{u"人民", "ren'min", 900}, {u"仁民", "ren'min", 800}});
  e.Start();
  _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
  std::vector<u16> ids = Ids(u"仁民", "ren'min");
  u32 id = PYCandSearch_InsertByEncode(c, 0, ids.data(), 2, 1000);
  ASSERT_NE(id, PY_PHRASE_ID_NONE);
  EXPECT_EQ(PYCandSearch_FindUsrPhraseId(c, ids.data(), 2), id);
  e.Type("renmin");
  PYCandSearch_Reset(c);
  e.Search(PY_SEARCH_MODE_CAND, 1, e.Last());
  ASSERT_EQ(e.found.size(), 1u);
  EXPECT_EQ(e.found[0].text, u"仁民");
  EXPECT_EQ(e.found[0].slot, c->nUserSlot);
  EXPECT_EQ(e.found[0].id, id);
  EXPECT_EQ(PYCandSearch_RollbackLastInsert(c), 1u);
  EXPECT_EQ(PYCandSearch_RollbackLastInsert(c), 0u);
  EXPECT_EQ(PYCandSearch_FindUsrPhraseId(c, ids.data(), 2), PY_PHRASE_ID_NONE);
  // Deleting hides the text in every dictionary, sentences included.
  std::u16string t = u"人民", p = A("ren'min");
  EXPECT_EQ(PYCandSearch_Delete(c, W(t), 2, W(p), (u16)p.size()), 1u);
  std::vector<u16> rm = Ids(u"人民", "ren'min");
  EXPECT_EQ(PYCandSearch_IsPhraseDeletedByEncode(c, rm.data(), 2), 1u);
  PYCandSearch_Reset(c);
  e.found.clear();
  e.Search(PY_SEARCH_MODE_CAND, 10, e.Last(), 2);
  e.Search(PY_SEARCH_MODE_GRAPH, 10, e.Last(), 2);
  for (auto &f : e.found) EXPECT_NE(f.text, u"人民");
  EXPECT_EQ(PYCandSearch_AddContextPhrase(c, e.BaseId(u"人民", "ren'min"), id), 1u);
}

TEST(PYCandSearchUser, WithoutAUserDictionary) {
  Engine e;
  e.Base({{u"人民", "ren'min", 100}});
  e.Core({{u"人民", "ren'min", 900}});
  e.Start();
  _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
  std::vector<u16> ids = Ids(u"人民", "ren'min");
  std::u16string t = u"人民", p = A("ren'min");
  EXPECT_EQ(PYCandSearch_InsertByEncode(c, 0, ids.data(), 2, 1000), PY_PHRASE_ID_NONE);
  EXPECT_EQ(PYCandSearch_Insert(c, 0, W(t), 2, W(p), (u16)p.size(), 1000), PY_PHRASE_ID_NONE);
  EXPECT_EQ(PYCandSearch_RollbackLastInsert(c), 0u);
  EXPECT_EQ(PYCandSearch_Delete(c, W(t), 2, W(p), (u16)p.size()), 0u);
  EXPECT_EQ(PYCandSearch_FindUsrPhraseId(c, ids.data(), 2), PY_PHRASE_ID_NONE);
  EXPECT_EQ(PYCandSearch_AddContextPhrase(c, 1, 2), 0u);
  EXPECT_EQ(PYCandSearch_IsPhraseDeletedByEncode(c, ids.data(), 2), 0u);
}

}  // namespace

namespace {

// ---- With the built-in dictionaries ------------------------------------------------------

// A phrase learned into the user dictionary (seeded from the core) comes
// first when its keys are typed again, ahead of the seeds and the core.
TEST(PYCandSearchBuiltin, LearnedPhraseComesFirst) {
  Engine e;
  e.Builtin(4u << 20);
  e.Start();
  _PY_CAND_SEARCH_CONTEXT *c = e.search.get();
  ASSERT_NE(c->nUserSlot, PY_SEARCH_SLOT_NONE);
  struct Case {
    const char *keys;
    std::u16string text;
    const char *pinyin;
  } cases[] = {
      {"jintiantianqihenhao", u"今天天气很好", "jin'tian'tian'qi'hen'hao"},
      {"nihao", u"拟好", "ni'hao"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    e.Type(k.keys);
    PYCandSearch_Reset(c);
    e.found.clear();
    e.Search(PY_SEARCH_MODE_CAND, 1, e.Last(), 1);
    if (!e.found.empty()) {
      EXPECT_NE(e.found[0].text, k.text) << "not first before it is learned";
    }
    const u32 *top = PYDict_GetFixedBlock(c->pList[c->nUserSlot].pState, PY_BLOCK_MAX_WEIGHT, nullptr);
    ASSERT_NE(top, nullptr);
    std::vector<u16> ids = Ids(k.text, k.pinyin);
    u32 id = PYCandSearch_InsertByEncode(c, 0, ids.data(), (u8)ids.size(), *top + 1);
    ASSERT_NE(id, PY_PHRASE_ID_NONE);
    PYCandSearch_Reset(c);
    e.found.clear();
    e.Search(PY_SEARCH_MODE_CAND, 1, e.Last(), 2);
    ASSERT_EQ(e.found.size(), 1u);
    EXPECT_EQ(e.found[0].text, k.text);
    EXPECT_EQ(e.found[0].slot, c->nUserSlot);
    EXPECT_EQ(e.found[0].id, id);
  }
}

// With the shipped dictionaries a complete syllable lists its own
// characters first, ahead of the frequent characters of the -ng syllable
// it is a prefix of.
TEST(PYCandSearchBuiltin, WholeSyllableReadingsComeFirst) {
  Engine e;
  e.Builtin();
  e.Start();
  struct Case {
    const char *keys;
    std::u16string first;
    std::u16string partial;  // a frequent character of the longer syllable
  } cases[] = {
      {"xian", u"先", u"向"}, {"hen", u"很", u"横"}, {"ren", u"人", u"仍"},
      {"fan", u"饭", u"放"},  {"lin", u"林", u"领"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    e.Type(k.keys);
    PYCandSearch_Reset(e.search.get());
    e.found.clear();
    // Every whole reading comes before the partial ones: search them all.
    e.Search(PY_SEARCH_MODE_CAND, 2000, e.Last());
    std::vector<std::u16string> texts = e.Texts();
    ASSERT_GE(texts.size(), 2u);
    for (u32 i = 0; i < 2; i++) EXPECT_EQ(e.found[i].match.nPartialCount, 0) << i;
    auto whole = std::find(texts.begin(), texts.end(), k.first);
    auto partial = std::find(texts.begin(), texts.end(), k.partial);
    EXPECT_NE(whole, texts.end());
    EXPECT_NE(partial, texts.end()) << "the partial reading is still offered";
    EXPECT_LT(whole, partial);
  }
}

// m and n are initials as well as the nasal syllables: an abbreviation that
// ends in one finds its phrase like one ending in any other initial, and a
// lone m or n still offers the nasal among its single characters.
TEST(PYCandSearchBuiltin, AbbreviationsEndingInMOrN) {
  Engine e;
  e.Builtin();
  e.Start();
  struct Case {
    const char *keys;
    std::u16string text;
    bool first;  // the first candidate, else among the first 20
  } cases[] = {
      {"zgrm", u"中国人民", true}, {"rm", u"人民", false},
      {"wm", u"我们", true},       {"sm", u"什么", true},
      {"jn", u"今年", false},      {"zhongguorm", u"中国人民", true},
      {"zgr", u"中国人", true},    {"zhongguorenmin", u"中国人民", true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    e.Type(k.keys);
    PYCandSearch_Reset(e.search.get());
    e.found.clear();
    e.Search(PY_SEARCH_MODE_CAND, 20, e.Last());
    std::vector<std::u16string> texts = e.Texts();
    if (texts.empty()) {
      ADD_FAILURE() << "nothing found";
      continue;
    }
    if (k.first)
      EXPECT_EQ(texts[0], k.text);
    else
      EXPECT_NE(std::find(texts.begin(), texts.end(), k.text), texts.end());
  }
  struct Lone {
    const char *keys;
    std::u16string nasal;
    std::u16string initial;  // a character the letter abbreviates
  } lone[] = {{"m", u"呣", u"们"}, {"n", u"嗯", u"你"}, {"ng", u"嗯", u""}};
  for (const Lone &k : lone) {
    SCOPED_TRACE(k.keys);
    e.Type(k.keys);
    PYCandSearch_Reset(e.search.get());
    e.found.clear();
    e.Search(PY_SEARCH_MODE_WORD, 2000, e.Last());
    std::vector<std::u16string> texts = e.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), k.nasal), texts.end());
    if (!k.initial.empty()) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), k.initial), texts.end());
    }
  }
}

}  // namespace
