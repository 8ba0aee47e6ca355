// Stroke encoding: stroke words, segments, marks, group ids, phrase
// matching and component lists on the shipped tables and on small tables of
// the tests' own; the shipped tables' invariants, and their agreement with
// the character information file the build writes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BHEncode.h"
#include "BHEncodeFixture.h"
#include "BHEncodeInt.h"
#include "HIDict.h"
#include "HIDictFixture.h"
#include "KQToolText.h"
#include "PYEncode.h"

namespace {

using kq_test::BHChar;
using kq_test::BHComponent;
using kq_test::BHTables;

// Turns UTF-8 text into UTF-16 units, one u16 each. A failed conversion is reported but does not
// stop the caller, and callers that take element 0 must pass text that is not empty.
std::vector<u16> Units(const std::string &utf8) {
  std::u16string u;
  EXPECT_TRUE(KQToolText::fromUtf8(utf8, &u)) << utf8;
  return std::vector<u16>(u.begin(), u.end());
}

// The way back from Units, used to print a list of characters in a failure message.
std::string Utf8(const std::vector<u16> &units) {
  return KQToolText::toUtf8(std::u16string(units.begin(), units.end()));
}

// One encoder state on the heap (it is 61 KB), bound to the shipped tables
// or to a test's own.
struct Encoder {
  // make_unique value-initializes the state, so its plain members start at zero before either
  // constructor binds the tables.
  std::unique_ptr<_BH_ENCODE_STATE> st = std::make_unique<_BH_ENCODE_STATE>();
  Encoder() { EXPECT_EQ(BHEncode_Initialize(st.get()), 1u); }
  // The arrays behind t.data() are vectors owned by t, so t has to outlive this encoder. The tests
  // declare the tables first, and destruction then runs in the right order.
  explicit Encoder(const BHTables &t) { EXPECT_EQ(BHEncode_Pte_Bind(st.get(), t.data()), 1u); }
  _BH_ENCODE_STATE *operator->() { return st.get(); }
  _BH_ENCODE_STATE *get() { return st.get(); }

