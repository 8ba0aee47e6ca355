// "v" mode kernel: one table of inputs and what they offer, the text
// getters against poisoned buffers, caller memory and the number helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KernelBlock.h"
#include "MVKernel.h"

namespace {

using kq_test::KernelBlock;
using kq_test::OutBuffer;

// Reinterprets the string's own storage, with no copy and no length, so the pointer lasts as long
// as the string and the caller passes size() beside it. A temporary, as in W(u"v1.234"), lives to
// the end of the full expression and so through the call it is handed to.
const u16 *W(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }

// The inputs are ASCII.
std::string Ascii(const std::u16string &s) { return std::string(s.begin(), s.end()); }

class Kernel {
 public:
  Kernel() : block_(MVKernel_GetInstanceSize()), k_(MVKernel_Initialize(block_.data(), (u32)block_.size)) {}
  _MV_KERNEL *k() { return k_; }
  bool GuardIntact() const { return block_.GuardIntact(); }

  // Hands over the length in units, the leading v included: "v1.234" goes in with 6.
  u32 Search(const std::u16string &input) { return MVKernel_Search(k_, W(input), (u32)input.size()); }
  std::vector<std::u16string> Cands() {
    std::vector<std::u16string> out;
    for (u16 i = 0; i < MVKernel_GetItemTotal(k_); i++) out.push_back(Phrase(i));
    return out;
  }
  // The returned count bounds the copy, so the part of buf the getter left unwritten is not read,
  // and a return of 0 gives an empty string.
  std::u16string Phrase(u16 i) {
    u16 buf[MV_KERNEL_TEXT_MAX];
    u8 n = MVKernel_GetItemPhrase(k_, i, buf, MV_KERNEL_TEXT_MAX);
    return std::u16string(buf, buf + n);
  }
  std::u16string Display(u16 i) {
    u16 buf[MV_KERNEL_TEXT_MAX];
    u8 n = MVKernel_GetItemDisplay(k_, i, buf, MV_KERNEL_TEXT_MAX);
    return std::u16string(buf, buf + n);
  }

