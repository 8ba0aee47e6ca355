// English trie search: exact lookups, node strings (parent links that loop,
// chains past the walk's depth), and the walk over hand-made alternative
// lists: the modes' costs and end positions, pruning against a full heap,
// completions, and node arrays that lie.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EnDATOperator.h"
#include "EnDict.h"
#include "EnDictFixture.h"
#include "EnSearchExpect.h"
#include "EnSearchFixture.h"

namespace {

using kq_test::EnFind;
using kq_test::EnFound;
using kq_test::EnImage;
using kq_test::EnSearcher;
using kq_test::EnWord;

struct Trie {
  std::map<std::string, u32> nodes;  // before img, which fills it
  EnImage img;
  _EN_SYSTEM_DICT dict{};
  explicit Trie(const std::vector<EnWord> &words = kq_test::EnSearchWords())
      : img(kq_test::EnSystemBlock(words, &nodes)) {
    _KQ_BLOCK b = img.Block();
    EXPECT_EQ(EnDict_InitializeSystem(&dict, &b), 1u);
  }
};

// Alternative lists written by hand: each typed character alone at cost 0,
// or lists given as they are.
struct Input {
  std::vector<std::vector<_EN_ALT_ITEM>> lists;
  std::vector<u8> counts;
  std::vector<const _EN_ALT_ITEM *> items;
  _EN_SEARCH_INPUT in{};
  explicit Input(const std::string &typed) {
    for (unsigned char c : typed) lists.push_back({{0, EnLayout_Code(c), {0, 0, 0}}});
    Seal();
  }
  void Seal() {
    counts.clear(), items.clear();
    for (const auto &l : lists) counts.push_back((u8)l.size()), items.push_back(l.data());
    in = {lists.size(), counts.data(), items.data()};
  }
};

std::vector<EnFound> Walk(EnSearcher &s, const Input &in, u32 mode, u8 tag = 0, u32 adjust = 0,
                          u8 minDepth = 0) {
  EnDATOperator_ResetResuiltHeap(s.pOp, &s.stHeap);
  s.nSteps = EnDATOperator_Search_StartItem(s.pOp, mode, tag, adjust, minDepth, &in.in);
  return s.Take();
}

TEST(EnDATOperator, InstanceInCallerMemory) {
  EXPECT_EQ(EnDATOperator_GetInstanceSize(), 32u);
  EXPECT_EQ(EnDATOperator_Initialize(nullptr, nullptr), nullptr);
  alignas(8) u8 mem[EN_DAT_OPERATOR_SIZE + 8];
  std::memset(mem, 0xA5, sizeof mem);
  int owner = 0;
  _EN_DAT_OPERATOR *op = EnDATOperator_Initialize(mem, &owner);
  ASSERT_EQ((void *)op, (void *)mem);
  EXPECT_EQ(op->pOwner, &owner);
  EXPECT_EQ(op->pNodes, nullptr);
  EXPECT_EQ(op->pHeap, nullptr);
  for (size_t i = EN_DAT_OPERATOR_SIZE; i < sizeof mem; i++) {
    EXPECT_EQ(mem[i], 0xA5) << "wrote past the instance";
  }
  // Without a trie or a heap nothing is walked.
  Input in("he");
  EXPECT_EQ(EnDATOperator_Search_StartItem(op, 0, 0, 0, 0, &in.in), 0u);
  EXPECT_EQ(EnDATOperator_DAT_FindNode(op, reinterpret_cast<const u8 *>("he"), 2), 0u);
  EnDATOperator_AddSystemDictData(op, Trie().dict.pNodes, 1);
  EXPECT_EQ(op->pNodes, nullptr) << "a trie needs node 0 and the root";
}

TEST(EnDATOperator, ExactLookupsAndNodeStrings) {
  Trie t;
  EnSearcher s(t.dict);
  for (const EnWord &w : kq_test::EnSearchWords()) {
    SCOPED_TRACE(w.sText);
    const u8 *p = reinterpret_cast<const u8 *>(w.sText.data());
    const u32 node = EnDATOperator_DAT_FindNode(s.pOp, p, (u8)w.sText.size());
    EXPECT_EQ(node, t.nodes[w.sText]);
    EXPECT_EQ(EnDATOperator_Search_ExactString(s.pOp, p, (u8)w.sText.size()), w.nCost);
    EXPECT_EQ(s.Spell(node), w.sText);
  }
  const u8 *hel = reinterpret_cast<const u8 *>("hel");
  EXPECT_EQ(EnDATOperator_DAT_FindNode(s.pOp, hel, 0), EN_SYSTEM_ROOT);
  EXPECT_EQ(EnDATOperator_Search_ExactString(s.pOp, hel, 0), 0u) << "the root is no word";
  EXPECT_NE(EnDATOperator_DAT_FindNode(s.pOp, hel, 3), 0u);
  EXPECT_EQ(EnDATOperator_Search_ExactString(s.pOp, hel, 3), 0u) << "a prefix is no word";
  EXPECT_EQ(EnDATOperator_DAT_FindNode(s.pOp, reinterpret_cast<const u8 *>("hex"), 3), 0u);
  u8 buf[8];
  std::memset(buf, 0xA5, sizeof buf);
  EXPECT_EQ(EnDATOperator_DAT_GetNodeString(s.pOp, t.nodes["hello"], buf, 0), 0u) << "max 0";
  EXPECT_EQ(buf[0], 0xA5);
  EXPECT_EQ(EnDATOperator_DAT_GetNodeString(s.pOp, t.nodes["hello"], buf, 5), 0u) << "no room for the 0";
  EXPECT_EQ(EnDATOperator_DAT_GetNodeString(s.pOp, t.nodes["hello"], buf, 6), 5u);
  EXPECT_EQ(buf[5], 0);
  EXPECT_EQ(EnDATOperator_DAT_GetNodeString(s.pOp, 0, buf, 8), 0u);
  EXPECT_EQ(EnDATOperator_DAT_GetNodeString(s.pOp, EN_SYSTEM_ROOT, buf, 8), 0u);
  EXPECT_EQ(EnDATOperator_DAT_GetNodeString(s.pOp, t.dict.nNodes, buf, 8), 0u);
  // Decoding is the code table backwards, for every byte that has a code.
  for (u32 c = 0; c < 256; c++) {
    const u8 code = EnLayout_Code((u8)c);
    if (code) {
      EXPECT_EQ(EnDATOperator_DAT_GetDecode(code), c);
    }
  }
  EXPECT_EQ(EnDATOperator_DAT_GetDecode(0), 0u);
  EXPECT_EQ(EnDATOperator_DAT_GetDecode(EN_CODE_COUNT), 0u);
  EXPECT_EQ(EnDATOperator_DAT_GetDecode(1000), 0u);
}

// A block that passes the open checks (every check a node, every base + 66
// inside) with two nodes outside the tree whose parent links name each
// other: spelling either stops after 64 steps with nothing.
TEST(EnDATOperator, NodeStringsStopWhereParentLinksLoop) {
  const u32 n = 300, a = 100, b = 150;
  std::vector<_EN_DAT_NODE> nodes(n, _EN_DAT_NODE{0, 0, 0, 0, 0, 0});
  nodes[EN_SYSTEM_ROOT].nBase = 2;
  nodes[a] = {(i32)(b - 5), b, 10, 10, 10, 10};  // b is a's child 'e'
  nodes[b] = {(i32)(a - 8), a, 10, 10, 10, 10};  // a is b's child 'h'
  EnImage img;
  img.Make(EN_SYSTEM_HEAD_SIZE + n * 12 + EN_CORRECTION_SIZE);
  img.Put(EN_SYSTEM_HEAD_NODES, n);
  img.Put(EN_SYSTEM_HEAD_NODE_AT, EN_SYSTEM_HEAD_SIZE);
  img.Put(EN_SYSTEM_HEAD_CORRECTION_AT, EN_SYSTEM_HEAD_SIZE + n * 12);
  std::memcpy(img.data() + EN_SYSTEM_HEAD_SIZE, nodes.data(), n * 12);
  img.data()[EN_SYSTEM_HEAD_SIZE + n * 12 + EN_CORRECTION_INSERT] = 100;
  _KQ_BLOCK blk = img.Block();
  _EN_SYSTEM_DICT d;
  ASSERT_EQ(EnDict_InitializeSystem(&d, &blk), 1u) << "the loop passes the open checks";
  EnSearcher s(d);
  for (u8 max : {(u8)255, (u8)66, (u8)20}) {
    SCOPED_TRACE(max);
    u8 buf[256];
    std::memset(buf, 0xA5, sizeof buf);
    EXPECT_EQ(EnDATOperator_DAT_GetNodeString(s.pOp, a, buf, max), 0u);
    EXPECT_EQ(EnDict_System_GetNodeString(&d, b, buf, max), 0u);
    const u32 most = max - 1u < 64u ? max - 1u : 64u;
    EXPECT_EQ(buf[0], 0);
    for (u32 i = most; i < sizeof buf; i++) {
      ASSERT_EQ(buf[i], 0xA5) << "wrote at " << i;
    }
  }
  // The walk from the root never meets them.
  EXPECT_TRUE(s.Search("he").empty());
}

// Words longer than the walk's 64 levels: not reached, not spelt; one of
// 64 characters is both.
TEST(EnDATOperator, WordsPastTheStackAreNotReached) {
  const std::string w64(64, 'a'), w70 = std::string(70, 'a') + "b";
  Trie t({{w64, 30, 30}, {w70, 20, 20}});
  EnSearcher s(t.dict);
  const std::vector<EnFound> found = Walk(s, Input("aaa"), EN_SEARCH_MODE_PLAIN);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].sWord, w64);
  u8 buf[255];
  EXPECT_EQ(EnDATOperator_DAT_GetNodeString(s.pOp, t.nodes[w70], buf, sizeof buf), 0u);
  EXPECT_EQ(EnDATOperator_DAT_GetNodeString(s.pOp, t.nodes[w64], buf, sizeof buf), 64u);
}