  // Widens each key character to a u16 and runs one search. current is the segment that bit 0 of
  // the marks stands for, and chosen lists the components picked so far, empty by default. The
  // ASSERT inside returns from this helper only, so after a failure the calling test still goes
  // on.
  void Search(const std::string &keys, u16 current = 0, const std::vector<_BH_COMPONENT_ITEM> &chosen = {}) {
    std::vector<u16> k(keys.begin(), keys.end());
    ASSERT_EQ(
        BHEncode_Search(st.get(), k.data(), (u16)k.size(), 0, current, chosen.data(), (u8)chosen.size()), 1u);
  }
  // Looks up the first unit of the text and ignores the rest. The id starts as BH_HAN_NONE, so a
  // lookup that writes nothing does not pass for Han id 0, which is a real character.
  u16 Han(const std::string &utf8) {
    std::vector<u16> u = Units(utf8);
    u16 id = BH_HAN_NONE;
    EXPECT_EQ(BHEncode_GetHanIdString(st.get(), u.data(), 1, &id, 1), 1u) << utf8;
    return id;
  }
  // Expects every character to be in the table. At an unknown one the lookup stops, the
  // expectation fails, and the ids after it keep the zeros of the vector.
  std::vector<u16> Hans(const std::string &utf8) {
    std::vector<u16> u = Units(utf8), ids(u.size());
    EXPECT_EQ(BHEncode_GetHanIdString(st.get(), u.data(), (u16)u.size(), ids.data(), (u16)ids.size()),
              u.size());
    return ids;
  }
  // Reads a character's mark byte, which covers four segments counted from the current one. Bit i
  // says that a sequence of the character fits segment i, bit i + 4 that one fits with no stroke
  // left over. For "12'1" the character 十 (12) has 0x13: it fits both segments, and the first
  // exactly. Pass only characters of the table, as the id is used as an index unchecked.
  u8 Mark(const std::string &utf8) { return st->aHanMark[Han(utf8)]; }
  // Returns the group ids of the last Search, cut to the count the encoder reports. *pFirst
  // receives a parallel list: for each id, the id of the first character it was built on.
  std::vector<u16> Groups(std::vector<u16> *pFirst = nullptr, u16 max = BH_GROUP_TOTAL) {
    std::vector<u16> ids(max), first(max);
    ids.resize(BHEncode_GetBihuaIdListByEncode(st.get(), ids.data(), first.data(), max));
    first.resize(ids.size());
    if (pFirst) *pFirst = first;
    return ids;
  }
  // The strokes of a sequence entry as digits.
  std::string Sequence(u16 e) {
    // Entry e + 1 is read for the end of the words, which works for the last sequence too because
    // the item table closes with a sentinel.
    const _BH_ENCODE_DATA *d = st->pData;
    // Five digits for each word, and one more element so that the buffer is not empty for the
    // empty sequence, entry 0.
    std::vector<u16> out(5 * (d->pEncodeItem[e + 1].nBihuaOffset - d->pEncodeItem[e].nBihuaOffset) + 1);
    u16 n = BHEncode_GetEncodeString(
        d->pBihua + d->pEncodeItem[e].nBihuaOffset,
        (u16)(d->pEncodeItem[e + 1].nBihuaOffset - d->pEncodeItem[e].nBihuaOffset), out.data());
    return std::string(out.begin(), out.begin() + n);
  }
  // Lists a character's sequences as digits, the standard one first.
  std::vector<std::string> SequencesOf(u16 h) {
    const _BH_ENCODE_DATA *d = st->pData;
    std::vector<std::string> out;
    // pHanEncodeItem has no closing entry, so the last character's list ends at nHanEncodeTotal
    // instead of at the next character's start.
    u32 end = h + 1u < d->nHanTotal ? d->pHanEncodeItem[h + 1] : d->nHanEncodeTotal;
    for (u32 i = d->pHanEncodeItem[h]; i < end; i++) out.push_back(Sequence(d->pHanEncodeOffset[i]));
    return out;
  }
};

// One encoder on the shipped tables, built at first use and shared by the tests. Its segments and
// marks are those of the latest Search, whichever test ran it, so a test has to search before it
// reads them.
Encoder &Shipped() {
  static Encoder e;
  return e;
}

// ---- Stroke words ----

TEST(BHEncode, StrokeWordsPackFiveStrokesFirstHighest) {
  // Each stroke takes three bits, the first at bits 12 to 14. "12345" is 0x1000 + 0x400 + 0xC0 +
  // 0x20 + 5 = 0x14E5. The mask has 7 where a stroke must agree and 0 where anything may stand. A
  // 6 keeps its value under an empty mask, while an apostrophe leaves both value and mask empty.
  struct Case {
    const char *keys;
    std::vector<u16> values, masks;
    u8 wildcard;
  } cases[] = {
      {"1", {0x1000}, {0x7000}, 0},
      {"12345", {0x14E5}, {0x7FFF}, 0},
      {"123451", {0x14E5, 0x1000}, {0x7FFF, 0x7000}, 0},
      {"123456", {0x14E5, 0x6000}, {0x7FFF, 0x0000}, 1},
      {"1'2", {0x1080}, {0x71C0}, 1},
      {"1a", {0x1000}, {0x7000}, 1},  // no stroke: nothing in either word
      {"", {}, {}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    // The longest case needs two words. The third, with its filler 0xEEEE, shows whether the
    // function writes behind its result.
    std::vector<u16> keys(c.keys, c.keys + strlen(c.keys)), v(3, 0xEEEE), m(3, 0xEEEE);
    u8 wild = 0;
    u16 n = BHEncode_GetEncodeValue(keys.data(), (u16)keys.size(), v.data(), m.data(), &wild);
    ASSERT_EQ(n, c.values.size());
    EXPECT_EQ(std::vector<u16>(v.begin(), v.begin() + n), c.values);
    EXPECT_EQ(std::vector<u16>(m.begin(), m.begin() + n), c.masks);
    EXPECT_EQ(v[n], 0xEEEE) << "wrote past its words";
    EXPECT_EQ(wild, c.wildcard);
  }
  // One key over the limit is refused with 0 words here, whereas BHEncode_Search cuts a long
  // string. The call also shows that the wildcard pointer may be null.
  std::vector<u16> many(BH_KEY_MAX + 1, '1'), v(20), m(20);
  EXPECT_EQ(BHEncode_GetEncodeValue(many.data(), (u16)many.size(), v.data(), m.data(), nullptr), 0u);
  // 0x1400 holds the strokes 1 and 2 followed by empty places, which add no digits. The two words
  // therefore spell 12345 and then 12.
  const u16 words[] = {0x14E5, 0x1400};
  u16 out[16];
  u16 n = BHEncode_GetEncodeString(words, 2, out);
  EXPECT_EQ(std::string(out, out + n), "1234512");
}

TEST(BHEncode, MatchAndCompareAgreeWithTheTableOrder) {
  // Match asks whether the typed keys begin the sequence. Compare gives the typed keys' place in
  // the sorted table, with 0 for the whole run of sequences that start with them, so "12" against
  // 123 is 0. A 0 does not prove a match: "66" against 1 has nothing left to compare under its
  // empty mask, yet the sequence is one stroke too short.
  struct Case {
    const char *typed, *sequence;
    u32 match;
    int order;  // sign of CompareEncodeValue
  } cases[] = {
      {"12", "123", 1, 0},       {"12", "12", 1, 0}, {"12", "1", 0, 1},         {"12", "13", 0, -1},
      {"1", "", 0, 1},           {"12", "2", 0, -1}, {"123451", "12345", 0, 1}, {"123451", "123452", 0, -1},
      {"12345", "123451", 1, 0}, {"16", "15", 1, 0}, {"6", "3", 1, 0},          {"66", "1", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " / " + c.sequence);
    // Thirteen words are enough for the longest input, since 64 keys at five to a word need (64 +
    // 4) / 5 = 13.
    std::vector<u16> keys(c.typed, c.typed + strlen(c.typed)), v(13), m(13);
    u16 n = (u16)keys.size();
    BHEncode_GetEncodeValue(keys.data(), n, v.data(), m.data(), nullptr);
    std::vector<u16> w = kq_test::BHWords(c.sequence);
    EXPECT_EQ(BHEncode_MatchEncodeValue(v.data(), m.data(), n, w.data(), (u16)w.size()), c.match);
    int order = BHEncode_CompareEncodeValue(v.data(), m.data(), n, w.data(), (u16)w.size());
    // Reduces the result to -1, 0 or 1, because the cases fix only its sign.
    EXPECT_EQ((order > 0) - (order < 0), c.order);
  }
}

// ---- Segments ----

TEST(BHEncode, SegmentsSplitAtApostrophes) {
  // An apostrophe followed by a stroke closes the segment before it and belongs to no segment. One
  // at the very start, at the end, or in front of another apostrophe is a wildcard segment of one
  // key. In "12''3" the apostrophe at key 2 is a segment and the one at key 3 separates, so the
  // segments start at 0, 2 and 4. A distance between starts can thus be one more than the stroke
  // count.
  struct Case {
    const char *keys;
    std::vector<u8> starts;  // and the key count after the last
    std::vector<u8> strokes;
    std::vector<u8> wildcard;  // per segment
  } cases[] = {
      {"12'3", {0, 3, 4}, {2, 1}, {0, 0}},
      {"12'", {0, 2, 3}, {2, 1}, {0, 1}},
      {"12''3", {0, 2, 4, 5}, {2, 1, 1}, {0, 1, 0}},
      {"1''2", {0, 1, 3, 4}, {1, 1, 1}, {0, 1, 0}},
      {"1'''2", {0, 1, 2, 4, 5}, {1, 1, 1, 1}, {0, 1, 1, 0}},
      {"'1", {0, 1, 2}, {1, 1}, {1, 0}},
      // A leading pair opens no empty segment 0.
      {"''", {0, 1, 2}, {1, 1}, {1, 1}},
      {"''1", {0, 2, 3}, {1, 1}, {1, 0}},
      {"162", {0, 3}, {3}, {1}},
      {"", {0}, {}, {}},
  };
  Encoder &e = Shipped();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    e.Search(c.keys);
    ASSERT_EQ(e->nSegCount, c.strokes.size());
    EXPECT_EQ(std::vector<u8>(e->aSegStart, e->aSegStart + c.starts.size()), c.starts);
    for (u16 s = 0; s < e->nSegCount; s++) {
      EXPECT_EQ(BHEncode_GetSplitLen(e.get(), s), c.strokes[s]) << s;
      // The flags are stored by word and not by segment, so the segment's first word is the index.
      EXPECT_EQ(e->aSegFlags[e->aSegFirstWord[s]] & BH_SEGMENT_WILDCARD, c.wildcard[s]) << s;
    }
    // The first index past the segments has length 0, though aSegStart does hold an end entry
    // there.
    EXPECT_EQ(BHEncode_GetSplitLen(e.get(), e->nSegCount), 0u);
  }
}

TEST(BHEncode, SixtyFourApostrophesStayInsideTheSegmentArrays) {
  // 64 apostrophes gave 65 segments and an end entry, two past arrays of
  // 64; now they are 64 one-key segments.
  Encoder &e = Shipped();
  e.Search(std::string(BH_KEY_MAX, '\''));
  ASSERT_EQ(e->nSegCount, BH_KEY_MAX);
  for (u16 s = 0; s <= BH_KEY_MAX; s++) EXPECT_EQ(e->aSegStart[s], s);
  // Each segment begins a new word, so 64 one-key segments use 64 words, where a single segment of
  // 64 keys needs 13.
  EXPECT_EQ(e->aSegFirstWord[BH_KEY_MAX], BH_KEY_MAX);
  EXPECT_EQ(e.Groups().size(), BH_GROUP_LAST) << "any character followed by any other: every id";
}

TEST(BHEncode, KeyStringsAreCutAtSixtyFourKeys) {
  Encoder &e = Shipped();
  // Strokes, separators and wildcards are mixed so that the cut falls inside a repeating pattern.
  // Key 63 is a 6, and the end entry behind the last segment still has to be 64.
  std::string keys;
  for (int i = 0; i < 100; i++) keys += "12'6"[i % 4];
  e.Search(keys);
  EXPECT_EQ(e->nKeyLen, BH_KEY_MAX);
  EXPECT_EQ(e->aSegStart[e->nSegCount], BH_KEY_MAX);
  e.Search(std::string(100, '1'));
  EXPECT_EQ(e->nSegCount, 1u);
  EXPECT_EQ(BHEncode_GetSplitLen(e.get(), 0), BH_KEY_MAX);
}

// ---- Marks ----

TEST(BHEncode, OneHorizontalStrokeMarksItsCharactersAndOnlyYiExactly) {
  // The expected marks come from walking every character's decoded sequences, alternates included,
  // which does not depend on how the search finds them. The ASSERTs in the loop stop at the first
  // wrong character instead of printing thousands.
  Encoder &e = Shipped();
  e.Search("1");
  const _BH_ENCODE_DATA *d = e->pData;
  u32 marked = 0, starting = 0;
  for (u16 h = 0; h < d->nHanTotal; h++) {
    bool starts = false;
    for (const auto &s : e.SequencesOf(h)) starts |= s[0] == '1';
    starting += starts;
    marked += (e->aHanMark[h] & 1u) != 0;
    ASSERT_EQ((e->aHanMark[h] & 1u) != 0, starts) << h;
    ASSERT_EQ((e->aHanMark[h] & 0x10u) != 0, h == e.Han("一")) << h;
  }
  EXPECT_EQ(marked, starting);
  EXPECT_GT(marked, 5000u);
  EXPECT_EQ(e.Groups(), (std::vector<u16>{1, 6, 11, 16, 21, 26}));
}

TEST(BHEncode, MarksOfSegments) {
  // The first segment shows in bits 0 and 4. 丁 is 12 with the alternate 15, so both "12" and "15"
  // mark it 0x11. With "12'1" and current 0, 一 fits only the second segment, giving 0x22; with
  // current 1 that segment moves down to bit 0 and gives 0x11. The rows with five segments show
  // that the fifth leaves no mark.
  struct Case {
    const char *keys;
    u16 current;
    const char *character;
    u8 marks;
  } cases[] = {
      {"11", 0, "一", 0x00},                                // longer than every sequence
      {"12", 0, "十", 0x11},                                // equal to one: exact
      {"1", 0, "十", 0x01},         {"15", 0, "丁", 0x11},  // an alternate sequence
      {"12", 0, "丁", 0x11},        {"12'1", 0, "十", 0x13},
      {"12'1", 0, "一", 0x22},      {"12'1", 1, "一", 0x11},
      {"6", 0, "一", 0x11},         {"66", 0, "十", 0x11},
      {"16", 0, "十", 0x11},        {"16", 0, "一", 0x00},
      {"'", 0, "一", 0x11},                                 // an apostrophe: any one character
      {"'", 0, "十", 0x01},         {"1a", 0, "十", 0x00},  // a key that is no stroke matches nothing
      {"1'1'1'1'1", 0, "一", 0xFF}, {"2'1'1'1'1", 0, "一", 0xEE},
      {"251", 0, "口", 0x11},       {"25", 0, "口", 0x01},
      {"2512", 0, "口", 0x00},
  };
  Encoder &e = Shipped();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + c.character);
    e.Search(c.keys, c.current);
    EXPECT_EQ(e.Mark(c.character), c.marks);
  }
}

