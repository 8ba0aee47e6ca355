// The built-in simplified-to-traditional table: its layout (sorted, equal
// lengths, terminated, inside the u16 pools), the conversions that need a
// phrase entry, and every entry converting to its own traditional form.
#include <gtest/gtest.h>

#include <string>

#include "KQText.h"

namespace {

// Feeds text through the public conversion call and walks the raw table behind it. Convert gives
// the output buffer exactly as many units as the input, so a passing case also shows that
// conversion never needs more room than its source. The table test reads entries straight from the
// pools, then sends each simplified form back through Convert, so lookup and data are checked
// against each other.
const u16 *W(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.c_str()); }

std::u16string Convert(const std::u16string &in) {
  std::u16string out(in.size(), u'\0');
  u16 n = KQSimpToTrad(W(in), static_cast<u16>(in.size()), reinterpret_cast<u16 *>(out.data()),
                       static_cast<u16>(out.size()));
  out.resize(n);
  return out;
}

TEST(KQSimpToTradData, PhraseEntriesWinOverCharacters) {
  struct Case {
    const char *name;
    std::u16string in, out;
  } cases[] = {
      {"只 alone has no entry, 多只 has", u"多只羊", u"多隻羊"},
      {"皇后 keeps 后 against 后 -> 後", u"皇后", u"皇后"},
      {"后 alone converts", u"以后", u"以後"},
      {"characters convert one by one", u"汉语拼音", u"漢語拼音"},
      {"unconverted text is copied", u"abc中文", u"abc中文"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Convert(c.in), c.out);
  }
}

TEST(KQSimpToTradData, TableIsSortedAndEveryEntryConvertsToItsOwnForm) {
  const _KQ_SIMP_TO_TRAD *t = KQ_GetSimpToTradData();
  ASSERT_GT(t->nCount, 10000);
  u32 end = 0;
  const u16 *previous = nullptr;
  for (u32 i = 0; i < t->nCount; i++) {
    SCOPED_TRACE(i);
    // One offset serves both pools, which works only while the two forms of an entry have equal
    // length.
    const u16 *simp = t->pSimp + t->pOffset[i];
    const u16 *trad = t->pTrad + t->pOffset[i];
    u32 n = KQWcslen(simp);
    ASSERT_GE(n, 1u);
    ASSERT_LE(n, static_cast<u32>(KQ_SIMP_TO_TRAD_MAX_WINDOW));
    ASSERT_EQ(KQWcslen(trad), n);
    if (previous) {
      // Strictly less, so a duplicate simplified form fails as well as a misplaced one.
      ASSERT_LT(KQWcscmp(previous, simp), 0);
    }
    previous = simp;
    // Tracks the furthest unit used, terminator included, as offsets need not rise with the sort
    // order.
    if (t->pOffset[i] + n + 1 > end) end = t->pOffset[i] + n + 1;
    std::u16string s(reinterpret_cast<const char16_t *>(simp), n);
    ASSERT_EQ(Convert(s), std::u16string(reinterpret_cast<const char16_t *>(trad), n));
  }
  // A terminator may sit at index 65535 at most: a two-unit entry at offset 65533 ends at 65536
  // and still passes.
  EXPECT_LE(end, 0xFFFFu + 1);
}

}  // namespace
