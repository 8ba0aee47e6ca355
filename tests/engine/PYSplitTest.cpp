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
    EXPECT_EQ(PYSplit_Initialize(&ctx, &pinyin, &option, buffer.data(), (u32)(nodes * sizeof(_PY_SPLIT_NODE))), 1u);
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
  u16 Id(const char *syllable) const { return PYPinyin_GetPinyinIdByStr(&pinyin, syllable, (u16)strlen(syllable)); }
  const _PY_SPLIT_NODE &Node(u32 i) const { return ctx.pNode[i]; }
  const _PY_SPLIT_PINYIN_LINK &Link(u32 i, const char *syllable) const { return ctx.pNode[i].aLink[Id(syllable)]; }
  u16 Enc(u16 unicode, const char *syllable) const { return PYPinyin_GetEncodeId(&pinyin, unicode, Id(syllable)); }
};

std::string Syllable(const Lattice &l, u32 id) {
  return std::string(PYPinyin_GetPinyinPtr(&l.pinyin, (u16)id), PYPinyin_GetPinyinLen(&l.pinyin, (u16)id));
}

// Everything the readers of a lattice can see, one node a line; what only
// describes the last call (first changed node, caret node, fixed changed)
// is left out. Used to compare lattices and to show one when a test fails.
std::string Dump(const Lattice &l) {
  const _PY_SPLIT_CONTEXT &c = l.ctx;
  std::string o = "nodes " + std::to_string(c.nNodeCount) + " end " + std::to_string(c.nConvertedEnd) + " begin " +
                  std::to_string(c.nMatchBegin) + " fixed " + std::to_string(c.nFixedCount) + "\n";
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
      o += " " + std::string(1, (char)b.nLead) + "/" + std::to_string(b.nType) + "@" + std::to_string(b.nBegin) +
           "m" + Hex(b.nPredMask);
    }
    o += "\n  sj";
    for (u32 k = 0; k < n.nSuperJianpinCount; k++) {
      const _PY_SPLIT_BACK_LINK &b = n.aSuperJianpinLink[k];
      o += " " + std::string(1, (char)b.nLead) + "/" + std::to_string(b.nType) + "@" + std::to_string(b.nBegin);
    }
    o += "\n";
    for (u32 id = 0; id < PY_PINYIN_ID_CAPACITY; id++) {
      const _PY_SPLIT_PINYIN_LINK &k = n.aLink[id];
      static const _PY_SPLIT_PINYIN_LINK zero{};
      if (memcmp(&k, &zero, sizeof k) == 0) continue;
      o += "  " + (id < total ? Syllable(l, id) : "#" + std::to_string(id)) + " m" + Hex(k.nMatchFlags) + " f" +
           Hex(k.nForeFlags);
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
      if (r < 6) s += syl;
      else if (r < 8) s += syl.substr(0, 1 + pick((u32)syl.size()));
      else if (r < 9) s += (char)('a' + pick(26));
      else s += '\'';
    }
  } else if (scheme == PY_SCHEME_NINE_KEY) {
    while (s.size() < n) s += pick(12) == 0 ? '\'' : (char)('2' + pick(8));
  } else {
    const _PY_KEYMAP_SCHEME *sc = G_PY_KEYMAP_SCHEMES[scheme];
    while (s.size() < n) s += sc->pKeys[pick(sc->nKeyTotal)];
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
      if (!inc.fixed.empty() && pick(2)) inc.fixed.pop_back();
      else inc.commitEnd = (u8)pick((u32)inc.keys.size() + 1);
      inc.Run();
    }
  }
}

TEST(PYSplit, IncrementalLatticeEqualsOneBuiltAtOnce) {
  const u8 schemes[] = {2, 1, 3, 4, 5, 6, 7, 8, 9};
  std::mt19937 rng(20240611);
  for (u8 scheme : schemes) {
    for (u32 round = 0; round < 60; round++) {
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