// Both ways of finding a segment's sequences (the range of a sorted table,
// the scan of a wildcard segment) mark what a walk over every character's
// sequences finds.
TEST(BHEncode, MarksAgreeWithEverySequence) {
  Encoder &e = Shipped();
  const _BH_ENCODE_DATA *d = e->pData;
  for (const char *keys : {"1", "25", "3542", "16", "61", "6", "66666", "'", "1'", "161", "251121", "51'6"}) {
    SCOPED_TRACE(keys);
    e.Search(keys);
    // Only the first segment is checked. It starts at key 0, so its keys are the first n
    // characters of the string, also for "1'" and "51'6".
    const u16 n = e->aSegBihuaCount[0];
    std::vector<u16> k(keys, keys + n), v(13), m(13);
    BHEncode_GetEncodeValue(k.data(), n, v.data(), m.data(), nullptr);
    u32 marked = 0;
    for (u16 h = 0; h < d->nHanTotal; h++) {
      u8 want = 0;
      for (const auto &seq : e.SequencesOf(h)) {
        std::vector<u16> w = kq_test::BHWords(seq);
        if (!BHEncode_MatchEncodeValue(v.data(), m.data(), n, w.data(), (u16)w.size())) continue;
        // Equal stroke counts make the match exact; a longer sequence only fits. A character with
        // several sequences collects the bits of all of them.
        want |= seq.size() == n ? 0x11 : 0x01;
      }
      // Bits 0 and 4 belong to the first segment. The others may be set by later segments and are
      // left out of the comparison.
      ASSERT_EQ(e->aHanMark[h] & 0x11, want) << h;
      marked += want != 0;
    }
    EXPECT_GT(marked, 0u);
  }
}

// ---- Group ids ----

TEST(BHEncode, GroupIdsOfTheInput) {
  // A first character with strokes a and b counts a + 5b, and a second with strokes c and d adds
  // 25c + 125d; a stroke that does not exist counts 0. For "12'3" the first character gives 1 + 10
  // = 11. The second adds 75, or 200 to 700 in steps of 125 for each possible d, hence 86, 211 and
  // so on to 711. The list also keeps 11 itself, for the first character alone.
  struct Case {
    const char *keys;
    u16 current;
    std::vector<u16> ids, first;
  } cases[] = {
      {"1", 0, {1, 6, 11, 16, 21, 26}, {1, 6, 11, 16, 21, 26}},
      // "1" then "2" as a second character (one key: its first stroke 2,
      // then any second), each base of "1"; then "12" as one character.
      {"12",
       0,
       {51,  176, 301, 426, 551, 676, 56,  181, 306, 431, 556, 681, 61,  186, 311, 436, 561, 686, 66,
        191, 316, 441, 566, 691, 71,  196, 321, 446, 571, 696, 76,  201, 326, 451, 576, 701, 11},
       {1,  1,  1,  1,  1,  1,  6,  6,  6,  6,  6,  6,  11, 11, 11, 11, 11, 11, 16,
        16, 16, 16, 16, 16, 21, 21, 21, 21, 21, 21, 26, 26, 26, 26, 26, 26, 11}},
      {"1234",
       0,
       {426, 431, 436, 441, 446, 451, 586, 111, 236, 361, 486, 611, 736, 11},
       {1, 6, 11, 16, 21, 26, 11, 11, 11, 11, 11, 11, 11, 11}},
      {"12'3", 0, {11, 86, 211, 336, 461, 586, 711}, {11, 11, 11, 11, 11, 11, 11}},
      {"12'3", 1, {3, 8, 13, 18, 23, 28}, {3, 8, 13, 18, 23, 28}},
      {"12'3", 2, {}, {}},
      {"1a", 0, {}, {}},  // "a" ends every walk
  };
  Encoder &e = Shipped();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    e.Search(c.keys, c.current);
    std::vector<u16> first;
    EXPECT_EQ(e.Groups(&first), c.ids);
    EXPECT_EQ(first, c.first);
  }
  for (const char *keys : {"6", "'", "6'"}) {
    SCOPED_TRACE(keys);
    e.Search(keys);
    std::vector<u16> ids = e.Groups();
    // The closing apostrophe is a segment of its own, so a second character may follow here,
    // unlike with "6" or "'" alone.
    if (std::string(keys) == "6'") {
      EXPECT_EQ(ids.size(), BH_GROUP_LAST) << "every id of two characters and of one";
      continue;
    }
    // One character of any strokes: each first stroke alone, followed at once by its five
    // continuations, so 1, 6, 11, 16, 21, 26 and then 2, 7 and so on.
    std::vector<u16> want;
    for (u16 a = 1; a <= 5; a++) {
      want.push_back(a);
      for (u16 b = 1; b <= 5; b++) want.push_back((u16)(a + 5 * b));
    }
    EXPECT_EQ(ids, want);
  }
  // With room for four ids the list is cut in the order it is produced; it does not pick the
  // smallest ids.
  e.Search("6");
  EXPECT_EQ(e.Groups(nullptr, 4), (std::vector<u16>{1, 6, 11, 16}));
  // One segment "16" may be two characters as well; as one character it
  // ends the list with 6, 11, 16, 21 - and 26, which "1" + "6" listed first
  // (1 + 25: ids are not one-to-one), under the first-layer id 1.
  e.Search("16");
  std::vector<u16> first, ids = e.Groups(&first);
  // The two checks below step back four entries from the end, so a shorter list has to stop the
  // test here.
  ASSERT_GE(ids.size(), 4u);
  EXPECT_EQ(std::vector<u16>(ids.end() - 4, ids.end()), (std::vector<u16>{6, 11, 16, 21}));
  EXPECT_EQ(std::vector<u16>(first.end() - 4, first.end()), (std::vector<u16>{6, 11, 16, 21}));
  auto at = std::find(ids.begin(), ids.end(), 26);
  ASSERT_NE(at, ids.end());
  EXPECT_EQ(first[at - ids.begin()], 1u);
}

