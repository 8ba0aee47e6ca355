// Pinyin syllable, encode and tone tables: the invariants of the built-in
// tables, the lookups' edge cases as one case table, exhaustive round trips
// over every encode id, decode/encode identity on random phrases, the reading
// odometer, and the lookups' guards on a tiny hand-made record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "PYEncode.h"
#include "PYEncodeTables.h"

namespace {

const u16 *W(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.c_str()); }
std::u16string S(const u16 *p, size_t n) { return std::u16string(reinterpret_cast<const char16_t *>(p), n); }
std::string Narrow(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

class PYEncodeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PYEncode_Initialize(&h_, PYEncode_GetEncodeData()), 1u); }

  u16 Pid(const char *s) {
    return PYEncode_GetPinyinIdByAsciiString(&h_, s, static_cast<u16>(std::strlen(s)));
  }
  std::string Spell(u16 pinyinId) {
    const char *p = PYEncode_GetPinyinStringPtr(&h_, pinyinId);
    return p ? std::string(p, PYEncode_GetPinyinStringLen(&h_, pinyinId)) : "(none)";
  }
  // The syllables of a character in table order.
  std::vector<std::string> Readings(char16_t c) {
    std::vector<std::string> out;
    u16 first = 0, count = 0;
    if (PYEncode_GetEncodeRange(&h_, c, &first, &count)) {
      for (u16 i = 0; i < count; i++) out.push_back(Spell(PYEncode_GetPinyinIdByEncodeId(&h_, first + i)));
    }
    return out;
  }
  std::string Pinyins(const std::vector<u16> &ids, u16 max = 256) {
    std::vector<u16> out(max + 1, 0x7777);
    u16 n = PYEncode_GetPinyinsString(&h_, ids.data(), static_cast<u8>(ids.size()), out.data(), max);
    EXPECT_EQ(out[max], 0x7777);  // nothing beyond the capacity
    return Narrow(S(out.data(), n));
  }
  std::vector<u16> Encode(const std::u16string &text, const std::u16string &pinyin, char16_t sep = u'\'') {
    std::vector<u16> ids(text.size() + 1, 0x7777);
    u8 n = PYEncode_GetEncodeString(&h_, ids.data(), static_cast<u8>(text.size()), W(text),
                                    static_cast<u8>(text.size()), W(pinyin), static_cast<u16>(pinyin.size()),
                                    sep);
    ids.resize(n);
    return ids;
  }

  _PY_ENCODE_HANDLE h_{};
};

// ---- The built-in tables ------------------------------------------------------

TEST_F(PYEncodeTest, RecordCountsMatchTheTables) {
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  EXPECT_EQ(d->nPinyinItemTotal, sizeof G_PY_PINYIN_ITEM / sizeof G_PY_PINYIN_ITEM[0]);
  EXPECT_EQ(d->nPinyinStrSize, sizeof G_PY_PINYIN_STR);
  EXPECT_EQ(d->nEncodeItemTotal, sizeof G_PY_ENCODE_ITEM / sizeof G_PY_ENCODE_ITEM[0]);
  EXPECT_EQ(d->nAlphaItemTotal, 256);
  EXPECT_EQ(d->nAlphaItemTotal + d->nHanItemTotal, d->nEncodeItemTotal);
  EXPECT_EQ(d->nToneStrSize, sizeof G_PY_TONE_STR / sizeof G_PY_TONE_STR[0]);
  EXPECT_EQ(d->nToneItemTotal, sizeof G_PY_TONE_ITEM / sizeof G_PY_TONE_ITEM[0]);
  EXPECT_EQ(d->nToneDataTotal, sizeof G_PY_TONE_DATA / sizeof G_PY_TONE_DATA[0]);
  EXPECT_EQ(PYEncode_GetPinyinItemTotal(&h_), d->nPinyinItemTotal);
  EXPECT_EQ(PYEncode_GetEncodeItemTotal(&h_), d->nEncodeItemTotal);
  EXPECT_EQ(PYEncode_GetToneItemTotal(&h_), d->nToneItemTotal);
  EXPECT_EQ(PYEncode_GetToneDataTotal(&h_), d->nToneDataTotal);
  // The syllable list of data/tables/pinyin_syllables.txt: 418 syllables.
  EXPECT_EQ(d->nPinyinItemTotal, 420);
}

