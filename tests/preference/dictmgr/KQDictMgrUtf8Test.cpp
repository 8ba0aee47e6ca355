// The UTF-8 guess, the strict decoder and the file-stem helper.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KQDictMgrTestSupport.h"

namespace {

// Takes ints because values such as 0xC0 would be narrowing errors in a list of signed chars.
std::string bytesOf(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

u32 decodeAll(const std::string &s, std::u16string *out) {
  // UTF-8 never decodes to more units than it has bytes (four bytes give two units), so this is
  // enough; the extra unit keeps data() valid for empty input.
  std::vector<u16> units(s.size() + 1);
  u32 n = utf8_to_utf16(units.data(), reinterpret_cast<const u8 *>(s.data()), static_cast<u32>(s.size()));
  // 0xFFFFFFFE is the decoder's error value and not a length, so out is left alone then.
  if (out && n != 0xFFFFFFFEu) out->assign(reinterpret_cast<const char16_t *>(units.data()), n);
  return n;
}

}  // namespace

// Each sequence goes through both decoders: the one for a whole buffer and the one that steps by
// character.
TEST(KQDictMgrUtf8, MalformedSequencesAreErrors) {
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"overlong slash", bytesOf({0xC0, 0xAF})},
      {"overlong two-byte", bytesOf({0xC1, 0xBF})},
      {"overlong three-byte", bytesOf({0xE0, 0x80, 0xAF})},
      {"overlong four-byte", bytesOf({0xF0, 0x80, 0x80, 0xAF})},
      {"a surrogate", bytesOf({0xED, 0xA0, 0x80})},
      {"the last surrogate", bytesOf({0xED, 0xBF, 0xBF})},
      {"above U+10FFFF", bytesOf({0xF4, 0x90, 0x80, 0x80})},
      {"lead 0xF7", bytesOf({0xF7, 0xBF, 0xBF, 0xBF})},
      {"a bad continuation", bytesOf({0xE4, 0xBD, 0x41})},
      {"a missing continuation", bytesOf({0xE4, 0xBD})},
      {"a stray continuation", bytesOf({0x41, 0x80})},
      {"lead above 0xF7", bytesOf({0xF8, 0x88, 0x80, 0x80, 0x80})},
      {"0xFF", bytesOf({0xFF})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeAll(c.bytes, nullptr), 0xFFFFFFFEu);
    utf8_decode_state s;
    utf8_decode_init(&s, reinterpret_cast<const u8 *>(c.bytes.data()), static_cast<u32>(c.bytes.size()));
    i32 cp;
    // Valid characters before the fault are passed over: 41 80 first gives 0x41 and then the
    // error. Any negative value ends the loop, so the check after it tells an error from a normal
    // end.
    while ((cp = utf8_decode_next(&s)) >= 0) {
    }
    EXPECT_EQ(cp, UTF8_ERROR);
    EXPECT_EQ(utf8_decode_next(&s), UTF8_ERROR) << "it stays at the error";
  }
}

TEST(KQDictMgrUtf8, EveryScalarValueRoundTrips) {
  std::string all;
  std::u16string expected;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not scalar values and have no valid UTF-8 form.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      expected += static_cast<char16_t>(cp);
    } else {
      // U+1F600 minus 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
      // 0x200 give DE00.
      expected += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      expected += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  all = kqtest::utf8(expected);  // the test kit's own encoder
  std::u16string decoded;
  ASSERT_EQ(decodeAll(all, &decoded), expected.size());
  EXPECT_EQ(decoded, expected);

  utf8_decode_state s;
  utf8_decode_init(&s, reinterpret_cast<const u8 *>(all.data()), static_cast<u32>(all.size()));
  u32 n = 0;
  // U+0000 is the first character here, so the loop has to stop at UTF8_END and not at zero.
  for (i32 cp; (cp = utf8_decode_next(&s)) != UTF8_END; ++n) ASSERT_GE(cp, 0);
  // 1114112 code points less 2048 surrogates make 1112064 characters.
  EXPECT_EQ(n, 0x110000u - 0x800u);
  EXPECT_EQ(utf8_decode_at_character(&s), n);
  EXPECT_EQ(utf8_decode_at_byte(&s), all.size());
}