TEST(BHEncode, GroupIdsOfOneKeyStringOnALayer) {
  // Layer 0 weighs the two strokes by 1 and 5, layer 1 by 25 and 125, and base is added to the
  // result. "34" on layer 1 over 11 gives 11 + 75 + 500 = 586. A single key also yields the id
  // without a second stroke. "16" and "1'" do not, because there the second stroke exists and is
  // merely unknown.
  struct Case {
    const char *keys;
    u16 base;
    u32 layer;
    std::vector<u16> ids;
  } cases[] = {
      {"1", 0, 0, {1, 6, 11, 16, 21, 26}},
      {"12", 0, 0, {11}},
      {"16", 0, 0, {6, 11, 16, 21, 26}},
      {"1'", 0, 0, {6, 11, 16, 21, 26}},
      {"123", 0, 0, {11}},  // positions 0 and 1 only
      {"1", 11, 1, {36, 161, 286, 411, 536, 661}},
      {"34", 11, 1, {586}},
      {"1a", 0, 0, {}},
      {"a1", 0, 0, {}},
      {"", 0, 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    // The buffer has 40 places and the call may fill 30; the resize then keeps only the number of
    // ids returned.
    std::vector<u16> keys(c.keys, c.keys + strlen(c.keys)), out(40, 0xEEEE);
    out.resize(
        _BHEncode_GetBhGroupIdByLayer(0, c.base, c.layer, keys.data(), (u16)keys.size(), out.data(), 30));
    EXPECT_EQ(out, c.ids);
  }
  std::vector<u16> six = {'6'}, out(40, 0xEEEE);
  EXPECT_EQ(_BHEncode_GetBhGroupIdByLayer(0, 0, 0, six.data(), 1, out.data(), 7), 7u);
  EXPECT_EQ(out[6], 2u) << "depth first: 1 and its five, then 2";
  EXPECT_EQ(out[7], 0xEEEE) << "emission stops at max";
}

TEST(BHEncode, GroupIdsOfAPhrase) {
  // [一,一] files under 26 as 丁 read 1 5 does: ids are not one-to-one, so
  // a group's phrases are still matched against the input.
  struct Case {
    // Every sequence of a character counts, the first character varying slowest. 丁 (12 or 15)
    // gives 11 or 26 in first place and adds 275 or 650 in second, so 丁丁 has 11 + 275 = 286, 661,
    // 301 and 676. Only the first two characters matter, which is why 中国 and 中国人 share 702. An
    // unknown character leaves the phrase with no id.
    const char *text;
    std::vector<u16> ids;
  } cases[] = {
      {"一", {1}},
      {"十", {11}},
      {"丁", {11, 26}},
      {"一一", {26}},
      {"十一", {36}},
      {"一十", {276}},
      {"丁丁", {286, 661, 301, 676}},
      {"中国", {702}},
      {"中国人", {702}},
      {"中a", {}},
  };
  Encoder &e = Shipped();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<u16> text = Units(c.text), ids(8);
    ids.resize(BHEncode_GetBihuaIdListByUnicode(e.get(), text.data(), (u16)text.size(), ids.data(), 8));
    EXPECT_EQ(ids, c.ids);
  }
  // A phrase of more than BH_KEY_MAX characters gets no ids at all.
  std::vector<u16> text(BH_KEY_MAX + 1, Units("一")[0]), ids(8);
  EXPECT_EQ(BHEncode_GetBihuaIdListByUnicode(e.get(), text.data(), (u16)text.size(), ids.data(), 8), 0u);
  // The same list, asked for by Han ids instead of code points. 丁丁 has four ids, and only as many
  // as fit are returned.
  std::vector<u16> twice = e.Hans("丁丁");
  EXPECT_EQ(BHEncode_GetBihuaIdList(e.get(), twice.data(), 2, ids.data(), 2), 2u) << "cut at max";
}

// ---- Characters and phrases ----

TEST(BHEncode, HanIdStringsStopAtTheFirstUnknownCharacter) {
  Encoder &e = Shipped();
  // The filler 0x1234 separates a place the lookup never reached from the one it stopped at, which
  // receives BH_HAN_NONE.
  std::vector<u16> text = Units("一十a口"), out(4, 0x1234);
  EXPECT_EQ(BHEncode_GetHanIdString(e.get(), text.data(), 4, out.data(), 4), 2u);
  EXPECT_EQ(out[2], BH_HAN_NONE);
  EXPECT_EQ(out[3], 0x1234);
  EXPECT_EQ(BHEncode_GetUnicode(e.get(), out[1]), Units("十")[0]);
  // Stopping because the output is full is no failure: the count is simply the room given.
  EXPECT_EQ(BHEncode_GetHanIdString(e.get(), text.data(), 4, out.data(), 1), 1u);
  EXPECT_EQ(BHEncode_GetUnicode(e.get(), BH_HAN_NONE), 0u);
  // Han ids run in code point order from 〇.
  EXPECT_EQ(e.Han("〇"), 0u);
  EXPECT_EQ(e.Han("一"), 1u);
}

TEST(BHEncode, PhrasesSpellTheirStandardSequences) {
  // Characters are joined by apostrophes, each with its standard sequence only, so 丁 spells 12 and
  // never 15. A small max cuts the string wherever it falls, even right after an apostrophe. An
  // unknown character empties the whole result, including the part in front of it.
  struct Case {
    const char *text;
    u16 max;
    const char *keys;
  } cases[] = {
      {"十一", 16, "12'1"}, {"丁", 16, "12"}, {"口人", 16, "251'34"}, {"十一", 2, "12"},
      {"十一", 3, "12'"},   {"十a", 16, ""},  {"", 16, ""},
  };
  Encoder &e = Shipped();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // One place more than max, to show that nothing is written behind the limit.
    std::vector<u16> text = Units(c.text), out(c.max + 1, 0xEEEE);
    u16 n = BHEncode_GetEncodeByPhraseString(e.get(), text.data(), (u16)text.size(), out.data(), c.max);
    EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.keys);
    EXPECT_EQ(out[c.max], 0xEEEE);
  }
}

TEST(BHEncode, StrokeCountsOfPhrases) {
  Encoder &e = Shipped();
  std::vector<u16> ids = e.Hans("十丁");
  ids.push_back(BH_HAN_NONE);
  // The unknown id adds 255 to the low half and nothing to the high half. With two strokes each
  // for 十 and 丁 that makes 4 above and 2 + 2 + 255 = 259 below.
  EXPECT_EQ(_BHEncode_GetHanIdStringBihuaCount(e.get(), ids.data(), 3), (4u << 16) | (2u + 2u + 255u));
  EXPECT_EQ(_BHEncode_GetHanIdStringBihuaCountMax(e.get(), ids.data(), 3), 4u);
  EXPECT_EQ(_BHEncode_IsBihuaCountMatch(e.get(), ids[1], 2), 1u);
  EXPECT_EQ(_BHEncode_IsBihuaCountMatch(e.get(), ids[1], 3), 0u);
  // An id without a character matches no count, not even 0.
  EXPECT_EQ(_BHEncode_IsBihuaCountMatch(e.get(), BH_HAN_NONE, 0), 0u);
}