TEST_F(PYEncodeTest, SyllablesAreSortedTerminatedAndPacked) {
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  EXPECT_EQ(Spell(0), "");
  EXPECT_EQ(Spell(1), "'");
  u32 offset = 0, longest = 0;
  std::string previous;
  for (u16 id = 0; id < d->nPinyinItemTotal; id++) {
    SCOPED_TRACE(id);
    const _PY_PINYIN_ITEM &item = d->pPinyinItem[id];
    ASSERT_EQ(item.nOffset, offset);  // packed in id order, nothing shared
    ASSERT_LT(item.nOffset + item.nLength, d->nPinyinStrSize);
    EXPECT_EQ(d->pPinyinStr[item.nOffset + item.nLength], '\0');
    std::string s = Spell(id);
    if (id >= 2) {
      EXPECT_GT(s, previous);  // strictly ascending ASCII: one binary search
      EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << s;
    }
    EXPECT_EQ(Pid(s.c_str()), id);
    previous = s;
    offset += item.nLength + 1u;
    longest = std::max<u32>(longest, item.nLength);
  }
  EXPECT_EQ(offset, d->nPinyinStrSize);
  EXPECT_EQ(longest, d->nPinyinMaxLen);
  EXPECT_EQ(d->nPinyinMaxLen, 6);
  for (const char *v : {"lv", "nv", "lve", "nve"}) EXPECT_NE(Pid(v), PY_ENCODE_NONE) << v;
  for (const char *u : {"lue", "nue"}) EXPECT_EQ(Pid(u), PY_ENCODE_NONE) << u;
}

TEST_F(PYEncodeTest, LetterRangeLayout) {
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  for (u16 id = 0; id < 256; id++) {
    SCOPED_TRACE(id);
    const _PY_ENCODE_ITEM &e = d->pEncodeItem[id];
    u16 unit = 0, value = 0;
    if (id >= 33 && id <= 126) {
      unit = id;
      value = (id >= 'A' && id <= 'Z') ? id + 32 : id;
    } else if (id >= 176 && id <= 185) {
      unit = 0xFF10 + (id - 176);
      value = '0' + (id - 176);
    } else if (id >= 193 && id <= 218) {
      unit = 0xFF21 + (id - 193);
      value = 'a' + (id - 193);
    } else if (id >= 225 && id <= 250) {
      unit = 0xFF41 + (id - 225);
      value = 'a' + (id - 225);
    }
    EXPECT_EQ(e.nUnicode, unit);
    EXPECT_EQ(e.nValue, value);
  }
}

TEST_F(PYEncodeTest, HanRangeSortedReadingsConsecutiveAndDistinct) {
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  std::set<u16> seen;
  u16 characters = 0;
  for (u32 id = d->nAlphaItemTotal; id < d->nEncodeItemTotal; id++) {
    SCOPED_TRACE(id);
    const _PY_ENCODE_ITEM &e = d->pEncodeItem[id];
    ASSERT_GE(e.nUnicode, 0x100);
    ASSERT_LT(e.nUnicode, 0xFF00);
    EXPECT_GE(e.nValue, 2);  // a syllable, neither the empty one nor "'"
    EXPECT_LT(e.nValue, d->nPinyinItemTotal);
    bool startsRun = id == d->nAlphaItemTotal || d->pEncodeItem[id - 1].nUnicode != e.nUnicode;
    if (startsRun) {
      if (id > d->nAlphaItemTotal) {
        ASSERT_GT(e.nUnicode, d->pEncodeItem[id - 1].nUnicode);
      }
      // A character's readings form one run: it never comes back later.
      EXPECT_TRUE(seen.insert(e.nUnicode).second);
      characters++;
      EXPECT_EQ(PYEncode_GetDefEncodeId(&h_, e.nUnicode), id);  // the run's first is the default
    } else {
      for (u32 j = id - 1; j >= d->nAlphaItemTotal && d->pEncodeItem[j].nUnicode == e.nUnicode; j--) {
        EXPECT_NE(d->pEncodeItem[j].nValue, e.nValue) << "reading listed twice";
      }
    }
  }
  EXPECT_GT(characters, 20000);  // GBK's Han characters, nearly all
}

