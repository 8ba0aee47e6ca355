// Key-string splitting, syllable variants and matching over the built-in
// tables: the incremental lattice against one built at once (a seeded
// property walk over full Pinyin, every shuangpin scheme and nine-key), the
// documented edge cases as tables, the option switches, the mends, and the
// matchers on small phrases built here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PYSplit.h"
#include "PYSplitInt.h"

namespace {

std::string Hex(u32 v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// One lattice over the built-in tables, in its own node buffer.
struct Lattice {
  _PY_PINYIN pinyin;
  _KQ_ENGINE_OPTION option;
  _PY_SPLIT_CONTEXT ctx;
  std::vector<u64> buffer;
  std::vector<u16> keys, attrs;
  std::vector<_PY_SPLIT_FIXED_ITEM> fixed;
  u8 caret = 0, commitEnd = 0;

  explicit Lattice(u8 scheme = PY_SCHEME_FULL_PINYIN, u32 nodes = PY_SPLIT_KEY_MAX) {
    KQOption_SetDefault(&option);
    EXPECT_EQ(PYPinyin_Initialize(&pinyin, &G_PY_PINYIN_DATA), 1u);
    buffer.assign(nodes * sizeof(_PY_SPLIT_NODE) / 8 + 1, 0x5A5A5A5A5A5A5A5Aull);  // poisoned
    EXPECT_EQ(
        PYSplit_Initialize(&ctx, &pinyin, &option, buffer.data(), (u32)(nodes * sizeof(_PY_SPLIT_NODE))), 1u);
    SetScheme(scheme);
  }
  void SetScheme(u8 id) {
    _PY_KEYMAP_SCHEME s{};
    s.nId = id;
    EXPECT_EQ(PYSplit_SetScheme(&ctx, &s), 1u);
  }
  void Run() {
    PYSplit_Process(&ctx, keys.data(), attrs.data(), (u8)keys.size(), caret, commitEnd, fixed.data(),
                    (u8)fixed.size());
  }
  // The whole string at once, caret at the end.
  void Type(const std::string &s) {
    keys.assign(s.begin(), s.end());
    attrs.assign(keys.size(), 0);
    caret = (u8)keys.size();
    Run();
  }
  void Insert(u16 key, u16 attr = 0) {
    keys.insert(keys.begin() + caret, key);
    attrs.insert(attrs.begin() + caret, attr);
    caret++;
    Run();
  }
  void Backspace() {
    if (caret == 0) return;
    keys.erase(keys.begin() + caret - 1);
    attrs.erase(attrs.begin() + caret - 1);
    caret--;
    Run();
  }
  void Caret(u8 at) {
    caret = at;
    Run();
  }
  u16 Id(const char *syllable) const {
    return PYPinyin_GetPinyinIdByStr(&pinyin, syllable, (u16)strlen(syllable));
  }
  const _PY_SPLIT_NODE &Node(u32 i) const { return ctx.pNode[i]; }
  const _PY_SPLIT_PINYIN_LINK &Link(u32 i, const char *syllable) const {
    return ctx.pNode[i].aLink[Id(syllable)];
  }
  u16 Enc(u16 unicode, const char *syllable) const {
    return PYPinyin_GetEncodeId(&pinyin, unicode, Id(syllable));
  }
};

std::string Syllable(const Lattice &l, u32 id) {
  return std::string(PYPinyin_GetPinyinPtr(&l.pinyin, (u16)id), PYPinyin_GetPinyinLen(&l.pinyin, (u16)id));
}

// Everything the readers of a lattice can see, one node a line; what only
// describes the last call (first changed node, caret node, fixed changed)
// is left out. Used to compare lattices and to show one when a test fails.
std::string Dump(const Lattice &l) {
  const _PY_SPLIT_CONTEXT &c = l.ctx;
  std::string o = "nodes " + std::to_string(c.nNodeCount) + " end " + std::to_string(c.nConvertedEnd) +
                  " begin " + std::to_string(c.nMatchBegin) + " fixed " + std::to_string(c.nFixedCount) +
                  "\n";
  u32 total = PYPinyin_GetPinyinTotal(&l.pinyin);
  for (u32 i = 0; i < c.nNodeCount; i++) {
    const _PY_SPLIT_NODE &n = c.pNode[i];
    o += std::to_string(i) + " '" + (char)c.aKey[i] + "' attr " + Hex(c.aKeyAttr[i]) + " eff " +
         (char)c.aEffectiveKey[i] + " fix " + std::to_string(c.aFixedMark[i]) + " valid " +
         std::to_string(n.nValidKey) + " type " + Hex(n.nNodeType) + " path " + Hex(n.nPathType) + " cost " +
         std::to_string(n.nPathCost) + " syl " + std::to_string(n.nSyllableMin) + ".." +
         std::to_string(n.nSyllableMax) + " skip " + std::to_string(n.nBackSkip) + "/" +
         std::to_string(n.nForeSkip) + " hits";
    for (u32 k = 0; k < 8; k++) o += n.aLengthHit[k] ? " " + std::to_string(k) : "";
    o += "\n  strings";
    for (u32 k = 0; k < n.nKeyStringCount; k++) o += std::string(" ") + n.aKeyString[k];
    o += "\n  back";
    for (u32 k = 0; k < n.nBackLinkCount; k++) {
      const _PY_SPLIT_BACK_LINK &b = n.aBackLink[k];
      o += " " + std::string(1, (char)b.nLead) + "/" + std::to_string(b.nType) + "@" +
           std::to_string(b.nBegin) + "m" + Hex(b.nPredMask);
    }
    o += "\n  sj";
    for (u32 k = 0; k < n.nSuperJianpinCount; k++) {
      const _PY_SPLIT_BACK_LINK &b = n.aSuperJianpinLink[k];
      o += " " + std::string(1, (char)b.nLead) + "/" + std::to_string(b.nType) + "@" +
           std::to_string(b.nBegin);
    }
    o += "\n";
    for (u32 id = 0; id < PY_PINYIN_ID_CAPACITY; id++) {
      const _PY_SPLIT_PINYIN_LINK &k = n.aLink[id];
      static const _PY_SPLIT_PINYIN_LINK zero{};
      if (memcmp(&k, &zero, sizeof k) == 0) continue;
      o += "  " + (id < total ? Syllable(l, id) : "#" + std::to_string(id)) + " m" + Hex(k.nMatchFlags) +
           " f" + Hex(k.nForeFlags);
      for (u32 t = 0; t < 4; t++) o += " " + std::to_string(k.aBegin[t]) + ">" + std::to_string(k.aNext[t]);
      o += "\n";
    }
  }
  return o;
}

// ---- The incremental lattice equals the one built at once ----

// Keys a user of the scheme types: syllables, their abbreviations, typos and
// separators for full Pinyin; the scheme's key list for shuangpin; digits
// for nine-key.
std::string RandomKeys(std::mt19937 &rng, const Lattice &l, u8 scheme, u32 n) {
  std::string s;
  auto pick = [&](u32 m) { return (u32)(rng() % m); };
  if (scheme == PY_SCHEME_FULL_PINYIN) {
    u32 total = PYPinyin_GetPinyinTotal(&l.pinyin);
    while (s.size() < n) {
      u32 r = pick(10);
      std::string syl = Syllable(l, 2 + pick(total - 2));
      if (r < 6)
        s += syl;
      else if (r < 8)
        s += syl.substr(0, 1 + pick((u32)syl.size()));
      else if (r < 9)
        s += (char)('a' + pick(26));
      else
        s += '\'';
    }
  } else if (scheme == PY_SCHEME_NINE_KEY) {
    while (s.size() < n) s += pick(12) == 0 ? '\'' : (char)('2' + pick(8));
  } else {
    const _PY_KEYMAP_SCHEME *sc = G_PY_KEYMAP_SCHEMES[scheme];
    while (s.size() < n) s += pick(10) == 0 ? '\'' : sc->pKeys[pick(sc->nKeyTotal)];
  }
  s.resize(n);
  return s;
}

// Random edits: typing at the caret, Backspace, caret moves, now and then a
// key with an attribute, a selection end or a chosen syllable.
void RandomSession(std::mt19937 &rng, Lattice &inc, u8 scheme, bool choose) {
  auto pick = [&](u32 m) { return (u32)(rng() % m); };
  std::string text = RandomKeys(rng, inc, scheme, 4 + pick(18));
  for (char ch : text) inc.Insert((u8)ch);
  for (u32 step = 0, steps = 6 + pick(20); step < steps; step++) {
    u32 op = pick(choose ? 12 : 10);
    if (op < 3) {
      inc.Insert((u8)RandomKeys(rng, inc, scheme, 1)[0]);
    } else if (op < 5) {
      inc.Backspace();
    } else if (op < 7) {
      inc.Caret((u8)pick((u32)inc.keys.size() + 1));
    } else if (op < 8) {
      std::string more = RandomKeys(rng, inc, scheme, 1 + pick(6));
      for (char ch : more) inc.Insert((u8)ch);
    } else if (op < 9) {
      if (inc.keys.size() < PY_SPLIT_KEY_MAX) inc.Insert((u8)('A' + pick(26)), 1);
    } else if (op < 10) {
      inc.caret = (u8)inc.keys.size();
      inc.Run();
    } else if (op < 11) {
      // Choose a spelling at the match begin, as the syllable bar offers it.
      u32 at = inc.ctx.nMatchBegin;
      for (u32 j = at; j < inc.ctx.nNodeCount && j < at + 6; j++) {
        const _PY_SPLIT_NODE &n = inc.Node(j);
        for (u32 k = 0; k < n.nKeyStringCount; k++) {
          if (strlen(n.aKeyString[k]) != j - at + 1 || pick(3)) continue;
          _PY_SPLIT_FIXED_ITEM it{};
          for (u32 x = 0; x < j - at + 1; x++) it.szText[x] = (u8)n.aKeyString[k][x];
          it.nFirstKey = (u8)at;
          it.nKeyCount = (u8)(j - at + 1);
          inc.fixed.push_back(it);
          inc.Run();
          j = 99;
          break;
        }
      }
    } else {
      if (!inc.fixed.empty() && pick(2))
        inc.fixed.pop_back();
      else
        inc.commitEnd = (u8)pick((u32)inc.keys.size() + 1);
      inc.Run();
    }
  }
}

TEST(PYSplit, IncrementalLatticeEqualsOneBuiltAtOnce) {
  const u8 schemes[] = {2, 1, 3, 4, 5, 6, 7, 8, 9};
  std::mt19937 rng(20240611);
  for (u8 scheme : schemes) {
    for (u32 round = 0; round < 40; round++) {
      Lattice inc(scheme);
      bool choose = round % 2 == 1;
      RandomSession(rng, inc, scheme, choose);
      // Fixed items that no longer fit the keys are kept but change nothing.
      Lattice once(scheme);
      once.keys = inc.keys;
      once.attrs = inc.attrs;
      once.caret = inc.caret;
      once.commitEnd = inc.commitEnd;
      once.fixed = inc.fixed;
      once.Run();
      std::string a = Dump(inc), b = Dump(once);
      ASSERT_EQ(a, b) << "scheme " << int(scheme) << " round " << round << " keys "
                      << std::string(inc.keys.begin(), inc.keys.end()) << " caret " << int(inc.caret);
    }
  }
}

}  // namespace

namespace {

// ---- Lifecycle and bounds ----

TEST(PYSplit, InitializeSizesTheBufferFromOneLayout) {
  _PY_PINYIN p;
  ASSERT_EQ(PYPinyin_Initialize(&p, &G_PY_PINYIN_DATA), 1u);
  _KQ_ENGINE_OPTION o;
  KQOption_SetDefault(&o);
  _PY_SPLIT_CONTEXT c;
  const u32 size = PYSplit_GetInstanceSize(0);
  EXPECT_EQ(size, PY_SPLIT_KEY_MAX * sizeof(_PY_SPLIT_NODE));
  std::vector<u64> buf(size / 8 + 1);
  EXPECT_EQ(PYSplit_Initialize(&c, &p, &o, buf.data(), size), 1u);
  EXPECT_EQ(c.nNodeCapacity, PY_SPLIT_KEY_MAX);
  EXPECT_EQ(c.nSchemeId, PY_SCHEME_FULL_PINYIN);
  EXPECT_EQ(PYSplit_Initialize(&c, &p, &o, buf.data(), sizeof(_PY_SPLIT_NODE) - 1), 0u) << "one byte short";
  EXPECT_EQ(PYSplit_Initialize(&c, &p, &o, (u8 *)buf.data() + 4, size), 0u) << "misaligned";
  EXPECT_EQ(PYSplit_Initialize(&c, nullptr, &o, buf.data(), size), 0u);
  EXPECT_EQ(PYSplit_Initialize(&c, &p, &o, nullptr, size), 0u);
  EXPECT_EQ(PYSplit_Initialize(&c, &p, &o, buf.data(), 3 * sizeof(_PY_SPLIT_NODE) + 5), 1u);
  EXPECT_EQ(c.nNodeCapacity, 3);
}

TEST(PYSplit, KeysBeyondTheLatticeAreIgnored) {
  // A buffer of 8 nodes with a poisoned word behind it.
  Lattice l(PY_SCHEME_FULL_PINYIN, 8);
  const u64 guard = l.buffer.back();
  l.Type("zhongguorenmin");
  EXPECT_EQ(l.ctx.nNodeCount, 8);
  EXPECT_EQ(l.buffer.back(), guard);
  Lattice big;
  std::string s(70, 'a');
  big.keys.assign(s.begin(), s.end());
  big.attrs.assign(70, 0);
  big.caret = 70;
  std::vector<_PY_SPLIT_FIXED_ITEM> items(80);
  PYSplit_Process(&big.ctx, big.keys.data(), big.attrs.data(), 70, 70, 0, items.data(), 80);
  EXPECT_EQ(big.ctx.nNodeCount, PY_SPLIT_KEY_MAX);
  EXPECT_EQ(big.ctx.nFixedCount, PY_SPLIT_FIXED_MAX);
  // Missing keys or attributes change nothing.
  PYSplit_Process(&big.ctx, nullptr, big.attrs.data(), 3, 3, 0, nullptr, 0);
  PYSplit_Process(&big.ctx, big.keys.data(), nullptr, 3, 3, 0, nullptr, 0);
  EXPECT_EQ(big.ctx.nNodeCount, PY_SPLIT_KEY_MAX);
}

TEST(PYSplit, ListsStayBoundedAndKeyStringsUnique) {
  // Nine-key digits read as many letters: back links, super-jianpin links
  // and key strings all fill up.
  const char *inputs[] = {"9494949494949494", "7777777777", "2222222222222222222222", "94664'94664"};
  for (const char *in : inputs) {
    SCOPED_TRACE(in);
    Lattice l(PY_SCHEME_NINE_KEY);
    l.Type(in);
    for (u32 i = 0; i < l.ctx.nNodeCount; i++) {
      const _PY_SPLIT_NODE &n = l.Node(i);
      EXPECT_LE(n.nBackLinkCount, PY_SPLIT_BACK_LINK_MAX);
      // Links on a best path come first, so a full list drops restricted ones.
      for (u32 k = 1; k < n.nBackLinkCount; k++) {
        EXPECT_FALSE(n.aBackLink[k - 1].nPredMask != PY_PRED_ANY && n.aBackLink[k].nPredMask == PY_PRED_ANY)
            << k;
      }
      EXPECT_LE(n.nSuperJianpinCount, PY_SPLIT_SJ_LINK_MAX);
      EXPECT_LE(n.nKeyStringCount, PY_SPLIT_KEY_STRING_MAX);
      for (u32 a = 0; a < n.nKeyStringCount; a++) {
        EXPECT_LT(strlen(n.aKeyString[a]), PY_SPLIT_KEY_STRING_LEN);
        for (u32 b = a + 1; b < n.nKeyStringCount; b++) EXPECT_STRNE(n.aKeyString[a], n.aKeyString[b]);
      }
    }
  }
}

// ---- The lattice (edge cases) ----

TEST(PYSplit, TypingAndDeletingTouchOnlyTheEnd) {
  Lattice l;
  l.Type("zhongguo");
  for (const char *more : {"r", "e", "n"}) {
    l.Insert((u8)more[0]);
    EXPECT_GE(l.ctx.nFirstChangedNode + 1u, l.ctx.nNodeCount - 1u) << more;
  }
  // Backspace: nothing continues into the removed node.
  l.Backspace();
  for (u32 f = 0; f < l.ctx.nNodeCount; f++) {
    for (u32 id = 0; id < PY_PINYIN_ID_CAPACITY; id++) {
      for (u32 t = 0; t < 4; t++) EXPECT_LE(l.Node(f).aLink[id].aNext[t], l.ctx.nNodeCount);
    }
  }
  // The same keys with the caret inside only record the caret node (with
  // corrections on, the corrected syllables also follow the caret).
  l.option.nCorrection = 0;
  l.Type(std::string(l.keys.begin(), l.keys.end()));
  std::string before = Dump(l);
  l.Caret(3);
  EXPECT_EQ(l.ctx.nCaretNode, 3);
  EXPECT_EQ(l.ctx.nFirstChangedNode, l.ctx.nNodeCount);
  EXPECT_EQ(Dump(l), before);
  // Any change of keys clears the caret node.
  l.Insert('x');
  EXPECT_EQ(l.ctx.nCaretNode, 0);
}

TEST(PYSplit, PathCosts) {
  struct Case {
    const char *name;
    u8 scheme;
    const char *keys;
    std::vector<u16> costs;
  } cases[] = {
      {"unmatched keys cost 256 each", 2, "vvv", {256, 512, 768}},
      {"zhang is one full syllable", 2, "zhang", {1, 1, 0, 0, 0}},
      // zh'o'n: a lone n costs what an initial costs, its nasal reading too.
      {"a trailing initial costs 1 under full Pinyin", 2, "zhongg", {1, 1, 1, 2, 0, 1}},
      {"a trailing initial is free under nine-key", 1, "946644", {1, 0, 0, 0, 0, 0}},
      {"a separator costs what the node before it does", 2, "xi'an", {1, 0, 0, 0, 0}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Lattice l(k.scheme);
    l.Type(k.keys);
    std::vector<u16> got;
    for (u32 i = 0; i < l.ctx.nNodeCount; i++) got.push_back(l.Node(i).nPathCost);
    EXPECT_EQ(got, k.costs) << Dump(l);
  }
}

TEST(PYSplit, BestPathMarks) {
  Lattice l;
  l.Type("zhang");
  // Only the full syllable lies on the best path at the last node.
  EXPECT_TRUE(l.Link(4, "zhang").nMatchFlags & PY_MATCH_PATH_FULL);
  EXPECT_EQ(l.Node(4).nPathType, PY_SPLIT_TYPE_FULL);
  EXPECT_EQ(l.Node(4).nBackLinkCount, 2) << Dump(l);  // zhang from key 0, ang... n'g
  // zhon followed by g: the partial at n stays off the path.
  l.Type("zhong");
  EXPECT_TRUE(l.Link(3, "zhong").nMatchFlags & PY_MATCH_PARTIAL);
  EXPECT_FALSE(l.Link(3, "zhong").nMatchFlags & PY_MATCH_PATH_PARTIAL);
  // A separator: node type exactly 0x08, skipped both ways.
  l.Type("xi'an");
  EXPECT_EQ(l.Node(2).nNodeType, PY_SPLIT_TYPE_SEPARATOR);
  EXPECT_EQ(l.Node(2).nBackSkip, 1);
  EXPECT_EQ(l.Node(2).nForeSkip, 3);
  EXPECT_FALSE(l.Link(4, "xian").nMatchFlags & PY_MATCH_FULL);
  // Under nine-key a trailing initial is free and marked so.
  Lattice n(PY_SCHEME_NINE_KEY);
  n.Type("946644");
  EXPECT_TRUE(n.Link(5, "guo").nMatchFlags & PY_MATCH_FREE_INITIAL) << Dump(n);
}

// m and n are initials and also whole syllables (the nasals). As the last
// key of an abbreviation they read the initial; the nasal stays a reading of
// the same keys at an initial's cost, and strings that are no initial (ng,
// hm) still spell their nasal in full. No spelled syllable splits off a
// nasal n at no cost (xi'a'n).
TEST(PYSplit, NasalLettersAbbreviateLikeInitials) {
  struct Case {
    const char *name;
    u8 scheme;
    const char *keys;
    const char *syllable;  // its link at the last node
    u16 path;              // the on-path bits it has there
    u16 cost;              // of the last node
  } cases[] = {
      {"zgrm ends in the initial of min", 2, "zgrm", "min", PY_MATCH_PATH_INITIAL, 4},
      {"rm", 2, "rm", "min", PY_MATCH_PATH_INITIAL, 2},
      {"wm", 2, "wm", "men", PY_MATCH_PATH_INITIAL, 2},
      {"zgrn", 2, "zgrn", "nin", PY_MATCH_PATH_INITIAL, 4},
      {"a lone m reads its nasal as an initial", 2, "m", "m", PY_MATCH_PATH_INITIAL, 1},
      {"a lone m abbreviates", 2, "m", "men", PY_MATCH_PATH_INITIAL, 1},
      {"a lone n reads its nasal as an initial", 2, "n", "n", PY_MATCH_PATH_INITIAL, 1},
      {"zgr is unchanged", 2, "zgr", "ren", PY_MATCH_PATH_INITIAL, 3},
      {"ng spells its nasal", 2, "ng", "ng", PY_MATCH_PATH_FULL, 0},
      {"hm spells its nasal", 2, "hm", "hm", PY_MATCH_PATH_FULL, 0},
      {"renmin is spelled", 2, "renmin", "min", PY_MATCH_PATH_FULL, 0},
      {"xian splits off no nasal", 2, "xian", "n", 0, 0},
      {"shuangpin: a lone m abbreviates", 3, "m", "men", PY_MATCH_PATH_INITIAL, 1},
      {"nine-key: 6 ends an abbreviation", 1, "946", "men", PY_MATCH_PATH_INITIAL, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Lattice l(k.scheme);
    l.Type(k.keys);
    u32 last = l.ctx.nNodeCount - 1u;
    u16 on = l.Link(last, k.syllable).nMatchFlags & (PY_MATCH_PATH_FULL | PY_MATCH_PATH_INITIAL);
    EXPECT_EQ(on, k.path) << Dump(l);
    EXPECT_EQ(l.Node(last).nPathCost, k.cost);
  }
}

TEST(PYSplit, CorrectedLimits) {
  Lattice l;
  struct Case {
    u32 correction, more;
    u8 limits[7];
  } cases[] = {{0, 0, {0, 0, 0, 0, 0, 0, 0}},
               {0, 1, {0, 0, 0, 0, 0, 0, 0}},
               {1, 0, {1, 1, 1, 1, 1, 1, 1}},
               {1, 1, {1, 1, 2, 2, 3, 3, 3}}};
  for (const Case &k : cases) {
    PYSplit_SetCortPinMaxNum(&l.ctx, k.correction, k.more);
    for (u32 n = 0; n < 7; n++) EXPECT_EQ(l.ctx.aCortLimit[n], k.limits[n]) << k.correction << k.more << n;
  }
}

TEST(PYSplit, StrategiesFollowTheCurrentScheme) {
  Lattice l;
  struct Case {
    u8 id;
    u32 a, b;
  } cases[] = {{2, 1, 0}, {1, 0, 1}, {3, 0, 0}, {9, 0, 0}};
  for (const Case &k : cases) {
    l.SetScheme(k.id);
    EXPECT_EQ(l.ctx.nSchemeId, k.id);
    EXPECT_EQ(l.ctx.nStrategyA, k.a);
    EXPECT_EQ(l.ctx.nStrategyB, k.b);
  }
  // A refused custom record leaves full Pinyin current, and its strategies.
  _PY_KEYMAP_SCHEME bad{};
  bad.nId = 12;
  EXPECT_EQ(PYSplit_SetScheme(&l.ctx, &bad), 0u);
  EXPECT_EQ(l.ctx.nSchemeId, PY_SCHEME_FULL_PINYIN);
  EXPECT_EQ(l.ctx.nStrategyA, 1u);
  PYSplit_SetStrategy(&l.ctx, 2);
  EXPECT_EQ(l.ctx.nStrategyA + l.ctx.nStrategyB, 0u);
  PYSplit_SetStrategy(&l.ctx, 7);
  EXPECT_EQ(l.ctx.nStrategyA + l.ctx.nStrategyB, 0u);
  PYSplit_SetStrategy(&l.ctx, 0);
  EXPECT_EQ(l.ctx.nStrategyB, 1u);
}

u16 *Text(_PY_SPLIT_FIXED_ITEM *it, const char *s) {
  for (u32 k = 0; s[k]; k++) it->szText[k] = (u8)s[k];
  return it->szText;
}

TEST(PYSplit, ChosenSyllables) {
  Lattice l;
  l.Type("xian");
  EXPECT_TRUE(l.Link(3, "xian").nMatchFlags & PY_MATCH_PATH_FULL);
  _PY_SPLIT_FIXED_ITEM xi{}, an{};
  Text(&xi, "xi");
  xi.nFirstKey = 0;
  xi.nKeyCount = 2;
  l.fixed = {xi};
  l.Run();
  EXPECT_EQ(l.ctx.nFixedChanged, 1);
  EXPECT_EQ(l.ctx.nMatchBegin, 2);
  EXPECT_TRUE(l.Link(1, "xi").nMatchFlags & PY_MATCH_PATH_FULL);
  EXPECT_FALSE(l.Link(3, "xian").nMatchFlags & PY_MATCH_PATH_FULL) << "the one-syllable reading is gone";
  EXPECT_TRUE(l.Link(3, "an").nMatchFlags & PY_MATCH_PATH_FULL);
  EXPECT_EQ(l.ctx.aFixedMark[0] + l.ctx.aFixedMark[1], 2);
  // Letters that differ from the keys replace them until validated again.
  Text(&an, "AN");
  an.nFirstKey = 2;
  an.nKeyCount = 2;
  l.fixed = {xi, an};
  l.Run();
  EXPECT_EQ(l.ctx.aEffectiveKey[2], 'A');
  l.fixed = {xi};
  l.Run();
  EXPECT_EQ(l.ctx.aEffectiveKey[2], 'a');
  EXPECT_EQ(l.ctx.aFixedMark[2], 0);
  // Moving the converted end applies every item again.
  l.Type("xianzai");
  l.fixed = {};
  _PY_SPLIT_FIXED_ITEM zai{};
  Text(&zai, "zai");
  zai.nFirstKey = 4;
  zai.nKeyCount = 3;
  l.fixed = {zai};
  l.commitEnd = 4;
  l.Run();
  EXPECT_EQ(l.ctx.nConvertedEnd, 4);
  EXPECT_EQ(l.ctx.nMatchBegin, 7);
  EXPECT_TRUE(l.Link(6, "zai").nMatchFlags & PY_MATCH_PATH_FULL);
  // An item over a key with an attribute is kept and changes nothing.
  Lattice a;
  a.keys = {'x', 'i', 'a', 'n'};
  a.attrs = {0, 1, 0, 0};
  a.caret = 4;
  a.fixed = {xi};
  a.Run();
  EXPECT_EQ(a.ctx.nFixedCount, 1);
  EXPECT_EQ(a.ctx.aFixedMark[0], 0);
}

}  // namespace

namespace {

bool HasString(const _PY_SPLIT_NODE &n, const char *s) {
  for (u32 k = 0; k < n.nKeyStringCount; k++) {
    if (strcmp(n.aKeyString[k], s) == 0) return true;
  }
  return false;
}

// ---- Syllable variants (edge cases) ----

TEST(PYSplitVariant, NineKeyExpandsDigitsWithPruning) {
  Lattice l(PY_SCHEME_NINE_KEY);
  l.Type("94");
  const _PY_SPLIT_NODE &n = l.Node(1);
  for (const char *s : {"xi", "yi", "zh", "zi", "g", "h"})
    EXPECT_TRUE(HasString(n, s)) << s << "\n" << Dump(l);
  for (u32 k = 0; k < n.nKeyStringCount; k++) EXPECT_NE(n.aKeyString[k][0], '9') << n.aKeyString[k];
  EXPECT_TRUE(l.Link(1, "xi").nMatchFlags & PY_MATCH_FULL);
  EXPECT_TRUE(l.Link(1, "zhong").nMatchFlags & PY_MATCH_INITIAL);
  // A digit stands for its letters and itself; other keys for themselves.
  u16 out[8];
  EXPECT_EQ(PYSplit_GetNodeKeymapList(&l.ctx, 0, out, 8, 0), 5);
  EXPECT_EQ(std::u16string((char16_t *)out, 5), u"wxyz9");
  EXPECT_EQ(PYSplit_GetNodeKeymapList(&l.ctx, 0, out, 2, 0), 2);
  EXPECT_EQ(PYSplit_GetNodeKeymapList(&l.ctx, 2, out, 8, 0), 0) << "beyond the keys";
  Lattice a;
  a.keys = {'A', 'b'};
  a.attrs = {1, 0};
  a.caret = 2;
  a.Run();
  EXPECT_EQ(PYSplit_GetNodeKeymapList(&a.ctx, 0, out, 8, 0), 0);
  EXPECT_EQ(PYSplit_GetNodeKeymapList(&a.ctx, 0, out, 8, 1), 1);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(PYSplit_Pte_DigitKeyMatch('9', 'Y'), 1u);
  EXPECT_EQ(PYSplit_Pte_DigitKeyMatch('9', '9'), 1u);
  EXPECT_EQ(PYSplit_Pte_DigitKeyMatch('9', 'a'), 0u);
  EXPECT_EQ(PYSplit_Pte_DigitKeyMatch('y', 'y'), 0u) << "not a digit";
}

TEST(PYSplitVariant, PlainReadingsBeatFuzzyOnes) {
  Lattice l;
  l.option.nFuzzy = PY_FUZZY_Z_ZH;
  // z reads zhong both through the pair and plainly (the usual
  // abbreviation): the plain reading clears the fuzzy mark.
  l.Type("z");
  EXPECT_EQ(l.Link(0, "zhong").nMatchFlags & (PY_MATCH_INITIAL | PY_MATCH_FUZZY_INITIAL), PY_MATCH_INITIAL);
  // zan reads zhan only through the pair: fuzzy.
  l.Type("zan");
  EXPECT_EQ(l.Link(2, "zhan").nMatchFlags & (PY_MATCH_FULL | PY_MATCH_FUZZY_FULL),
            PY_MATCH_FULL | PY_MATCH_FUZZY_FULL);
  EXPECT_EQ(l.Link(2, "zan").nMatchFlags & (PY_MATCH_FULL | PY_MATCH_FUZZY_FULL), PY_MATCH_FULL);
}

TEST(PYSplitVariant, ShuangpinLeadKeysInARow) {
  Lattice l(5);  // lead keys a, e and o
  l.Type("aa");
  EXPECT_TRUE(HasString(l.Node(0), "a"));
  EXPECT_TRUE(HasString(l.Node(1), "aa"));
  EXPECT_FALSE(HasString(l.Node(1), "a")) << "the second lead key starts no syllable of its own";
  // Two keys spell a syllable, one key an initial.
  Lattice s(7);
  s.Type("vs");
  EXPECT_TRUE(s.Link(1, "zhong").nMatchFlags & PY_MATCH_PATH_FULL) << Dump(s);
  EXPECT_FALSE(s.Link(1, "zhong").nMatchFlags & PY_MATCH_PARTIAL) << "no partial syllables under shuangpin";
  // The separator separates here too.
  s.Type("vs'go");
  EXPECT_EQ(s.Node(2).nNodeType, PY_SPLIT_TYPE_SEPARATOR);
  EXPECT_EQ(s.Node(2).nPathCost, 0);
  EXPECT_EQ(s.Node(3).nBackSkip, 3);
  EXPECT_EQ(s.Node(2).nBackSkip, 1);
}

TEST(PYSplitVariant, KeysWithAttributesEndEveryWindow) {
  Lattice l;
  l.keys = {'z', 'h', 'o', 'n', 'g'};
  l.attrs = {0, 1, 0, 0, 0};
  l.caret = 5;
  l.Run();
  EXPECT_EQ(l.Node(1).nSuperJianpinCount, 0);
  EXPECT_EQ(l.Node(1).nNodeType, 0);
  EXPECT_EQ(l.Node(1).nValidKey, 1);
  EXPECT_FALSE(l.Link(4, "zhong").nMatchFlags & PY_MATCH_FULL);
  EXPECT_FALSE(HasString(l.Node(4), "hong"));
  EXPECT_GT(l.Node(0).nSuperJianpinCount, 0);
}

TEST(PYSplitVariant, RulesAndCorrections) {
  // A rule spelling is a plain full match at no cost.
  Lattice l;
  l.Type("bagn");
  EXPECT_EQ(l.Link(3, "bang").nMatchFlags & (PY_MATCH_FULL | PY_MATCH_PATH_FULL | PY_MATCH_CORRECTED),
            PY_MATCH_FULL | PY_MATCH_PATH_FULL);
  EXPECT_EQ(l.Node(3).nPathCost, 0);
  // A typo carries both corrected bits and a corrected back link.
  l.Type("zhonhguo");
  EXPECT_EQ(l.Link(4, "zhong").nMatchFlags & 0x0808, 0x0808) << Dump(l);
  EXPECT_EQ(l.Link(4, "zhong").aBegin[PY_SPLIT_SLOT_CORRECTED], PY_SPLIT_NODE_NONE);
  EXPECT_TRUE(l.Node(4).nNodeType & PY_SPLIT_TYPE_CORRECTED);
  EXPECT_EQ(l.Link(0, "zhong").nForeFlags & 0x0808, 0x0808);
  EXPECT_EQ(l.Link(0, "zhong").aNext[PY_SPLIT_SLOT_CORRECTED], 6) << "the longest typo read wins";
  // Only the standard set without more corrections: xhong is extended only.
  l.Type("xhong");
  EXPECT_FALSE(l.Link(4, "zhong").nMatchFlags & PY_MATCH_CORRECTED);
  l.option.nPlatformMode = 1;
  l.Type("xhong");
  EXPECT_TRUE(l.Link(4, "zhong").nMatchFlags & PY_MATCH_CORRECTED);
}

// Every option mask switches its readings on and off, and a change takes
// effect at the next Process even for the same keys.
TEST(PYSplitVariant, OptionMasksSwitchReadings) {
  struct Case {
    const char *name;
    const char *keys;
    u32 node;
    const char *syllable;
    u16 bit;
    void (*on)(_KQ_ENGINE_OPTION *);
    void (*off)(_KQ_ENGINE_OPTION *);
  } cases[] = {
      {"an/ang pair", "xian", 3, "xiang", PY_MATCH_FULL,
       [](_KQ_ENGINE_OPTION *o) { o->nFuzzy = PY_FUZZY_AN_ANG | PY_FUZZY_IAN_IANG; },
       [](_KQ_ENGINE_OPTION *o) { o->nFuzzy = 0; }},
      {"l/n pair", "lv", 1, "nv", PY_MATCH_FULL, [](_KQ_ENGINE_OPTION *o) { o->nFuzzy = PY_FUZZY_L_N; },
       [](_KQ_ENGINE_OPTION *o) { o->nFuzzy = 0; }},
      {"f/h pair", "fu", 1, "hu", PY_MATCH_FULL, [](_KQ_ENGINE_OPTION *o) { o->nFuzzy = PY_FUZZY_F_H; },
       [](_KQ_ENGINE_OPTION *o) { o->nFuzzy = 0; }},
      {"corrections", "zhonhguo", 4, "zhong", PY_MATCH_CORRECTED,
       [](_KQ_ENGINE_OPTION *o) { o->nCorrection = 1; }, [](_KQ_ENGINE_OPTION *o) { o->nCorrection = 0; }},
      {"rule gn", "bagn", 3, "bang", PY_MATCH_FULL,
       [](_KQ_ENGINE_OPTION *o) { o->nCorrectRuleMask = PY_RULE_GN; },
       [](_KQ_ENGINE_OPTION *o) { o->nCorrectRuleMask = PY_RULE_UEI; }},
      {"rule uei", "chuei", 4, "chui", PY_MATCH_FULL,
       [](_KQ_ENGINE_OPTION *o) { o->nCorrectRuleMask = PY_RULE_UEI; },
       [](_KQ_ENGINE_OPTION *o) { o->nCorrectRuleMask = PY_RULE_GN; }},
      {"rules need corrections", "chuei", 4, "chui", PY_MATCH_FULL,
       [](_KQ_ENGINE_OPTION *o) { o->nCorrection = 1; }, [](_KQ_ENGINE_OPTION *o) { o->nCorrection = 0; }},
      {"more corrections", "xhong", 4, "zhong", PY_MATCH_CORRECTED,
       [](_KQ_ENGINE_OPTION *o) { o->nPlatformMode = 1; },
       [](_KQ_ENGINE_OPTION *o) { o->nPlatformMode = 0; }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Lattice l;
    k.on(&l.option);
    l.Type(k.keys);
    EXPECT_TRUE(l.Link(k.node, k.syllable).nMatchFlags & k.bit) << Dump(l);
    k.off(&l.option);
    l.Run();
    EXPECT_FALSE(l.Link(k.node, k.syllable).nMatchFlags & k.bit);
    k.on(&l.option);
    l.Run();
    EXPECT_TRUE(l.Link(k.node, k.syllable).nMatchFlags & k.bit);
  }
}

// ---- Mended faults ----

TEST(PYSplitMend, BackspaceDropsCorrectionsTheLastKeyForbids) {
  // zhongh is a typo of zhong, except as the last keys: there its extra h
  // is still being typed.
  Lattice l;
  l.Type("zhongh");
  EXPECT_FALSE(l.Link(5, "zhong").nMatchFlags & PY_MATCH_CORRECTED);
  l.Insert('x');
  EXPECT_TRUE(l.Link(5, "zhong").nMatchFlags & PY_MATCH_CORRECTED) << Dump(l);
  l.Backspace();
  EXPECT_FALSE(l.Link(5, "zhong").nMatchFlags & PY_MATCH_CORRECTED) << Dump(l);
  EXPECT_FALSE(l.Node(5).nNodeType & PY_SPLIT_TYPE_CORRECTED);
  EXPECT_FALSE(l.Link(0, "zhong").nForeFlags & PY_FORE_PATH(3));
}

TEST(PYSplitMend, CaretNodeIsZeroUnlessSet) {
  Lattice l;
  l.Type("xianzai");
  l.Caret(4);
  EXPECT_EQ(l.ctx.nCaretNode, 4);
  l.Insert('a');  // keys change: no stale caret node
  EXPECT_EQ(l.ctx.nCaretNode, 0);
  l.Caret(l.keys.size());
  EXPECT_EQ(l.ctx.nCaretNode, 0) << "a caret at the end is not inside the keys";
}

TEST(PYSplitMend, PartialFromKeyZeroIsTheLongest) {
  // 666 reads non and no (keys 1-2), both plain prefixes of nong: the one
  // from key 0 (begin 255) is the longer span and stays.
  Lattice l(PY_SCHEME_NINE_KEY);
  l.Type("666");
  const _PY_SPLIT_PINYIN_LINK &k = l.Link(2, "nong");
  ASSERT_TRUE(k.nMatchFlags & PY_MATCH_PARTIAL) << Dump(l);
  EXPECT_EQ(k.aBegin[PY_SPLIT_SLOT_PARTIAL], PY_SPLIT_NODE_NONE);
}

}  // namespace

namespace {

// Han characters of the matcher cases, by reading.
struct Han {
  u16 unicode;
  const char *syllable;
};
const Han kZhong = {0x4E2D, "zhong"}, kGuo = {0x56FD, "guo"}, kRen = {0x4EBA, "ren"}, kXi = {0x897F, "xi"},
          kAn = {0x5B89, "an"}, kXian = {0x5148, "xian"}, kHua = {0x534E, "hua"}, kShi = {0x662F, "shi"},
          kXiLike = {0x559C, "xi"}, kMin = {0x6C11, "min"};

std::vector<u16> Phrase(const Lattice &l, std::initializer_list<Han> chars) {
  std::vector<u16> ids;
  for (const Han &h : chars) ids.push_back(l.Enc(h.unicode, h.syllable));
  return ids;
}

// Letters are their own encode ids (ASCII 33..126).
std::vector<u16> Letters(const char *s) { return std::vector<u16>(s, s + strlen(s)); }

u32 Reverse(const Lattice &l, u8 end, const std::vector<u16> &p, _PY_MATCH_RANGE *r = nullptr,
            _PY_CHAR_RANGE *chars = nullptr, u8 *fuzzy = nullptr) {
  return PYSplit_ReverseMatch(&l.ctx, end, p.data(), (u8)p.size(), r, chars, fuzzy);
}

TEST(PYSplitMatch, ReverseMatchTypes) {
  Lattice l;
  l.Type("zhongg");
  _PY_MATCH_RANGE r;
  _PY_CHAR_RANGE ch[2];
  ASSERT_EQ(Reverse(l, 5, Phrase(l, {kZhong, kGuo}), &r, ch), 1u) << Dump(l);
  EXPECT_EQ(r.nInitialCount, 1);
  EXPECT_EQ(r.nKeyCount, 6);
  EXPECT_EQ(r.nAnchored, 1);
  EXPECT_EQ(r.nPredMask, PY_PRED_ANY);
  EXPECT_EQ(r.nFlags & PY_MATCH_RANGE_FREE_INITIAL, 0) << "full Pinyin has no free final initial";
  EXPECT_EQ(ch[0].nFirstKey, 0);
  EXPECT_EQ(ch[0].nKeyCount, 5);
  EXPECT_EQ(ch[1].nFirstKey, 5);
  Lattice n(PY_SCHEME_NINE_KEY);
  n.Type("946644");
  ASSERT_EQ(Reverse(n, 5, Phrase(n, {kZhong, kGuo}), &r), 1u) << Dump(n);
  EXPECT_EQ(r.nInitialCount, 1);
  EXPECT_TRUE(r.nFlags & PY_MATCH_RANGE_FREE_INITIAL);
  // A partial final counts.
  l.Type("zhonggu");
  EXPECT_EQ(Reverse(l, 6, Phrase(l, {kZhong, kGuo}), &r), 1u);
  EXPECT_EQ(r.nPartialCount, 1);
  // Nothing matches outside the keys, for no phrase or length 0.
  std::vector<u16> p = Phrase(l, {kZhong, kGuo});
  EXPECT_EQ(Reverse(l, 7, p), 0u);
  EXPECT_EQ(PYSplit_ReverseMatch(&l.ctx, 6, nullptr, 2, &r, nullptr, nullptr), 0u);
  EXPECT_EQ(PYSplit_ReverseMatch(&l.ctx, 6, p.data(), 0, &r, nullptr, nullptr), 0u);
}

TEST(PYSplitMatch, CorrectedSyllablesOverThreeKeys) {
  struct Case {
    const char *keys;
    Han han;
    u32 expect;
  } cases[] = {
      {"sih", kShi, 1},     // swap, three letters over all three keys
      {"xii", kXiLike, 0},  // two letters over three keys
      {"si", kShi, 0},      // fewer than three keys
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    Lattice l;
    l.Type(k.keys);
    _PY_MATCH_RANGE r;
    u8 end = (u8)(strlen(k.keys) - 1);
    EXPECT_EQ(Reverse(l, end, Phrase(l, {k.han}), &r), k.expect) << Dump(l);
    if (k.expect) {
      EXPECT_EQ(r.nCortCount, 1);
    }
  }
  // With corrections off nothing is corrected at all.
  Lattice off;
  off.option.nCorrection = 0;
  PYSplit_SetCortPinMaxNum(&off.ctx, 0, 0);
  off.Type("sih");
  EXPECT_EQ(Reverse(off, 2, Phrase(off, {kShi})), 0u);
}

TEST(PYSplitMatch, Letters) {
  struct Case {
    const char *name;
    u8 scheme;
    const char *keys;
    std::vector<u16> attrs;
    const char *phrase;
    u32 expect;
  } cases[] = {
      {"case does not matter", 2, "hello", {}, "HeLLo", 1},
      {"typed capitals", 2, "HELLO", {}, "hello", 1},
      {"nine-key digits stand for letters", 1, "43556", {}, "hello", 1},
      {"a digit with an attribute is only itself", 1, "43556", {1, 0, 0, 0, 0}, "hello", 0},
      {"a wrong letter", 2, "hxllo", {}, "hello", 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Lattice l(k.scheme);
    l.keys.assign(k.keys, k.keys + strlen(k.keys));
    l.attrs = k.attrs.empty() ? std::vector<u16>(l.keys.size(), 0) : k.attrs;
    l.caret = (u8)l.keys.size();
    l.Run();
    EXPECT_EQ(Reverse(l, (u8)(l.keys.size() - 1), Letters(k.phrase)), k.expect);
  }
}

TEST(PYSplitMatch, EnglishMatchStopsAtTheFirstMismatchAndTheLastKey) {
  Lattice l;
  _PY_MATCH_RANGE r;
  _PY_CHAR_RANGE ch[5];
  std::vector<u16> hello = Letters("hello");
  l.Type("hxllo");
  EXPECT_EQ(PYSplit_EnglishMatch(&l.ctx, 4, hello.data(), 5, &r, ch), 0u);
  // The walk reaches the key after the end node: a prefix of the word.
  l.Type("hel");
  ASSERT_EQ(PYSplit_EnglishMatch(&l.ctx, 2, hello.data(), 5, &r, ch), 1u);
  EXPECT_EQ(r.nMatched, 3);
  EXPECT_EQ(r.nAnchored, 1);
  EXPECT_EQ(r.nKeyCount, 3);
  EXPECT_EQ(ch[2].nFirstKey, 2);
  EXPECT_EQ(ch[3].nKeyCount, 0);
  // More keys than letters: every letter matched, not anchored.
  l.Type("hellox");
  ASSERT_EQ(PYSplit_EnglishMatch(&l.ctx, 5, hello.data(), 5, &r, ch), 1u);
  EXPECT_EQ(r.nMatched, 5);
  EXPECT_EQ(r.nAnchored, 0);
  // Han characters are no letters.
  std::vector<u16> han = Phrase(l, {kXi});
  l.Type("xi");
  EXPECT_EQ(PYSplit_EnglishMatch(&l.ctx, 1, han.data(), 1, &r, ch), 0u);
}

TEST(PYSplitMatch, ForwardMatchRunsPastTheKeys) {
  Lattice l;
  l.Type("zhonghua");
  _PY_MATCH_RANGE r;
  _PY_CHAR_RANGE ch[3];
  u8 fuzzy[3];
  std::vector<u16> p = Phrase(l, {kZhong, kHua, kRen});
  ASSERT_EQ(PYSplit_ForwardMatch(&l.ctx, 7, p.data(), 3, &r, ch, fuzzy), 1u) << Dump(l);
  EXPECT_EQ(r.nMatched, 2);
  EXPECT_TRUE(r.nFlags & PY_MATCH_RANGE_CONTINUES);
  EXPECT_EQ(r.nAnchored, 1);
  EXPECT_EQ(r.nKeyCount, 8);
  EXPECT_EQ(ch[1].nFirstKey, 5);
  EXPECT_EQ(ch[2].nKeyCount, 0);
  // The same phrase typed out ends at the end node.
  l.Type("zhonghuaren");
  ASSERT_EQ(PYSplit_ForwardMatch(&l.ctx, 10, p.data(), 3, &r, ch, fuzzy), 1u);
  EXPECT_EQ(r.nMatched, 3);
  EXPECT_FALSE(r.nFlags & PY_MATCH_RANGE_CONTINUES);
  // A wrong first syllable.
  std::vector<u16> q = Phrase(l, {kXi, kAn});
  EXPECT_EQ(PYSplit_ForwardMatch(&l.ctx, 10, q.data(), 2, &r, ch, fuzzy), 0u);
  // zh' as the first key of a two-key initial: zhg reads 中国.
  l.Type("zhg");
  std::vector<u16> zg = Phrase(l, {kZhong, kGuo});
  EXPECT_EQ(PYSplit_ForwardMatch(&l.ctx, 2, zg.data(), 2, &r, ch, fuzzy), 1u) << Dump(l);
  EXPECT_EQ(r.nInitialCount, 2);
}

TEST(PYSplitMatch, SuperJianpin) {
  Lattice l;
  l.Type("zgrm");
  std::vector<u16> p = Phrase(l, {kZhong, kGuo, kRen, kMin});
  _PY_MATCH_RANGE r;
  _PY_CHAR_RANGE ch[4];
  EXPECT_EQ(Reverse(l, 3, p, &r), 1u);
  EXPECT_EQ(r.nInitialCount, 4);
  // Four initials make four syllables: a four-character phrase is no
  // super-jianpin match unless fewer syllables fit the keys.
  ASSERT_EQ(l.Node(3).nSyllableMax, 4);
  EXPECT_EQ(PYSplit_SuperJianpinMatch(&l.ctx, 3, p.data(), 4, &r, ch, nullptr), 0u);
  l.ctx.pNode[3].nSyllableMax = 3;
  ASSERT_EQ(PYSplit_SuperJianpinMatch(&l.ctx, 3, p.data(), 4, &r, ch, nullptr), 1u);
  EXPECT_EQ(r.nFlags & PY_MATCH_RANGE_SUPER_JIANPIN, PY_MATCH_RANGE_SUPER_JIANPIN);
  EXPECT_EQ(r.nInitialCount, 4);
  EXPECT_EQ(ch[2].nFirstKey, 2);
  EXPECT_EQ(ch[2].nKeyCount, 1);
  // A lone vowel read as the start of an (an admissible link).
  l.Type("za");
  std::vector<u16> q = Phrase(l, {kZhong, kAn});
  ASSERT_EQ(PYSplit_SuperJianpinMatch(&l.ctx, 1, q.data(), 2, &r, ch, nullptr), 1u) << Dump(l);
  EXPECT_EQ(r.nInitialCount, 1);
  EXPECT_EQ(PYSplit_GetMatchRange(&l.ctx, 1, 1, q.data(), ch, 2), 1u);
  EXPECT_EQ(ch[1].nFirstKey, 1);
}

TEST(PYSplitMatch, NothingBeginsBeforeTheConvertedEnd) {
  Lattice l;
  l.commitEnd = 5;
  l.Type("zhongguo");
  EXPECT_EQ(l.ctx.nConvertedEnd, 5);
  EXPECT_EQ(Reverse(l, 7, Phrase(l, {kZhong, kGuo})), 0u);
  _PY_MATCH_RANGE r;
  ASSERT_EQ(Reverse(l, 7, Phrase(l, {kGuo}), &r), 1u);
  EXPECT_EQ(r.nAnchored, 1);
  EXPECT_EQ(r.nKeyCount, 3);
  EXPECT_EQ(PYSplit_GetNodeBackLinkTotal(&l.ctx, 3), 0) << "before the converted end";
}

TEST(PYSplitMatch, FuzzyMarks) {
  Lattice l;
  l.option.nFuzzy = PY_FUZZY_AN_ANG | PY_FUZZY_IAN_IANG;
  l.Type("xian");
  const Han kXiang = {0x60F3, "xiang"};  // 想
  std::vector<u16> p = Phrase(l, {kXiang});
  _PY_MATCH_RANGE r;
  u8 fuzzy[1] = {9};
  ASSERT_EQ(Reverse(l, 3, p, &r, nullptr, fuzzy), 1u) << Dump(l);
  EXPECT_TRUE(r.nFlags & PY_MATCH_RANGE_FUZZY);
  EXPECT_EQ(fuzzy[0], 1);
  EXPECT_EQ(PYSplit_GetMatchFuzzy(&l.ctx, 3, 0, p.data(), fuzzy, 1), 1u);
  EXPECT_EQ(Reverse(l, 3, Phrase(l, {kXian}), &r, nullptr, fuzzy), 1u);
  EXPECT_EQ(fuzzy[0], 0);
  // Without the pair, xian is still a plain prefix of xiang.
  l.option.nFuzzy = 0;
  l.Run();
  ASSERT_EQ(Reverse(l, 3, p, &r, nullptr, fuzzy), 1u);
  EXPECT_EQ(fuzzy[0], 0);
  EXPECT_EQ(r.nPartialCount, 1);
}

// A lattice where every node ends the same syllable in two ways (a full
// match over two keys and a partial one over one): 60 characters can be
// laid out in Fibonacci(60) ways, and a first character that fits nowhere
// fails them all. Remembered failures make this a few thousand steps.
TEST(PYSplitMatch, BacktrackingIsBounded) {
  Lattice l;
  l.Type(std::string(62, 'a'));
  u16 xi = l.Id("xi");
  for (u32 i = 0; i < 62; i++) {
    _PY_SPLIT_PINYIN_LINK &k = l.ctx.pNode[i].aLink[xi];
    k.nMatchFlags =
        (u16)((i ? PY_MATCH_FULL | PY_MATCH_PATH_FULL : 0) | PY_MATCH_PARTIAL | PY_MATCH_PATH_PARTIAL);
    k.aBegin[PY_SPLIT_SLOT_FULL] = i >= 2 ? (u8)(i - 2) : (u8)PY_SPLIT_NODE_NONE;
    k.aBegin[PY_SPLIT_SLOT_PARTIAL] = i >= 1 ? (u8)(i - 1) : (u8)PY_SPLIT_NODE_NONE;
    k.nForeFlags = (u16)(PY_FORE_PATH(0) | PY_FORE_PATH(2));
    k.aNext[PY_SPLIT_SLOT_FULL] = (u8)(i + 2 <= 62 ? i + 2 : 62);
    k.aNext[PY_SPLIT_SLOT_PARTIAL] = (u8)(i + 1);
    l.ctx.pNode[i].aForeMask[xi >> 6] |= 1ull << (xi & 63);
  }
  std::vector<u16> p(60, l.Enc(kXi.unicode, "xi"));
  p[0] = 'q';  // no key is q
  EXPECT_EQ(Reverse(l, 61, p), 0u);
  // Forward: 30 characters cover at most 60 of the 62 keys, so the 31st is
  // tried after each of their 2^30 layouts.
  _PY_MATCH_RANGE r;
  std::vector<u16> f(31, l.Enc(kXi.unicode, "xi"));
  f[30] = 'q';
  EXPECT_EQ(PYSplit_ForwardMatch(&l.ctx, 61, f.data(), 31, &r, nullptr, nullptr), 0u);
  // The same lattice still finds what plain backtracking finds.
  p[0] = l.Enc(kXi.unicode, "xi");
  ASSERT_EQ(Reverse(l, 61, p, &r), 1u);
  EXPECT_EQ(r.nKeyCount, 62);
  EXPECT_EQ(r.nPartialCount, 58) << "full first, then partials back to key 0";
}

// A partial syllable costs nothing, but only the last syllable may be
// unfinished for the keys to count as full Pinyin: ho inside ni'ho'a is a
// spelling left open (a typo of hao), which corrections may then read.
TEST(PYSplitMatch, FullPinyinPathSpellsAllButTheLastSyllableInFull) {
  struct Case {
    const char *keys;
    u32 quanpin;
  } cases[] = {
      {"zhongguo", 1}, {"zhon", 1},  {"xian", 1},   {"xi'an", 1},  {"zhon'", 1}, {"nihaoa", 1},
      {"nihoa", 0},    {"zhonguo", 0}, {"zgr", 0}, {"zhongg", 0}, {"hello", 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    Lattice l;
    l.Type(k.keys);
    EXPECT_EQ(PYSplit_IsQuanpinPath(&l.ctx, (u8)(strlen(k.keys) - 1)), k.quanpin);
  }
  // After a selection only the keys from the converted end count.
  Lattice l;
  l.Type("hoahao");
  EXPECT_EQ(PYSplit_IsQuanpinPath(&l.ctx, 5), 0u);
  l.commitEnd = 2;
  l.Type("hoahao");
  EXPECT_EQ(PYSplit_IsQuanpinPath(&l.ctx, 5), 1u) << "a'hao after ho";
  l.Type("nihoa");
  EXPECT_EQ(PYSplit_IsQuanpinPath(&l.ctx, 4), 0u);
}

TEST(PYSplitMatch, LatticeQueries) {
  Lattice l;
  l.Type("zhongguo");
  EXPECT_EQ(PYSplit_IsQuanpinPath(&l.ctx, 7), 1u);
  EXPECT_EQ(PYSplit_IsValidPinyinNode(&l.ctx, 4), 1u);
  EXPECT_EQ(PYSplit_IsWordNode(&l.ctx, 4), 1u);
  EXPECT_EQ(PYSplit_IsWordNodeByPinyinId(&l.ctx, 4, l.Id("zhong")), 1u);
  EXPECT_EQ(PYSplit_IsWordNodeByPinyinId(&l.ctx, 7, l.Id("guo")), 0u) << "guo begins at key 5";
  EXPECT_EQ(PYSplit_HasNodeLink(&l.ctx, 4, l.Id("zhong"), PY_LINK_FULL), 1u);
  EXPECT_EQ(PYSplit_HasNodeLink(&l.ctx, 4, l.Id("zhong"), PY_LINK_INITIAL), 0u);
  EXPECT_EQ(PYSplit_GetMatchPinyinType(&l.ctx, 4, PY_SPLIT_NODE_NONE, l.Id("zhong")), PY_LINK_FULL);
  EXPECT_EQ(PYSplit_HasPinyinNode(&l.ctx), 1u);
  _PY_SPLIT_WORD_LINK w[64];
  u16 nw = PYSplit_GetWordLinks(&l.ctx, w, 64);
  bool zhong = false;
  for (u16 k = 0; k < nw; k++)
    zhong |= w[k].nPinyinId == l.Id("zhong") && w[k].nType == PY_LINK_FULL && w[k].nNext == 5;
  EXPECT_TRUE(zhong);
  EXPECT_EQ(PYSplit_GetWordLinks(&l.ctx, w, 1), 1);
  u8 lo, hi;
  EXPECT_EQ(PYSplit_GetPhraseLenRange(&l.ctx, 7, &lo, &hi), 1u);
  EXPECT_EQ(lo, 2);
  EXPECT_GE(hi, 2);
  EXPECT_GT(PYSplit_GetNodeBackLinkTotal(&l.ctx, 7), 0);
  EXPECT_EQ(PYSplit_GetNodeSuperJianpinLinkTotal(&l.ctx, 7), l.Node(7).nSuperJianpinCount);
  EXPECT_EQ(PYSplit_GetNodeBackLinkTotal(&l.ctx, 8), 0) << "beyond the keys";
  l.Type("zgr");
  EXPECT_EQ(PYSplit_IsQuanpinPath(&l.ctx, 2), 0u);
  EXPECT_EQ(PYSplit_IsJianpinPath(&l.ctx, 2), 1u);
  l.Type("zhongg");
  EXPECT_EQ(PYSplit_IsEndJianpinPath(&l.ctx, 5), 1u);
  EXPECT_EQ(PYSplit_IsJianpinPath(&l.ctx, 5), 0u);
  l.Type("vvv");
  EXPECT_EQ(PYSplit_HasPinyinNode(&l.ctx), 0u);
  EXPECT_EQ(PYSplit_IsValidAlphaSplit(&l.ctx, 0, 0), 1u);
  PYSplit_SetNodeAlphaType(&l.ctx, 1);
  EXPECT_EQ(l.Node(1).nNodeType & PY_SPLIT_TYPE_SELF, PY_SPLIT_TYPE_SELF);
  EXPECT_EQ(l.Node(1).nPathType & PY_SPLIT_TYPE_SELF, PY_SPLIT_TYPE_SELF);
}

}  // namespace

namespace {

// Hostile input survives: any key codes and attributes, carets and commit
// ends past the keys, chosen syllables reaching anywhere, phrases with any
// encode ids and lengths, end nodes past the keys. Seeded; ASan and UBSan
// do the checking, the assertions only the documented bounds.
TEST(PYSplitFuzz, AnyInputKeepsTheLatticeInBounds) {
  std::mt19937 rng(7);
  auto pick = [&](u32 m) { return (u32)(rng() % m); };
  const u8 schemes[] = {1, 2, 3, 5, 9};
  for (u32 round = 0; round < 120; round++) {
    Lattice l(schemes[round % 5], 1 + pick(PY_SPLIT_KEY_MAX));
    l.option.nFuzzy = rng();
    l.option.nPlatformMode = pick(2);
    std::vector<u16> keys, attrs;
    for (u32 step = 0; step < 8; step++) {
      // Keep a prefix of the last keys, then type new ones (up to 80).
      u32 keep = keys.empty() ? 0 : pick((u32)keys.size() + 1), n = keep + pick(81 - keep);
      keys.resize(n + 1);
      attrs.resize(n + 1);
      for (u32 k = keep; k < n; k++) {
        u32 r = pick(4);
        keys[k] = r == 0   ? (u16)rng()
                  : r == 1 ? (u16)('0' + pick(10))
                           : (u16)("abcdefghijklmnopqrstuvwxyz';"[pick(28)]);
        attrs[k] = pick(8) == 0 ? (u16)rng() : 0;
      }
      std::vector<_PY_SPLIT_FIXED_ITEM> items(pick(4));
      for (auto &it : items) {
        for (u32 x = 0; x < PY_SPLIT_FIXED_TEXT_MAX; x++)
          it.szText[x] = pick(3) ? (u16)('a' + pick(26)) : (u16)rng();
        it.nFirstKey = (u8)pick(90);
        it.nKeyCount = (u8)rng();
      }
      u8 lastCommit = (u8)rng();
      PYSplit_Process(&l.ctx, keys.data(), attrs.data(), (u8)n, (u8)rng(), lastCommit, items.data(),
                      (u8)items.size());
      ASSERT_LE(l.ctx.nNodeCount, l.ctx.nNodeCapacity);
      ASSERT_LE(l.ctx.nConvertedEnd, l.ctx.nMatchBegin);
      ASSERT_LE(l.ctx.nMatchBegin, l.ctx.nNodeCount);
      if (step % 2 == 1) {
        // Even under every fuzzy bit and hostile items, the incremental
        // lattice is the one built at once.
        Lattice once(schemes[round % 5], l.ctx.nNodeCapacity);
        once.option = l.option;
        PYSplit_Process(&once.ctx, keys.data(), attrs.data(), (u8)n, l.ctx.nCaret, lastCommit, items.data(),
                        (u8)items.size());
        ASSERT_EQ(Dump(l), Dump(once)) << "round " << round << " step " << step;
      } else if (pick(3) == 0) {
        PYSplit_SetMatchBeginNodeId(&l.ctx, (u8)pick(70));
      }
      for (u32 q = 0; q < 20; q++) {
        std::vector<u16> phrase(1 + pick(70));
        for (auto &id : phrase) id = pick(2) ? (u16)rng() : (u16)(256 + pick(25000));
        u8 end = (u8)pick(70), len = (u8)phrase.size();
        _PY_MATCH_RANGE r;
        _PY_CHAR_RANGE ch[70];
        u8 fz[70];
        PYSplit_ReverseMatch(&l.ctx, end, phrase.data(), len, &r, ch, fz);
        PYSplit_ForwardMatch(&l.ctx, end, phrase.data(), len, &r, ch, fz);
        PYSplit_SuperJianpinMatch(&l.ctx, end, phrase.data(), len, &r, ch, fz);
        PYSplit_EnglishMatch(&l.ctx, end, phrase.data(), len, &r, ch);
        _PY_SPLIT_WORD_LINK w[10];
        PYSplit_GetWordLinks(&l.ctx, w, 10);
        PYSplit_IsValidAlphaSplit(&l.ctx, 0, end);
        PYSplit_IsJianpinPath(&l.ctx, end);
        PYSplit_GetMatchPinyinType(&l.ctx, end, (u8)rng(), (u16)rng());
        PYSplit_HasNodeLink(&l.ctx, end, (u16)rng(), 7);
      }
    }
  }
}

}  // namespace
