// The punctuation mapper: its four tables, the alternating quotation marks
// and the corner-bracket styles.
#include <gtest/gtest.h>

#include "input/convert/KQInputSymbol.h"

namespace {

// The cast keeps the value only for ASCII keys, which is what the tests pass. Where char is
// signed, a byte above 0x7F would be sign-extended into a different UTF-16 unit.
std::u16string Key(char c) { return std::u16string(1, (char16_t)c); }

// What a run of keys gives, one mapped text or "-" (none) per key.
std::u16string Typed(KQInputSymbol &s, const std::string &keys) {
  // The mapper comes in by reference, so a quotation left open by one key is still open for the
  // next key and for the next call on the same object. A separator is added only once there is
  // output, so two double quotes give “ ” with no leading space.
  std::u16string out;
  for (char c : keys) {
    if (!out.empty()) out += u' ';
    std::optional<std::u16string> t = s.getSymbol(Key(c));
    out += t ? *t : u"-";
  }
  return out;
}

// Each kind of quote keeps its own open or closed state. In the mixed case the first " opens, '
// opens, the second " closes and the second ' closes, giving “ ‘ ” ’.
TEST(KQInputSymbol, QuotationMarksAlternateAndTheStylesTurnThemIntoCorners) {
  const struct {
    const char *name;
    unsigned table, style;
    std::string keys;
    std::u16string expected;
  } cases[] = {
      {"double quotes", KQInputSymbol::kCnHalf, 0, "\"\"\"", u"“ ” “"},
      {"single quotes", KQInputSymbol::kCnHalf, 0, "'''", u"‘ ’ ‘"},
      {"the two kinds alternate apart", KQInputSymbol::kCnHalf, 0, "\"'\"'", u"“ ‘ ” ’"},
      {"full width pairs too", KQInputSymbol::kCnFull, 0, "\"\"''", u"“ ” ‘ ’"},
      {"style 1 double", KQInputSymbol::kCnHalf, 1, "\"\"", u"『 』"},
      {"style 1 single", KQInputSymbol::kCnHalf, 1, "''", u"「 」"},
      {"style 1 leaves brackets", KQInputSymbol::kCnHalf, 1, "[]{}", u"【 】 ｛ ｝"},
      {"style 2 brackets", KQInputSymbol::kCnHalf, 2, "[]{}", u"「 」 『 』"},
      {"style 2 leaves quotes", KQInputSymbol::kCnHalf, 2, "\"\"", u"“ ”"},
      {"style 2 in full width", KQInputSymbol::kCnFull, 2, "[]", u"「 」"},
      {"English full width has no pairs", KQInputSymbol::kEnFull, 0, "\"'", u"＂ ＇"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh mapper per case matters: three double quotes end with one open, and a shared object
    // would start the next case on the closing mark.
    KQInputSymbol s;
    s.setOption(c.table);
    s.setInputTrad(c.style);
    EXPECT_EQ(Typed(s, c.keys), c.expected);
  }
}

TEST(KQInputSymbol, ResetOpensBothQuotationsAgain) {
  KQInputSymbol s;
  EXPECT_EQ(Typed(s, "\"'"), u"“ ‘");
  // A table change keeps the open quotation.
  s.setOption(KQInputSymbol::kCnFull);
  EXPECT_EQ(Typed(s, "\""), u"”");
  // This leaves the double quotation open again, and the single one is still open from the first
  // call. Both are therefore pending at the reset; without it the last check would get ” ’.
  EXPECT_EQ(Typed(s, "\""), u"“");
  s.reset();
  EXPECT_EQ(Typed(s, "\"'"), u"“ ‘");
}

TEST(KQInputSymbol, Tables) {
  const struct {
    const char *name;
    unsigned table;
    std::string keys;
    std::u16string expected;
  } cases[] = {
      {"Chinese half width punctuation", KQInputSymbol::kCnHalf, ",.;:?!\\/`~^_()<>{}$",
       u"， 。 ； ： ？ ！ 、 、 · ～ …… —— （ ） 《 》 ｛ ｝ ￥"},
      {"Chinese half width keeps these as they are", KQInputSymbol::kCnHalf, "-&=*+|@#%", u"- & = * + | @ # %"},
      {"Chinese half width: no digit, letter or space", KQInputSymbol::kCnHalf, "0 9aZ", u"- - - - -"},
      {"Chinese full width", KQInputSymbol::kCnFull, "a Z0.,^*$`[]\\/<>",
       u"ａ \u3000 Ｚ ０ 。 ， …… × ￥ · 【 】 、 、 《 》"},
      {"Chinese full width keeps the plain full forms elsewhere", KQInputSymbol::kCnFull, "_-!~", u"＿ － ！ ～"},
      {"English full width", KQInputSymbol::kEnFull, "a ~!.^", u"ａ \u3000 ～ ！ ． ＾"},
      {"English half width maps nothing", KQInputSymbol::kEnHalf, "a.,\" ", u"- - - - -"},
      {"an unknown table is English half width", 7, ".,", u"- -"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    KQInputSymbol s;
    // The style is not set here, so the bracket results also pin the default one: [] gives 【 】 and
    // {} gives ｛ ｝.
    s.setOption(c.table);
    EXPECT_EQ(Typed(s, c.keys), c.expected);
  }
}

TEST(KQInputSymbol, EnglishFullWidthCoversPrintableAsciiAndTheSpace) {
  KQInputSymbol s;
  s.setOption(KQInputSymbol::kEnFull);
  // Full width forms sit 0xFEE0 above ASCII: '!' 0x21 becomes U+FF01 and '~' 0x7E becomes U+FF5E.
  // The space breaks this rule, mapping to U+3000, so the loop starts after it and the Tables test
  // checks it.
  for (char16_t c = 0x21; c <= 0x7E; c++) {
    std::optional<std::u16string> t = s.getSymbol(std::u16string(1, c));
    // ASSERT ends the test here, before the next line would dereference an empty optional.
    ASSERT_TRUE(t) << (int)c;
    EXPECT_EQ(*t, std::u16string(1, (char16_t)(c + 0xFEE0))) << (int)c;
  }
  EXPECT_FALSE(s.getSymbol(u"\t"));
  EXPECT_FALSE(s.getSymbol(u"\x7f"));
}

TEST(KQInputSymbol, IsSymbolTakesOnePrintableCharacterOrTheSpace) {
  const struct {
    std::u16string text;
    bool expected;
  } cases[] = {
      {u"a", true}, {u" ", true}, {u"~", true}, {u"!", true}, {u"ab", false},
      {u"", false}, {u"\t", false}, {u"\x7f", false}, {u"。", false}, {u"ａ", false},
  };
  KQInputSymbol s;
  s.setOption(KQInputSymbol::kEnHalf);
  // isSymbol is called without an object, so the table chosen on s plays no part: "a" counts as a
  // symbol although English half width maps nothing.
  for (const auto &c : cases) EXPECT_EQ(KQInputSymbol::isSymbol(c.text), c.expected) << (int)c.text.size();
  // getSymbol wants one character too.
  s.setOption(KQInputSymbol::kCnHalf);
  // A single comma does map in this table, so the length alone makes this one fail.
  EXPECT_FALSE(s.getSymbol(u",,"));
  EXPECT_FALSE(s.getSymbol(u""));
  EXPECT_FALSE(s.getSymbol(u"，"));
}

}  // namespace