TEST_F(PYEncodeTest, DefaultReadingsOfCommonPolyphones) {
  // Frequency data decides the first reading, not the order of a dictionary.
  struct Case {
    char16_t c;
    const char *def;
    const char *other;
  } cases[] = {
      {u'的', "de", "di"},       {u'了', "le", "liao"},    {u'长', "chang", "zhang"}, {u'行', "xing", "hang"},
      {u'重', "zhong", "chong"}, {u'着', "zhe", "zhao"},   {u'剥', "bo", "bao"},      {u'给', "gei", "ji"},
      {u'女', "nv", "ru"},       {u'郎', "lang", nullptr}, {u'一', "yi", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(std::u16string(1, c.c)) + c.def);
    std::vector<std::string> r = Readings(c.c);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0], c.def);
    if (c.other) {
      EXPECT_NE(std::find(r.begin(), r.end(), c.other), r.end());
    }
  }
  // A compatibility ideograph reads as its canonical character.
  EXPECT_EQ(Readings(u'\uF92C'), Readings(u'郎'));
}

// The ASCII syllable of a tone-marked spelling, u with diaeresis as v.
std::string Toneless(const u16 *p, u16 n) {
  static const std::map<u16, char> kVowels = {
      {0x0101, 'a'}, {0x00E1, 'a'}, {0x01CE, 'a'}, {0x00E0, 'a'}, {0x0113, 'e'}, {0x00E9, 'e'}, {0x011B, 'e'},
      {0x00E8, 'e'}, {0x00EA, 'e'}, {0x1EBF, 'e'}, {0x1EC1, 'e'}, {0x012B, 'i'}, {0x00ED, 'i'}, {0x01D0, 'i'},
      {0x00EC, 'i'}, {0x014D, 'o'}, {0x00F3, 'o'}, {0x01D2, 'o'}, {0x00F2, 'o'}, {0x016B, 'u'}, {0x00FA, 'u'},
      {0x01D4, 'u'}, {0x00F9, 'u'}, {0x01D6, 'v'}, {0x01D8, 'v'}, {0x01DA, 'v'}, {0x01DC, 'v'}, {0x00FC, 'v'},
      {0x1E3F, 'm'}, {0x0144, 'n'}, {0x0148, 'n'}, {0x01F9, 'n'},
  };
  std::string out;
  for (u16 i = 0; i < n; i++) {
    u16 c = p[i];
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c);
    } else if (c == 0x0300 || c == 0x0301 || c == 0x0304 || c == 0x030C) {
      // a combining tone mark where Unicode has no precomposed letter
    } else if (kVowels.count(c)) {
      out += kVowels.at(c);
    } else {
      return "(bad unit)";
    }
  }
  return out;
}

