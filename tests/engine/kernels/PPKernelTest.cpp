// Personal phrase kernel over dictionaries built with PPDict's builders, in
// poisoned caller memory: the candidates of the three value kinds in
// dictionary order, function values against a fixed clock, display
// shortening, safe getters and edits that leave no stale index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KQDict.h"
#include "KQPlatform.h"
#include "KernelBlock.h"
#include "PPDict.h"
#include "PPKernel.h"

namespace {

using kq_test::KernelBlock;
using kq_test::OutBuffer;

constexpr auto P = kq_test::Units;

// Saturday 7 March 2026, 09:05:04.
u32 FixedClock(_KQ_LOCAL_TIME *t) {
  *t = {2026, 3, 7, 9, 5, 4, 6};
  return 1;
}

// Installs the fixed clock while a test runs. The member initializer swaps the source in and keeps
// the old one, and the destructor puts it back, also when a failed ASSERT leaves the test early.
struct Clock {
  KQ_LOCAL_TIME_FN old = KQPlatform_SetLocalTimeSource(FixedClock);
  ~Clock() { KQPlatform_SetLocalTimeSource(old); }
};

// A kernel over a 64 KiB phrase block.
struct Kernel {
  // Members are initialized in declaration order, so the memory must stay above the block that
  // points into it. The 65536 here and in the block must agree. The block, dictionary and kernel
  // refer to each other by address, so a copied Kernel would still point into the first one.
  KernelBlock dictMem{65536};
  KernelBlock mem{PPKernel_GetInstanceSize()};
  _KQ_BLOCK block{static_cast<u8 *>(dictMem.data()), 65536};
  _PP_DICT dict{};
  _PP_KERNEL *k;

