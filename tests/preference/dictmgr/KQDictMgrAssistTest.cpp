// The assist table import: the letters of a line, the encoding guess, what
// a file becomes (read back through SADict), the result code of every kind
// of bad file, and that a failure never touches an existing output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "KQDictMgrInt.h"
#include "KQDictMgrTestSupport.h"
#include "PYEncode.h"
#include "SADict.h"

using namespace kqdmtest;
using kqtest::utf16;

namespace {

// Bit 0 stands for 'a' and bit 25 for 'z', so "zk" gives 1 << 25 | 1 << 10 = 0x2000400, in any
// order of the letters; an empty string gives 0. Pass lowercase letters only, since any other
// character would shift by a count that does not fit.
u32 Mask(const char *letters) {
  u32 m = 0;
  for (const char *p = letters; *p; ++p) m |= 1u << (*p - 'a');
  return m;
}

// The assist table of a file, and the mask of a character's first reading.
struct Table {
  // Owns the file's bytes for as long as the table is asked: the block given to SADict points into
  // this buffer. Elements of 64 bits keep its start aligned for the structures read from it.
  std::vector<uint64_t> words;
  _SA_DICT sa{};
  bool opened = false;
  _PY_ENCODE_HANDLE enc{};

  explicit Table(const std::string &path) {
    const std::string b = readBytes(path);
    // Rounds up with a zeroed tail: 13 bytes take two words, and an empty file still takes one, so
    // the copy always has a valid target.
    words.assign(b.size() / 8 + 1, 0);
    std::memcpy(words.data(), b.data(), b.size());
    _KQ_BLOCK block = {reinterpret_cast<u8 *>(words.data()), static_cast<u32>(b.size())};
    // An empty file never reaches SADict and leaves opened false, which a case must check before
    // it trusts a mask.
    opened = !b.empty() && SADict_Initialize(&sa, &block) == 1;
    PYEncode_Initialize(&enc, PYEncode_GetEncodeData());
  }
  // Every reading of the character carries the same mask; 0xFFFFFFFF when
  // they differ.
  u32 mask(char16_t c) const {
    u16 first = 0, readings = 0;
    // A character without readings answers all ones too. Mask() sets only the low 26 bits, so this
    // answer can never match an expected mask.
    if (!PYEncode_GetEncodeRange(&enc, c, &first, &readings) || readings == 0) return 0xFFFFFFFFu;
    const u32 m = SADict_GetAssistCode(&sa, first);
    // The readings of a character have consecutive ids from first on, so three readings at first
    // are compared as first, first + 1 and first + 2.
    for (u16 i = 1; i < readings; i++) {
      if (SADict_GetAssistCode(&sa, static_cast<u16>(first + i)) != m) return 0xFFFFFFFFu;
    }
    return m;
  }
};

// The count starts at 77, which no case expects, so an import that returns without writing it
// fails the comparison.
struct Imported {
  u32 code = 99;
  u32 count = 77;
};

// Source and output share the folder under fixed names, and the cases compare the folder's listing
// with exactly these two to catch a temporary file left behind.
Imported importAssist(const Folder &f, const std::string &bytes) {
  writeBytes(f.path("assist.txt"), bytes);
  Imported r;
  r.code = KQDictMgr_ImportDictByTxt(f.path("assist.txt").c_str(), f.path("out.mvdic").c_str(),
                                     KQ_DICT_ID_SP_ASSIST, &r.count);
  return r;
}

}  // namespace