TEST_F(PYEncodeTest, ToneDataFollowsTheEncodeReadings) {
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  // Tone items: distinct, terminated, packed.
  std::set<std::u16string> spellings;
  u32 offset = 0;
  for (u16 t = 0; t < d->nToneItemTotal; t++) {
    SCOPED_TRACE(t);
    ASSERT_EQ(d->pToneItem[t].nOffset, offset);
    const u16 *p = PYEncode_GetToneItemPtr(&h_, t);
    u16 n = PYEncode_GetToneItemLen(&h_, t);
    EXPECT_EQ(p[n], 0);
    EXPECT_TRUE(spellings.insert(S(p, n)).second);
    EXPECT_NE(Pid(Toneless(p, n).c_str()), PY_ENCODE_NONE) << Toneless(p, n);
    offset += n + 1u;
  }
  EXPECT_EQ(offset, d->nToneStrSize);

  // Every Han character has tone data, in one run sorted by code unit, whose
  // syllables are exactly its encode readings in encode order.
  u32 i = 0;
  u16 previous = 0;
  while (i < d->nToneDataTotal) {
    u16 c = d->pToneData[i].nUnicode;
    SCOPED_TRACE(c);
    ASSERT_GT(c, previous);
    u16 first = 0, count = 0;
    ASSERT_EQ(PYEncode_GetToneDataRange(&h_, c, &first, &count), 1u);
    ASSERT_EQ(first, i);
    std::vector<std::string> order;
    for (u16 k = first; k < first + count; k++) {
      u16 t = PYEncode_GetToneDataToneId(&h_, k);
      ASSERT_LT(t, d->nToneItemTotal);
      std::string s = Toneless(PYEncode_GetToneItemPtr(&h_, t), PYEncode_GetToneItemLen(&h_, t));
      if (order.empty() || order.back() != s) order.push_back(s);
    }
    EXPECT_EQ(order, Readings(c));
    previous = c;
    i += count;
  }
  for (u32 id = d->nAlphaItemTotal; id < d->nEncodeItemTotal; id++) {
    ASSERT_EQ(PYEncode_GetToneDataRange(&h_, d->pEncodeItem[id].nUnicode, nullptr, nullptr), 1u) << id;
  }
  EXPECT_EQ(PYEncode_GetToneDataRange(&h_, 'a', nullptr, nullptr), 0u);
  EXPECT_EQ(PYEncode_GetToneDataToneId(&h_, d->nToneDataTotal), PY_ENCODE_NONE);
  EXPECT_EQ(PYEncode_GetToneItemPtr(&h_, d->nToneItemTotal), nullptr);
}

// ---- Edge cases -------------------------------------------------------------