  // The dictionary is built before the kernel receives its address. EXPECT is used because a fatal
  // assertion cannot return from a constructor.
  Kernel() {
    EXPECT_EQ(PPDict_Build(&dict, &block, KQ_DICT_ID_PERSONAL, 32.0f), &dict);
    k = PPKernel_Initialize(mem.data(), &dict);
  }
  // Writes straight to the dictionary and not through the kernel, so tests call Search afterwards
  // to get a list that includes the entry. A failed ASSERT leaves only this helper; the calling
  // test goes on.
  void Add(const std::u16string &key, const std::u16string &value, u16 pos, u32 sys = 0) {
    ASSERT_EQ(PPDict_AddItem(&dict, P(key), (u32)key.size(), P(value), (u32)value.size(), pos, 9, sys, nullptr),
              PP_DICT_OK);
  }
  u32 Search(const std::u16string &key) { return PPKernel_Search(k, P(key), (u32)key.size()); }
  // The maximum must lie between 1 and 4096. With 0 the kernel takes the call as a length query,
  // returns a count and writes nothing, and the string would be made from uninitialized units.
  std::u16string Text(u16 i, u16 max = 128) {
    u16 buf[4096];
    u16 n = PPKernel_GetCandItem(k, i, buf, max, nullptr);
    return std::u16string(reinterpret_cast<char16_t *>(buf), n);
  }
  // Here the buffer holds 128 units, so a larger maximum must not be passed.
  std::u16string Display(u16 i, u16 max = 128) {
    u16 buf[128];
    u16 n = PPKernel_GetCandItemDisplay(k, i, buf, max);
    return std::u16string(reinterpret_cast<char16_t *>(buf), n);
  }
  void SetDisplayLen(u16 n) {
    _KQ_ENGINE_OPTION o = {};
    o.nPhraseDisplayLen = n;
    PPKernel_SetOption(k, &o);
  }
  // "text|info" of every candidate.
  std::vector<std::u16string> List() {
    // The info is printed in hex without leading zeros: a plain value at position 2 has 0x2000000
    // and gives "|2000000", while function values give "|4000". Eight digits, the bar and the
    // terminator need 10 of the 16 chars. Texts are cut at Text's default of 128 units.
    std::vector<std::u16string> out;
    for (u16 i = 0; i < PPKernel_GetCandItemTotal(k); i++) {
      char info[16];
      snprintf(info, sizeof info, "|%x", PPKernel_GetCandInfo(k, i));
      out.push_back(Text(i) + std::u16string(info, info + strlen(info)));
    }
    return out;
  }
};

// A null dictionary still gives a usable kernel whose searches and edits all return 0; only null
// memory makes initialization fail. The guards are checked after initialization and again after
// the calls.
TEST(PPKernel, InitializesInItsSizeAndFindsNothingWithoutDictionary) {
  // Callers reserve this many bytes themselves, so a change to the kernel's layout shows up here.
  EXPECT_EQ(PPKernel_GetInstanceSize(), 528u);
  EXPECT_EQ(PPKernel_Initialize(nullptr, nullptr), nullptr);
  KernelBlock block(PPKernel_GetInstanceSize());
  _PP_KERNEL *k = PPKernel_Initialize(block.data(), nullptr);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(block.GuardIntact());
  const std::u16string key = u"yx";
  EXPECT_EQ(PPKernel_Search(k, P(key), 2), 0u);
  EXPECT_EQ(PPKernel_GetCandItemTotal(k), 0u);
  EXPECT_EQ(PPKernel_AddItem(k, P(key), 2, P(key), 2, 1, 5), 0u);
  EXPECT_EQ(PPKernel_DelItem(k, 0), 0u);
  EXPECT_EQ(PPKernel_SetItem(k, 0, P(key), 2, P(key), 2, 1, 5), 0u);
  EXPECT_EQ(PPKernel_EraseAll(k), 0u);
  EXPECT_TRUE(block.GuardIntact());
}

TEST(PPKernel, EdgeCases) {
  Clock clock;
  // Each entry is a value and its position. The expected list shows the expansion: "#[...]" gives
  // one candidate per character, other values starting with '#' give one text with its calls
  // replaced. In "#a$(bc" the unclosed "$(" disappears and its name stays, giving "abc"; in
  // "#$(Ye$(Year)" the second '$' ends the first call, giving "Ye2026".
  struct Case {
    const char *name;
    std::vector<std::pair<std::u16string, u16>> entries;  // under the key "yx"
    std::u16string key;
    // What Search returns: 1 for a hit and 0 for a miss, not the number of candidates. The first
    // case has four candidates and still expects 1.
    u32 found;
    std::vector<std::u16string> list;
  } cases[] = {
      {"a choice list of three at 1 and a plain value at 2: four candidates",
       {{u"#[①②③]", 1}, {u"a@b.com", 2}},
       u"yx",
       1,
       {u"①|4000", u"②|4000", u"③|4000", u"a@b.com|2000000"}},
      {"a function value with a year call", {{u"#ab$(Year)c", 1}}, u"yx", 1, {u"ab2026c|4000"}},
      {"date and weekday keywords", {{u"#$(Year)年$(MonthCn)月$(DD)日 $(WeekCn)", 1}}, u"yx", 1,
       {u"2026年三月07日 星期六|4000"}},
      {"a call without its closing parenthesis", {{u"#a$(bc", 1}}, u"yx", 1, {u"abc|4000"}},
      {"a '$' inside a call starts again", {{u"#$(Ye$(Year)", 1}}, u"yx", 1, {u"Ye2026|4000"}},
      {"an unknown keyword shows its name", {{u"#<$(nothing)>", 1}}, u"yx", 1, {u"<nothing>|4000"}},
      {"the empty choice list offers nothing", {{u"#[]", 1}, {u"x", 2}}, u"yx", 1, {u"x|2000000"}},
      {"a lone '#' is a plain value", {{u"#", 1}}, u"yx", 1, {u"#|1000000"}},
      {"'#' and one unit is a function value", {{u"#[", 1}}, u"yx", 1, {u"[|4000"}},
      {"a surrogate pair in a choice list is one candidate", {{u"#[a😀b]", 1}}, u"yx", 1,
       {u"a|4000", u"😀|4000", u"b|4000"}},
      {"another key is not found", {{u"x", 1}}, u"yz", 0, {}},
      {"a longer key is not found", {{u"x", 1}}, u"yxz", 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Kernel t;
    // "y" and "yy" sort directly around "yx", one a prefix and one of equal length. If "other"
    // turned up in a list, the lookup would not be matching the exact key.
    t.Add(u"y", u"other", 1);
    t.Add(u"yy", u"other", 1);
    for (const auto &e : c.entries) t.Add(u"yx", e.first, e.second);
    EXPECT_EQ(t.Search(c.key), c.found);
    EXPECT_EQ(t.List(), c.list);
    EXPECT_TRUE(t.mem.GuardIntact());
  }
}

// A key of invalid length is refused before the list is touched, while a valid key that is absent
// replaces the list with an empty one.
TEST(PPKernel, KeysOutOfRangeKeepTheList) {
  Kernel t;
  t.Add(u"yx", u"a", 1);
  ASSERT_EQ(t.Search(u"yx"), 1u);
  const std::u16string k65(65, u'k');
  EXPECT_EQ(t.Search(k65), 0u);
  EXPECT_EQ(t.Search(u""), 0u);
  EXPECT_EQ(PPKernel_GetCandItemTotal(t.k), 1u);
  EXPECT_EQ(t.Search(u"zz"), 0u);
  EXPECT_EQ(PPKernel_GetCandItemTotal(t.k), 0u);
}

TEST(PPKernel, CutsMoreThanSixtyFourMatchesAtSixtyFour) {
  Kernel t;
  std::u16string list = u"#[";
  // The 70 characters are consecutive single units from U+4E00, so each makes one candidate. With
  // "first" that would be 71; the list stops at 64, leaving characters 0 to 62 at indexes 1 to 63.
  for (int i = 0; i < 70; i++) list += (char16_t)(0x4E00 + i);
  list += u"]";
  t.Add(u"yx", u"first", 1);
  t.Add(u"yx", list, 2);
  ASSERT_EQ(t.Search(u"yx"), 1u);
  ASSERT_EQ(PPKernel_GetCandItemTotal(t.k), 64u);
  EXPECT_EQ(t.Text(0), u"first");
  EXPECT_EQ(t.Text(1), u"一");
  EXPECT_EQ(t.Text(63), std::u16string(1, (char16_t)(0x4E00 + 62)));
}

TEST(PPKernel, LengthQueriesAndShortBuffers) {
  Clock clock;
  Kernel t;
  t.Add(u"yx", u"#ab$(Year)c$(Year)", 1);
  t.Add(u"yx", u"abcdef", 2);
  t.Add(u"yx", u"#[😀]", 3);
  ASSERT_EQ(t.Search(u"yx"), 1u);
  // A length query counts the whole expansion and writes nothing.
  OutBuffer out;
  // "ab", 2026, "c" and 2026 make 2 + 4 + 1 + 4 = 11 units.
  EXPECT_EQ(PPKernel_GetCandItem(t.k, 0, out.units, 0, nullptr), 11u);
  EXPECT_EQ(PPKernel_GetCandItem(t.k, 0, nullptr, 0, nullptr), 11u);
  EXPECT_TRUE(out.Untouched());
  // Every maximum: a prefix of the whole text, never more.
  const std::u16string whole = u"ab2026c2026";
  // Starts at 1 because 0 is the length query, and runs to 12 to cover the exact fit and one unit
  // to spare.
  for (u16 max = 1; max <= 12; max++) {
    SCOPED_TRACE(max);
    OutBuffer b;
    u16 n = PPKernel_GetCandItem(t.k, 0, b.units, max, nullptr);
    EXPECT_EQ(n, std::min<u16>(max, 11));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(b.units), n), whole.substr(0, n));
    // Units from the maximum onward must still hold the buffer's fill value, which shows that
    // nothing was written past the limit.
    for (u16 j = max; j < 128; j++) ASSERT_EQ(b.units[j], 0xA5A5) << j;
  }
  // A null buffer is accepted only with maximum 0. With a nonzero maximum the result is 0, not the
  // length, for function and plain values alike.
  EXPECT_EQ(PPKernel_GetCandItem(t.k, 0, nullptr, 5, nullptr), 0u);
  EXPECT_EQ(PPKernel_GetCandItem(t.k, 1, nullptr, 0, nullptr), 6u);
  EXPECT_EQ(PPKernel_GetCandItem(t.k, 1, nullptr, 5, nullptr), 0u);
  EXPECT_EQ(t.Text(1, 4), u"abcd");
  // A pair is whole or nothing.
  EXPECT_EQ(PPKernel_GetCandItem(t.k, 2, nullptr, 0, nullptr), 2u);
  EXPECT_EQ(t.Text(2, 1), u"");
  EXPECT_EQ(t.Text(2, 2), u"😀");
}

