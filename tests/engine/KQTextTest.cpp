// Engine text helpers: UTF-16 strings, UTF-32 conversion (malformed input
// included), simplified-to-traditional conversion over a small table, and
// the date keywords under a fixed clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KQPlatform.h"
#include "KQText.h"

namespace {

// Exercises the text helpers through raw u16 and u32 buffers, with W and S converting between
// those and std::u16string. Conversion cases run against a small table built by S2TTable instead
// of the built-in one, so each expected match can be read from the test itself. Keyword cases
// depend on the global g_now, which FixedClock hands out once it is installed as the platform's
// time source; whoever installs a source must put the previous one back, because it outlives the
// test.
const u16 *W(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.c_str()); }
std::u16string S(const u16 *p, size_t n) { return std::u16string(reinterpret_cast<const char16_t *>(p), n); }

// ---- UTF-16 strings --------------------------------------------------------

TEST(KQText, WcsncpyTerminatesOnlyWhenSourceEndsFirst) {
  u16 dst[8];
  // The filler 0x7777 shows which units the call left untouched.
  std::fill(dst, dst + 8, 0x7777);
  KQWcsncpy(dst, W(u"abc"), 3);
  EXPECT_EQ(S(dst, 4), std::u16string(u"abc\x7777"));
  std::fill(dst, dst + 8, 0x7777);
  KQWcsncpy(dst, W(u"abc"), 5);
  // With room to spare, one terminator is written and the rest is not zero-filled: the fifth unit
  // keeps its filler.
  EXPECT_EQ(S(dst, 5), std::u16string(u"abc\0\x7777", 5));
  std::fill(dst, dst + 8, 0x7777);
  KQWcsncpy(dst, W(u""), 2);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 0x7777);
}

TEST(KQText, CompareLengthAndCase) {
  EXPECT_EQ(KQWcscmp(W(u"abc"), W(u"abc")), 0);
  EXPECT_LT(KQWcscmp(W(u"ab"), W(u"abc")), 0);
  EXPECT_GT(KQWcscmp(W(u"\xFFFF"), W(u"a")), 0);  // unit order, unsigned
  // A null argument compares as equal instead of being dereferenced, so a result of 0 does not
  // prove that two strings match.
  EXPECT_EQ(KQWcscmp(nullptr, W(u"a")), 0);
  EXPECT_EQ(KQWcsncmp(W(u"abX"), W(u"abY"), 2), 0);
  EXPECT_LT(KQWcsncmp(W(u"abX"), W(u"abY"), 3), 0);
  EXPECT_EQ(KQWcsncmp(W(u"a"), W(u"b"), 0), 0);
  EXPECT_EQ(KQWcslen(W(u"中文ab")), 4u);
  EXPECT_EQ(KQWcslen(nullptr), 0u);

  u16 low[8];
  EXPECT_EQ(KQWcstolower(W(u"AbZ中"), low, 4), 4u);
  // The returned length is 4, yet a terminator follows it, so the destination needs one unit more
  // than the count passed.
  EXPECT_EQ(S(low, 5), std::u16string(u"abz中\0", 5));

  u16 set[3] = {1, 2, 3};
  KQWcsnset(set, 9, 2);
  EXPECT_EQ(set[0], 9);
  EXPECT_EQ(set[1], 9);
  EXPECT_EQ(set[2], 3);

  u16 cpy[4];
  KQWcscpy(cpy, W(u"xyz"));
  EXPECT_EQ(S(cpy, 4), std::u16string(u"xyz\0", 4));
}

TEST(KQText, AlphaTests) {
  EXPECT_EQ(KQIsAlphaString(W(u"abcXYZ"), 6), 1u);
  EXPECT_EQ(KQIsAlphaString(W(u"ab1"), 3), 0u);
  // An empty range is not alphabetic, although no unit in it fails the test.
  EXPECT_EQ(KQIsAlphaString(W(u"ab"), 0), 0u);
  EXPECT_EQ(KQHasAlphaString(W(u"12a"), 3), 1u);
  EXPECT_EQ(KQHasAlphaString(W(u"12a"), 2), 0u);
  EXPECT_EQ(KQHasAlphaString(W(u"中"), 1), 0u);
}