TEST_F(PYEncodeTest, EdgeCases) {
  auto num = [](u32 v) { return std::to_string(v); };
  auto def = [this](char16_t c) { return PYEncode_GetDefEncodeId(&h_, c); };
  auto value = [this](u16 id) { return PYEncode_GetPinyinIdByEncodeId(&h_, id); };
  auto total = [this](const std::u16string &t) {
    return PYEncode_GetPinyinTotal(&h_, W(t), static_cast<u8>(t.size()));
  };
  // The Han id whose value is 97, the letter a's ASCII code.
  auto han97 = []() -> u16 {
    const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
    for (u32 id = d->nAlphaItemTotal; id < d->nEncodeItemTotal; id++) {
      if (d->pEncodeItem[id].nValue == 97) return static_cast<u16>(id);
    }
    return PY_ENCODE_NONE;
  };
  struct Case {
    const char *name;
    std::function<std::string()> run;
    std::string expected;
  } cases[] = {
      {"letter A is id 65 with value 97", [&] { return num(def('A')) + " " + num(value(65)); }, "65 97"},
      {"full-width A is id 193 with value 97", [&] { return num(def(0xFF21)) + " " + num(value(193)); },
       "193 97"},
      {"full-width digits are ids 176..185", [&] { return num(def(0xFF10)) + " " + num(def(0xFF19)); },
       "176 185"},
      {"A and a are different characters", [&] { return num(PYEncode_IsSameUnicode(&h_, 65, 97)); }, "0"},
      {"A and a have the same pinyin",
       [&] {
         u16 a = 65, b = 97;
         return num(PYEncode_IsSamePinyinString(&h_, &a, 1, &b, 1));
       },
       "1"},
      {"a letter never has the pinyin of a Han id of equal value",
       [&] {
         u16 a = 97, b = han97();
         return num(b != PY_ENCODE_NONE) + num(PYEncode_IsSamePinyinString(&h_, &a, 1, &b, 1));
       },
       "10"},
      {"space and unit 0 are no characters", [&] { return num(def(' ')) + " " + num(def(0)); },
       "65535 65535"},
      {"the default of 一 reads yi", [&] { return Spell(value(def(u'一'))); }, "yi"},
      // These tables give 一 the one syllable yi (its other tones are sandhi).
      {"一 read yao has no id", [&] { return num(PYEncode_GetEncodeId(&h_, u'一', Pid("yao"))); }, "65535"},
      {"行 read hang is its other id",
       [&] {
         u16 other = PYEncode_GetEncodeId(&h_, u'行', Pid("hang"));
         return Spell(value(def(u'行'))) + " " + Spell(value(other)) + " " + num(other == def(u'行') + 1);
       },
       "xing hang 1"},
      {"a letter has its one id whatever the syllable",
       [&] { return num(PYEncode_GetEncodeId(&h_, 'b', Pid("zhong"))); }, "98"},
      {"中国 zhong'guo gives two Han ids",
       [&] {
         auto ids = Encode(u"中国", u"zhong'guo");
         return num(ids.size()) + num(PYEncode_IsHan(&h_, ids[0]) && PYEncode_IsHan(&h_, ids[1])) + " " +
                Pinyins(ids);
       },
       "21 zhong'guo"},
      {"中国 zhong'gu gives nothing", [&] { return num(Encode(u"中国", u"zhong'gu").size()); }, "0"},
      {"中国 zhong|guo with the separator |", [&] { return Pinyins(Encode(u"中国", u"zhong|guo", u'|')); },
       "zhong'guo"},
      {"pinyin that runs out fails", [&] { return num(Encode(u"中国", u"zhong").size()); }, "0"},
      {"separators in a row are skipped", [&] { return Pinyins(Encode(u"中国", u"''zhong'''guo")); },
       "zhong'guo"},
      {"letters take one pinyin unit each", [&] { return Pinyins(Encode(u"ab中", u"AB'zhong")); },
       "a'b'zhong"},
      {"a letter without a pinyin unit fails", [&] { return num(Encode(u"中a", u"zhong").size()); }, "0"},
      {"an unencoded character fails", [&] { return num(Encode(u"中\u5159", u"zhong'ke").size()); }, "0"},
      {"zhuangg (7 letters) is no syllable",
       [&] { return num(PYEncode_GetPinyinIdByPinyinString(&h_, W(u"zhuangg"), 7)); }, "65535"},
      {"zhuangg as 8-bit letters is no syllable either",
       [&] { return num(PYEncode_GetPinyinIdByAsciiString(&h_, "zhuangg", 7)); }, "65535"},
      {"the first 6 letters of zhuangg are zhuang",
       [&] { return Spell(PYEncode_GetPinyinIdByAsciiString(&h_, "zhuangg", 6)); }, "zhuang"},
      {"capitals are no syllable", [&] { return num(Pid("Zhong")); }, "65535"},
      {"a, 1 and 中 spell a'1'zhong",
       [&] {
         return Pinyins({def('a'), def('1'), PYEncode_GetEncodeId(&h_, u'中', Pid("zhong"))});
       },
       "a'1'zhong"},
      {"an item that does not fit gives 0",
       [&] {
         return num(Pinyins({def('a'), PYEncode_GetEncodeId(&h_, u'中', Pid("zhong"))}, 6).size());
       },
       "0"},
      {"an id beyond the table gives 0",
       [&] {
         return num(Pinyins({def('a'), 0xFFF0}).size());
       },
       "0"},
      {"了 and 和 have 2 and 3 readings",
       [&] { return num(Readings(u'了').size()) + " " + num(Readings(u'和').size()); }, "2 3"},
      {"2 and 3 readings make 6", [&] { return num(total(u"了和")); }, "6"},
      {"an empty text has 1", [&] { return num(total(u"")); }, "1"},
      {"a character without readings makes 0", [&] { return num(total(u"和\u5159")); }, "0"},
      {"ten 3-reading characters make 59049", [&] { return num(total(std::u16string(10, u'和'))); }, "59049"},
      // 3^11 = 177,147 would wrap to 46,075 in a u16.
      {"eleven saturate at 65535", [&] { return num(total(std::u16string(11, u'和'))); }, "65535"},
      {"a zero after saturation still gives 0",
       [&] { return num(total(std::u16string(12, u'和') + u"\u5159")); }, "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

// ---- Round trips ---------------------------------------------------------------

TEST_F(PYEncodeTest, EveryEncodeIdRoundTrips) {
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  for (u32 id = 0; id < d->nEncodeItemTotal; id++) {
    const _PY_ENCODE_ITEM &e = d->pEncodeItem[id];
    if (e.nUnicode == 0) continue;
    SCOPED_TRACE(id);
    bool han = id >= d->nAlphaItemTotal;
    ASSERT_EQ(PYEncode_GetEncodeId(&h_, e.nUnicode, han ? e.nValue : 0), id);
    u16 first = 0, count = 0;
    ASSERT_EQ(PYEncode_GetEncodeRange(&h_, e.nUnicode, &first, &count), 1u);
    ASSERT_TRUE(first <= id && id < first + count);
    ASSERT_EQ(PYEncode_IsHan(&h_, id), han ? 1u : 0u);
    ASSERT_EQ(PYEncode_IsAlpha(&h_, id), han ? 0u : 1u);
    u16 idv = static_cast<u16>(id), unit = 0;
    ASSERT_EQ(PYEncode_GetUnicodeString(&h_, &idv, 1, &unit, 1), 1);
    ASSERT_EQ(unit, e.nUnicode);
    // Through text: the spelling of the id encodes back to the id. The
    // character "'" spells itself, so it needs the other separator.
    u16 pinyin[8];
    u16 n = PYEncode_GetPinyinsString(&h_, &idv, 1, pinyin, 8);
    ASSERT_GT(n, 0);
    u16 back = 0, sep = e.nUnicode == PY_PINYIN_SEPARATOR ? u'|' : PY_PINYIN_SEPARATOR;
    ASSERT_EQ(PYEncode_GetEncodeString(&h_, &back, 1, &e.nUnicode, 1, pinyin, n, sep), 1);
    ASSERT_EQ(back, id);
  }
}

TEST_F(PYEncodeTest, DecodeThenEncodeIsTheIdentity) {
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  std::mt19937 rng(1105);
  std::uniform_int_distribution<u32> han(d->nAlphaItemTotal, d->nEncodeItemTotal - 1);
  std::uniform_int_distribution<u32> length(1, 8);
  const u16 letters[] = {'a', 'Z', '5', 0xFF21, 0xFF45, 0xFF13};
  for (int round = 0; round < 1000; round++) {
    std::vector<u16> ids(length(rng));
    for (u16 &id : ids) {
      id = rng() % 8 ? static_cast<u16>(han(rng)) : PYEncode_GetDefEncodeId(&h_, letters[rng() % 6]);
    }
    SCOPED_TRACE(round);
    u16 text[16], pinyin[128];
    u8 textMax = 16;
    u16 pinyinMax = 128;
    ASSERT_EQ(PYEncode_GetUnicodeAndPinyinString(&h_, ids.data(), static_cast<u8>(ids.size()), text, &textMax,
                                                 pinyin, &pinyinMax),
              1u);
    ASSERT_EQ(textMax, ids.size());
    std::vector<u16> back(ids.size());
    ASSERT_EQ(PYEncode_GetEncodeString(&h_, back.data(), static_cast<u8>(back.size()), text, textMax, pinyin,
                                       pinyinMax, PY_PINYIN_SEPARATOR),
              ids.size());
    ASSERT_EQ(back, ids);
    ASSERT_EQ(PYEncode_IsSamePinyinString(&h_, back.data(), static_cast<u8>(back.size()), ids.data(),
                                          static_cast<u8>(ids.size())),
              1u);
    ASSERT_EQ(PYEncode_IsSameUnicodeString(&h_, back.data(), ids.data(), static_cast<u8>(ids.size())), 1u);
  }
}

TEST_F(PYEncodeTest, UnicodeAndPinyinOutputs) {
  u16 ids[] = {PYEncode_GetEncodeId(&h_, u'中', Pid("zhong")), PYEncode_GetEncodeId(&h_, u'国', Pid("guo"))};
  u16 text[4] = {};
  u16 pinyin[16] = {};
  u8 textMax = 4;
  u16 pinyinMax = 16;
  EXPECT_EQ(PYEncode_GetUnicodeAndPinyinString(&h_, ids, 2, text, &textMax, nullptr, nullptr), 1u);
  EXPECT_EQ(S(text, textMax), u"中国");
  EXPECT_EQ(PYEncode_GetUnicodeAndPinyinString(&h_, ids, 2, nullptr, nullptr, pinyin, &pinyinMax), 1u);
  EXPECT_EQ(S(pinyin, pinyinMax), u"zhong'guo");
  textMax = 1;
  pinyinMax = 16;
  EXPECT_EQ(PYEncode_GetUnicodeAndPinyinString(&h_, ids, 2, text, &textMax, pinyin, &pinyinMax), 0u);
  EXPECT_EQ(textMax, 1);
  textMax = 4;
  pinyinMax = 5;  // "zhong" fits, "'guo" does not
  EXPECT_EQ(PYEncode_GetUnicodeAndPinyinString(&h_, ids, 2, text, &textMax, pinyin, &pinyinMax), 0u);
  EXPECT_EQ(pinyinMax, 0);
  EXPECT_EQ(PYEncode_GetUnicodeAndPinyinString(&h_, ids, 2, text, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(PYEncode_GetUnicodeAndPinyinString(&h_, ids, 2, nullptr, nullptr, nullptr, nullptr), 0u);
  u16 bad[] = {ids[0], 0xFFF0, ids[1]};
  u16 out[3] = {};
  EXPECT_EQ(PYEncode_GetUnicodeString(&h_, bad, 3, out, 3), 1);  // stops at the bad id
  u16 empty = 5;                                                 // an empty letter-range slot
  EXPECT_EQ(PYEncode_GetUnicodeString(&h_, &empty, 1, out, 3), 0);
  EXPECT_EQ(PYEncode_IsValidEncodeString(&h_, bad, 3), 0u);
  EXPECT_EQ(PYEncode_IsValidEncodeString(&h_, ids, 2), 1u);
  EXPECT_EQ(PYEncode_IsValidEncodeString(&h_, nullptr, 0), 1u);
  EXPECT_EQ(PYEncode_IsMultiPinyinString(&h_, ids, 2), 0u);  // one syllable each
  u16 le = PYEncode_GetDefEncodeId(&h_, u'了');
  EXPECT_EQ(PYEncode_IsMultiPinyinString(&h_, &le, 1), 1u);
}

// ---- All readings ---------------------------------------------------------------

TEST_F(PYEncodeTest, PinyinListCountsLikeAnOdometer) {
  std::u16string text = u"了和";  // 2 and 3 readings
  std::vector<std::string> a = Readings(text[0]), b = Readings(text[1]);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 3u);
  std::vector<std::string> combos;
  for (auto &x : a)
    for (auto &y : b) combos.push_back(x + "'" + y);
  std::string all;
  for (auto &c : combos) all += (all.empty() ? "" : " ") + c;

  std::vector<u16> out(256, 0x7777);
  u16 n = PYEncode_GetPinyinList(&h_, W(text), 2, out.data(), 256);
  EXPECT_EQ(Narrow(S(out.data(), n)), all);
  EXPECT_EQ(PYEncode_GetPinyinTotal(&h_, W(text), 2), 6);

  // A buffer that ends inside the third combination holds the first two only.
  u16 cut = static_cast<u16>(combos[0].size() + 1 + combos[1].size() + 3);
  std::fill(out.begin(), out.end(), 0x7777);
  n = PYEncode_GetPinyinList(&h_, W(text), 2, out.data(), cut);
  EXPECT_EQ(Narrow(S(out.data(), n)), combos[0] + " " + combos[1]);
  EXPECT_EQ(out[cut], 0x7777);

  // Letters stand for themselves; a character without readings gives nothing.
  n = PYEncode_GetPinyinList(&h_, W(u"A了"), 2, out.data(), 256);
  EXPECT_EQ(Narrow(S(out.data(), n)), "a'" + a[0] + " a'" + a[1]);
  EXPECT_EQ(PYEncode_GetPinyinList(&h_, W(u"了\u5159"), 2, out.data(), 256), 0);
  EXPECT_EQ(PYEncode_GetPinyinList(&h_, W(text), 0, out.data(), 256), 0);

  // Only the first 64 characters count: 70 characters of one reading give one
  // combination of 64 syllables.
  std::u16string many(70, u'中');
  std::vector<u16> big(1024);
  n = PYEncode_GetPinyinList(&h_, W(many), 70, big.data(), 1024);
  EXPECT_EQ(n, 64 * 5 + 63);
}

// ---- Guards on a tiny record ----------------------------------------------------

// Five syllables and two characters at the very ends of the Han range, so
// that widening a run must stop at both ends.
class PYEncodeTinyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (u16 i = 0; i < 256; i++) encode_[i] = G_PY_ENCODE_ITEM[i];
    encode_[256] = {0x4E00, 2};  // first Han entry: two readings
    encode_[257] = {0x4E00, 3};
    encode_[258] = {0x9FA0, 4};  // last Han entry
    data_ = {5, sizeof kPool, 6, 259, 256, 3, 0, 0, 0, kItems, kPool, encode_, nullptr, nullptr, nullptr};
    ASSERT_EQ(PYEncode_Initialize(&h_, &data_), 1u);
  }
  static constexpr _PY_PINYIN_ITEM kItems[5] = {{0, 0}, {1, 1}, {3, 1}, {5, 2}, {8, 6}};
  static constexpr char kPool[] = "\0'\0a\0ba\0zhuang";
  _PY_ENCODE_ITEM encode_[259];
  _PY_ENCODE_DATA data_;
  _PY_ENCODE_HANDLE h_{};
};

TEST_F(PYEncodeTinyTest, RunsStopAtTheTableEnds) {
  u16 first = 0, count = 0;
  ASSERT_EQ(PYEncode_GetEncodeRange(&h_, 0x4E00, &first, &count), 1u);
  EXPECT_EQ(first, 256);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(PYEncode_GetEncodeRange(&h_, 0x9FA0, &first, &count), 1u);
  EXPECT_EQ(first, 258);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(PYEncode_GetEncodeId(&h_, 0x4E00, 3), 257);
  EXPECT_EQ(PYEncode_GetEncodeId(&h_, 0x9FA0, 3), PY_ENCODE_NONE);
  EXPECT_EQ(PYEncode_GetPinyinIdByAsciiString(&h_, "zhuang", 6), 4);
  EXPECT_EQ(PYEncode_GetPinyinIdByAsciiString(&h_, "", 0), 0);
  EXPECT_EQ(PYEncode_GetPinyinIdByAsciiString(&h_, "'", 1), 1);
  EXPECT_EQ(PYEncode_GetPinyinIdByAsciiString(&h_, "b", 1), PY_ENCODE_NONE);
  EXPECT_EQ(PYEncode_GetPinyinIdByAsciiString(&h_, nullptr, 2), PY_ENCODE_NONE);
  // No tone tables in this record: the tone lookups find nothing.
  EXPECT_EQ(PYEncode_GetToneDataRange(&h_, 0x4E00, &first, &count), 0u);
  EXPECT_EQ(PYEncode_GetToneItemPtr(&h_, 0), nullptr);
}

TEST_F(PYEncodeTinyTest, InconsistentRecordsAndNullHandlesAnswerNothing) {
  _PY_ENCODE_DATA bad = data_;
  bad.nHanItemTotal = 4;  // letter + Han no longer the whole table
  _PY_ENCODE_HANDLE h{};
  EXPECT_EQ(PYEncode_Initialize(&h, &bad), 0u);
  EXPECT_EQ(PYEncode_GetDefEncodeId(&h, 0x4E00), PY_ENCODE_NONE);
  bad = data_;
  bad.pEncodeItem = nullptr;
  EXPECT_EQ(PYEncode_Initialize(&h, &bad), 0u);
  EXPECT_EQ(PYEncode_Initialize(&h, nullptr), 0u);
  EXPECT_EQ(PYEncode_Initialize(nullptr, &data_), 0u);
  EXPECT_EQ(PYEncode_GetPinyinItemTotal(&h), 0);
  EXPECT_EQ(PYEncode_GetPinyinTotal(&h, W(u"一"), 1), 0);
  EXPECT_EQ(PYEncode_IsEncodedUnicode(nullptr, 0x4E00), 0u);
  EXPECT_EQ(PYEncode_GetPinyinStringPtr(nullptr, 2), nullptr);
  u16 id = 256, out[4];
  EXPECT_EQ(PYEncode_GetPinyinsString(&h, &id, 1, out, 4), 0);
  PYEncode_Terminate(&h);
}

}  // namespace