TEST(BHEncode, StrokePairMasks) {
  // Place of the pair "x then y" in the mask, for strokes 1 to 5: 1 then 2 is 0 + 5 = 5, and 2
  // then 1 is 1 + 0 = 1.
  auto pair = [](int x, int y) { return (x - 1) + 5 * (y - 1); };
  struct Case {
    // Pairs inside a character and across the border to the next one both count. 十一 reads 1 2 1
    // and has the pairs 1-2 and 2-1. Alternates count as well, so 丁 flags 1-5 beside 1-2.
    const char *text;
    std::vector<int> flagged;
  } cases[] = {
      {"十一", {pair(1, 2), pair(2, 1)}},
      {"丁", {pair(1, 2), pair(1, 5)}},
      {"一", {}},
      {"一一一一一", {pair(1, 1)}},  // only the first four characters count
      {"十丁", {pair(1, 2), pair(2, 1), pair(1, 5)}},
  };
  Encoder &e = Shipped();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<u16> ids = e.Hans(c.text);
    // The filler makes a place the function skips fail the check for 0 or 1, and the extra byte at
    // the end shows a write behind the mask.
    u8 mask[BH_MASK_SIZE + 1];
    memset(mask, 0xEE, sizeof mask);
    EXPECT_EQ(BHEncode_GetBihuaMask(e.get(), ids.data(), (u16)ids.size(), mask), 1u);
    std::vector<int> flagged;
    for (int i = 0; i < BH_MASK_SIZE; i++) {
      EXPECT_LE(mask[i], 1u);
      if (mask[i]) flagged.push_back(i);
    }
    // The cases list their pairs in reading order and the mask yields them by index, so both sides
    // are sorted first.
    std::sort(flagged.begin(), flagged.end());
    std::vector<int> want = c.flagged;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(flagged, want);
    EXPECT_EQ(mask[BH_MASK_SIZE], 0xEE);
  }
  // An empty phrase is refused with 0, and the null pointers passed with it do no harm.
  EXPECT_EQ(BHEncode_GetBihuaMask(Shipped().get(), nullptr, 0, nullptr), 0u);
}

TEST(BHEncode, MatchingPhrases) {
  // kNone passes no mask, so pairs are not checked; kOwn passes the mask of the phrase itself;
  // kZero passes one that allows no pair, so a segment shared between characters cannot match.
  enum Mask { kNone, kOwn, kZero };
  // end is the key reached, counting apostrophes, so "1'1'1'1" ends at 7. matched counts the
  // characters used and exact those whose strokes were all typed: for "6'1" 十 has a stroke left
  // over, giving 2 and 1. The last three columns are compared only in rows with result 1.
  struct Case {
    const char *keys;
    u16 current;
    const char *text;
    Mask mask;
    u32 result;
    u8 end, matched, exact;
  } cases[] = {
      {"12'1", 0, "十一", kOwn, 1, 4, 2, 2},
      {"12'1", 1, "一", kOwn, 1, 4, 1, 1},
      {"12'1", 2, "一", kOwn, 1, 0, 0, 0},    // nothing left to match
      {"12'1", 0, "十", kNone, 1, 3, 1, 1},   // a character for the current segment
      {"121", 0, "十一", kOwn, 1, 3, 2, 2},   // one segment shared out
      {"121", 0, "十一", kZero, 0, 0, 0, 0},  // every pair refused
      {"121", 0, "十一", kNone, 1, 3, 2, 2},
      {"161", 0, "十一", kOwn, 1, 3, 2, 2},
      {"6'1", 0, "十一", kOwn, 1, 3, 2, 1},
      {"11", 0, "一一", kOwn, 1, 2, 2, 2},
      {"1212", 0, "十十十", kOwn, 1, 4, 2, 2},  // a longer phrase begins with the input
      {"12", 0, "十一", kOwn, 0, 2, 1, 1},      // one character's worth
      {"2'1", 0, "十一", kOwn, 0, 0, 0, 0},
      {"111111", 0, "十一", kOwn, 0, 0, 0, 0},  // more strokes than the phrase has
      {"1'1'1'1", 0, "一一一一", kOwn, 1, 7, 4, 4},
      {"1'1'1'1'1", 0, "一一一一一", kOwn, 0, 7, 4, 4},  // marks reach four segments
      {"1'1", 0, "一一一", kOwn, 1, 3, 2, 2},
  };
  Encoder &e = Shipped();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + c.text);
    e.Search(c.keys, c.current);
    std::vector<u16> ids = e.Hans(c.text);
    u8 mask[BH_MASK_SIZE] = {0};
    if (c.mask == kOwn) BHEncode_GetBihuaMask(e.get(), ids.data(), (u16)ids.size(), mask);
    // Values no case expects stand in the three result fields, so a match that left one unwritten
    // would show. The 7 is in nEvaluated, which has to survive the call.
    _BH_MATCH_STATE r = {7, 9, 9, 9};
    EXPECT_EQ(
        BHEncode_Match(e.get(), ids.data(), (u8)ids.size(), &r, nullptr, 0, c.mask == kNone ? nullptr : mask),
        c.result);
    if (c.result) {
      EXPECT_EQ(r.nEnd, c.end);
      EXPECT_EQ(r.nMatched, c.matched);
      EXPECT_EQ(r.nExact, c.exact);
    }
    EXPECT_EQ(r.nEvaluated, 7u) << "the generator's flag is not the match's";
  }
}

// ---- Components on tables of the tests' own ----

// Forty characters whose strokes start with 1, each its own component: one
// of one stroke, five of two, twenty-five of three and nine of four (four
// sharing 1112, four 1113).
TEST(BHEncode, FortyComponentsReportThirtyTwoFewestStrokesFirst) {
  // The list gets 1 + 5 + 25 = 31 sequences of up to three strokes. With the nine characters of
  // four strokes added below there are 40, so the limit of 32 falls just inside the four-stroke
  // group.
  std::vector<std::string> seqs = {"1"};
  for (char a = '1'; a <= '5'; a++) seqs.push_back(std::string("1") + a);
  for (char a = '1'; a <= '5'; a++)
    for (char b = '1'; b <= '5'; b++) seqs.push_back(std::string("1") + a + b);
  std::vector<BHChar> chars;
  for (size_t i = 0; i < seqs.size(); i++) chars.push_back({(u16)(0x4E00 + i), {seqs[i]}});
  chars.push_back({0x5000, {"1111"}});
  for (u16 i = 0; i < 8; i++) chars.push_back({(u16)(0x5001 + i), {i < 4 ? "1112" : "1113"}});
  std::vector<BHComponent> comps;
  // Each character is a component held by itself alone, with nothing built on it.
  for (const auto &c : chars) comps.push_back({c.nUnicode, {c.nUnicode}, {}});
  ASSERT_EQ(comps.size(), 40u);
  BHTables t(chars, comps);
  Encoder e(t);
  e.Search("1");
  std::vector<_BH_COMPONENT_ITEM> out(64);
  EXPECT_EQ(BHEncode_GetSegmentRadicalList(e.get(), 0, nullptr, out.data(), 40, 0), 32u);
  std::set<u16> seen;
  // Reads past the returned 32 on purpose: the buffer had room for 40, and all 40 components have
  // to be there, distinct and in order of stroke count.
  for (int i = 0; i < 40; i++) {
    EXPECT_TRUE(seen.insert(out[i].nUnicode).second) << i << ": the rest stays in the buffer";
    if (i) {
      EXPECT_LE(out[i - 1].nBihuaCount, out[i].nBihuaCount) << i;
    }
    EXPECT_EQ(out[i].nKeyFirst | out[i].nKeyEnd, 0) << "the key fields are left empty";
  }
  EXPECT_EQ(out[0].nUnicode, 0x4E00);
  // Entries 0 to 30 are the 31 components of up to three strokes, so index 30 is the last of these
  // and index 31 the first with four.
  EXPECT_EQ(out[30].nBihuaCount, 3u);
  EXPECT_EQ(out[31].nUnicode, 0x5000) << "then the first of four strokes";

  // A small list still takes the fewest strokes of the whole range, in
  // table order among equals: 1, its five of two, then 111, 112, 113, 114.
  EXPECT_EQ(BHEncode_GetSegmentRadicalList(e.get(), 0, nullptr, out.data(), 10, 0), 10u);
  std::vector<u16> got;
  for (int i = 0; i < 10; i++) got.push_back(out[i].nUnicode);
  std::vector<u16> want;
  for (u16 i = 0; i < 10; i++) want.push_back((u16)(0x4E00 + i));
  EXPECT_EQ(got, want);

  // The wildcard scan walks the table's order and ends the same.
  e.Search("6");
  EXPECT_EQ(BHEncode_GetSegmentRadicalList(e.get(), 0, nullptr, out.data(), 40, 0), 32u);
  EXPECT_EQ(out[31].nUnicode, 0x5000);
}