// ---- UTF-32 and UTF-16 -----------------------------------------------------

TEST(KQText, Utf32RoundTripsAcrossPlanes) {
  // 0xFFFF is the last value that fits one unit and 0x10000 the first that needs a pair. For
  // 0x1F600, subtracting 0x10000 leaves 0xF600; its top ten bits, 0x3D, give 0xD83D and its low
  // ten, 0x200, give 0xDE00.
  const u32 cps[] = {0x41, 0x4E2D, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  u16 units[16] = {};
  wcs2utf16(cps, units, 6);
  const u16 want[] = {0x41, 0x4E2D, 0xFFFF, 0xD800, 0xDC00, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF, 0};
  EXPECT_EQ(std::memcmp(units, want, sizeof want), 0);
  u32 back[8] = {};
  // No length is passed, so the zero after the last pair is what ends the conversion.
  utf162wcs(units, back);
  EXPECT_EQ(std::memcmp(back, cps, sizeof cps), 0);
  EXPECT_EQ(back[6], 0u);  // nothing beyond the input
}

TEST(KQText, MalformedSurrogatesStayInsideTheString) {
  struct Case {
    const char *name;
    std::vector<u16> in;  // without the terminator
    std::vector<u32> out;
  } cases[] = {
      {"pair", {0xD83D, 0xDE00}, {0x1F600}},
      {"trailing high", {0x41, 0xD83D}, {0x41, 0xFFFD}},
      {"lone low", {0xDE00, 0x42}, {0xFFFD, 0x42}},
      {"high then letter", {0xD83D, 0x43}, {0xFFFD, 0x43}},
      {"two highs then low", {0xD83D, 0xD83D, 0xDE00}, {0xFFFD, 0x1F600}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly sized heap copies, so ASan sees any read past the terminator
    // or write past the expected output.
    std::unique_ptr<u16[]> src(new u16[c.in.size() + 1]);
    std::copy(c.in.begin(), c.in.end(), src.get());
    src[c.in.size()] = 0;
    // There is no slot for a terminator, so utf162wcs must write exactly the decoded values. Each
    // unpaired surrogate becomes one 0xFFFD, and the unit after it is still decoded on its own.
    std::unique_ptr<u32[]> dst(new u32[c.out.size()]);
    utf162wcs(src.get(), dst.get());
    EXPECT_EQ(std::vector<u32>(dst.get(), dst.get() + c.out.size()), c.out);
  }
}

// ---- Simplified to traditional ------------------------------------------------

// Builds a table in the engine's layout from pairs of equal length.
class S2TTable {
 public:
  explicit S2TTable(std::vector<std::pair<std::u16string, std::u16string>> pairs) {
    // Pairs sort by simplified form first, giving the ascending order that the engine's own table
    // keeps.
    std::sort(pairs.begin(), pairs.end());
    for (auto &[s, t] : pairs) {
      // The offset is taken before the text is appended and is valid in both pools, since the two
      // strings of a pair are equally long. In the longest-match test, 发, 后, 国 and 多只 start at 0,
      // 2, 4 and 6, and the next entry at 9.
      offsets_.push_back(static_cast<u16>(simp_.size()));
      simp_ += s;
      simp_ += u'\0';
      trad_ += t;
      trad_ += u'\0';
    }
    // Pointers are taken only after the last append, because growing the strings or the vector can
    // move their storage. They refer to this object's members, so use the table in place and keep
    // it alive as long as get()'s result.
    table_ = {W(simp_), W(trad_), offsets_.data(), static_cast<u16>(offsets_.size())};
  }
  const _KQ_SIMP_TO_TRAD *get() const { return &table_; }

 private:
  std::u16string simp_, trad_;
  std::vector<u16> offsets_;
  _KQ_SIMP_TO_TRAD table_;
};

TEST(KQText, SimpToTradLongestMatchWins) {
  // 只 has no entry of its own and 皇后 maps to itself, so both show a phrase overriding what its
  // characters would give alone. 发头 reverses a phrase, so it falls back to single characters.
  S2TTable t({{u"多只", u"多隻"}, {u"后", u"後"}, {u"皇后", u"皇后"}, {u"发", u"發"},
              {u"头发", u"頭髮"}, {u"头", u"頭"}, {u"国", u"國"}});
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"多只羊", u"多隻羊"}, {u"皇后", u"皇后"}, {u"后来", u"後来"}, {u"头发", u"頭髮"},
      {u"发头", u"發頭"},     {u"中国人", u"中國人"}, {u"只", u"只"},  {u"多", u"多"},
  };
  for (auto &c : cases) {
    u16 out[32];
    u16 n = KQSimpToTradWith(t.get(), W(c.in), static_cast<u16>(c.in.size()), out, 32);
    EXPECT_EQ(S(out, n), c.out);
  }
  u16 out[2];
  // Output that does not fit yields 0, not a shortened conversion.
  EXPECT_EQ(KQSimpToTradWith(t.get(), W(u"中国人"), 3, out, 2), 0);  // too small
  EXPECT_EQ(KQSimpToTradWith(t.get(), W(u""), 0, out, 2), 0);
  EXPECT_EQ(KQSimpToTradWith(t.get(), nullptr, 1, out, 2), 0);
}