// The counts in the case names leave out ASCII: the Chinese sample is 38 bytes long, but only its
// four characters of three bytes count, so 12 of 13 is 92 %. Plain ASCII is therefore not reported
// as UTF-8. The last two cases pin the boundary between 30 and 32 valid bytes with one bad byte.
TEST(KQDictMgrUtf8, TheGuess) {
  const std::string chinese = "你好 ni'hao 100\n中国 zhong'guo 80\n";
  std::string e16;
  for (int i = 0; i < 16; ++i) e16 += "\xC3\xA9";
  struct Case {
    const char *name;
    std::string bytes;
    u32 utf8;
  } cases[] = {
      {"UTF-8 Chinese", chinese, 1},
      {"plain ASCII", "ni'hao 100\n", 0},
      {"nothing", "", 0},
      {"UTF-16 little endian", kqdmtest::utf16le(kqtest::utf16(chinese)), 0},
      {"12 valid bytes and a bad one: 92 %", chinese + "\xFF", 0},
      {"39 valid bytes and a bad one: 97 %", chinese + chinese + chinese + "\xE4\xBD\xA0\xFF", 1},
      {"30 valid bytes and a bad one: 96 %", std::string("你好你好你好你好你好") + "\xFF", 0},
      {"32 valid bytes and a bad one: 96 %", e16 + "\x80", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KQIsTextUTF8(reinterpret_cast<const u8 *>(c.bytes.data()), static_cast<u32>(c.bytes.size())), c.utf8);
  }
}

// The maximum includes the terminator, so 5 leaves "abcd". A dot in a folder's name is not an
// extension, and a name that is not valid UTF-8 gives an empty stem.
TEST(KQDictMgrUtf8, FileStems) {
  struct Case {
    const char *path;
    u32 max;
    const char16_t *stem;
  } cases[] = {
      {"/home/u/cities.txt", 32, u"cities"},
      {"cities", 32, u"cities"},
      {"C:\\dicts\\名字.txt", 32, u"名字"},
      {"/a/b/name-v2.txt", 32, u"name"},
      {"/a/b/a-b-c.txt", 32, u"a-b-c"},
      {"/a/b/abcdefgh.txt", 5, u"abcd"},
      {"/a/b/", 32, u""},
      {"/a/b/\xFF\xFE.txt", 32, u""},
      {"/a.b/c", 32, u"c"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    u16 wide[40];
    // Filled with nonzero bytes, so a missing terminator would show as extra characters in the
    // comparison.
    std::memset(wide, 0xA5, sizeof wide);
    KQDictMgr_GetFileName(c.path, wide, c.max, 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(wide)), c.stem);
    char narrow[40];
    KQDictMgr_GetFileName(c.path, narrow, c.max, 0);
    std::string low;
    // The narrow form keeps the low byte of each unit: U+540D becomes 0x0D.
    for (const char16_t *p = c.stem; *p; ++p) low += static_cast<char>(*p & 0xFF);
    EXPECT_EQ(std::string(narrow), low);
  }
  // Paths longer than the decoder's 2048 units: only the last component is
  // decoded, and a component that long is cut, never written past.
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "d/";
  u16 wide[40];
  KQDictMgr_GetFileName((deep + "城市.txt").c_str(), wide, 40, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(wide)), u"城市");
  // 5000 characters are cut to 39 plus the terminator, which fills the 40 units.
  KQDictMgr_GetFileName(("/" + std::string(5000, 'n')).c_str(), wide, 40, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(wide)), std::u16string(39, u'n'));
  // With room for nothing, not even a terminator may be written.
  u16 untouched = 0x1234;
  KQDictMgr_GetFileName("x", &untouched, 0, 1);
  EXPECT_EQ(untouched, 0x1234);
}
