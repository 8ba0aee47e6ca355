// The syllable list over the built-in tables: the spellings that start at
// a key, the letters of a key that starts none, the chosen syllable of an
// entry and the spellings the composition string shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PYCandAux.h"
#include "PYSearchFixture.h"

using namespace pyfix;

namespace {

class Aux : public Engine {
 public:
  Aux() { EXPECT_EQ(PYCandAux_Initialize(&aux, &split), 1u); }
  void Split(const std::string &k, const std::vector<u16> &attributes = {}) {
    keys.assign(k.begin(), k.end());
    attrs = attributes.empty() ? std::vector<u16>(keys.size(), 0) : attributes;
    Run();
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (u16 i = 0; i < PYCandAux_GetItemTotal(&aux); i++) {
      u16 buf[16];
      u16 n = PYCandAux_GetItemString(&aux, i, buf, 16);
      out.emplace_back(buf, buf + n);
    }
    return out;
  }
  _PY_CAND_AUX_CONTEXT aux;
};

TEST(PYCandAux, SpellingsLongestFirst) {
  struct Case {
    const char *keys;
    u8 start;
    std::vector<std::string> entries;
  } cases[] = {
      {"zhuang", 0, {"zhuang", "zhuan", "zhua", "zhu", "zh", "z"}},
      {"xian", 0, {"xian", "xia", "xi", "x"}},
      {"xian", 2, {"an", "a"}},
      {"nvren", 0, {"nv", "n"}},
      // No syllable starts at i: the key and its capital.
      {"i", 0, {"i", "I"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.keys) + "@" + std::to_string(k.start));
    Aux a;
    a.Split(k.keys);
    EXPECT_EQ(PYCandAux_Search(&a.aux, k.start, 0), 1u);
    EXPECT_EQ(a.Entries(), k.entries);
  }
}

TEST(PYCandAux, LettersModeAndFlaggedKeys) {
  Aux a;
  a.Split("zhuang");
  EXPECT_EQ(PYCandAux_Search(&a.aux, 0, 1), 1u);
  EXPECT_EQ(a.Entries(), (std::vector<std::string>{"z", "Z"}));
  // A key typed with a flag lists only itself.
  a.Split("i", {1});
  EXPECT_EQ(PYCandAux_Search(&a.aux, 0, 0), 1u);
  EXPECT_EQ(a.Entries(), (std::vector<std::string>{"i"}));
  // Beyond the keys: nothing, and no entry can be read.
  EXPECT_EQ(PYCandAux_Search(&a.aux, 5, 0), 0u);
  EXPECT_EQ(PYCandAux_GetItemTotal(&a.aux), 0u);
  u16 buf[8];
  EXPECT_EQ(PYCandAux_GetItemString(&a.aux, 0, buf, 8), 0u);
  _PY_SPLIT_FIXED_ITEM f;
  EXPECT_EQ(PYCandAux_GetFixedItem(&a.aux, 0, &f), 0u);
}

TEST(PYCandAux, ChosenSyllableCoversItsKeysAndSeparators) {
  Aux a;
  a.Split("xi'an");
  ASSERT_EQ(PYCandAux_Search(&a.aux, 0, 0), 1u);
  std::vector<std::string> e = a.Entries();
  auto it = std::find(e.begin(), e.end(), "xi");
  ASSERT_NE(it, e.end());
  _PY_SPLIT_FIXED_ITEM f;
  ASSERT_EQ(PYCandAux_GetFixedItem(&a.aux, (u16)(it - e.begin()), &f), 1u);
  EXPECT_EQ(f.nFirstKey, 0u);
  EXPECT_EQ(f.nKeyCount, 3u) << "the separator after it belongs to it";
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(f.szText)), u"xi");
  u16 buf[4];
  EXPECT_EQ(PYCandAux_GetItemString(&a.aux, (u16)(it - e.begin()), buf, 1), 1u) << "cut at the maximum";
}

TEST(PYCandAux, CompositionSpellings) {
  Aux a;
  a.Split("xian");
  u16 buf[8];
  _PY_CHAR_RANGE r;
  ASSERT_EQ(PYCandAux_GetDefSplitNodeString(&a.aux, 0, &r, buf, 8), 4u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf), 4), u"xian");
  EXPECT_EQ(r.nFirstKey, 0u);
  EXPECT_EQ(r.nKeyCount, 4u);
  EXPECT_EQ(PYCandAux_GetDefSplitNodeString(&a.aux, 0, nullptr, buf, 2), 2u);
  EXPECT_EQ(PYCandAux_GetDefSplitNodeString(&a.aux, 9, &r, buf, 8), 0u);
  // xi over keys 0-1, an over 2-3.
  u16 xi = PYPinyin_GetPinyinIdByStr(&a.pinyin, "xi", 2);
  u16 an = PYPinyin_GetPinyinIdByStr(&a.pinyin, "an", 2);
  ASSERT_NE(xi, 0u);
  ASSERT_NE(an, 0u);
  ASSERT_EQ(PYCandAux_GetSplitNodeString(&a.aux, xi, {0, 2}, buf, 8), 2u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf), 2), u"xi");
  ASSERT_EQ(PYCandAux_GetSplitNodeString(&a.aux, an, {2, 2}, buf, 8), 2u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf), 2), u"an");
  EXPECT_EQ(PYCandAux_GetSplitNodeString(&a.aux, an, {0, 2}, buf, 8), 0u) << "xi does not spell an";
  EXPECT_EQ(PYCandAux_GetSplitNodeString(&a.aux, an, {2, 0}, buf, 8), 0u);
  EXPECT_EQ(PYCandAux_GetSplitNodeString(&a.aux, an, {2, 9}, buf, 8), 0u);
  EXPECT_EQ(PYCandAux_GetSplitNodeString(&a.aux, an, {2, 2}, nullptr, 8), 0u);
}

// Under the digit scheme one key stands for several letters: zh comes
// after the other two-letter spellings of the first two keys, and the list
// never holds more than its 24 entries.
TEST(PYCandAux, DigitScheme) {
  Aux a;
  _PY_KEYMAP_SCHEME s{};
  s.nId = PY_SCHEME_NINE_KEY;
  ASSERT_EQ(PYSplit_SetScheme(&a.split, &s), 1u);
  a.Split("94");
  ASSERT_EQ(PYCandAux_Search(&a.aux, 0, 0), 1u);
  std::vector<std::string> e = a.Entries();
  auto zh = std::find(e.begin(), e.end(), "zh");
  ASSERT_NE(zh, e.end()) << ::testing::PrintToString(e);
  for (auto it = e.begin(); it != e.end(); ++it) {
    if (it->size() == 2 && it < zh) continue;
    if (it->size() == 2 && it > zh) ADD_FAILURE() << *it << " after zh: " << ::testing::PrintToString(e);
  }
  EXPECT_GT(zh - e.begin(), 0) << ::testing::PrintToString(e);
  for (const char *k : {"9999999", "7474747", "9494949", "2222222"}) {
    SCOPED_TRACE(k);
    a.Split(k);
    PYCandAux_Search(&a.aux, 0, 0);
    EXPECT_LE(PYCandAux_GetItemTotal(&a.aux), PY_CANDAUX_ITEM_MAX);
  }
}

}  // namespace