TEST(KQText, SimpToTradReadsOnlyTheGivenLength) {
  S2TTable t({{std::u16string(u"多只"), u"多隻"}});
  // "多" is the last unit of the exact-size buffer; the "只" beyond it in
  // memory must not be consulted.
  std::unique_ptr<u16[]> src(new u16[1]);
  src[0] = u'多';
  u16 out[1];
  EXPECT_EQ(KQSimpToTradWith(t.get(), src.get(), 1, out, 1), 1);
  EXPECT_EQ(out[0], u'多');
}

// ---- Keywords -----------------------------------------------------------------

_KQ_LOCAL_TIME g_now;
// Copies g_now at each call, so a test can change the time after SetUp without installing the
// clock again.
u32 FixedClock(_KQ_LOCAL_TIME *t) {
  *t = g_now;
  return 1;
}
// Returning 0 reports that no local time is available; the structure is left unfilled.
u32 NoClock(_KQ_LOCAL_TIME *) { return 0; }

class KQKeyword : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fields run year, month, day, hour, minute, second, weekday, with weekday 0 for Sunday.
    g_now = {2015, 6, 7, 14, 5, 9, 0};  // a Sunday afternoon
    previous_ = KQPlatform_SetLocalTimeSource(FixedClock);
  }
  // Restores the source saved in SetUp, even when the test has since installed another one such as
  // NoClock.
  void TearDown() override { KQPlatform_SetLocalTimeSource(previous_); }
  // max must not exceed 32, the size of the local buffer; smaller values test how a result is cut.
  static std::u16string Value(const std::u16string &kw, u16 max = 32) {
    u16 out[32];
    u16 n = KQGnuGetFuncValueString(W(kw), static_cast<u16>(kw.size()), out, max);
    return S(out, n);
  }
  static u16 Need(const std::u16string &kw) {
    // A null buffer with capacity 0 asks for the length the value needs.
    return KQGnuGetFuncValueString(W(kw), static_cast<u16>(kw.size()), nullptr, 0);
  }
  KQ_LOCAL_TIME_FN previous_;
};