TEST(PPKernel, DisplayShortensValues) {
  Clock clock;
  // The dots count towards the display length: 14 letters at length 10 become 7 letters and three
  // dots, and length 4 leaves one letter. A line break adds dots even to a short text. When the
  // buffer is smaller than the display length, the text simply stops without dots.
  struct Case {
    const char *name;
    std::u16string value;
    u16 displayLen, max;
    std::u16string shown;
  } cases[] = {
      {"14 letters with display length 10", u"abcdefghijklmn", 10, 128, u"abcdefg..."},
      {"10 letters with display length 10 are whole", u"abcdefghij", 10, 128, u"abcdefghij"},
      {"a line break cuts", u"ab\ncd", 10, 128, u"ab..."},
      {"a carriage return cuts", u"ab\rcd", 0xFFFF, 128, u"ab..."},
      {"two spaces show one", u"  ", 10, 128, u" "},
      {"leading blanks are skipped", u" \t\nab", 10, 128, u"ab"},
      {"display length 0 leaves a space", u"abc", 0, 128, u" "},
      {"the buffer cuts without dots", u"abcdefgh", 0xFFFF, 4, u"abcd"},
      {"display length 2 gives two letters and no dots", u"abcdefgh", 2, 128, u"ab"},
      {"a short buffer ends the text uncut", u"abcdefghijklmn", 10, 6, u"abcdef"},
      {"a cut at the buffer's length", u"abcdefghijklmn", 4, 4, u"a..."},
      {"a function value longer than the display length", u"#$(Year)$(Year)$(Year)", 10, 128, u"2026202..."},
      {"a function value within it", u"#$(Year)", 10, 128, u"2026"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Kernel t;
    t.Add(u"yx", c.value, 1);
    t.SetDisplayLen(c.displayLen);
    ASSERT_EQ(t.Search(u"yx"), 1u);
    EXPECT_EQ(t.Display(0, c.max), c.shown);
    // The whole value stays what the phrase gives.
    if (c.value[0] != u'#') {
      // Function values are left out because Text returns their expansion, not the stored string.
      EXPECT_EQ(t.Text(0, 128), c.value.substr(0, 128));
    }
  }
  Kernel t;
  t.Add(u"yx", u"abc", 1);
  t.Search(u"yx");
  u16 buf[4];
  // Unlike GetCandItem, the display getter has no length query: maximum 0 returns 0 although the
  // candidate has text.
  EXPECT_EQ(PPKernel_GetCandItemDisplay(t.k, 0, nullptr, 4), 0u);
  EXPECT_EQ(PPKernel_GetCandItemDisplay(t.k, 0, buf, 0), 0u);
}

TEST(PPKernel, GettersAreSafeForAnyIndex) {
  Kernel t;
  t.Add(u"yx", u"a", 1);
  t.Add(u"yx", u"#[bc]", 2);
  ASSERT_EQ(t.Search(u"yx"), 1u);
  ASSERT_EQ(PPKernel_GetCandItemTotal(t.k), 3u);
  for (u16 i : kq_test::kIndexes) {
    // Indexes 0 to 2 are real candidates: "a", then "b" and "c" from the choice list.
    if (i < 3) continue;
    SCOPED_TRACE(i);
    OutBuffer out;
    // Preset to 0 so that the check below proves the getter wrote the no-position value.
    u16 pos = 0;
    EXPECT_EQ(PPKernel_GetCandItem(t.k, i, out.units, 128, &pos), 0u);
    EXPECT_EQ(pos, PP_KERNEL_NO_POSITION);
    EXPECT_EQ(PPKernel_GetCandItem(t.k, i, out.units, 0, nullptr), 0u);
    EXPECT_EQ(PPKernel_GetCandItemValue(t.k, i, out.units, 128), 0u);
    EXPECT_EQ(PPKernel_GetCandItemDisplay(t.k, i, out.units, 128), 0u);
    EXPECT_TRUE(out.Untouched());
    EXPECT_EQ(PPKernel_GetCandItemValuePos(t.k, i), PP_KERNEL_NO_POSITION);
    EXPECT_EQ(PPKernel_GetCandInfo(t.k, i), 0u);
    EXPECT_EQ(PPKernel_IsSystemItem(t.k, i), 0u);
    EXPECT_EQ(PPKernel_DelItem(t.k, i), 0u);
  }
  // Deletes with an index outside the list leave the list standing, unlike the edits in the later
  // test.
  EXPECT_EQ(PPKernel_GetCandItemTotal(t.k), 3u);
}

TEST(PPKernel, InfoCarriesThePositionUpTo255) {
  Kernel t;
  const std::u16string key = u"yx", v1 = u"one", v2 = u"two";
  // Added directly because the helper fixes the argument after the position at 9. The position
  // sits in the top byte of the info: 255 gives 0xFF000000, and 300 is held at 255 there while
  // GetCandItemValuePos still returns it in full.
  ASSERT_EQ(PPDict_AddItem(&t.dict, P(key), 2, P(v1), 3, 255, 0xFFFF, 0, nullptr), PP_DICT_OK);
  ASSERT_EQ(PPDict_AddItem(&t.dict, P(key), 2, P(v2), 3, 300, 0xFFFF, 1, nullptr), PP_DICT_OK);
  ASSERT_EQ(t.Search(u"yx"), 1u);
  EXPECT_EQ(PPKernel_GetCandInfo(t.k, 0), 0xFF000000u);
  EXPECT_EQ(PPKernel_GetCandInfo(t.k, 1), 0xFF000000u);  // 300 saturates, not 44
  EXPECT_EQ(PPKernel_GetCandItemValuePos(t.k, 1), 300u);
  EXPECT_EQ(PPKernel_IsSystemItem(t.k, 0), 0u);
  EXPECT_EQ(PPKernel_IsSystemItem(t.k, 1), 1u);
}

TEST(PPKernel, EditsGoThroughTheDictionaryAndEmptyTheList) {
  Kernel t;
  t.Add(u"yx", u"a", 1);
  t.Add(u"yx", u"b", 2);
  const std::u16string key = u"yx", c = u"c";
  ASSERT_EQ(t.Search(u"yx"), 1u);
  // A position above 16 bits is refused, not narrowed to 1.
  EXPECT_EQ(PPKernel_AddItem(t.k, P(key), 2, P(c), 1, 0x10001u, 9), 0u);
  // Even a refused add empties the list, so a new search is needed before any index is used again.
  EXPECT_EQ(PPKernel_GetCandItemTotal(t.k), 0u);
  t.Search(u"yx");
  EXPECT_EQ(PPKernel_SetItem(t.k, 0, P(key), 2, P(c), 1, 0x10001u, 9), 0u);
  EXPECT_EQ(PPDict_GetItemTotal(&t.dict), 2u);
  EXPECT_EQ(PPKernel_GetCandItemTotal(t.k), 0u);
  // Candidate 1 was "b"; after an edit the list is empty, so the stale index
  // deletes nothing.
  t.Search(u"yx");
  EXPECT_EQ(PPKernel_AddItem(t.k, P(key), 2, P(c), 1, 1, 9), 1u);
  EXPECT_EQ(PPKernel_DelItem(t.k, 1), 0u);
  EXPECT_EQ(PPDict_GetItemTotal(&t.dict), 3u);
  t.Search(u"yx");
  // The new "c" shares position 1 with "a" and comes before it, so the order is now c, a, b.
  EXPECT_EQ(t.Text(0), u"c");
  EXPECT_EQ(t.Text(1), u"a");
  EXPECT_EQ(PPKernel_DelItem(t.k, 1), 1u);
  EXPECT_EQ(PPKernel_GetCandItemTotal(t.k), 0u);
  t.Search(u"yx");
  // After "a" is deleted, index 1 is "b". Changing it to "c" would duplicate an existing value
  // under the same key, so it is refused.
  EXPECT_EQ(PPKernel_SetItem(t.k, 1, P(key), 2, P(c), 1, 5, 9), 0u);  // c exists already
  t.Search(u"yx");
  const std::u16string d = u"d";
  EXPECT_EQ(PPKernel_SetItem(t.k, 1, P(key), 2, P(d), 1, 5, 9), 1u);
  t.Search(u"yx");
  // "b" has become "d" at position 5, which puts 5 in the top byte of the info.
  EXPECT_EQ(t.List().back(), u"d|5000000");
}

// The method keeps no copy of nPhraseDisplayLen, so only this kernel keeps
// the user's value across an option round trip and a registry change.
TEST(PPKernel, KeepsTheDisplayLength) {
  KernelBlock block(PPKernel_GetInstanceSize());
  _PP_KERNEL *k = PPKernel_Initialize(block.data(), nullptr);
  _KQ_ENGINE_OPTION o = {};
  PPKernel_GetOption(k, &o);
  EXPECT_EQ(o.nPhraseDisplayLen, PP_KERNEL_DISPLAY_FULL);
  o.nPhraseDisplayLen = 10;
  EXPECT_EQ(PPKernel_SetOption(k, &o), 1u);
  // A null option is accepted and changes nothing, as the final read shows.
  EXPECT_EQ(PPKernel_SetOption(k, nullptr), 1u);
  EXPECT_EQ(PPKernel_UpdateDict(k, nullptr), 1u);
  // Cleared first, so the 10 read back must come from the kernel and not from this struct.
  o.nPhraseDisplayLen = 0;
  PPKernel_GetOption(k, &o);
  EXPECT_EQ(o.nPhraseDisplayLen, 10u);
}

}  // namespace