// A lowercase letter is taken when no other lowercase letter touches it: in " a bc d" the b and c
// touch each other and drop out, which leaves a and d. The ends of the text, commas and capitals
// separate as a space does.
TEST(KQDictMgrAssist, LettersOfALine) {
  struct Case {
    const char *name;
    std::u16string units;
    u32 max;
    std::u16string letters;
  } const cases[] = {
      {"two lone letters", u" z k", 4, u"zk"},
      {"a run is no letter", u" zk", 4, u""},
      {"a run between lone ones", u" a bc d", 4, u"ad"},
      {"at the very start and end", u"a,b", 4, u"ab"},
      {"five lone letters, four taken", u" a b c d e", 4, u"abcd"},
      {"at most max", u" a b c", 2, u"ab"},
      {"capitals and digits are no letters", u" A 1 q", 4, u"q"},
      {"a letter beside a capital stands alone", u" aB", 4, u"a"},
      {"nothing", u"", 4, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    u16 out[8] = {};
    const u32 n = KQDictMgr_SplitSADictLine(reinterpret_cast<const u16 *>(c.units.data()),
                                            static_cast<u32>(c.units.size()), out, c.max);
    // Building the string from n units checks the returned count and the letters in one
    // comparison.
    EXPECT_EQ(std::u16string(out, out + n), c.letters);
  }
  u16 out[4];
  // A null line gives no letters even when its length says 3.
  EXPECT_EQ(KQDictMgr_SplitSADictLine(nullptr, 3, out, 4), 0u);
}

// The guess has four answers here: 0 for no bytes, 1 for UTF-8, 2 for UTF-16 in either byte order,
// with a mark or without, and 4 for the rest. Pure ASCII falls under 4 although it is valid UTF-8
// as well.
TEST(KQDictMgrAssist, EncodingByTheFirstBytes) {
  std::string ascii(200, 'a');
  std::string late = std::string(128, 'a') + std::string(64, '\0');  // zeros past the probe
  struct Case {
    const char *name;
    std::string bytes;
    u32 encoding;
  } const cases[] = {
      {"no bytes", "", 0},
      {"UTF-8", "中 z k\n国 g\n人 r\n大 d\n", 1},
      {"UTF-16 little endian", utf16le(utf16("中 z k\n国 g\n")), 2},
      {"UTF-16 without a mark", utf16le(utf16("中 z k\n"), false), 2},
      {"UTF-16 big endian", utf16be(utf16("中 z k\n")), 2},
      {"a single-byte code page", "\xd6\xd0 z k\n\xb9\xfa g\n", 4},
      {"plain ASCII", ascii, 4},
      {"zeros after the first 128 bytes", late, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KQDictMgr_SADictTxt_GetEncoding(reinterpret_cast<const u8 *>(c.bytes.data()),
                                              static_cast<u32>(c.bytes.size())),
              c.encoding);
  }
}

// The count is of lines taken, not of characters: two lines for 中 count 2, yet only the later
// one's k is in the mask, so a line replaces and does not add letters. A line whose letters are
// all in a run counts nothing and leaves the mask 0.
TEST(KQDictMgrAssist, LinesBecomeMasksTheTableAnswers) {
  struct Case {
    const char *name;
    std::string text;  // UTF-8, written as UTF-16 with a byte-order mark
    u32 count;
    std::vector<std::pair<char16_t, const char *>> masks;
  } const cases[] = {
      {"one line", "中 z k\n", 1, {{u'中', "zk"}}},
      {"a run is not taken", "中 zk\n国 g\n", 1, {{u'中', ""}, {u'国', "g"}}},
      {"five letters, the first four", "中 a b c d e\n", 1, {{u'中', "abcd"}}},
      {"a last line without a line feed", "国 g\n中 z k", 2, {{u'中', "zk"}, {u'国', "g"}}},
      {"CR LF line ends", "中 z k\r\n国 g\r\n", 2, {{u'中', "zk"}, {u'国', "g"}}},
      {"comments and empty lines", ";中 x\n\n中 q\n", 1, {{u'中', "q"}}},
      {"a later line replaces", "中 z\n中 k\n", 2, {{u'中', "k"}}},
      {"a unit without readings is not taken", "A z\n中 k\n", 1, {{u'中', "k"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    const Imported r = importAssist(f, utf16le(utf16(c.text)));
    ASSERT_EQ(r.code, KQ_DICTMGR_OK);
    EXPECT_EQ(r.count, c.count);
    Table t(f.path("out.mvdic"));
    ASSERT_TRUE(t.opened) << "SADict opens what was written";
    for (const auto &m : c.masks) EXPECT_EQ(t.mask(m.first), Mask(m.second)) << static_cast<int>(m.first);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"assist.txt", "out.mvdic"}));
  }
}

TEST(KQDictMgrAssist, ResultCodesLeaveAnExistingTableAsItWas) {
  std::string ok = utf16le(utf16("中 z k\n"));
  // Exactly the largest size taken: the line, then comment lines, then one
  // odd byte (half a unit, dropped).
  std::string largest = ok;
  while (largest.size() + 8 <= KQ_DICTMGR_SA_MAX_BYTES) largest += utf16le(u";..\n", false);
  largest += std::string(KQ_DICTMGR_SA_MAX_BYTES - largest.size(), ';');
  ASSERT_EQ(largest.size(), KQ_DICTMGR_SA_MAX_BYTES);
  struct Case {
    const char *name;
    std::string bytes;  // "<missing>" for no source
    const char *output;
    // The count tells how far an import came: the output that cannot be created still reports 1,
    // because the line had been taken by then, while the other failures report 0.
    u32 code, count;
  } const cases[] = {
      {"UTF-8", "中 z k\n国 g\n人 r\n", "out.mvdic", KQ_DICTMGR_ERR_UNUSABLE, 0},
      {"a single-byte code page", "\xd6\xd0 z k\n\xb9\xfa g\n", "out.mvdic", KQ_DICTMGR_ERR_UNUSABLE, 0},
      {"UTF-16 big endian", utf16be(utf16("中 z k\n国 g\n")), "out.mvdic", KQ_DICTMGR_ERR_UNUSABLE, 0},
      // Read as little endian, its second line would be 中 z k.
      {"a big-endian mark, whatever follows", "\xFE\xFF" + utf16le(u"\n中 z k\n", false), "out.mvdic",
       KQ_DICTMGR_ERR_UNUSABLE, 0},
      {"an empty file", "", "out.mvdic", KQ_DICTMGR_ERR_UNUSABLE, 0},
      {"no line taken", utf16le(utf16("中 zk\n;国 g\n")), "out.mvdic", KQ_DICTMGR_ERR_UNUSABLE, 0},
      {"0x100000 bytes", largest + "x", "out.mvdic", KQ_DICTMGR_ERR_TOO_LARGE, 0},
      {"0xFFFFF bytes", largest, "out.mvdic", KQ_DICTMGR_OK, 1},
      {"a missing source", "<missing>", "out.mvdic", KQ_DICTMGR_ERR_INPUT, 0},
      {"an output folder that is not there", ok, "none/out.mvdic", KQ_DICTMGR_ERR_OUTPUT, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    const std::string before = "the earlier table";
    // The earlier output is plain text and no table, so any write to it shows in the byte
    // comparison below.
    ASSERT_TRUE(writeBytes(f.path("out.mvdic"), before));
    if (c.bytes != "<missing>") {
      ASSERT_TRUE(writeBytes(f.path("in.txt"), c.bytes));
    }
    // Starts at a value no case expects, so failures too must write the count.
    u32 count = 77;
    EXPECT_EQ(KQDictMgr_ImportDictByTxt(f.path("in.txt").c_str(), f.path(c.output).c_str(),
                                        KQ_DICT_ID_SP_ASSIST, &count),
              c.code);
    EXPECT_EQ(count, c.count);
    std::vector<std::string> expected{"out.mvdic"};
    // The listing is compared in name order, hence in.txt goes before out.mvdic.
    if (c.bytes != "<missing>") expected.insert(expected.begin(), "in.txt");
    EXPECT_EQ(f.names(), expected) << "no temporary file stays";
    if (c.code != KQ_DICTMGR_OK) {
      EXPECT_EQ(readBytes(f.path("out.mvdic")), before) << "the existing output stays byte for byte";
    } else {
      // On success the earlier text must be gone: the file now opens as a table and gives 中 both
      // its letters.
      EXPECT_EQ(Table(f.path("out.mvdic")).mask(u'中'), Mask("zk"));
    }
  }
}

TEST(KQDictMgrAssist, WithoutMemoryNothingIsWritten) {
#ifndef KQ_TEST_HOOKS
  GTEST_SKIP() << "allocations fail only in builds with test hooks";
#else
  // The block first, then the file's units.
  for (u32 nth : {1u, 2u}) {
    SCOPED_TRACE(nth);
    Folder f;
    ASSERT_TRUE(writeBytes(f.path("out.mvdic"), "the earlier table"));
    // Makes the nth allocation of the import fail; the 0 after the call ends that before the
    // checks and the next round.
    KQDictMgr_Pri_FailAllocation(nth);
    const Imported r = importAssist(f, utf16le(utf16("中 z k\n")));
    KQDictMgr_Pri_FailAllocation(0);
    EXPECT_EQ(r.code, KQ_DICTMGR_ERR_MEMORY);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(readBytes(f.path("out.mvdic")), "the earlier table");
    EXPECT_EQ(f.names(), (std::vector<std::string>{"assist.txt", "out.mvdic"}));
  }
#endif
}

// The two functions must write identical bytes, and the file has the one size SADict_GetSize
// gives, however few lines were taken.
TEST(KQDictMgrAssist, BothEntryPointsAreTheTablesImport) {
  Folder f;
  writeBytes(f.path("in.txt"), utf16le(utf16("中 z k\n")));
  u32 a = 0, b = 0;
  EXPECT_EQ(KQDictMgr_ImportSADictByTxt(f.path("in.txt").c_str(), f.path("a.mvdic").c_str(), &a),
            KQ_DICTMGR_OK);
  EXPECT_EQ(KQDictMgr_ImportSADictByTxtBase(f.path("in.txt").c_str(), f.path("b.mvdic").c_str(), &b),
            KQ_DICTMGR_OK);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(readBytes(f.path("a.mvdic")), readBytes(f.path("b.mvdic")));
  EXPECT_EQ(readBytes(f.path("a.mvdic")).size(), SADict_GetSize());
  // A FIFO is no source: it would block the sheet.
  ASSERT_EQ(::mkfifo(f.path("fifo").c_str(), 0600), 0);
  // Nothing ever writes to this FIFO, so a plain blocking open would wait for good; that the call
  // returns at all is part of the check.
  EXPECT_EQ(KQDictMgr_ImportSADictByTxt(f.path("fifo").c_str(), f.path("c.mvdic").c_str(), &a),
            KQ_DICTMGR_ERR_INPUT);
}