TEST(BHEncode, ARepeatedCodePointKeepsItsFirstComponent) {
  std::vector<BHChar> chars = {{0x4E00, {"1"}}, {0x4E01, {"12"}}, {0x5341, {"12"}}, {0x4E03, {"15"}}};
  // 0x4E01 twice: once with 12, once listed under a second entry.
  std::vector<BHComponent> comps = {{0x4E00, {0x4E00}, {}},
                                    {0x4E01, {0x4E01}, {}},
                                    {0x5341, {0x5341}, {}},
                                    {0x4E01, {0x5341}, {}},
                                    {0x4E03, {0x4E03}, {}}};
  BHTables t(chars, comps);
  Encoder e(t);
  e.Search("1");
  std::vector<_BH_COMPONENT_ITEM> out(8);
  ASSERT_EQ(BHEncode_GetSegmentRadicalList(e.get(), 0, nullptr, out.data(), 8, 0), 4u);
  std::vector<u16> ids;
  for (int i = 0; i < 4; i++) ids.push_back(out[i].nRadicalId);
  // Component 3 repeats the code point of component 1 and drops out. The rest come by stroke count
  // and, among equal counts, in table order.
  EXPECT_EQ(ids, (std::vector<u16>{0, 1, 2, 4}));
}

TEST(BHEncode, ACoveringComponentListsTheComponentsBuiltOnIt) {
  std::vector<BHChar> chars = {{0x4E00, {"1"}}, {0x4E8C, {"11"}}, {0x4E09, {"111"}}, {0x5341, {"12"}}};
  // The components built on the first are given as 2 and then 1, against their stroke counts, so
  // the list has to sort them itself.
  std::vector<BHComponent> comps = {{0x4E00, {0x4E8C, 0x4E09, 0x5341}, {2, 1}},
                                    {0x4E8C, {0x4E09}, {2}},
                                    {0x4E09, {}, {}},
                                    {0x5341, {}, {}}};
  BHTables t(chars, comps);
  Encoder e(t);
  e.Search("1");
  // Component 0 is taken for the single key of the segment. As it covers the whole segment, the
  // next list offers what is built on it instead of everything that starts with 1.
  _BH_COMPONENT_ITEM chosen = {0, 0x4E00, 0, 1, 1};
  std::vector<_BH_COMPONENT_ITEM> out(8);
  ASSERT_EQ(BHEncode_GetSegmentRadicalList(e.get(), 0, &chosen, out.data(), 8, 1), 2u);
  EXPECT_EQ(out[0].nUnicode, 0x4E8C) << "fewer strokes first";
  EXPECT_EQ(out[1].nUnicode, 0x4E09);
  EXPECT_EQ(BHEncode_GetRadicalRadicalTotal(e.get(), 0), 2u);
  EXPECT_EQ(BHEncode_GetRadicalRadicalTotal(e.get(), 2), 0u);
  // The table has four components, so index 9 is outside it and gives a null pointer.
  EXPECT_EQ(BHEncode_GetRadicalRadicalPtr(e.get(), 9), nullptr);
  chosen.nRadicalId = 2;
  EXPECT_EQ(BHEncode_GetSegmentRadicalList(e.get(), 0, &chosen, out.data(), 8, 1), 0u)
      << "nothing built on it";
  EXPECT_EQ(BHEncode_GetSegmentRadicalList(e.get(), 1, nullptr, out.data(), 8, 0), 0u) << "no such segment";
  e.Search("");
  EXPECT_EQ(BHEncode_GetSegmentRadicalList(e.get(), 0, nullptr, out.data(), 8, 0), 0u);
}

// 木 = 12 34 holds 八 = 34 on its right: a component chosen for the
// first segment and ending where its strokes end marks 木 though its
// sequence starts otherwise, also when an apostrophe follows.
TEST(BHEncode, AComponentEndingAtAnApostropheMarksItsHolders) {
  std::vector<BHChar> chars = {{0x516B, {"34"}}, {0x6728, {"1234"}}, {0x4E00, {"1"}}, {0x4EBA, {"34"}}};
  std::vector<BHComponent> comps = {{0x516B, {0x6728}, {}}};
  BHTables t(chars, comps);
  Encoder e(t);
  for (const char *keys : {"34", "34'1"}) {
    SCOPED_TRACE(keys);
    std::vector<_BH_COMPONENT_ITEM> chosen = {{0, 0x516B, 0, 2, 2}};
    e.Search(keys, 0, chosen);
    // With "34'1" the strokes 1234 also fit the second segment, which sets a bit of its own; the
    // mask keeps only the first segment's bits.
    EXPECT_EQ(e->aHanMark[t.hanId(0x6728)] & 0x11, 0x01) << "fits the first segment, not exactly";
    EXPECT_EQ(e->aRadicalMark[t.hanId(0x6728)], 0x01);
    // 人 has exactly the typed strokes here, but once a component is chosen for the segment only
    // its holders can fit it.
    EXPECT_EQ(e->aHanMark[t.hanId(0x4EBA)], 0x00) << "34 without the component";
  }
  // Covering only part of the segment, the rest must be typed on.
  std::vector<_BH_COMPONENT_ITEM> partial = {{0, 0x516B, 0, 2, 2}};
  // The component accounts for two of the three keys. 木 holds it, but its own strokes start with 1
  // and cannot take over the whole of "341".
  e.Search("341", 0, partial);
  EXPECT_EQ(e->aHanMark[t.hanId(0x6728)], 0x00);
}