// The modes over the exact string "hel": costs, end positions and tags.
TEST(EnDATOperator, ModesPriceWordsAndEnds) {
  Trie t;
  EnSearcher s(t.dict);
  struct Case {
    const char *name;
    u32 mode;
    u8 tag, minDepth;
    u32 adjust;
    const char *word;
    u32 cost;
    u8 end;
  };
  const Case cases[] = {
      // Completions in mode 0 pay w x (d + 1) / (5 x end) + 20.
      {"mode 0 completes hello", 0, 0, 0, 0, "hello", 40 + 40 * 5 / 15 + 20, 3},
      {"mode 0 completes help", 0, 0, 0, 0, "help", 50 + 50 * 4 / 15 + 20, 3},
      {"mode 0 completes hell", 0, 0, 0, 0, "hell", 90 + 90 * 4 / 15 + 20, 3},
      {"mode 0 has no shorter word", 0, 0, 0, 0, "he", 0, 0},
      {"mode 1 plain cost", 1, 0, 0, 0, "hello", 40, 3},
      {"mode 3 walks as mode 1", 3, 0, 0, 0, "hello", 40, 3},
      {"the tag moves the end", 1, 7, 0, 0, "hello", 40, 10},
      {"the adjustment moves the end", 1, 0, 0, (u32)-1, "hello", 40, 2},
      {"an end of 0 counts as 1", 0, 0, 0, (u32)-3, "hello", 40 + 40 * 5 / 5 + 20, 0},
      {"mode 2 prefix word", 2, 0, 0, 0, "he", 30, 2},
      {"mode 2 completion", 2, 0, 0, 0, "hello", 40, 5},
      {"mode 2 ends after the tag", 2, 4, 0, (u32)-1, "help", 50, 3 + 4 - 1 + 1},
      {"mode 2 minimum depth drops he", 2, 0, 2, 0, "he", 0, 0},
      {"mode 2 minimum depth keeps hel...", 2, 0, 2, 0, "hell", 90, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<EnFound> found = Walk(s, Input("hel"), c.mode, c.tag, c.adjust, c.minDepth);
    kq_test::EnExpectFound(found, c.word, c.cost, c.end, c.tag);
    if (c.cost && EnFind(found, c.word)) {
      EXPECT_EQ(EnFind(found, c.word)->nNode, t.nodes[c.word]);
    }
  }
  EXPECT_GT(s.nSteps, 0u);
}

// A full heap: a word must cost less than the root, by the cost it would be
// kept at.
TEST(EnDATOperator, AFullHeapTakesOnlyCheaperWords) {
  Trie t;
  EnSearcher s(t.dict, 1);
  struct Case {
    const char *name;
    const char *typed;
    u32 mode, root;
    bool replaced;
  };
  const Case cases[] = {
      {"a word costing the root's cost stays out", "hello", 1, 40, false},
      {"a cheaper word replaces the root", "hello", 1, 41, true},
      // hello completes "hel" at 73: its path and word cost (40) are below a
      // root of 60, its cost is not.
      {"a completion dearer than the root stays out", "hel", 0, 60, false},
      {"a completion at the root's cost stays out", "hel", 0, 73, false},
      {"a cheaper completion replaces the root", "hel", 0, 74, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EnDATOperator_ResetResuiltHeap(s.pOp, &s.stHeap);
    _EN_RESULT *r = (_EN_RESULT *)EnHeap_GetEndPoint(&s.stHeap);
    *r = {c.root, 0, 0, 0, {0, 0}};
    EnHeap_ExtendItem(&s.stHeap);
    Input in(c.typed);
    EnDATOperator_Search_StartItem(s.pOp, c.mode, 0, 0, 0, &in.in);
    ASSERT_EQ(s.stHeap.nCount, 1u);
    EXPECT_EQ(s.aItems[0].nNode, c.replaced ? t.nodes["hello"] : 0u);
  }
}

// Node arrays that did not pass the open checks: children past the end,
// a base of INT32_MIN. The walk reads nothing outside the array (the array
// is copied to exactly its length, so ASan sees any read past it).
TEST(EnDATOperator, WalksStayInsideNodeArraysThatLie) {
  Trie t;
  struct Case {
    const char *name;
    u32 keep;
    i32 rootBase;
  };
  const u32 rootBase = (u32)t.dict.pNodes[EN_SYSTEM_ROOT].nBase;
  const Case cases[] = {
      {"children of h past the end", rootBase + EnLayout_Code('h') + 1, 0},
      {"the root's children past the end", rootBase + 3, 0},
      {"a base of INT32_MIN", t.dict.nNodes, INT32_MIN},
      {"a base past the end", t.dict.nNodes, (i32)t.dict.nNodes},
      {"a negative base", t.dict.nNodes, -(i32)rootBase},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<_EN_DAT_NODE> nodes(t.dict.pNodes, t.dict.pNodes + c.keep);
    if (c.rootBase) nodes[EN_SYSTEM_ROOT].nBase = c.rootBase;
    EnSearcher s(nodes.data(), (u32)nodes.size(), t.dict.pCorrection);
    const std::vector<EnFound> found = s.Search("hello");
    if (c.rootBase < 0 && c.rootBase != INT32_MIN) {
      EXPECT_NE(EnFind(found, "hello"), nullptr) << "the sign carries nothing";
      continue;
    }
    EXPECT_EQ(EnFind(found, "hello"), nullptr);
    for (const EnFound &f : found) {
      EXPECT_LT(f.nNode, nodes.size());
    }
  }
}

TEST(EnDATOperator, RefusesInputsItCannotWalk) {
  Trie t;
  EnSearcher s(t.dict);
  Input empty("");
  EXPECT_EQ(Walk(s, empty, 1).size(), 0u);
  EXPECT_EQ(s.nSteps, 0u);
  Input at64(std::string(64, 'a'));
  Walk(s, at64, 1);
  EXPECT_GT(s.nSteps, 0u) << "64 positions fill the stack exactly";
  Input at65(std::string(65, 'a'));
  Walk(s, at65, 1);
  EXPECT_EQ(s.nSteps, 0u) << "65 positions do not fit";
  Input holes("he");
  holes.items[1] = nullptr;
  Walk(s, holes, 1);
  EXPECT_EQ(s.nSteps, 0u) << "a position with items but no list";
  // Codes beyond the table and code 0 are never children.
  Input odd("he");
  odd.lists[1].push_back({0, 0, {0, 0, 0}});
  odd.lists[1].push_back({0, 200, {0, 0, 0}});
  odd.Seal();
  EXPECT_NE(EnFind(Walk(s, odd, 1), "hello"), nullptr);
  // A heap of other items.
  std::vector<u64> other(8);
  _EN_HEAP h;
  EnHeap_Initialize(&h, other.data(), 4, 8, EnDATOperator_CompareResult, nullptr);
  EnDATOperator_ResetResuiltHeap(s.pOp, &h);
  Input in("he");
  EXPECT_EQ(EnDATOperator_Search_StartItem(s.pOp, 1, 0, 0, 0, &in.in), 0u);
  EXPECT_EQ(h.nCount, 0u);
  EXPECT_EQ(EnDATOperator_AddSteps(0xFFFFFFF0u, 0x20u), EN_STEPS_MAX);
  EXPECT_EQ(EnDATOperator_AddSteps(1, 2), 3u);
}

}  // namespace