 private:
  // Declared before k_ because members are initialised in declaration order: k_ is made from
  // block_.data(). Owning the block here also keeps the memory alive as long as the kernel pointer
  // into it.
  KernelBlock block_;
  _MV_KERNEL *k_;
};

enum class Result { kCands, kFails, kNone };

// For kFails and kNone the list has to stay empty, because Readings compares it with the kernel's
// candidates for those cases too.
struct Case {
  const char16_t *input;
  Result result;
  std::vector<std::u16string> cands;  // in order, for kCands
};

// Fails: Search 0 and no candidates (the method goes on to Pinyin). None:
// Search 1 and no candidates ("v" mode with an empty list).
const Case kCases[] = {
    // Integers: five forms, later duplicates dropped.
    {u"v2014", Result::kCands, {u"二千零一十四", u"贰仟零壹拾肆", u"二〇一四", u"贰零壹肆", u"2,014"}},
    {u"v0", Result::kCands, {u"零", u"〇", u"0"}},
    {u"v1", Result::kCands, {u"一", u"壹", u"1"}},
    {u"v100000000",
     Result::kCands,
     {u"一亿", u"壹亿", u"一〇〇〇〇〇〇〇〇", u"壹零零零零零零零零", u"100,000,000"}},
    {u"v100001", Result::kCands, {u"十万零一", u"壹拾万零壹", u"一〇〇〇〇一", u"壹零零零零壹", u"100,001"}},
    {u"v110000", Result::kCands, {u"十一万", u"壹拾壹万", u"一一〇〇〇〇", u"壹壹零零零零", u"110,000"}},
    {u"v1010", Result::kCands, {u"一千零一十", u"壹仟零壹拾", u"一〇一〇", u"壹零壹零", u"1,010"}},
    {u"v12", Result::kCands, {u"十二", u"壹拾贰", u"一二", u"壹贰", u"12"}},
    {u"v10", Result::kCands, {u"十", u"壹拾", u"一〇", u"壹零", u"10"}},
    {u"v10000000",
     Result::kCands,
     {u"一千万", u"壹仟万", u"一〇〇〇〇〇〇〇", u"壹零零零零零零零", u"10,000,000"}},
    {u"v1000010000",
     Result::kCands,
     {u"十亿零一万", u"壹拾亿零壹万", u"一〇〇〇〇一〇〇〇〇", u"壹零零零零壹零零零零", u"1,000,010,000"}},
    {u"v10000000000000",
     Result::kCands,
     {u"十万亿", u"壹拾万亿", u"一〇〇〇〇〇〇〇〇〇〇〇〇〇", u"壹零零零零零零零零零零零零零",
      u"10,000,000,000,000"}},
    {u"v123456",
     Result::kCands,
     {u"十二万三千四百五十六", u"壹拾贰万叁仟肆佰伍拾陆", u"一二三四五六", u"壹贰叁肆伍陆", u"123,456"}},
    {u"v0012", Result::kCands, {u"十二", u"壹拾贰", u"〇〇一二", u"零零壹贰", u"0012"}},
    {u"v00000000000000000000000000000000",
     Result::kCands,
     {u"零", u"〇", u"〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇",
      u"零零零零零零零零零零零零零零零零零零零零零零零零零零零零零零零零",
      u"00000000000000000000000000000000"}},
    {u"v000000000000000000000000000000000", Result::kFails, {}},
    // Amounts.
    {u"v1.05", Result::kCands, {u"一元零五分", u"壹元零伍分", u"1.05"}},
    {u"v12.50", Result::kCands, {u"十二元五角整", u"壹拾贰元伍角整", u"12.50"}},
    {u"v12.5", Result::kCands, {u"十二元五角", u"壹拾贰元伍角", u"12.5"}},
    {u"v12.", Result::kCands, {u"十二元", u"壹拾贰元", u"12."}},
    {u"v0.5", Result::kCands, {u"五角", u"伍角", u"0.5"}},
    {u"v0.05", Result::kCands, {u"五分", u"伍分", u"0.05"}},
    {u"v0.00", Result::kCands, {u"零元整", u"〇元整", u"0.00"}},
    {u"v1234.56", Result::kCands, {u"一千二百三十四元五角六分", u"壹仟贰佰叁拾肆元伍角陆分", u"1,234.56"}},
    {u"v1.234", Result::kFails, {}},
    // Clock times.
    {u"v12:30", Result::kCands, {u"十二分三十秒", u"十二时三十分"}},
    {u"v9:05", Result::kCands, {u"九分〇五秒", u"九时〇五分"}},
    {u"v45:30", Result::kCands, {u"四十五分三十秒"}},
    {u"v23:59:59", Result::kCands, {u"二十三时五十九分五十九秒"}},
    {u"v60:00", Result::kNone, {}},
    {u"v12:60", Result::kNone, {}},
    {u"v123:30", Result::kNone, {}},
    {u"v24:00:00", Result::kNone, {}},
    {u"v12:30:60", Result::kNone, {}},
    {u"v12:", Result::kNone, {}},
    {u"v12:30:", Result::kFails, {}},
    // Dates.
    {u"v2012-2-29", Result::kCands, {u"2012年2月29日", u"二〇一二年二月二十九日"}},
    {u"v2012-12-21", Result::kCands, {u"2012年12月21日", u"二〇一二年十二月二十一日"}},
    {u"v2000-2-29", Result::kCands, {u"2000年2月29日", u"二〇〇〇年二月二十九日"}},
    {u"v2012/2/29", Result::kCands, {u"2012年2月29日", u"二〇一二年二月二十九日"}},
    {u"v2012.10.05", Result::kCands, {u"2012年10月05日", u"二〇一二年十月〇五日"}},
    {u"v2012-12-", Result::kCands, {u"2012年12月", u"二〇一二年十二月"}},
    {u"v2013-2-29", Result::kNone, {}},
    {u"v2100-2-29", Result::kNone, {}},
    {u"v2012-4-31", Result::kNone, {}},
    {u"v2012-13-1", Result::kNone, {}},
    {u"v2012-0-5", Result::kNone, {}},
    {u"v2012-2-0", Result::kNone, {}},
    {u"v12345-1-1", Result::kNone, {}},
    {u"v2012-001-1", Result::kNone, {}},
    {u"v2012-1-001", Result::kNone, {}},
    {u"v2012-12.21", Result::kFails, {}},
    {u"v12:30.5", Result::kFails, {}},
    {u"v2012/12-21", Result::kFails, {}},
    // Everything else.
    {u"v", Result::kFails, {}},
    {u"v-5", Result::kNone, {}},
    {u"v-", Result::kNone, {}},
    {u"v1/2", Result::kNone, {}},
    {u"v1-2", Result::kNone, {}},
    {u"v1a", Result::kFails, {}},
    {u"v.5", Result::kFails, {}},
    {u"v1--2", Result::kFails, {}},
    {u"v1-2-3-4", Result::kFails, {}},
    {u"V2014", Result::kCands, {u"二千零一十四", u"贰仟零壹拾肆", u"二〇一四", u"贰零壹肆", u"2,014"}},
    {u"x2014", Result::kFails, {}},
    {u"2014", Result::kFails, {}},
};

// One kernel serves the whole table, so a case also tests what the one before it left behind:
// "v60:00" must list nothing although "v23:59:59" just listed a reading.
TEST(MVKernel, Readings) {
  Kernel k;
  for (const Case &c : kCases) {
    const std::u16string input = c.input;
    SCOPED_TRACE(Ascii(input));
    // Searches follow each other without a reset in between: nothing of
    // an earlier one may show.
    const u32 got = k.Search(input);
    // An empty list does not decide the return value: "v60:00" gives 1 and "v1.234" gives 0, both
    // without candidates. Only kFails expects 0.
    EXPECT_EQ(got, c.result == Result::kFails ? 0u : 1u);
    EXPECT_EQ(k.Cands(), c.cands);
    // Cands() already compared as empty here; asking for the total again makes the message name
    // the count itself.
    if (c.result != Result::kCands) {
      EXPECT_EQ(MVKernel_GetItemTotal(k.k()), 0u);
    }
  }
  EXPECT_TRUE(k.GuardIntact());
}

TEST(MVKernel, LongestBodies) {
  Kernel k;
  // 32 units is the most, whatever they are.
  const std::u16string amount = u"v" + std::u16string(29, u'9') + u".99";
  // 29 nines, the point and two more digits make 32 units after the v. An amount has three forms,
  // as "v1234.56" has in the table.
  EXPECT_EQ(k.Search(amount), 1u);
  EXPECT_EQ(k.Cands().size(), 3u);
  // The same body with one more 9 in front is 33 units and is refused as a whole, not cut to 32.
  EXPECT_EQ(k.Search(u"v9" + amount.substr(1)), 0u);
  // Every place filled: the reading is the longest an integer has.
  EXPECT_EQ(k.Search(u"v" + std::u16string(32, u'9')), 1u);
  // An assertion that stops the test, since the texts at 0 and 4 below are meaningful only with
  // all five forms listed.
  ASSERT_EQ(MVKernel_GetItemTotal(k.k()), 5u);
  // 32 digits are eight groups of four. Each group reads as 7 characters, four digits and three
  // place names, and seven group names stand between them: 8 x 7 + 7 = 63.
  EXPECT_EQ(k.Phrase(0).size(), 63u);
  EXPECT_EQ(k.Phrase(0).substr(0, 16), u"九千九百九十九万九千九百九十九亿");
  // The grouped form has 32 digits and a comma before each full group of three behind the first:
  // 32 + 10 = 42.
  EXPECT_EQ(k.Phrase(4).size(), 42u);
  EXPECT_TRUE(k.GuardIntact());
}

// Seeded random bodies over the kernel's alphabet, some longer than it
// takes, under the sanitizers: nothing outside the block is touched and
// every text keeps to its limits.
TEST(MVKernel, RandomInputsStayInBounds) {
  Kernel k;
  // The extra zeros make 0 come up in 4 of 18 draws, so runs of zeros and leading zeros are
  // frequent. The v is there to appear inside a body as well.
  const char16_t alphabet[] = u"0123456789000-./:v";
  u32 seed = 2014;
  auto next = [&seed] {
    // A linear congruential step that relies on unsigned wrap-around. The result comes from bits
    // 16 to 30 because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  u32 handled = 0;
  for (int round = 0; round < 20000; round++) {
    std::u16string input = u"v";
    // Bodies of 0 to 35 units, so the empty one and those just past the limit of 32 both occur.
    const u32 n = next() % 36;
    // Half the array's bytes is its number of units, 19, and one less leaves out the terminator,
    // which would otherwise be drawn as a character.
    for (u32 i = 0; i < n; i++) input += alphabet[next() % (sizeof alphabet / 2 - 1)];
    SCOPED_TRACE(Ascii(input));
    const u32 got = k.Search(input);
    const u16 total = MVKernel_GetItemTotal(k.k());
    // Checked in this direction only: a return of 1 with no candidates is a legal outcome, as for
    // "v60:00".
    if (!got) {
      ASSERT_EQ(total, 0u);
    }
    handled += total > 0;
    ASSERT_LE(total, 5u);
    for (u16 i = 0; i < total; i++) {
      // With a null buffer the getter answers the space needed, terminator included. One character
      // therefore gives 2, the least a listed phrase can have, and a text of the full
      // MV_KERNEL_TEXT_MAX gives one more than that.
      const u8 length = MVKernel_GetItemPhrase(k.k(), i, nullptr, 0);
      ASSERT_GE(length, 2u);
      ASSERT_LE(length, MV_KERNEL_TEXT_MAX + 1u);
      ASSERT_EQ(k.Phrase(i).size(), length - 1u);
      ASSERT_LE(k.Display(i).size(), MV_KERNEL_DISPLAY_LONG);
    }
  }
  // Keeps the loop from passing without testing much: if nearly all inputs were refused, the
  // checks on the texts would hardly run.
  EXPECT_GT(handled, 1000u);
  EXPECT_TRUE(k.GuardIntact());
}

TEST(MVKernel, TextsAndTheirBuffers) {
  Kernel k;
  ASSERT_EQ(k.Search(u"v1234567890123456789012345"), 1u);
  const std::u16string digits = u"一二三四五六七八九〇一二三四五六七八九〇一二三四五";
  ASSERT_EQ(k.Phrase(2), digits);
  // A display text of more than 20 units is cut to its first 14, three dots and its last 3. Here
  // 25 digits become 14 + 3 + 3 = 20, and the grouped form is cut by units too, so a comma may
  // stand right before the dots.
  EXPECT_EQ(k.Display(2), u"一二三四五六七八九〇一二三四...三四五");
  EXPECT_EQ(k.Display(4), u"1,234,567,890,...345");
  // 25 units and a terminator for the phrase; the display query below counts the shortened text,
  // 20 + 1.
  EXPECT_EQ(MVKernel_GetItemPhrase(k.k(), 2, nullptr, 0), 26u);
  EXPECT_EQ(MVKernel_GetItemDisplay(k.k(), 2, nullptr, 0), 21u);
  // A maximum below the length: 0, and the buffer as it was.
  for (u8 max : {(u8)0, (u8)19, (u8)24}) {
    SCOPED_TRACE(max);
    OutBuffer out;
    EXPECT_EQ(MVKernel_GetItemPhrase(k.k(), 2, out.units, max), 0u);
    if (max < 20) {
      EXPECT_EQ(MVKernel_GetItemDisplay(k.k(), 2, out.units, max), 0u);
    }
    EXPECT_TRUE(out.Untouched());
  }
  // Exactly the length: the text and no terminator behind it.
  OutBuffer exact;
  // The maximum counts units of text and need not leave room for a terminator, so a caller with an
  // exact fit has to use the returned length.
  EXPECT_EQ(MVKernel_GetItemPhrase(k.k(), 2, exact.units, 25), 25u);
  EXPECT_EQ(std::u16string(exact.units, exact.units + 25), digits);
  // The fill value of the buffer is still there: the unit behind the text was not written.
  EXPECT_EQ(exact.units[25], 0xA5A5u);
  OutBuffer room;
  // One unit more than the text: now a terminator is written, and the returned count still leaves
  // it out.
  EXPECT_EQ(MVKernel_GetItemDisplay(k.k(), 2, room.units, 21), 20u);
  EXPECT_EQ(room.units[20], 0u);
  // Short texts are shown whole.
  ASSERT_EQ(k.Search(u"v2012-12-21"), 1u);
  EXPECT_EQ(k.Display(1), u"二〇一二年十二月二十一日");

  const u16 total = MVKernel_GetItemTotal(k.k());
  for (u16 i : kq_test::kIndexes) {
    // Indexes below the total are real entries of the date search above and would give text, so
    // just the rest of the list is tried.
    if (i < total) continue;
    SCOPED_TRACE(i);
    OutBuffer out;
    EXPECT_EQ(MVKernel_GetItemPhrase(k.k(), i, out.units, 64), 0u);
    // An index out of range is refused before the null buffer is taken as a question for the size,
    // so the answer is 0 and not a length.
    EXPECT_EQ(MVKernel_GetItemPhrase(k.k(), i, nullptr, 64), 0u);
    EXPECT_EQ(MVKernel_GetItemDisplay(k.k(), i, out.units, 64), 0u);
    EXPECT_EQ(MVKernel_GetItemDisplay(k.k(), i, nullptr, 64), 0u);
    EXPECT_TRUE(out.Untouched());
  }
  // A failed search leaves nothing to read.
  EXPECT_EQ(k.Search(u"v1.234"), 0u);
  OutBuffer out;
  EXPECT_EQ(MVKernel_GetItemPhrase(k.k(), 0, out.units, 64), 0u);
  EXPECT_TRUE(out.Untouched());
}

TEST(MVKernel, InitializesInExactlyItsSize) {
  const u32 size = MVKernel_GetInstanceSize();
  // Pins the size callers have to provide; a change in the kernel's layout shows up here.
  EXPECT_EQ(size, 4400u);
  KernelBlock block(size);
  EXPECT_EQ(MVKernel_Initialize(nullptr, size), nullptr);
  EXPECT_EQ(MVKernel_Initialize(block.data(), size - 1), nullptr) << "one byte short";
  _MV_KERNEL *k = MVKernel_Initialize(block.data(), size);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(block.GuardIntact());
  EXPECT_EQ(MVKernel_GetItemTotal(k), 0u);
  const std::u16string input = u"v" + std::u16string(32, u'8');
  EXPECT_EQ(MVKernel_Search(k, W(input), (u32)input.size()), 1u);
  EXPECT_EQ(MVKernel_GetItemTotal(k), 5u);
  EXPECT_TRUE(block.GuardIntact());
  MVKernel_Reset(k);
  EXPECT_EQ(MVKernel_GetItemTotal(k), 0u);
  // A second reset has nothing to clear; a failed search leaves nothing
  // for the next one, and a search after them lists afresh.
  MVKernel_Reset(k);
  EXPECT_EQ(MVKernel_GetItemTotal(k), 0u);
  EXPECT_EQ(MVKernel_Search(k, W(u"v1.234"), 6), 0u);
  MVKernel_Reset(k);
  EXPECT_EQ(MVKernel_GetItemTotal(k), 0u);
  EXPECT_EQ(MVKernel_Search(k, W(input), (u32)input.size()), 1u);
  EXPECT_EQ(MVKernel_GetItemTotal(k), 5u);
  MVKernel_Reset(k);
  EXPECT_EQ(MVKernel_GetItemTotal(k), 0u);
  // Null text is refused whatever length comes with it, and a null kernel whatever the text.
  EXPECT_EQ(MVKernel_Search(k, nullptr, 4), 0u);
  EXPECT_EQ(MVKernel_Search(nullptr, W(input), 4), 0u);
}

// The kernel here has not been searched, so its total is 0 and every index of the list is out of
// range, 0 included.
TEST(MVKernel, GettersAreSafeForAnyIndex) {
  KernelBlock block(MVKernel_GetInstanceSize());
  _MV_KERNEL *k = MVKernel_Initialize(block.data(), (u32)block.size);
  for (u16 i : kq_test::kIndexes) {
    SCOPED_TRACE(i);
    OutBuffer out;
    EXPECT_EQ(MVKernel_GetItemPhrase(k, i, out.units, 64), 0u);
    EXPECT_EQ(MVKernel_GetItemPhrase(k, i, nullptr, 64), 0u);
    EXPECT_EQ(MVKernel_GetItemDisplay(k, i, out.units, 64), 0u);
    EXPECT_TRUE(out.Untouched());
  }
  EXPECT_EQ(MVKernel_GetItemTotal(nullptr), 0u);
  EXPECT_EQ(MVKernel_GetItemPhrase(nullptr, 0, nullptr, 64), 0u);
}

TEST(MVKernel, StringToNumber) {
  // Starts count from the v at 0. Start 3 with count 5 covers "12-70" and stops at the dash with
  // 12; start 6 with count 6 covers 700000, which does not fit 16 bits and gives 0xFFFF instead of
  // a wrapped value.
  const u16 text[] = {'v', '2', '0', '1', '2', '-', '7', '0', '0', '0', '0', '0'};
  struct {
    const char *name;
    u8 start, count;
    u16 expected;
  } const cases[] = {
      {"year", 1, 4, 2012},
      {"one digit", 6, 1, 7},
      {"no digits", 1, 0, 0},
      {"stops at a separator", 3, 5, 12},
      {"65535 and more", 6, 6, 0xFFFF},
      {"five zeros", 7, 5, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MVKernel_StringToNumber(c.start, c.count, text), c.expected);
  }
  EXPECT_EQ(MVKernel_StringToNumber(0, 4, nullptr), 0u);
}

TEST(MVKernel, LeapYears) {
  struct {
    u16 year;
    // A century year is leap only when 400 divides it: 2000 and 1600 are, 2100 is not. Year 0
    // passes by the same arithmetic.
    u32 leap;
  } const cases[] = {{2000, 1}, {2012, 1}, {2013, 0}, {2100, 0}, {1600, 1}, {0, 1}};
  for (const auto &c : cases) EXPECT_EQ(MVKernel_GetLeapYear(c.year), c.leap) << c.year;
}

}  // namespace