// The characters of a split share the last segment; the component of
// segment current + i exists only for i below the chosen count.
TEST(BHEncode, TheSplitSearchReadsOnlyChosenComponentsThatExist) {
  std::vector<BHChar> chars = {{0x516B, {"12"}}, {0x6728, {"1234"}}, {0x4EBA, {"34"}}};
  std::vector<BHComponent> comps = {{0x516B, {0x6728}, {}}};
  BHTables t(chars, comps);
  Encoder e(t);
  // One chosen component on the heap: reading a second is an overflow.
  std::vector<_BH_COMPONENT_ITEM> chosen = {{0, 0x516B, 0, 2, 2}};
  e.Search("1234", 0, chosen);
  const u16 phrase[] = {t.hanId(0x6728), t.hanId(0x4EBA)};
  _BH_MATCH_STATE r{};
  // 木 holds the chosen component and takes keys 0 and 1 through it; 人 then takes "34" by its own
  // strokes.
  EXPECT_EQ(BHEncode_Match(e.get(), phrase, 2, &r, chosen.data(), 1, nullptr), 1u);
  EXPECT_EQ(r.nEnd, 4u);
  EXPECT_EQ(r.nMatched, 2u);
  EXPECT_EQ(r.nExact, 1u) << "木 by its component, 人 by its strokes";
  // A run ending before the component's end fails; past it, strokes decide.
  const u16 two[] = {t.hanId(0x6728), t.hanId(0x6728)};
  // After the component has used "12", the second 木 would have to start with 34, but its strokes
  // are 1234.
  EXPECT_EQ(BHEncode_Match(e.get(), two, 2, &r, chosen.data(), 1, nullptr), 0u);
}

TEST(BHEncode, TablesThatBreakTheLimitsAreNotBound) {
  std::vector<BHChar> chars = {{0x4E00, {"1"}}};
  BHTables t(chars, {});
  // Three copies of valid tables, each spoiled in one count only, so each refusal has a single
  // cause. The arrays stay shared with t.
  _BH_ENCODE_DATA big = *t.data(), none = *t.data(), open = *t.data();
  big.nHanTotal = BH_HAN_MAX + 1;
  none.nEncodeTotal = 0;
  open.nHanEncodeTotal++;  // the sentinel's end is not the list's
  auto st = std::make_unique<_BH_ENCODE_STATE>();
  for (const _BH_ENCODE_DATA *d : std::vector<const _BH_ENCODE_DATA *>{&big, &none, &open, nullptr}) {
    // After a refused bind the state has no tables, and both the search and the group list have to
    // return 0 instead of reading them.
    EXPECT_EQ(BHEncode_Pte_Bind(st.get(), d), 0u);
    const u16 keys[] = {'1'};
    EXPECT_EQ(BHEncode_Search(st.get(), keys, 1, 0, 0, nullptr, 0), 0u);
    u16 ids[4];
    EXPECT_EQ(BHEncode_GetBihuaIdListByEncode(st.get(), ids, ids, 4), 0u);
  }
  // A state that has refused tables can still be bound to good ones.
  EXPECT_EQ(BHEncode_Pte_Bind(st.get(), t.data()), 1u);
}

// ---- Components on the shipped tables ----

TEST(BHEncode, ShippedComponentListsTakeTheFewestStrokes) {
  Encoder &e = Shipped();
  const _BH_ENCODE_DATA *d = e->pData;
  for (const char *keys : {"1", "2", "3", "4", "5", "25", "34"}) {
    SCOPED_TRACE(keys);
    e.Search(keys);
    std::vector<_BH_COMPONENT_ITEM> out(256);
    u16 n = BHEncode_GetSegmentRadicalList(e.get(), 0, nullptr, out.data(), 256, 0);
    // Each key string has at least as many components as a list reports, so every list is full and
    // its last entry is the limit for those left out.
    ASSERT_EQ(n, BH_RADICAL_REPORTED);
    // No component of the segment left out has fewer strokes than one reported.
    std::set<u16> reported;
    for (u16 i = 0; i < n; i++) reported.insert(out[i].nRadicalId);
    for (u16 r = 0; r < d->nRadicalTotal; r++) {
      if (reported.count(r)) continue;
      // rfind with position 0 tests whether the sequence starts with the keys; components of other
      // segments are passed over.
      if (e.Sequence(d->pRadicalItem[r].nEncodeIndex).rfind(keys, 0) != 0) continue;
      // The list ascends by stroke count, so comparing with its last entry covers all entries.
      // Equal counts are allowed, as the cut may fall inside a group of equals.
      EXPECT_GE(d->pRadicalItem[r].nBihuaCount, out[n - 1].nBihuaCount) << r;
    }
  }
  e.Search("3");
  std::vector<_BH_COMPONENT_ITEM> out(256);
  u16 n = BHEncode_GetSegmentRadicalList(e.get(), 0, nullptr, out.data(), 256, 0);
  std::vector<u16> text;
  for (u16 i = 0; i < n; i++) text.push_back(out[i].nUnicode);
  for (const char *c : {"丿", "人", "八", "入", "几", "九", "儿"})
    EXPECT_NE(std::find(text.begin(), text.end(), Units(c)[0]), text.end()) << c << " in " << Utf8(text);
}

// ---- The shipped tables ----

std::map<u16, std::vector<std::string>> ReadTable(const std::string &name) {
  std::map<u16, std::vector<std::string>> out;
  std::ifstream f(std::string(KQ_TABLES_DIR) + "/" + name);
  EXPECT_TRUE(f) << name;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    std::vector<u16> c = Units(line.substr(0, tab));
    EXPECT_EQ(c.size(), 1u) << line;
    // The added space ends the last sequence like the others, so the loop needs no special case
    // for it.
    std::string seqs = line.substr(tab + 1) + " ";
    for (size_t at = 0, sp; (sp = seqs.find(' ', at)) != std::string::npos; at = sp + 1) {
      std::string s = seqs.substr(at, sp - at);
      // The letters h, s, p, n and z become the digits 1 to 5 by their place in the string.
      for (char &k : s) k = (char)('1' + std::string("hspnz").find(k));
      out[c[0]].push_back(s);
    }
  }
  return out;
}