// Keywords are case-sensitive: MM is the month and mm the minute. Unknown words, yyyy among them,
// come back unchanged.
TEST_F(KQKeyword, ValuesAndLengths) {
  struct Case {
    std::u16string kw, value;
  } cases[] = {
      {u"YYYY", u"2015"},   {u"year", u"2015"},     {u"MM", u"06"},         {u"Month", u"06"},
      {u"DD", u"07"},       {u"DAY", u"07"},        {u"AM/PM", u"PM"},      {u"hh", u"14"},
      {u"mm", u"05"},       {u"MINUTE", u"05"},     {u"ss", u"09"},         {u"second", u"09"},
      {u"YearCn", u"二〇一五"}, {u"yearCn", u"二〇一五"}, {u"MonthCn", u"六"}, {u"DayCn", u"七"},
      {u"WeekCn", u"星期天"}, {u"Foo", u"Foo"},     {u"yyyy", u"yyyy"},
  };
  for (auto &c : cases) {
    // Narrowing unit by unit keeps the trace readable because these keywords are all ASCII.
    SCOPED_TRACE(std::string(c.kw.begin(), c.kw.end()));
    EXPECT_EQ(Value(c.kw), c.value);
    EXPECT_EQ(Need(c.kw), c.value.size());
  }
}

TEST_F(KQKeyword, MorningDecemberAndCuts) {
  g_now = {2026, 12, 31, 9, 0, 0, 4};
  EXPECT_EQ(Value(u"AM/PM"), u"AM");
  EXPECT_EQ(Value(u"MonthCn"), u"十二");
  EXPECT_EQ(Value(u"DayCn"), u"三十一");
  EXPECT_EQ(Value(u"WeekCn"), u"星期四");
  // A value longer than the buffer is cut to fit and the shortened length returned, unlike the
  // conversion above, which gives 0.
  EXPECT_EQ(Value(u"YearCn", 2), u"二〇");
  EXPECT_EQ(Value(u"Foo", 2), u"Fo");
  EXPECT_EQ(Need(u"Month"), 2);
}

TEST_F(KQKeyword, KeywordIsBoundedByItsLength) {
  // "YYYYMM" cut to four units is the year; a keyword of length 2 that is
  // not terminated reads no further.
  std::u16string s = u"YYYYMM";
  u16 out[8];
  // The result is exactly four units, so the MM that follows in memory played no part.
  EXPECT_EQ(KQGnuGetFuncValueString(W(s), 4, out, 8), 4);
  EXPECT_EQ(S(out, 4), u"2015");
  std::unique_ptr<u16[]> kw(new u16[2]);
  kw[0] = 'M';
  kw[1] = 'M';
  EXPECT_EQ(KQGnuGetFuncValueString(kw.get(), 2, out, 8), 2);
  EXPECT_EQ(S(out, 2), u"06");
  // A long imported keyword is echoed within the buffer.
  std::u16string longKw(1000, u'x');
  u16 big[300];
  EXPECT_EQ(KQGnuGetFuncValueString(W(longKw), 1000, big, 300), 300);
}

TEST_F(KQKeyword, NoLocalTimeGivesZero) {
  // TearDown still restores the source that was active before SetUp.
  KQPlatform_SetLocalTimeSource(NoClock);
  EXPECT_EQ(Need(u"YYYY"), 0);
  EXPECT_EQ(Value(u"YYYY"), u"");
}

TEST(KQPlatform, LocalDateFromTheClock) {
  g_now = {2026, 12, 19, 2, 53, 0, 6};
  KQ_LOCAL_TIME_FN previous = KQPlatform_SetLocalTimeSource(FixedClock);
  // The date is packed as decimal digits: 2026 * 10000 + 12 * 100 + 19 = 20261219.
  EXPECT_EQ(KQPlatform_GetLocalDate(), 20261219u);
  // Passing null goes back to the system clock.
  KQPlatform_SetLocalTimeSource(nullptr);
  EXPECT_GT(KQPlatform_GetLocalDate(), 20200101u);  // the real clock
  // This test does not use the KQKeyword fixture, so it has to restore the source itself.
  KQPlatform_SetLocalTimeSource(previous);
}

}  // namespace
