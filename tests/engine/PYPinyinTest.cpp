// Pinyin split tables, corrections, rules and keyboard schemes: the table
// invariants the splitter relies on, the documented lookups as one case
// table, the scheme checks, an exhaustive walk over every shuangpin scheme
// and syllable, and the syllable, encode and tone operations against the
// encode module they forward to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "PYPinyin.h"

namespace {

// The tests read counts and tables straight from this record and compare them with what the
// accessors answer through a handle, so a wrong accessor and a wrong table both show up.
const _PY_PINYIN_DATA &D = G_PY_PINYIN_DATA;

// The syllabic nasals have no final, so no layout keys them.
const std::set<std::string> kNasals = {"m", "n", "ng", "hm", "hng"};
// The nasals that are their own initials: the letter alone reads them as an
// initial, never in full, so that it costs what the other initials cost.
const std::set<std::string> kOwnInitials = {"m", "n"};

// EXPECT is used because the ASSERT macros return from the enclosing function and do not compile
// in a constructor. A failed setup is therefore reported, but the test carries on with the handle
// as it is.
struct Handle {
  _PY_PINYIN p;
  Handle() { EXPECT_EQ(PYPinyin_Initialize(&p, &G_PY_PINYIN_DATA), 1u); }
  // Initializes first, then sends a record that holds nothing but the id, which asks for the
  // built-in scheme. The record s dies when the constructor returns, so later reads of the scheme
  // rely on the handle not pointing at it.
  explicit Handle(u8 scheme) : Handle() {
    _PY_KEYMAP_SCHEME s{};
    s.nId = scheme;
    EXPECT_EQ(PYPinyin_SetScheme(&p, &s), 1u) << "scheme " << int(scheme);
  }
};

// Built from pointer and length, so the table strings need no terminator. The id must be below the
// syllable total, because past it the pointer is null.
std::string Syllable(const _PY_PINYIN *p, u16 id) {
  return std::string(PYPinyin_GetPinyinPtr(p, id), PYPinyin_GetPinyinLen(p, id));
}

std::string NodeString(const _PY_PINYIN *p, u16 node) {
  return std::string(PYPinyin_GetNodeStrPtr(p, node), PYPinyin_GetNodeStrLen(p, node));
}

// Correction nodes live in their own table with their own numbering, so an id from NodeOf must not
// be passed here.
std::string CortString(const _PY_PINYIN *p, u16 node) {
  return std::string(PYPinyin_GetCortNodeStrPtr(p, node), PYPinyin_GetCortNodeStrLen(p, node));
}

// Gives PY_NODE_NONE when s is no split node. The length goes along as a u16 and no terminator is
// added, so callers can look up any prefix they cut off.
u16 NodeOf(const _PY_PINYIN *p, const std::string &s) {
  return PYPinyin_GetNodeId(p, s.data(), (u16)s.size());
}

// 1 when the split node of s reads syllable id with the type and no fuzzy flag.
bool ReadsPlain(const _PY_PINYIN *p, const std::string &s, u16 id, u16 type) {
  u16 node = NodeOf(p, s);
  if (node == PY_NODE_NONE) return false;
  // A node owns the half-open range from begin to end of the reading table. Id, type and flags
  // must fit in the same reading: "an" reads "ang" too, but with flag 100, so ReadsPlain must not
  // accept it for "ang".
  for (u16 d = PYPinyin_GetNodeDataIdBegin(p, node); d < PYPinyin_GetNodeDataIdEnd(p, node); d++) {
    if (PYPinyin_GetNodeDataPinyinId(p, d) == id && PYPinyin_GetNodeDataType(p, d) == type &&
        PYPinyin_GetNodeDataFuzzyFlags(p, d) == 0)
      return true;
  }
  return false;
}

// Lower case without prefix or padding, as the case table writes its flags: 0x20000 becomes
// "20000". A u32 needs at most eight digits and the terminator.
std::string Hex(u32 v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// QWERTY rows offset by 0, 1/4 and 3/4 of a key; neighbours lie less than
// 1.3 key widths apart (the generator's documented geometry).
bool KeyCentre(char c, double *x, double *y) {
  static const char *rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const double shift[] = {0, 0.25, 0.75};
  // The test on c matters because strchr also finds the terminating zero, which would give a zero
  // character a place after the last key of the first row.
  for (int r = 0; r < 3 && c; r++) {
    // The column is the offset into the row plus the shift of the row: 's' is at index 1 of the
    // second row, so it lies at x 1.25, y 1.
    if (const char *at = std::strchr(rows[r], c)) {
      *x = (double)(at - rows[r]) + shift[r];
      *y = r;
      return true;
    }
  }
  // Characters outside the three rows, such as the apostrophe, have no centre. The outputs are
  // then left unset and must not be read.
  return false;
}

bool Neighbours(char a, char b) {
  double ax, ay, bx, by;
  // The order of the tests keeps hypot from reading unset coordinates. From 'a' at (0.25, 1), 'w'
  // at (1, 0) is 1.25 away and counts as a neighbour, while 'e' at (2, 0) is about 2.02 away and
  // does not. In one row only adjacent keys are close enough.
  return a != b && KeyCentre(a, &ax, &ay) && KeyCentre(b, &bx, &by) && std::hypot(ax - bx, ay - by) < 1.3;
}

// Tries leaving out each letter in turn. "zhuangg" against "zhuang" succeeds at index 5, where one
// of the two g's goes. Lengths that differ by anything but one fail at once.
bool DropsOne(const std::string &longer, const std::string &shorter) {
  if (longer.size() != shorter.size() + 1) return false;
  for (size_t i = 0; i < longer.size(); i++) {
    if (longer.substr(0, i) + longer.substr(i + 1) == shorter) return true;
  }
  return false;
}

// The kind a typo has against the syllable it stands for; 0 when it is no
// single slip.
u8 SlipKind(const std::string &typo, const std::string &meant) {
  // The two length-changing slips exclude each other and the equal-length ones below, so the order
  // of these tests cannot change the kind.
  if (DropsOne(typo, meant)) return PY_CORRECT_EXTRA;
  if (DropsOne(meant, typo)) return PY_CORRECT_MISSING;
  if (typo.size() != meant.size()) return 0;
  std::vector<size_t> diff;
  for (size_t i = 0; i < typo.size(); i++) {
    if (typo[i] != meant[i]) diff.push_back(i);
  }
  if (diff.size() == 1 && Neighbours(typo[diff[0]], meant[diff[0]])) return PY_CORRECT_NEIGHBOUR;
  // "hsi" against "shi" differs at indexes 0 and 1 and the letters cross over, so it is a swap. A
  // swap of unlike letters leaves two differences, so the neighbour test above, which wants
  // exactly one, never claims it.
  if (diff.size() == 2 && diff[1] == diff[0] + 1 && typo[diff[0]] == meant[diff[1]] &&
      typo[diff[1]] == meant[diff[0]])
    return PY_CORRECT_SWAP;
  // Reached by equal strings, by a replaced letter whose keys lie apart, and by two or more
  // separate slips.
  return 0;
}

// ---- Syllables --------------------------------------------------------------

TEST(PYPinyin, SyllableIdsRoundTripInAsciiOrder) {
  Handle h;
  const u16 total = PYPinyin_GetPinyinTotal(&h.p);
  ASSERT_GT(total, 2);
  // Ids 0 and 1 are reserved for the empty string and the separator, which is why loops over real
  // syllables elsewhere start at 2.
  EXPECT_EQ(Syllable(&h.p, 0), "");
  EXPECT_EQ(Syllable(&h.p, 1), "'");
  EXPECT_EQ(PYPinyin_GetLeadChar(&h.p, 0), 0);
  size_t longest = 0;
  for (u16 id = 1; id < total; id++) {
    SCOPED_TRACE(id);
    std::string s = Syllable(&h.p, id);
    // Strictly less, so duplicates fail as well as wrong order. The loop starts at 1 because each
    // step looks back at id - 1.
    EXPECT_LT(Syllable(&h.p, id - 1), s);
    EXPECT_EQ(PYPinyin_GetPinyinIdByStr(&h.p, s.data(), (u16)s.size()), id);
    EXPECT_EQ(PYPinyin_GetLeadChar(&h.p, id), (u8)s[0]);
    EXPECT_EQ(PYPinyin_IsNonJianPinyin(&h.p, id), u32(s[0] == 'a' || s[0] == 'e' || s[0] == 'o'));
    longest = std::max(longest, s.size());
  }
  // Equality makes the recorded maximum exact: a value that is merely large enough would fail.
  EXPECT_EQ(longest, D.nPinyinMaxLen);
  // The total itself is the first invalid id and must be answered with null and length 0 instead
  // of a read past the table.
  EXPECT_EQ(PYPinyin_GetPinyinPtr(&h.p, total), nullptr);
  EXPECT_EQ(PYPinyin_GetPinyinLen(&h.p, total), 0);
  EXPECT_EQ(PYPinyin_GetPinyinIdByStr(&h.p, "zhuan", 5) + 1, PYPinyin_GetPinyinIdByStr(&h.p, "zhuang", 6));
  // Seven letters are in the buffer but the length says six, so the lookup must go by the length
  // and ignore what follows.
  EXPECT_EQ(PYPinyin_GetPinyinIdByStr(&h.p, "zhuangx", 6), PYPinyin_GetPinyinIdByStr(&h.p, "zhuang", 6));
  EXPECT_EQ(PYPinyin_GetPinyinIdByStr(&h.p, "bx", 2), 0xFFFF);
}

// A longer string once matched on its first six letters.
TEST(PYPinyin, SevenLettersNeverMatchASyllable) {
  Handle h;
  EXPECT_EQ(PYPinyin_GetPinyinIdByStr(&h.p, "zhuangg", 7), 0xFFFF);
  EXPECT_EQ(PYPinyin_GetPinyinIdByStr(&h.p, "zhuangzhuang", 12), 0xFFFF);
  // The control case: the six-letter form is still found, so the misses above come from the extra
  // letters and not from a lookup that finds nothing.
  EXPECT_NE(PYPinyin_GetPinyinIdByStr(&h.p, "zhuang", 6), 0xFFFF);
}

// ---- Split nodes --------------------------------------------------------------

TEST(PYPinyin, SplitNodesAreSegmentedSortedAndInBounds) {
  Handle h;
  // The union of the flag bits a reading may carry; a reading with a bit outside it fails below. A
  // new fuzzy flag in the tables has to be added here. The case table shows some of them in use,
  // such as 0x100 for "an" read as "ang".
  const u32 known = 0x3Fu | 0x1F00u | 0x2000u | 0x10000u | 0x20000u | 0x40000u | 0x1FF00000u;
  EXPECT_EQ(D.nNodeMaxLen, 6);
  // No node has length 0, so that segment is empty. With the last segment ending at the item
  // total, and each one beginning where the previous ended, the segments cover the whole table
  // once.
  EXPECT_EQ(PYPinyin_GetNodeSegBegin(&h.p, 0), PYPinyin_GetNodeSegEnd(&h.p, 0));
  EXPECT_EQ(PYPinyin_GetNodeSegEnd(&h.p, D.nNodeMaxLen), D.nNodeItemTotal);
  u16 dataEnd = 0;
  for (u16 len = 1; len <= D.nNodeMaxLen; len++) {
    SCOPED_TRACE(len);
    ASSERT_EQ(PYPinyin_GetNodeSegBegin(&h.p, len), PYPinyin_GetNodeSegEnd(&h.p, len - 1));
    // The order restarts with each length: strings are sorted only within their segment, so a
    // search has to pick the segment by length first.
    std::string last;
    for (u16 n = PYPinyin_GetNodeSegBegin(&h.p, len); n < PYPinyin_GetNodeSegEnd(&h.p, len); n++) {
      const _PY_NODE_ITEM &it = D.pNodeItem[n];
      ASSERT_EQ(it.nLength, len);
      // Must stop the test here, because NodeString on the next line reads the string at this
      // offset.
      ASSERT_LE(it.nOffset + it.nLength, D.nNodeStrSize);
      std::string s = NodeString(&h.p, n);
      EXPECT_LT(last, s);
      last = s;
      EXPECT_EQ(NodeOf(&h.p, s), n);
      // Readings follow each other without gaps and each item has some.
      ASSERT_EQ(it.nDataBegin, dataEnd);
      ASSERT_LT(it.nDataBegin, it.nDataEnd);
      ASSERT_LE(it.nDataEnd, D.nNodeDataTotal);
      dataEnd = it.nDataEnd;
      for (u16 d = it.nDataBegin; d < it.nDataEnd; d++) {
        const _PY_NODE_DATA &e = D.pNodeData[d];
        EXPECT_LT(e.nPinyinId, D.nPinyinTotal);
        // The types are separate bits, and a reading carries exactly one of them; a combined value
        // such as 3 fails.
        EXPECT_TRUE(e.nType == 1 || e.nType == 2 || e.nType == 4 || e.nType == 8) << s;
        EXPECT_EQ(e.nFuzzyFlags & ~known, 0u) << s;
      }
    }
  }
  // Together with the no-gap check above, this means each reading belongs to exactly one node and
  // none is left over at the end.
  EXPECT_EQ(dataEnd, D.nNodeDataTotal);
  // The misses cover the ends of the length range and a gap inside it: length 0, one letter more
  // than the longest node, and a two-letter string that is not in the table.
  EXPECT_EQ(NodeOf(&h.p, ""), PY_NODE_NONE);
  EXPECT_EQ(PYPinyin_GetNodeId(&h.p, "zhuangg", 7), PY_NODE_NONE);
  EXPECT_EQ(NodeOf(&h.p, "iv"), PY_NODE_NONE);
}

TEST(PYPinyin, EverySyllableIsAPlainNode) {
  Handle h;
  // The separator is checked apart because its type differs from that of the syllables in the
  // loop.
  EXPECT_TRUE(ReadsPlain(&h.p, "'", 1, PY_NODE_TYPE_SEPARATOR));
  for (u16 id = 2; id < D.nPinyinTotal; id++) {
    std::string syl = Syllable(&h.p, id);
    bool own = kOwnInitials.count(syl) != 0;
    // Comparing with a bool tests both directions: "m" and "n" must read as an initial and must
    // not read in full, and for the other syllables it is the other way round.
    EXPECT_EQ(ReadsPlain(&h.p, syl, id, PY_NODE_TYPE_FULL), !own) << syl;
    EXPECT_EQ(ReadsPlain(&h.p, syl, id, PY_NODE_TYPE_INITIAL), own) << syl;
  }
}

// The splitter grows strings letter by letter and drops one whose prefix is
// no node, so a node behind a missing prefix could never be reached.
TEST(PYPinyin, EveryPrefixOfANodeIsANode) {
  Handle h;
  for (u16 n = 0; n < D.nNodeItemTotal; n++) {
    std::string s = NodeString(&h.p, n);
    // For "zhuang" this looks up "z", "zh", "zhu", "zhua" and "zhuan". The string itself is left
    // out because it is the node being visited.
    for (size_t k = 1; k < s.size(); k++) EXPECT_NE(NodeOf(&h.p, s.substr(0, k)), PY_NODE_NONE) << s;
  }
}

// Plain readings say exactly what the string is; fuzzy ones always name a
// pair, and a string never reads a syllable twice the same way.
TEST(PYPinyin, PlainReadingsMatchTheSpelling) {
  Handle h;
  for (u16 n = 0; n < D.nNodeItemTotal; n++) {
    std::string s = NodeString(&h.p, n);
    SCOPED_TRACE(s);
    std::set<std::string> seen;
    for (u16 d = PYPinyin_GetNodeDataIdBegin(&h.p, n); d < PYPinyin_GetNodeDataIdEnd(&h.p, n); d++) {
      u16 id = PYPinyin_GetNodeDataPinyinId(&h.p, d);
      u16 type = PYPinyin_GetNodeDataType(&h.p, d);
      u32 flags = PYPinyin_GetNodeDataFuzzyFlags(&h.p, d);
      std::string syl = Syllable(&h.p, id);
      // The key joins syllable, type and flags, so one string may read the same syllable again
      // with another type or other flags, but not with all three equal.
      EXPECT_TRUE(seen.insert(syl + "/" + std::to_string(type) + "/" + Hex(flags)).second) << syl;
      // Fuzzy readings differ from the spelling on purpose, as with "wang" read as "huang", so the
      // spelling checks below cannot apply to them.
      if (flags) continue;
      if (type == PY_NODE_TYPE_FULL || type == PY_NODE_TYPE_SEPARATOR) {
        EXPECT_EQ(syl, s);
      } else if (type == PY_NODE_TYPE_INITIAL && syl == s) {
        EXPECT_EQ(kOwnInitials.count(syl), 1u) << syl;
      } else {
        // What remains are initials and partials, which must be a proper beginning of the
        // syllable: for "zhong", both "zh" and "zhon" would pass this test, and the vowel then
        // tells the two types apart.
        ASSERT_LT(s.size(), syl.size()) << syl;
        EXPECT_EQ(syl.compare(0, s.size(), s), 0) << syl;
        // An initial is consonants only; a partial reaches past them (the
        // nasals have no vowel to reach).
        bool vowel = s.find_first_of("aeiouv") != std::string::npos;
        if (type == PY_NODE_TYPE_INITIAL) {
          EXPECT_FALSE(vowel) << syl;
        }
        if (type == PY_NODE_TYPE_PARTIAL) {
          EXPECT_TRUE(vowel || kNasals.count(syl)) << syl;
        }
      }
    }
  }
}

// ---- Corrections --------------------------------------------------------------

TEST(PYPinyin, CorrectionNodesAreSlipsThatDoNotSplit) {
  Handle h;
  EXPECT_EQ(PYPinyin_GetCortNodeMaxLen(&h.p), D.nCortNodeMaxLen);
  EXPECT_EQ(PYPinyin_GetCortNodeSegEnd(&h.p, D.nCortNodeMaxLen), D.nCortNodeItemTotal);
  u16 dataEnd = 0;
  // Starts at 0, unlike the split table walk, so lengths 0 and 1 are visited as well. The length
  // check inside the loop then fails if either segment holds an item.
  for (u16 len = 0; len <= D.nCortNodeMaxLen; len++) {
    SCOPED_TRACE(len);
    // Length 0 has no segment before it to join on to, and len - 1 would be no valid length.
    if (len) {
      ASSERT_EQ(PYPinyin_GetCortNodeSegBegin(&h.p, len), PYPinyin_GetCortNodeSegEnd(&h.p, len - 1));
    }
    std::string last;
    for (u16 n = PYPinyin_GetCortNodeSegBegin(&h.p, len); n < PYPinyin_GetCortNodeSegEnd(&h.p, len); n++) {
      const _PY_CORRECT_NODE_ITEM &it = D.pCortNodeItem[n];
      ASSERT_EQ(it.nLength, len);
      ASSERT_GE(len, 2);
      ASSERT_LE(it.nOffset + it.nLength, D.nCortNodeStrSize);
      EXPECT_EQ(it.nReserved, 0);
      std::string s = CortString(&h.p, n);
      // As with split nodes, the order holds within one length only, since last is reset for each
      // segment.
      EXPECT_LT(last, s);
      last = s;
      // Finding the node again by its own string shows that the search and the stored order agree.
      EXPECT_EQ(PYPinyin_GetCortNodeId(&h.p, s.data(), len), n);
      // Spelled strings are the splitter's; rule strings are read at no cost.
      EXPECT_EQ(NodeOf(&h.p, s), PY_NODE_NONE) << s;
      EXPECT_EQ(PYPinyin_GetCortRuleItemId(&h.p, s.data(), len), PY_NODE_NONE) << s;
      ASSERT_EQ(it.nDataBegin, dataEnd);
      ASSERT_LT(it.nDataBegin, it.nDataEnd);
      ASSERT_LE(it.nDataEnd, D.nCortNodeDataTotal);
      dataEnd = it.nDataEnd;
      for (u16 d = it.nDataBegin; d < it.nDataEnd; d++) {
        u16 id = PYPinyin_GetCortNodeDataPinyinId(&h.p, d);
        ASSERT_LT(id, D.nPinyinTotal);
        std::string meant = Syllable(&h.p, id);
        u8 kind = PYPinyin_GetCortNodeDataType(&h.p, d), platform = PYPinyin_GetCortNodeDataPlatform(&h.p, d);
        // The stored kind is worked out again from the two strings and the key geometry,
        // independently of the table. An entry that is no single slip gives 0.
        EXPECT_EQ(kind, SlipKind(s, meant)) << s << " for " << meant;
        // The extended set holds everything; the standard set never drops
        // or adds a first key, which the splitter also refuses at key 0.
        EXPECT_TRUE(platform == PY_CORRECT_EXTENDED || platform == (PY_CORRECT_EXTENDED | PY_CORRECT_STANDARD));
        // Swaps are exempt because exchanging the first two keys changes the first letter without
        // dropping or adding it, as in "hsi" for "shi".
        if ((platform & PY_CORRECT_STANDARD) && kind != PY_CORRECT_SWAP) {
          EXPECT_EQ(s[0], meant[0]) << s;
        }
      }
    }
  }
  EXPECT_EQ(dataEnd, D.nCortNodeDataTotal);
  // Two surplus letters are more than a single slip, so there is no node for them.
  EXPECT_EQ(PYPinyin_GetCortNodeId(&h.p, "zhuanggg", 8), PY_NODE_NONE);
}

TEST(PYPinyin, CorrectionRulesSpellOutTheShortForm) {
  Handle h;
  // Each form has its own bit, the ending of the correct syllable and what is typed in its place.
  // For "bang" and bit 1, "ng" is cut off and "gn" put on, giving "bagn"; for "chui" and bit 16,
  // "ch" and "uei" give "chuei".
  struct {
    u16 bit;
    const char *ending, *written;
  } forms[] = {{1, "ng", "gn"}, {2, "ng", "mg"}, {4, "ng", "nmg"},
               {8, "iu", "iou"}, {16, "ui", "uei"}, {32, "un", "uen"}};
  std::string last;
  for (u16 i = 0; i < D.nCortRuleTotal; i++) {
    const _PY_CORRECT_RULE_ITEM &r = D.pCortRuleItem[i];
    // The string sits in a fixed-size array, so a terminator has to be proven inside it before it
    // is read as a C string on the next line.
    ASSERT_NE(std::memchr(r.szString, 0, sizeof r.szString), nullptr);
    std::string s = r.szString;
    SCOPED_TRACE(s);
    for (size_t k = s.size(); k < sizeof r.szString; k++) EXPECT_EQ(r.szString[k], 0);
    // Rules are sorted as one list across all lengths, unlike the nodes, which are sorted per
    // length.
    EXPECT_LT(last, s);
    last = s;
    EXPECT_EQ(PYPinyin_GetCortRuleItemId(&h.p, s.data(), (u16)s.size()), i);
    EXPECT_EQ(NodeOf(&h.p, s), PY_NODE_NONE);
    std::string meant = Syllable(&h.p, PYPinyin_GetCortRuleItemPinyin(&h.p, i));
    bool matched = false;
    for (const auto &f : forms) {
      // A rule must carry exactly one of the listed bits. A combined or unknown value skips each
      // form, leaves matched false and fails after the loop.
      if (f.bit != PYPinyin_GetCortRuleItemRule(&h.p, i)) continue;
      size_t e = std::strlen(f.ending);
      // The size test has to come first: for a syllable shorter than the ending, the subtraction
      // would wrap around.
      matched = meant.size() >= e && meant.compare(meant.size() - e, e, f.ending) == 0 &&
                s == meant.substr(0, meant.size() - e) + f.written;
    }
    EXPECT_TRUE(matched) << meant;
  }
  // Begins with the valid rule string "bagn", so a lookup that compared only the first letters
  // would wrongly find it.
  EXPECT_EQ(PYPinyin_GetCortRuleItemId(&h.p, "bagnbagn", 8), PY_NODE_NONE);
}

// ---- The documented lookups as one table --------------------------------------

enum class Op { kNode, kNodeFull, kRule, kKeymap, kEncodeKey, kCustomWithoutKeymap, kPinyinId, kDigitString };

// Runs one lookup and writes its answer as text, so that functions with unlike results can share
// one table of expected strings. Each call builds a fresh handle, so an operation that changes the
// scheme cannot affect the next case.
std::string Describe(Op op, u8 scheme, const std::string &in) {
  Handle h(scheme);
  const _PY_PINYIN *p = &h.p;
  std::string out;
  auto add = [&out](const std::string &s) { out += (out.empty() ? "" : " ") + s; };
  switch (op) {
    case Op::kNode:
    case Op::kNodeFull: {
      u16 n = NodeOf(p, in);
      if (n == PY_NODE_NONE) return "none";
      for (u16 d = PYPinyin_GetNodeDataIdBegin(p, n); d < PYPinyin_GetNodeDataIdEnd(p, n); d++) {
        u16 type = PYPinyin_GetNodeDataType(p, d);
        std::string syl = Syllable(p, PYPinyin_GetNodeDataPinyinId(p, d));
        std::string flags = Hex(PYPinyin_GetNodeDataFuzzyFlags(p, d));
        // kNode lists all readings as syllable/type/flags, such as "zhuang/1/2000". kNodeFull
        // leaves out the other types and the type field, such as "an/0 ang/100". Readings appear
        // in table order, so the expected strings depend on that order.
        if (op == Op::kNode) add(syl + "/" + std::to_string(type) + "/" + flags);
        if (op == Op::kNodeFull && type == PY_NODE_TYPE_FULL) add(syl + "/" + flags);
      }
      return out;
    }
    case Op::kRule: {
      u16 r = PYPinyin_GetCortRuleItemId(p, in.data(), (u16)in.size());
      if (r == PY_NODE_NONE) return "none";
      return Syllable(p, PYPinyin_GetCortRuleItemPinyin(p, r)) + "/" +
             std::to_string(PYPinyin_GetCortRuleItemRule(p, r));
    }
    case Op::kKeymap: {
      u16 first = 0, count = 0;
      // The answer is a first index and a count, not a begin and an end as for nodes, and is used
      // only when the call reports success.
      if (!PYPinyin_ShuangpinGetKeymapRange(p, in.data(), (u8)in.size(), &first, &count)) return "none";
      for (u16 i = first; i < first + count; i++) add(PYPinyin_ShuangpinGetNodeString(p, i));
      return out;
    }
    case Op::kEncodeKey:
      return std::to_string(PYPinyin_IsEncodeKey(p, (u8)in[0]));
    case Op::kCustomWithoutKeymap: {
      _PY_KEYMAP_SCHEME s{};
      s.nId = (u8)std::stoi(in);
      // The style is filled in so that it cannot be the reason for the refusal; what the record
      // lacks is its tables.
      s.nZeroInitialStyle = PY_ZERO_INITIAL_LEAD;
      // The handle already runs the scheme of the case. With 7 as the start, "scheme=2 keymap=0"
      // shows that the refusal also removed the old keymap.
      u32 ret = PYPinyin_SetScheme(&h.p, &s);
      return "ret=" + std::to_string(ret) + " scheme=" + std::to_string(PYPinyin_GetScheme(p)->nId) +
             " keymap=" + std::to_string(PYPinyin_ShuangpinGetKeymapItemTotal(p));
    }
    case Op::kPinyinId: {
      u16 id = PYPinyin_GetPinyinIdByStr(p, in.data(), (u16)in.size());
      // The empty string finds id 0 and gives an empty text, which stays distinct from the "none"
      // of a failed lookup.
      return id == 0xFFFF ? "none" : Syllable(p, id);
    }
    case Op::kDigitString: {
      // The input column holds narrow strings, so the word "fullwidth" stands for the one
      // character that cannot be written there. Other inputs are widened character by character.
      const std::u16string text =
          in == "fullwidth" ? std::u16string(u"\uFF11") : std::u16string(in.begin(), in.end());
      return std::to_string(PYPinyin_IsDigitString(p, (const u16 *)text.data(), (u8)text.size()));
    }
  }
  return "?";
}

TEST(PYPinyin, DocumentedLookups) {
  // The scheme column is the id the handle is set to before the lookup: 1 is nine-key, 2 is full
  // Pinyin, and 3 and up are shuangpin layouts. Flags in the expected text are hexadecimal.
  struct Case {
    const char *name;
    u8 scheme;
    Op op;
    const char *input, *expected;
  } cases[] = {
      {"v typed for u, only reading", 2, Op::kNode, "zhvang", "zhuang/1/2000"},
      {"lone a: itself, and the start of ai an ang ao", 2, Op::kNodeFull, "a",
       "a/0 ai/20000 an/20000 ang/20000 ao/20000"},
      {"an reads ang only through the pair", 2, Op::kNodeFull, "an", "an/0 ang/100"},
      {"z for zh both ways", 2, Op::kNodeFull, "zhi", "zhi/0 zi/1"},
      {"jv is ju", 2, Op::kNodeFull, "jv", "ju/40000"},
      {"wang and huang", 2, Op::kNodeFull, "wang", "huang/10000 wan/100 wang/0"},
      {"uei written for ui", 2, Op::kRule, "chuei", "chui/16"},
      {"gn written for ng", 2, Op::kRule, "bagn", "bang/1"},
      {"no rule", 2, Op::kRule, "chui", "none"},
      {"b; under scheme 9", 9, Op::kKeymap, "b;", "bing"},
      {"b; under scheme 4", 4, Op::kKeymap, "b;", "bing"},
      {"one key spells an initial", 7, Op::kKeymap, "v", "zh"},
      {"one key and o for o and uo", 7, Op::kKeymap, "lo", "lo luo"},
      {"three keys are no key string", 7, Op::kKeymap, "abc", "none"},
      {"; is a key of scheme 9", 9, Op::kEncodeKey, ";", "1"},
      {"; is no key of full Pinyin", 2, Op::kEncodeKey, ";", "0"},
      {"capital A under full Pinyin", 2, Op::kEncodeKey, "A", "1"},
      {"capital B under scheme 7", 7, Op::kEncodeKey, "B", "1"},
      {"5 under nine-key", 1, Op::kEncodeKey, "5", "1"},
      {"5 under full Pinyin", 2, Op::kEncodeKey, "5", "0"},
      {"5 under scheme 7", 7, Op::kEncodeKey, "5", "0"},
      {"a under nine-key", 1, Op::kEncodeKey, "a", "0"},
      {"apostrophe under nine-key", 1, Op::kEncodeKey, "'", "1"},
      {"apostrophe under scheme 3", 3, Op::kEncodeKey, "'", "1"},
      // Refused, so it says 0 rather than pretending the record was taken.
      {"id 12 without keymap keeps full Pinyin", 7, Op::kCustomWithoutKeymap, "12", "ret=0 scheme=2 keymap=0"},
      {"zhuang is a syllable", 2, Op::kPinyinId, "zhuang", "zhuang"},
      // Only the first six letters were once compared.
      {"the seven letters zhuangg are none", 2, Op::kPinyinId, "zhuangg", "none"},
      {"the empty string is the empty syllable", 2, Op::kPinyinId, "", ""},
      {"digits", 2, Op::kDigitString, "0123456789", "1"},
      {"a letter among digits", 2, Op::kDigitString, "12a", "0"},
      {"the unit before 0", 2, Op::kDigitString, "/", "0"},
      {"the unit after 9", 2, Op::kDigitString, ":", "0"},
      {"a full-width digit", 2, Op::kDigitString, "fullwidth", "0"},
      {"an empty text", 2, Op::kDigitString, "", "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(c.op, c.scheme, c.input), c.expected);
  }
}

// ---- Schemes ------------------------------------------------------------------

TEST(PYPinyin, InitializeStartsWithFullPinyin) {
  _PY_PINYIN p;
  // Filling the handle with a nonzero pattern makes sure Initialize sets the fields read below
  // itself and does not depend on the caller having cleared them.
  std::memset(&p, 0xA5, sizeof p);
  // A refused call must not spoil the handle: the next line initializes the same one successfully.
  EXPECT_EQ(PYPinyin_Initialize(&p, nullptr), 0u);
  ASSERT_EQ(PYPinyin_Initialize(&p, &G_PY_PINYIN_DATA), 1u);
  ASSERT_NE(PYPinyin_GetScheme(&p), nullptr);
  EXPECT_EQ(PYPinyin_GetScheme(&p)->nId, PY_SCHEME_FULL_PINYIN);
  EXPECT_EQ(p.nKeyboardType, PY_KEYBOARD_LETTERS);
  // Full Pinyin has no keymap, so the shuangpin queries must answer with zero or null here instead
  // of following a missing table.
  EXPECT_EQ(PYPinyin_ShuangpinGetKeymapItemTotal(&p), 0);
  EXPECT_EQ(PYPinyin_ShuangpinGetKeyString(&p, 0), nullptr);
  EXPECT_EQ(PYPinyin_ShuangpinGetPinyinEncode(&p, 2), nullptr);
  EXPECT_EQ(PYPinyin_ShuangpinIsLeadKey(&p, 'o'), 0u);
}

// The spelling table once used 0 for "none", and 0 is also the first keymap
// entry: a scheme whose entry 0 spells a syllable lost that syllable, and
// every syllable without an entry pointed at it.
TEST(PYPinyin, SpellingTableTellsEntryZeroFromNone) {
  static const _PY_KEYMAP_ITEM keymap[] = {{"aa", "a"}, {"b", "b"}, {"ba", "ba"}, {"bb", "ba"}};
  static const char keys[] = {'a', 'b'};
  // Declared before the handle so that it outlives it, because the handle goes on using this
  // record. The counts must match the arrays: 4 keymap entries, 2 keys and 1 lead key.
  _PY_KEYMAP_SCHEME s{keymap, keys, 4, 2, 10, PY_ZERO_INITIAL_OWN, 1, {'a'}};
  Handle h;
  ASSERT_EQ(PYPinyin_SetScheme(&h.p, &s), 1u);
  // A custom record is kept by address and not copied, so the caller must keep it alive and
  // unchanged while the scheme is in use.
  EXPECT_EQ(PYPinyin_GetScheme(&h.p), &s);
  EXPECT_EQ(PYPinyin_ShuangpinGetPinyinEncode(&h.p, PYPinyin_GetPinyinIdByStr(&h.p, "a", 1)), &keymap[0]);
  // A later entry for the same syllable wins; one-key entries spell nothing.
  EXPECT_EQ(PYPinyin_ShuangpinGetPinyinEncode(&h.p, PYPinyin_GetPinyinIdByStr(&h.p, "ba", 2)), &keymap[3]);
  // "bai" is a real syllable that this small keymap does not spell, so it must give null and not
  // entry 0.
  EXPECT_EQ(PYPinyin_ShuangpinGetPinyinEncode(&h.p, PYPinyin_GetPinyinIdByStr(&h.p, "bai", 3)), nullptr);
  // 0xFFFF is what a failed syllable lookup returns, so that result can be passed on directly and
  // gives null.
  EXPECT_EQ(PYPinyin_ShuangpinGetPinyinEncode(&h.p, 0xFFFF), nullptr);
}

TEST(PYPinyin, SetSchemeSaysWhetherItTookTheRecord) {
  static const _PY_KEYMAP_ITEM keymap[] = {{"aa", "a"}};
  static const char keys[] = {'a'};
  // Fills all nine places of the lead key array, the largest count that is accepted. Its id 12 has
  // no built-in scheme, so the record must bring its own keymap.
  const _PY_KEYMAP_SCHEME good{keymap, keys, 1, 1, 12, PY_ZERO_INITIAL_LEAD, 9, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}};
  struct Case {
    const char *name;
    _PY_KEYMAP_SCHEME scheme;
    u32 taken;
  } cases[] = {
      {"usable custom scheme, 9 lead keys", good, 1},
      {"null keymap", {nullptr, keys, 1, 1, 12, 1, 0, {}}, 0},
      {"empty keymap", {keymap, keys, 0, 1, 12, 1, 0, {}}, 0},
      {"no zero-initial style", {keymap, keys, 1, 1, 12, 0, 0, {}}, 0},
      // IsEncodeKey would search a null key list.
      {"null key list", {keymap, nullptr, 1, 1, 12, 1, 0, {}}, 0},
      // Only nine lead keys fit the record; a tenth would be read past it.
      {"ten lead keys", {keymap, keys, 1, 1, 12, 1, 10, {}}, 0},
      {"id 0 has no built-in scheme", {nullptr, nullptr, 0, 0, 0, 0, 0, {}}, 0},
      {"id 7 takes the built-in keymap", {nullptr, nullptr, 0, 0, 7, 0, 0, {}}, 1},
      {"id 1 is nine-key", {nullptr, nullptr, 0, 0, 1, 0, 0, {}}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a scheme with a keymap, so anything left over from it after a refusal becomes
    // visible.
    Handle h(7);
    EXPECT_EQ(PYPinyin_SetScheme(&h.p, &c.scheme), c.taken);
    const _PY_KEYMAP_SCHEME *now = PYPinyin_GetScheme(&h.p);
    ASSERT_NE(now, nullptr);
    if (c.taken) {
      // The id is compared and not the address, because a record that holds only an id stands for
      // the built-in scheme and has no keymap of its own.
      EXPECT_EQ(now->nId, c.scheme.nId);
      continue;
    }
    // A refused record leaves full Pinyin, with nothing of the old scheme.
    EXPECT_EQ(now->nId, PY_SCHEME_FULL_PINYIN);
    EXPECT_EQ(PYPinyin_ShuangpinGetKeymapItemTotal(&h.p), 0);
    EXPECT_EQ(PYPinyin_ShuangpinGetPinyinEncode(&h.p, 2), nullptr);
    // The handle stays usable after a refusal: letters are still keys, as full Pinyin has them.
    EXPECT_EQ(PYPinyin_IsEncodeKey(&h.p, 'a'), 1u);
  }
  Handle h(7);
  // A null scheme is a valid request for full Pinyin and returns 1. A refused record ends in the
  // same state but returns 0, so only the return value tells them apart.
  EXPECT_EQ(PYPinyin_SetScheme(&h.p, nullptr), 1u);
  EXPECT_EQ(PYPinyin_GetScheme(&h.p)->nId, PY_SCHEME_FULL_PINYIN);
  EXPECT_EQ(PYPinyin_SetScheme(&h.p, &good), 1u);
  // 'i' is the ninth and last lead key and must still be found, while 'j' must not be read from
  // beyond the array.
  EXPECT_EQ(PYPinyin_ShuangpinIsLeadKey(&h.p, 'i'), 1u);
  EXPECT_EQ(PYPinyin_ShuangpinIsLeadKey(&h.p, 'j'), 0u);
  EXPECT_EQ(PYPinyin_IsEncodeKey(&h.p, 'a'), 1u);
  // 'b' is a lead key of this record but is not in its key list, so the two lists are consulted
  // separately.
  EXPECT_EQ(PYPinyin_IsEncodeKey(&h.p, 'b'), 0u);
}

// The expected layout of one shuangpin scheme, written out by hand so that the records are checked
// against something other than themselves. The semicolon field says whether the key list has ';'
// besides the letters.
struct SchemeFacts {
  u8 id;
  u8 style;
  const char *leads;
  bool semicolon;
};
// One row for each id from 3 to 9. Style 1 goes with 'o' as the only lead key, style 2 with 'a',
// 'e' and 'o'. A new built-in scheme needs a row here to be covered by the two tests below.
const SchemeFacts kSchemes[] = {
    {3, 1, "o", false}, {4, 1, "o", true}, {5, 2, "aeo", false}, {6, 1, "o", true},
    {7, 2, "aeo", false}, {8, 2, "aeo", false}, {9, 1, "o", true},
};

TEST(PYPinyin, SchemeRecordsCarryTheirLayout) {
  // The list is indexed directly by scheme id, so place 0 stays empty.
  EXPECT_EQ(G_PY_KEYMAP_SCHEMES[0], nullptr);
  EXPECT_EQ(D.pSchemeList, G_PY_KEYMAP_SCHEMES);
  for (u8 id = 1; id <= 2; id++) {
    ASSERT_NE(G_PY_KEYMAP_SCHEMES[id], nullptr);
    EXPECT_EQ(G_PY_KEYMAP_SCHEMES[id]->nId, id);
    EXPECT_EQ(G_PY_KEYMAP_SCHEMES[id]->pKeymap, nullptr);
  }
  for (const SchemeFacts &f : kSchemes) {
    SCOPED_TRACE(int(f.id));
    const _PY_KEYMAP_SCHEME *s = G_PY_KEYMAP_SCHEMES[f.id];
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nId, f.id);
    EXPECT_EQ(s->nZeroInitialStyle, f.style);
    // The lead keys are read with their count because the array has no room for a terminator when
    // all nine places are used.
    EXPECT_EQ(std::string(s->aLeadKey, s->nLeadKeyTotal), f.leads);
    std::string keys(s->pKeys, s->nKeyTotal);
    // The semicolon comes first because it sorts before the letters in ASCII, which keeps the key
    // list ascending.
    EXPECT_EQ(keys, std::string(f.semicolon ? ";" : "") + "abcdefghijklmnopqrstuvwxyz");
    Handle h(f.id);
    for (const char *lead = f.leads; *lead; lead++) EXPECT_EQ(PYPinyin_ShuangpinIsLeadKey(&h.p, (u8)*lead), 1u);
    // 'q' is in the key list of each scheme but leads in none, so being a key is not enough to be
    // a lead key.
    EXPECT_EQ(PYPinyin_ShuangpinIsLeadKey(&h.p, 'q'), 0u);
  }
}

// Exhaustive over every shuangpin scheme and syllable: each two-key entry
// re-splits to its syllable, each one-key entry to an initial or a lead
// syllable, and every syllable the layouts key (all but the nasals) has its
// two-key spelling.
TEST(PYPinyin, ShuangpinKeymapsResplitToEverySyllable) {
  for (const SchemeFacts &f : kSchemes) {
    SCOPED_TRACE(int(f.id));
    Handle h(f.id);
    const _PY_PINYIN *p = &h.p;
    const u16 total = PYPinyin_ShuangpinGetKeymapItemTotal(p);
    ASSERT_GT(total, 0);
    std::string lastKey, lastSyl;
    for (u16 i = 0; i < total; i++) {
      std::string key = PYPinyin_ShuangpinGetKeyString(p, i), syl = PYPinyin_ShuangpinGetNodeString(p, i);
      SCOPED_TRACE(key + " " + syl);
      ASSERT_TRUE(key.size() == 1 || key.size() == 2);
      // Sorted by key string, then by syllable, with no pair twice. Entries with equal keys
      // therefore stand together, which lets a range of first and count describe them: "lo" under
      // scheme 7 gives "lo" and "luo".
      EXPECT_TRUE(key > lastKey || (key == lastKey && syl > lastSyl));
      lastKey = key, lastSyl = syl;
      for (char k : key) EXPECT_EQ(PYPinyin_IsEncodeKey(p, (u8)k), 1u);
      u16 first = 0, count = 0;
      ASSERT_EQ(PYPinyin_ShuangpinGetKeymapRange(p, key.data(), (u8)key.size(), &first, &count), 1u);
      // The range has to contain this entry, and the next two checks require different keys just
      // before and just after it, so it is neither too short nor too long.
      EXPECT_TRUE(first <= i && i < first + count);
      EXPECT_TRUE(first == 0 || key != PYPinyin_ShuangpinGetKeyString(p, first - 1));
      EXPECT_TRUE(first + count == total || key != PYPinyin_ShuangpinGetKeyString(p, first + count));
      // May be 0xFFFF for a one-key entry, since an initial such as "zh" is no syllable. That is
      // why only the two-key branch insists on a valid id.
      u16 id = PYPinyin_GetPinyinIdByStr(p, syl.data(), (u16)syl.size());
      if (key.size() == 2) {
        ASSERT_NE(id, 0xFFFF);
        EXPECT_EQ(kNasals.count(syl), 0u);
        EXPECT_TRUE(ReadsPlain(p, syl, id, PY_NODE_TYPE_FULL));
      } else if (PYPinyin_ShuangpinIsLeadKey(p, (u8)key[0])) {
        EXPECT_EQ(syl, key);
        EXPECT_TRUE(ReadsPlain(p, syl, id, PY_NODE_TYPE_FULL));
      } else {
        // An initial: its node reads the initial of its syllables.
        u16 node = NodeOf(p, syl);
        ASSERT_NE(node, PY_NODE_NONE);
        bool initial = false;
        // One matching reading is enough, so the results are collected over all readings of the
        // node.
        for (u16 d = PYPinyin_GetNodeDataIdBegin(p, node); d < PYPinyin_GetNodeDataIdEnd(p, node); d++)
          initial |= PYPinyin_GetNodeDataType(p, d) == PY_NODE_TYPE_INITIAL && PYPinyin_GetNodeDataFuzzyFlags(p, d) == 0;
        EXPECT_TRUE(initial);
      }
    }
    // The opposite direction of the walk above: from the syllable to its entry, then from the keys
    // of that entry back to a range that must contain the syllable.
    for (u16 id = 2; id < D.nPinyinTotal; id++) {
      std::string syl = Syllable(p, id);
      SCOPED_TRACE(syl);
      const _PY_KEYMAP_ITEM *e = PYPinyin_ShuangpinGetPinyinEncode(p, id);
      if (kNasals.count(syl)) {
        EXPECT_EQ(e, nullptr);
        continue;
      }
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(std::strlen(e->szKey), 2u);
      EXPECT_EQ(e->szPinyin, syl);
      u16 first = 0, count = 0;
      ASSERT_EQ(PYPinyin_ShuangpinGetKeymapRange(p, e->szKey, 2, &first, &count), 1u);
      bool found = false;
      // The range is searched as a whole because a key string can stand for several syllables, and
      // the wanted one need not come first.
      for (u16 i = first; i < first + count; i++) found |= syl == PYPinyin_ShuangpinGetNodeString(p, i);
      EXPECT_TRUE(found);
    }
    u16 first = 0, count = 0;
    // Key strings have one or two keys, so lengths 0 and 3 are refused even though the pointer is
    // valid.
    EXPECT_EQ(PYPinyin_ShuangpinGetKeymapRange(p, "a", 0, &first, &count), 0u);
    EXPECT_EQ(PYPinyin_ShuangpinGetKeymapRange(p, "aaa", 3, &first, &count), 0u);
    EXPECT_EQ(PYPinyin_ShuangpinGetKeyString(p, total), nullptr);
    EXPECT_EQ(PYPinyin_ShuangpinGetNodeString(p, total), nullptr);
  }
}

// ---- Syllables, encode ids and tones -------------------------------------------

// One syllable table for both records: the split tables' Pinyin ids name the
// encode module's syllables.
TEST(PYPinyin, SharesTheEncodeTables) {
  const _PY_ENCODE_DATA &E = *PYEncode_GetEncodeData();
  // The link goes both ways: the encode module names this same Pinyin record as its own.
  EXPECT_EQ(PYEncode_GetPinyinData(), &G_PY_PINYIN_DATA);
  EXPECT_EQ(D.nPinyinTotal, E.nPinyinItemTotal);
  EXPECT_EQ(D.nPinyinStrSize, E.nPinyinStrSize);
  EXPECT_EQ(D.nPinyinMaxLen, E.nPinyinMaxLen);
  EXPECT_EQ(D.nEncodeTotal, E.nEncodeItemTotal);
  EXPECT_EQ(D.nAlphaTotal, E.nAlphaItemTotal);
  EXPECT_EQ(D.nHanTotal, E.nHanItemTotal);
  EXPECT_EQ(D.nToneStrSize, E.nToneStrSize);
  EXPECT_EQ(D.nToneItemTotal, E.nToneItemTotal);
  EXPECT_EQ(D.nToneDataTotal, E.nToneDataTotal);
  // Addresses are compared, not contents: both modules must read the same arrays. Equal copies
  // would fail here.
  EXPECT_EQ(D.pPinyinItem, E.pPinyinItem);
  EXPECT_EQ(D.pPinyinStr, E.pPinyinStr);
  EXPECT_EQ(D.pEncodeItem, E.pEncodeItem);
  EXPECT_EQ(D.pToneStr, E.pToneStr);
  EXPECT_EQ(D.pToneItem, E.pToneItem);
  EXPECT_EQ(D.pToneData, E.pToneData);
  // The same limit Initialize enforces; the last test shows a record with one syllable more being
  // refused.
  EXPECT_LE(D.nPinyinTotal, PY_PINYIN_ID_CAPACITY);
}

// Every syllable, tone item, tone entry and encode id answers the same
// through the Pinyin handle as through the encode module, over the built-in
// record and over a caller's copy of it (which the handle copies itself).
TEST(PYPinyin, MirrorsTheEncodeModuleOverEveryId) {
  _PY_ENCODE_HANDLE e{};
  ASSERT_EQ(PYEncode_Initialize(&e, PYEncode_GetEncodeData()), 1u);
  // Only the record is copied. Its pointers still lead to the same tables, so the address
  // comparisons below hold for both records.
  const _PY_PINYIN_DATA copy = G_PY_PINYIN_DATA;
  for (const _PY_PINYIN_DATA *record : {&G_PY_PINYIN_DATA, &copy}) {
    SCOPED_TRACE(record == &copy ? "a caller's record" : "the built-in record");
    _PY_PINYIN p;
    ASSERT_EQ(PYPinyin_Initialize(&p, record), 1u);
    ASSERT_EQ(PYPinyin_GetPinyinTotal(&p), PYEncode_GetPinyinItemTotal(&e));
    // Runs one id past the end, so the answers for an invalid id are compared too. The counter is
    // a u32, so the loop would still end if the total were the largest u16.
    for (u32 id = 0; id <= PYEncode_GetPinyinItemTotal(&e); id++) {
      u16 a[8] = {}, b[8] = {};
      ASSERT_EQ(PYPinyin_GetPinyinPtr(&p, (u16)id), PYEncode_GetPinyinStringPtr(&e, (u16)id)) << id;
      ASSERT_EQ(PYPinyin_GetPinyinLen(&p, (u16)id), PYEncode_GetPinyinStringLen(&e, (u16)id)) << id;
      ASSERT_EQ(PYPinyin_GetPinyin(&p, (u16)id, a, 8), PYEncode_GetPinyinString(&e, (u16)id, b, 8)) << id;
      // Both buffers start as zeros and are compared in full, so a stray write after the string
      // would show up as well as a wrong character.
      ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << id;
    }
    ASSERT_EQ(PYPinyin_GetToneItemTotal(&p), PYEncode_GetToneItemTotal(&e));
    for (u32 t = 0; t <= PYEncode_GetToneItemTotal(&e); t++) {
      ASSERT_EQ(PYPinyin_GetToneItemPtr(&p, (u16)t), PYEncode_GetToneItemPtr(&e, (u16)t)) << t;
      ASSERT_EQ(PYPinyin_GetToneItemLen(&p, (u16)t), PYEncode_GetToneItemLen(&e, (u16)t)) << t;
    }
    ASSERT_EQ(PYPinyin_GetToneDataTotal(&p), PYEncode_GetToneDataTotal(&e));
    for (u32 t = 0; t <= PYEncode_GetToneDataTotal(&e); t++) {
      ASSERT_EQ(PYPinyin_GetToneDataUnicode(&p, (u16)t), PYEncode_GetToneDataUnicode(&e, (u16)t)) << t;
      ASSERT_EQ(PYPinyin_GetToneDataToneId(&p, (u16)t), PYEncode_GetToneDataToneId(&e, (u16)t)) << t;
    }
    for (u32 id = 0; id <= PYEncode_GetEncodeItemTotal(&e); id++) {
      const _PY_ENCODE_ITEM *item = PYEncode_GetEncodeItemPtr(&e, (u16)id);
      // For the id past the end there is no item, so the lookups by character are also compared
      // for unit 0 and value 0.
      const u16 unit = item ? item->nUnicode : 0, value = item ? item->nValue : 0;
      // Readings of one character form a range of ids, so neighbouring ids supply pairs with the
      // same character as well as pairs with different ones.
      const u16 ids[2] = {(u16)id, (u16)(id + 1)};
      ASSERT_EQ(PYPinyin_IsHan(&p, (u16)id), PYEncode_IsHan(&e, (u16)id)) << id;
      ASSERT_EQ(PYPinyin_IsSameUnicode(&p, ids[0], ids[1]), PYEncode_IsSameUnicode(&e, ids[0], ids[1])) << id;
      ASSERT_EQ(PYPinyin_IsAlphaString(&p, ids, 2), PYEncode_IsAlphaString(&e, ids, 2)) << id;
      ASSERT_EQ(PYPinyin_HasAlphaString(&p, ids, 2), PYEncode_HasAlphaString(&e, ids, 2)) << id;
      ASSERT_EQ(PYPinyin_GetDefEncodeId(&p, unit), PYEncode_GetDefEncodeId(&e, unit)) << id;
      ASSERT_EQ(PYPinyin_GetEncodeId(&p, unit, value), PYEncode_GetEncodeId(&e, unit, value)) << id;
      u16 f1 = 0, c1 = 0, f2 = 0, c2 = 0;
      // Both sides start from equal outputs, so comparing them afterwards is meaningful even when
      // the call fails: either both leave them alone or both write the same.
      ASSERT_EQ(PYPinyin_GetEncodeRange(&p, unit, &f1, &c1), PYEncode_GetEncodeRange(&e, unit, &f2, &c2))
          << id;
      ASSERT_TRUE(f1 == f2 && c1 == c2) << id;
      ASSERT_EQ(PYPinyin_GetToneDataRange(&p, unit, &f1, &c1), PYEncode_GetToneDataRange(&e, unit, &f2, &c2))
          << id;
      ASSERT_TRUE(f1 == f2 && c1 == c2) << id;
    }
  }
}

// The string conversions as a case table: each answers what the encode
// module answers, and what the case expects.
TEST(PYPinyin, StringConversionsAgreeWithTheEncodeModule) {
  _PY_ENCODE_HANDLE e{};
  ASSERT_EQ(PYEncode_Initialize(&e, PYEncode_GetEncodeData()), 1u);
  Handle h;
  struct Case {
    const char *name;
    std::u16string text, pinyin;
    u8 encoded;             // ids GetEncodeString gives
    const char *pinyinOut;  // GetPinyinString of those ids
  } cases[] = {
      {"two Han characters", u"中国", u"zhong'guo", 2, "zhong'guo"},
      {"a reading the character lacks", u"中国", u"zhong'gu", 0, ""},
      {"letters and digits take one unit each", u"a1中", u"a1zhong", 3, "a'1'zhong"},
      {"a reading other than the default", u"银行", u"yin'hang", 2, "yin'hang"},
      {"seven letters find no syllable", u"壮", u"zhuangg", 0, ""},
      {"eight letters fail at once", u"壮", u"zhuanggg", 0, ""},
      {"pinyin that runs out", u"中国", u"zhong", 0, ""},
      {"an empty text", u"", u"a", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const u16 *text = (const u16 *)c.text.data(), *pinyin = (const u16 *)c.pinyin.data();
    const u8 n = (u8)c.text.size();
    u16 a[16] = {}, b[16] = {};
    // The text and its pinyin are consumed side by side. For the text "a1" plus one Han character
    // and "a1zhong", the letter and the digit take one unit each and "zhong" covers the character,
    // which makes 3 ids.
    u8 got = PYPinyin_GetEncodeString(&h.p, a, 16, text, n, pinyin, (u16)c.pinyin.size(), '\'');
    EXPECT_EQ(got, PYEncode_GetEncodeString(&e, b, 16, text, n, pinyin, (u16)c.pinyin.size(), '\''));
    // Stops the test on a wrong count, because got serves as the length of the id array in the
    // calls below.
    ASSERT_EQ(got, c.encoded);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    u16 ta[16] = {}, tb[16] = {};
    EXPECT_EQ(PYPinyin_GetUnicodeString(&h.p, a, got, ta, 16), PYEncode_GetUnicodeString(&e, a, got, tb, 16));
    EXPECT_EQ(std::memcmp(ta, tb, sizeof ta), 0);
    if (got) {
      // The round trip is checked only after success. A failed conversion gives 0 ids, while the
      // text of the case is mostly not empty.
      EXPECT_EQ(std::u16string((const char16_t *)ta, got), c.text);
    }
    u16 pa[64] = {}, pb[64] = {};
    u16 len = PYPinyin_GetPinyinString(&h.p, a, got, pa, 64);
    EXPECT_EQ(len, PYEncode_GetPinyinsString(&e, a, got, pb, 64));
    EXPECT_EQ(std::memcmp(pa, pb, sizeof pa), 0);
    // The separator is put between all items, even where the input had none: "a1zhong" comes back
    // as "a'1'zhong". Narrowing each unit to a char works because the pinyin is plain ASCII.
    EXPECT_EQ(std::string(pa, pa + len), c.pinyinOut);
  }
}

// Unlike the encode module's, both outputs are required and must be able to
// hold the whole text; 1 only when both came out nonempty.
TEST(PYPinyin, UnicodeAndPinyinStringNeedsBothOutputs) {
  Handle h;
  u16 ids[2] = {};
  ASSERT_EQ(
      PYPinyin_GetEncodeString(&h.p, ids, 2, (const u16 *)u"中国", 2, (const u16 *)u"zhong'guo", 9, '\''), 2);
  // The first id is valid and the second is not, so the text is expected to stop after one
  // character: the case wants "1/" and result 0.
  const u16 noChar[2] = {ids[0], 0};  // id 0 is an empty letter slot
  struct Case {
    const char *name;
    const u16 *ids;
    u8 length;
    bool text, pinyin;  // outputs given
    u8 textMax;
    u16 pinyinMax;
    u32 result;
    const char *out;  // "<text count>/<pinyin>"
  } cases[] = {
      {"both outputs, room for all", ids, 2, true, true, 2, 32, 1, "2/zhong'guo"},
      {"no text output", ids, 2, false, true, 2, 32, 0, "0/"},
      {"no pinyin output", ids, 2, true, false, 2, 32, 0, "0/"},
      {"text room below the length", ids, 2, true, true, 1, 32, 0, "0/"},
      {"no pinyin room", ids, 2, true, true, 2, 0, 0, "0/"},
      {"pinyin that does not fit", ids, 2, true, true, 2, 5, 0, "2/"},
      {"an id that names no character", noChar, 2, true, true, 2, 32, 0, "1/"},
      {"an empty string", ids, 0, true, true, 2, 32, 0, "0/"},
      {"no ids", nullptr, 2, true, true, 2, 32, 0, "0/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    u16 text[4] = {}, pinyin[32] = {};
    // Both maxima go in as capacities and come back as the counts written, so each case works on
    // its own copies. With room for 5 units, the 9 units of "zhong'guo" do not fit, and the
    // expected result is a text count of 2 and a pinyin count of 0.
    u8 textMax = c.textMax;
    u16 pinyinMax = c.pinyinMax;
    u32 r = PYPinyin_GetUnicodeAndPinyinString(&h.p, c.ids, c.length, c.text ? text : nullptr, &textMax,
                                               c.pinyin ? pinyin : nullptr, &pinyinMax);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(std::to_string(textMax) + "/" + std::string(pinyin, pinyin + pinyinMax), c.out);
  }
  u16 text[4] = {}, pinyin[32] = {};
  // The count pointers are required as well: without them there is no capacity to check, and the
  // call returns 0.
  EXPECT_EQ(PYPinyin_GetUnicodeAndPinyinString(&h.p, ids, 2, text, nullptr, pinyin, nullptr), 0u);
}

// A record whose shared counts disagree would let lookups run past a table:
// refused, and the handle then answers nothing.
TEST(PYPinyin, InitializeRefusesInconsistentSharedFields) {
  _PY_PINYIN_DATA bad = G_PY_PINYIN_DATA;
  // Changes a single count, so that it no longer agrees with the encode module's while the
  // pointers and the other counts stay valid.
  bad.nHanTotal = (u16)(bad.nHanTotal + 1);
  _PY_PINYIN p;
  // With the handle filled with a pattern beforehand, the empty answers below can only come from
  // the refused call having cleared it.
  std::memset(&p, 0xA5, sizeof p);
  EXPECT_EQ(PYPinyin_Initialize(&p, &bad), 0u);
  // A caller that ignores the return value still gets "not found" answers from the syllable,
  // encode and node lookups.
  EXPECT_EQ(PYPinyin_GetPinyinTotal(&p), 0);
  EXPECT_EQ(PYPinyin_GetPinyinIdByStr(&p, "a", 1), 0xFFFF);
  EXPECT_EQ(PYPinyin_GetDefEncodeId(&p, u'中'), PY_ENCODE_NONE);
  EXPECT_EQ(PYPinyin_GetNodeId(&p, "a", 1), PY_NODE_NONE);
  // The record is restored before each change, so each refusal is caused by one field alone: here
  // a missing table, then a syllable total one above the capacity.
  bad = G_PY_PINYIN_DATA;
  bad.pEncodeItem = nullptr;
  EXPECT_EQ(PYPinyin_Initialize(&p, &bad), 0u);
  bad = G_PY_PINYIN_DATA;
  bad.nPinyinTotal = PY_PINYIN_ID_CAPACITY + 1;
  EXPECT_EQ(PYPinyin_Initialize(&p, &bad), 0u);
  EXPECT_EQ(PYPinyin_GetPinyinTotal(&p), 0);
}

}  // namespace