TEST(BHEncodeTables, InvariantsOfTheShippedTables) {
  Encoder &e = Shipped();
  const _BH_ENCODE_DATA *d = e->pData;
  ASSERT_EQ(d, BHEncode_GetEncodeData());
  ASSERT_LE(d->nHanTotal, BH_HAN_MAX);
  const _BH_ENCODE_ITEM *it = d->pEncodeItem;
  EXPECT_EQ(it[0].nBihuaCount, 0u);
  EXPECT_EQ(it[1].nBihuaOffset, it[0].nBihuaOffset) << "entry 0 is the empty sequence";
  EXPECT_EQ(it[d->nEncodeTotal].nHanIndex, d->nHanEncodeTotal) << "the sentinel holds the ends";
  for (u16 i = 1; i < d->nEncodeTotal; i++) {
    u32 words = it[i + 1].nBihuaOffset - it[i].nBihuaOffset;
    // Words are filled five strokes at a time, so 6 strokes need (6 + 4) / 5 = 2. Nothing else
    // stores the word count; it is the distance between two offsets.
    ASSERT_EQ(words, (it[i].nBihuaCount + 4u) / 5) << i;
    ASSERT_EQ(e.Sequence(i).size(), it[i].nBihuaCount) << i;
    std::vector<u16> a(d->pBihua + it[i - 1].nBihuaOffset, d->pBihua + it[i].nBihuaOffset),
        b(d->pBihua + it[i].nBihuaOffset, d->pBihua + it[i + 1].nBihuaOffset);
    // Vectors compare word by word with a shorter prefix first. The search for a segment's range
    // of sequences relies on this order.
    ASSERT_LT(a, b) << "sequences sorted by words at " << i;
    ASSERT_LT(it[i].nHanIndex, it[i + 1].nHanIndex) << "every sequence has a character";
    // Within a sequence the Han ids ascend without repeats, which the binary_search further down
    // needs.
    for (u32 j = it[i].nHanIndex + 1; j < it[i + 1].nHanIndex; j++)
      ASSERT_LT(d->pEncodeHan[j - 1], d->pEncodeHan[j]);
  }
  u32 pairs = 0;
  for (u16 h = 0; h < d->nHanTotal; h++) {
    if (h) {
      ASSERT_LT(d->pUnicode[h - 1], d->pUnicode[h]);
    }
    u32 end = h + 1u < d->nHanTotal ? d->pHanEncodeItem[h + 1] : d->nHanEncodeTotal;
    // pHanFlags holds the number of sequences of the character, which has to agree with the
    // distance between list starts.
    ASSERT_EQ(end - d->pHanEncodeItem[h], d->pHanFlags[h]) << h;
    ASSERT_GE(d->pHanFlags[h], 1u);
    pairs += d->pHanFlags[h];
    for (u32 j = d->pHanEncodeItem[h]; j < end; j++) {
      const u16 s = d->pHanEncodeOffset[j];
      ASSERT_LT(s, d->nEncodeTotal);
      // Follows each pair from character to sequence and looks for the character in that
      // sequence's own list.
      ASSERT_TRUE(
          std::binary_search(d->pEncodeHan + it[s].nHanIndex, d->pEncodeHan + it[s + 1].nHanIndex, h));
    }
  }
  EXPECT_EQ(pairs, d->nHanEncodeTotal) << "both directions list every pair";
  const _BH_RADICAL_ITEM *r = d->pRadicalItem;
  EXPECT_EQ(r[d->nRadicalTotal].nUnicode, 0xFFFF);
  EXPECT_EQ(r[d->nRadicalTotal].nEncodeIndex, 0xFFFF);
  for (u16 i = 0; i < d->nRadicalTotal; i++) {
    if (i) {
      // Components are stored by ascending stroke count, so a walk in table order meets the fewest
      // strokes first.
      ASSERT_LE(r[i - 1].nBihuaCount, r[i].nBihuaCount) << i;
    }
    ASSERT_LT(r[i].nEncodeIndex, d->nEncodeTotal);
    ASSERT_EQ(it[r[i].nEncodeIndex].nBihuaCount, r[i].nBihuaCount);
    const u16 h = e.Han(KQToolText::toUtf8(std::u16string(1, (char16_t)r[i].nUnicode)));
    ASSERT_NE(h, BH_HAN_NONE) << "a component is a character of the table";
    ASSERT_EQ(e.Sequence(r[i].nEncodeIndex), e.SequencesOf(h)[0]) << "with its standard strokes";
    ASSERT_LT(r[i].nHanIndex, r[i + 1].nHanIndex) << "every component is in a character";
    // Unlike the list of holders, the list of components built on this one may be empty, so equal
    // starts are allowed.
    ASSERT_LE(r[i].nRadicalIndex, r[i + 1].nRadicalIndex);
    for (u32 j = r[i].nHanIndex; j < r[i + 1].nHanIndex; j++) ASSERT_LT(d->pRadicalHan[j], d->nHanTotal);
    for (u32 j = r[i].nRadicalIndex; j < r[i + 1].nRadicalIndex; j++) {
      ASSERT_LT(d->pRadicalRadical[j], d->nRadicalTotal);
      ASSERT_NE(d->pRadicalRadical[j], i);
    }
  }
  const _BH_ENCODE_RADICAL_ITEM *er = d->pEncodeRadicalItem;
  EXPECT_EQ(er[d->nEncodeRadicalTotal].nEncodeIndex, 0xFFFF);
  EXPECT_EQ(er[d->nEncodeRadicalTotal].nRadicalIndex, d->nRadicalTotal)
      << "every component under its sequence";
  // The index groups the components by sequence. Its keys ascend strictly, no group is empty, and
  // each member has to point back to the sequence it is filed under.
  for (u16 i = 0; i < d->nEncodeRadicalTotal; i++) {
    if (i) {
      ASSERT_LT(er[i - 1].nEncodeIndex, er[i].nEncodeIndex);
    }
    ASSERT_LT(er[i].nRadicalIndex, er[i + 1].nRadicalIndex);
    for (u32 j = er[i].nRadicalIndex; j < er[i + 1].nRadicalIndex; j++)
      ASSERT_EQ(r[d->pEncodeRadical[j]].nEncodeIndex, er[i].nEncodeIndex);
  }
}

TEST(BHEncodeTables, SequencesAreTheStrokeTablesLines) {
  Encoder &e = Shipped();
  const _BH_ENCODE_DATA *d = e->pData;
  auto standard = ReadTable("stroke_sequences.txt");
  auto alternates = ReadTable("stroke_alternates.txt");
  ASSERT_EQ(standard.size(), d->nHanTotal) << "every character of the stroke table has a Han id";
  // Counts along with the map: the line at place h in code point order has to be Han id h.
  u16 h = 0;
  for (const auto &line : standard) {
    SCOPED_TRACE(h);
    ASSERT_EQ(d->pUnicode[h], line.first);
    std::vector<std::string> want = line.second;
    auto alt = alternates.find(line.first);
    // A character with alternates has them appended behind its standard sequence, the order in
    // which the tables store them.
    if (alt != alternates.end()) want.insert(want.end(), alt->second.begin(), alt->second.end());
    ASSERT_EQ(e.SequencesOf(h), want) << "the standard first, then the alternates in order";
    h++;
  }
}

// The stroke method and "u" mode spell every reading with the same strokes.
TEST(BHEncodeTables, AgreeWithTheCharacterInformationFile) {
  // Opening at the end makes tellg give the file size, which is needed before the buffer can be
  // made.
  std::ifstream f(KQ_HANINFO_IMAGE, std::ios::binary | std::ios::ate);
  ASSERT_TRUE(f) << KQ_HANINFO_IMAGE;
  // The buffer is made of u64 to align the image to eight bytes, and its length is rounded up: 9
  // bytes take (9 + 7) / 8 = 2 words. The exact byte size is kept apart in size.
  std::vector<u64> words(((size_t)f.tellg() + 7) / 8);
  const u32 size = (u32)f.tellg();
  f.seekg(0);
  f.read(reinterpret_cast<char *>(words.data()), size);
  _KQ_BLOCK block = kq_test::BlockOf(words, size);
  _HI_DICT hi;
  ASSERT_EQ(HIDict_Initialize(&hi, &block), 1u);
  _PY_ENCODE_HANDLE enc{};
  ASSERT_EQ(PYEncode_Initialize(&enc, PYEncode_GetEncodeData()), 1u);
  Encoder &e = Shipped();
  const _PY_ENCODE_DATA *pd = PYEncode_GetEncodeData();
  u32 checked = 0;
  // The ids below nAlphaItemTotal are skipped; each one from there on has to name a character with
  // a Han id.
  for (u32 id = pd->nAlphaItemTotal; id < pd->nEncodeItemTotal; id++) {
    const u16 unit = PYEncode_GetEncodeItemPtr(&enc, (u16)id)->nUnicode;
    u16 h = BH_HAN_NONE;
    ASSERT_EQ(BHEncode_GetHanIdString(e.get(), &unit, 1, &h, 1), 1u) << id;
    u8 codes[BH_SEQUENCE_STROKES_MAX + 1];
    u8 n = HIDict_GetStandardStroke(&hi, (u16)id, codes, sizeof codes);
    std::string info;
    // The information file gives strokes as plain numbers, so adding '0' brings them to the digits
    // SequencesOf returns. Only the standard sequence, element 0, is compared.
    for (u8 k = 0; k < n; k++) info += (char)('0' + codes[k]);
    ASSERT_EQ(info, e.SequencesOf(h)[0]) << "encode id " << id;
    checked++;
  }
  EXPECT_EQ(checked, pd->nEncodeItemTotal - pd->nAlphaItemTotal);
}

}  // namespace
