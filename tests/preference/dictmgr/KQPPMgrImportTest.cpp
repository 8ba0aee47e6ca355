// The personal phrase text import and export: how a line is read, what a
// file becomes with and without the current entries, the block's size,
// the result code of every failure (each leaving the old file as it was),
// the array import, the export's bytes and round trips, and the shipped
// file against an import of its own list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "KQDictMgrInt.h"
#include "KQDictMgrTestSupport.h"
#include "common/KQDictLimits.h"

using namespace kqdmtest;
using kqtest::utf16;

namespace {

// The capital K sorts before "in.txt" and "phrases.txt", which is why this name comes first in the
// expected folder lists.
const std::string kOut = "KQInputSpecPhrase_v1.mvdic";

struct Imported {
  u32 code = 99;
  // The import sets the count only on success, so a 77 afterwards shows that it was left alone.
  u32 count = 77;
};

// The manager d supplies the entries to keep when keep is set; the result goes to kOut and never
// into d, so a test has to open that file to see it.
Imported importText(Phrases &d, const Folder &f, const std::string &bytes, u32 keep = 0, u16 maxPos = 9) {
  writeBytes(f.path("phrases.txt"), bytes);
  Imported r;
  r.code = KQPPMgr_ImportDictByTxt(d.m(), f.path("phrases.txt").c_str(), f.path(kOut).c_str(), keep, maxPos,
                                   &r.count);
  return r;
}

// The lines of the shipped list, comments left out, as UTF-16 with LF.
std::u16string shippedLines() {
  std::ifstream in(KQ_PHRASE_LIST);
  std::string line;
  std::u16string out;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // getline takes the line feed off, and the import needs it to tell lines apart, so it is put
    // back.
    out += utf16(line) + u"\n";
  }
  return out;
}

}  // namespace

// The cases fix how a comma is read. It marks a position only when exactly one unit stands between
// it and the first equals sign. So "ab,3=hello" is key ab at 3, while "ab,12=x" keeps the whole of
// "ab,12" as its key at the default position 1. Once there is exactly one unit, it must be a valid
// position: "k,a=v" and "k,0=v" are refused and not read as longer keys.
TEST(KQPPMgrImport, HowALineIsRead) {
  const std::u16string longKey(65, u'k'), key64(64, u'k'), value4000(4000, u'v'), value4001(4001, u'v');
  struct Case {
    const char *name;
    std::u16string text;
    std::vector<PhraseEntry> entries;  // what the line becomes; none: refused
  } const cases[] = {
      {"a position", u"ab,3=hello\n", {{u"ab", u"hello", 3}}},
      {"no position", u"ab=hello\n", {{u"ab", u"hello", 1}}},
      {"two units between comma and equals", u"ab,12=x\n", {{u"ab,12", u"x", 1}}},
      {"the highest position", u"k,9=v\n", {{u"k", u"v", 9}}},
      {"a letter for a position", u"k,a=v\n", {}},
      {"position 0", u"k,0=v\n", {}},
      {"a digit key without a comma", u"5=x\n", {{u"5", u"x", 1}}},
      {"a comma only after the equals sign", u"ab=x,1\n", {{u"ab", u"x,1", 1}}},
      {"the first equals sign ends the key", u"a=b=c\n", {{u"a", u"b=c", 1}}},
      {"the stroke method's key 0", u"0,2=#[（）]\n", {{u"0", u"#[（）]", 2}}},
      {"a 64-unit key", key64 + u"=x\n", {{key64, u"x", 1}}},
      {"a 65-unit key", longKey + u"=x\n", {}},
      {"a 4000-unit value", u"k=" + value4000 + u"\n", {{u"k", value4000, 1}}},
      {"a 4001-unit value", u"k=" + value4001 + u"\n", {}},
      {"no equals sign", u"kv\n", {}},
      {"an empty key", u"=v\n", {}},
      {"an empty value", u"k=\n", {}},
      {"CR LF: the empty line between is not taken", u"a=1\r\nb=2\r\n", {{u"a", u"1", 1}, {u"b", u"2", 1}}},
      {"';' ends a line", u"a=1;b=2\n", {{u"a", u"1", 1}, {u"b", u"2", 1}}},
      {"U+FEFF ends a line", u"a=1\uFEFFb=2\n", {{u"a", u"1", 1}, {u"b", u"2", 1}}},
      {"a last line without a line feed", u"a=1\nb=2", {{u"a", u"1", 1}, {u"b", u"2", 1}}},
      {"a line too long for any entry is skipped whole",
       u"k=" + std::u16string(5000, u'v') + u"=x\nb=2\n",
       {{u"b", u"2", 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    Phrases d;
    const Imported r = importText(d, f, utf16le(c.text));
    // Refused lines are no failure, however many there are: a file with nothing but bad lines
    // still returns OK, with a count of 0. The category import differs, as it gives up when too
    // many lines are bad.
    ASSERT_EQ(r.code, KQ_DICTMGR_OK);
    EXPECT_EQ(r.count, c.entries.size()) << "the lines accepted";
    Phrases out(f.path(kOut));
    // A dictionary without entries must open as well, which the refused cases rely on.
    ASSERT_NE(out.m(), nullptr);
    EXPECT_EQ(out.entries(), c.entries);
  }
}

TEST(KQPPMgrImport, TenLinesIntoAnEmptyDictionaryMakeA2MiBFileInOrder) {
  Folder f;
  Phrases d;
  const Imported r = importText(
      d, f, utf16le(u"zz,2=末\nab=阿\nzz=最后\nmm,3=中间\nab,2=啊\nqq=七\ncc=成\nmm=米\nbb,4=八\nbb=不\n"));
  ASSERT_EQ(r.code, KQ_DICTMGR_OK);
  EXPECT_EQ(r.count, 10u);
  // Ten short entries need far less than the minimum block, so the file has exactly the minimum
  // size.
  EXPECT_EQ(readBytes(f.path(kOut)).size(), KQ_PPMGR_BLOCK_MIN);
  Phrases out(f.path(kOut));
  ASSERT_NE(out.m(), nullptr) << "PPDict_Initialize attaches it";
  const std::vector<PhraseEntry> e = out.entries();
  ASSERT_EQ(e.size(), 10u);
  // Keys are compared by UTF-16 unit, and entries with equal keys by position. Lookups and the
  // other tests' expected lists follow this order.
  EXPECT_TRUE(std::is_sorted(e.begin(), e.end(), [](const PhraseEntry &a, const PhraseEntry &b) {
    return a.key != b.key ? a.key < b.key : a.pos < b.pos;
  }));
  EXPECT_EQ(e.front(), (PhraseEntry{u"ab", u"阿", 1, false}));
  // The file names zz,2 before zz at position 1, yet 末 comes last because the position decides and
  // not the order of lines.
  EXPECT_EQ(e.back(), (PhraseEntry{u"zz", u"末", 2, false}));
  EXPECT_EQ(f.names(), (std::vector<std::string>{kOut, "phrases.txt"}));
  EXPECT_TRUE(d.entries().empty()) << "the manager's own block is not changed";
}

TEST(KQPPMgrImport, KeepingTheCurrentEntriesMergesAndKeepsSystemFlags) {
  Folder f;
  Phrases d;
  ASSERT_EQ(d.add(u"rq", u"#$(Year)年", 2, true), 0u);
  ASSERT_EQ(d.add(u"ab", u"旧", 1), 0u);
  ASSERT_EQ(d.add(u"sys", u"系统", 1, true), 0u);
  // ab,1 takes the slot of the kept entry, which moves to 2; sys=系统 is
  // entered by the user now; a line past the highest position is refused.
  const Imported r = importText(d, f, utf16le(u"\uFEFFab,1=新\ncd=中\nsys=系统\nzz,5=x\n"), 1, 4);
  ASSERT_EQ(r.code, KQ_DICTMGR_OK);
  // Four lines less zz,5, which is above the highest position 4 given here. The line for sys
  // counts although it adds no entry: it matches a kept one and only clears its system flag.
  EXPECT_EQ(r.count, 3u) << "the accepted lines, duplicates among them";
  Phrases out(f.path(kOut));
  ASSERT_NE(out.m(), nullptr);
  EXPECT_EQ(out.entries(), (std::vector<PhraseEntry>{{u"ab", u"新", 1, false},
                                                     {u"ab", u"旧", 2, false},
                                                     {u"cd", u"中", 1, false},
                                                     {u"rq", u"#$(Year)年", 2, true},
                                                     {u"sys", u"系统", 1, false}}));

  // Without keep only the file's lines are there.
  const Imported fresh = importText(d, f, utf16le(u"cd=中\n"), 0, 9);
  ASSERT_EQ(fresh.code, KQ_DICTMGR_OK);
  EXPECT_EQ(Phrases(f.path(kOut)).entries(), (std::vector<PhraseEntry>{{u"cd", u"中", 1, false}}));
}

// The size is spare room for 20000 entries of average length, plus 12 bytes per entry, 2 bytes per
// unit and 1, with the minimum block as the floor. For 100000 entries and 3200000 units the
// average is 32, so 76 * 20000 + 1200000 + 6400000 + 1 = 9120001. With no entries the average is
// taken as 32, which gives 1520001 and so the floor.
TEST(KQPPMgrImport, TheBlockIsSizedOnceWithRoomForTheEditor) {
  struct Case {
    const char *name;
    u64 entries, units, size;
  } const cases[] = {
      {"nothing: average 32", 0, 0, KQ_PPMGR_BLOCK_MIN},
      {"small: the floor", 10, 100, KQ_PPMGR_BLOCK_MIN},
      {"the formula", 100000, 3200000, (2 * 32 + 12) * 20000ull + 12 * 100000ull + 2 * 3200000ull + 1},
      {"one long line: the room's average is capped at 64", 1, 4003,
       (2 * 64 + 12) * 20000ull + 12 + 2 * 4003 + 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KQPPMgr_GetImportSize(c.entries, c.units), c.size);
  }

  // No accepted line and nothing kept: a fresh 2 MiB dictionary, formatted
  // as BuildUserDict formats one.
  Folder f;
  Phrases d;
  const Imported none = importText(d, f, utf16le(u";nothing here\n"));
  ASSERT_EQ(none.code, KQ_DICTMGR_OK);
  EXPECT_EQ(none.count, 0u);
  Phrases empty(f.path(kOut));
  ASSERT_NE(empty.m(), nullptr);
  EXPECT_EQ(empty.size(), KQ_PPMGR_BLOCK_MIN);
  // Both blocks have the minimum size, so equal capacities show that the import formats its block
  // the same way.
  EXPECT_EQ(empty.header().nCapacity, d.header().nCapacity);

  // Long values: a file the input method reads (at most 64 MiB) that holds
  // every unit and leaves the editor room for many more entries.
  std::u16string text;
  // Here the cap on the average matters. At 4000 units per entry the spare room alone would take
  // 8012 * 20000 = 160240000 bytes, far above 64 MiB. Capped at 64 it takes 2800000, and with
  // about 400000 bytes of values the file stays below the 4 MiB checked below.
  for (int i = 0; i < 50; i++)
    text += u"k" + utf16(std::to_string(i)) + u"=" + std::u16string(4000, u'v') + u"\n";
  const Imported r = importText(d, f, utf16le(text));
  ASSERT_EQ(r.code, KQ_DICTMGR_OK);
  EXPECT_EQ(r.count, 50u);
  Phrases out(f.path(kOut));
  ASSERT_NE(out.m(), nullptr);
  EXPECT_LT(out.size(), 4u << 20);
  EXPECT_EQ(out.entries().size(), 50u);
  for (const PhraseEntry &e : out.entries()) EXPECT_EQ(e.value.size(), 4000u);
  EXPECT_GE(out.header().nCapacity, 50u + KQ_PPMGR_RESERVE_ENTRIES);
  u32 addedLater = 0;
  // add returns 0 on success, so this counts the entries that went in. They go into the block in
  // memory; the file is not written again.
  for (int i = 0; i < 1000; i++) addedLater += out.add(u"n" + utf16(std::to_string(i)), u"短语", 2) == 0;
  EXPECT_EQ(addedLater, 1000u) << "the editor can still add";
}

// Each case asks to keep the current entries, so the manager's dictionary has to be read as well
// as the source. The earlier file at out.mvdic must survive, even in the case that aims at another
// folder.
TEST(KQPPMgrImport, FailuresLeaveTheOldFileWhole) {
  struct Case {
    const char *name;
    std::string source;  // "<missing>", "<big>" (0x3200001 bytes) or bytes
    bool invalid;        // the manager's block no longer valid
    const char *output;
    u32 code;
  } const cases[] = {
      {"a source that cannot be opened", "<missing>", false, "out.mvdic", KQ_PPMGR_ERR_INPUT},
      {"an invalid opened dictionary", utf16le(u"a=b\n"), true, "out.mvdic", KQ_PPMGR_ERR_DICT},
      {"0x3200001 bytes", "<big>", false, "out.mvdic", KQ_PPMGR_ERR_TOO_LARGE},
      {"an output folder that cannot be written", utf16le(u"a=b\n"), false, "none/out.mvdic",
       KQ_PPMGR_ERR_OUTPUT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    Phrases d;
    ASSERT_EQ(d.add(u"old", u"旧", 1), 0u);
    const std::string before = "the earlier phrase file";
    ASSERT_TRUE(writeBytes(f.path("out.mvdic"), before));
    const std::string source = f.path("in.txt");
    if (c.source == "<big>") {
      int fd = ::open(source.c_str(), O_CREAT | O_WRONLY, 0600);
      // A file whose size equals the limit constant is already too large. This limit is one byte
      // above that of the category import.
      ASSERT_EQ(::ftruncate(fd, KQ_PPMGR_TXT_MAX_BYTES), 0);
      ::close(fd);
    } else if (c.source != "<missing>") {
      ASSERT_TRUE(writeBytes(source, c.source));
    }
    // Breaks the block after the manager was bound to it, so the import has to check the
    // dictionary again and cannot rely on the check made when it was opened.
    if (c.invalid) const_cast<_PP_DICT_HEADER &>(d.header()).nMagic ^= 1;
    u32 count = 77;
    EXPECT_EQ(KQPPMgr_ImportDictByTxt(d.m(), source.c_str(), f.path(c.output).c_str(), 1, 9, &count), c.code);
    EXPECT_EQ(count, 77u) << "the count is set only on success";
    EXPECT_EQ(readBytes(f.path("out.mvdic")), before) << "byte for byte";
    std::vector<std::string> expected{"out.mvdic"};
    if (c.source != "<missing>") expected.insert(expected.begin(), "in.txt");
    EXPECT_EQ(f.names(), expected) << "no temporary file stays";
  }
  u32 count = 0;
  // A null manager is reported as a bad dictionary, by the export as well.
  EXPECT_EQ(KQPPMgr_ImportDictByTxt(nullptr, "a", "b", 0, 9, &count), KQ_PPMGR_ERR_DICT);
  EXPECT_EQ(KQPPMgr_ExportDictByTxt(nullptr, "b", &count), KQ_PPMGR_ERR_DICT);
}

TEST(KQPPMgrImport, ABlockTheInputMethodWouldNotReadIsNoImport) {
  // Short lines cost more block than source: 3.5 million of them (28 MB,
  // under the source limit) would need a block above 64 MiB, the most the
  // input method reads.
  Folder f;
  Phrases d;
  // No byte-order mark, because this line is repeated and each mark would end a line of its own.
  const std::string line = utf16le(u"a=b\n", false);
  std::string source;
  source.reserve(line.size() * 3500000);
  for (int i = 0; i < 3500000; i++) source += line;
  // These two checks guard the test's premise. The source is 3500000 * 8 = 28000000 bytes, within
  // the source limit, while the block would need 400000 + 42000000 + 28000000 + 1 = 70400001
  // bytes, above 67108864. If a limit or the formula changes, the number of lines has to change
  // with it.
  ASSERT_LT(source.size(), KQ_PPMGR_TXT_MAX_BYTES);
  ASSERT_GT(KQPPMgr_GetImportSize(3500000, 3500000 * 4ull), KQDictLimits::kFileMax);
  ASSERT_TRUE(writeBytes(f.path("in.txt"), source));
  source.clear();
  ASSERT_TRUE(writeBytes(f.path(kOut), "the earlier phrase file"));
  u32 count = 77;
  // A block that is too large is reported with the output's code, because the source itself is
  // within its limit.
  EXPECT_EQ(KQPPMgr_ImportDictByTxt(d.m(), f.path("in.txt").c_str(), f.path(kOut).c_str(), 0, 9, &count),
            KQ_PPMGR_ERR_OUTPUT);
  EXPECT_EQ(count, 77u) << "the count is set only on success";
  EXPECT_EQ(readBytes(f.path(kOut)), "the earlier phrase file");
  EXPECT_EQ(f.names(), (std::vector<std::string>{kOut, "in.txt"}));
}

TEST(KQPPMgrImport, WithoutMemoryTheOldFilesStay) {
#ifndef KQ_TEST_HOOKS
  GTEST_SKIP() << "allocations fail only in builds with test hooks";
#else
  // The import's reader first, then its block; the export's text.
  for (u32 nth : {1u, 2u}) {
    SCOPED_TRACE(nth);
    Folder f;
    Phrases d;
    ASSERT_EQ(d.add(u"old", u"旧", 1), 0u);
    ASSERT_TRUE(writeBytes(f.path(kOut), "the earlier phrase file"));
    // Armed after the setup and disarmed straight after the import, so that only the import's own
    // allocations are counted. The first is its reader and the second its block.
    KQDictMgr_Pri_FailAllocation(nth);
    const Imported r = importText(d, f, utf16le(u"a=b\n"), 1);
    KQDictMgr_Pri_FailAllocation(0);
    // Running out of memory shares its code with an output that cannot be written.
    EXPECT_EQ(r.code, KQ_PPMGR_ERR_OUTPUT);
    EXPECT_EQ(r.count, 77u) << "the count is set only on success";
    EXPECT_EQ(readBytes(f.path(kOut)), "the earlier phrase file");
    EXPECT_EQ(f.names(), (std::vector<std::string>{kOut, "phrases.txt"}));
  }
  Folder f;
  Phrases d;
  ASSERT_EQ(d.add(u"old", u"旧", 1), 0u);
  ASSERT_TRUE(writeBytes(f.path("out.txt"), "the earlier export"));
  u32 count = 77;
  // The first allocation of an export is the one for its text, so it fails before the earlier file
  // is replaced.
  KQDictMgr_Pri_FailAllocation(1);
  EXPECT_EQ(KQPPMgr_ExportDictByTxt(d.m(), f.path("out.txt").c_str(), &count), KQ_PPMGR_ERR_OUTPUT);
  KQDictMgr_Pri_FailAllocation(0);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(readBytes(f.path("out.txt")), "the earlier export");
#endif
}

TEST(KQPPMgrImport, ProgressRisesToOneOverBothPasses) {
  Folder f;
  Phrases d;
  std::u16string text;
  // The keys k0 to k19999 are distinct and the lines come to 168890 units, or 337782 bytes with
  // the mark. That has to stay several times the reader's buffer for the number of reports
  // expected below.
  for (int i = 0; i < 20000; i++) text += u"k" + utf16(std::to_string(i)) + u"=值\n";
  writeBytes(f.path("in.txt"), utf16le(text));
  std::vector<float> seen;
  _KQ_DICTMGR_IMPORT_OPTIONS o;
  KQDictMgr_DefaultImportOptions(&o);
  o.pContext = &seen;
  o.pfnProgress = [](void *p, float share) { static_cast<std::vector<float> *>(p)->push_back(share); };
  u32 count = 0;
  ASSERT_EQ(
      KQPPMgr_ImportDictByTxtEx(d.m(), f.path("in.txt").c_str(), f.path(kOut).c_str(), 0, 9, &count, &o),
      KQ_DICTMGR_OK);
  EXPECT_EQ(count, 20000u);
  ASSERT_GE(seen.size(), 4u) << "the file is read in several buffers per pass";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.front(), 0.0f);
  // The two passes share one scale, so the first report, made during the first pass, lies in the
  // lower half.
  EXPECT_LT(seen.front(), 0.5f);
  EXPECT_EQ(seen.back(), 1.0f);
}

TEST(KQPPMgrImport, AnArrayOfLinesWritesTheSameBlockIntoTheOpenFile) {
  Folder f;
  Phrases d;
  ASSERT_EQ(d.add(u"kept", u"留", 3, true), 0u);
  // Five entries come out of these six strings: the empty one and "k,0=v" give none, and
  // "cd=x;ef=y" gives two, because ';' ends a line inside an array element as well.
  const std::vector<std::u16string> lines = {u"ab,3=hello", u"ab=hi", u"", u"k,0=v", u"cd=x;ef=y", u"5=五"};
  std::u16string text;
  for (const std::u16string &l : lines) text += l + u"\n";
  const Imported fromFile = importText(d, f, utf16le(text), 1);
  ASSERT_EQ(fromFile.code, KQ_DICTMGR_OK);

  std::vector<const u16 *> pointers;
  // The pointers refer to the strings in lines, which therefore must not change until the last
  // import below.
  for (const std::u16string &l : lines) pointers.push_back(reinterpret_cast<const u16 *>(l.c_str()));
  pointers.push_back(nullptr);  // an empty line
  FILE *out = std::fopen(f.path("array.mvdic").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite("HEAD", 1, 4, out), 4u);  // written at the file's current place
  u32 count = 0;
  EXPECT_EQ(
      KQPPMgr_ImportDictByArray(d.m(), pointers.data(), static_cast<u32>(pointers.size()), out, 1, 9, &count),
      KQ_DICTMGR_OK);
  // Closing flushes the buffered output, which has to happen before the file is read back by its
  // path.
  std::fclose(out);
  EXPECT_EQ(count, fromFile.count);
  EXPECT_EQ(count, 5u);
  // The import writes from the current place without rewinding, so the four bytes stay in front
  // and the caller decides where the block begins.
  EXPECT_EQ(readBytes(f.path("array.mvdic")), "HEAD" + readBytes(f.path(kOut)));

  // Checked while the dictionary is still valid, so the error can only come from the missing file.
  // The magic is broken after that.
  EXPECT_EQ(KQPPMgr_ImportDictByArray(d.m(), pointers.data(), 1, nullptr, 1, 9, &count), KQ_PPMGR_ERR_OUTPUT);
  const_cast<_PP_DICT_HEADER &>(d.header()).nMagic ^= 1;
  FILE *again = std::fopen(f.path("again.mvdic").c_str(), "wb");
  EXPECT_EQ(KQPPMgr_ImportDictByArray(d.m(), pointers.data(), 1, again, 1, 9, &count), KQ_PPMGR_ERR_DICT);
  std::fclose(again);
  EXPECT_EQ(readBytes(f.path("again.mvdic")), "");
}

TEST(KQPPMgrImport, TheExportWritesAByteOrderMarkAndOneLinePerEntry) {
  Folder f;
  Phrases d(4096);
  ASSERT_NE(d.m(), nullptr);
  // Position 10 needs a highest position of 10, above the default of 9. Its export "key,10=值" does
  // not read back as the same entry, since two units after the comma count as part of the key.
  ASSERT_EQ(d.add(u"key", u"值", 10, false, 10), 0u);
  ASSERT_EQ(d.add(u"ab", u"x", 1), 0u);
  u32 count = 0;
  ASSERT_EQ(KQPPMgr_ExportDictByTxt(d.m(), f.path("out.txt").c_str(), &count), KQ_DICTMGR_OK);
  EXPECT_EQ(count, 2u);
  const std::string bytes = readBytes(f.path("out.txt"));
  // ab comes first although it was added last, because the export follows the dictionary's order.
  EXPECT_EQ(bytes, utf16le(u"ab,1=x\nkey,10=值\n"));
  // Compares with literal bytes, so the mark is checked without relying on utf16le.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");

  // An invalid dictionary writes nothing; an output that cannot be
  // written is 9.
  ASSERT_TRUE(writeBytes(f.path("old.txt"), "old"));
  // Runs before the magic is changed, since an invalid dictionary would give the other code.
  EXPECT_EQ(KQPPMgr_ExportDictByTxt(d.m(), f.path("none/out.txt").c_str(), &count), KQ_PPMGR_ERR_OUTPUT);
  const_cast<_PP_DICT_HEADER &>(d.header()).nMagic ^= 1;
  EXPECT_EQ(KQPPMgr_ExportDictByTxt(d.m(), f.path("old.txt").c_str(), &count), KQ_PPMGR_ERR_DICT);
  EXPECT_EQ(readBytes(f.path("old.txt")), "old");
}

TEST(KQPPMgrImport, EntriesAtPositionsOneToNineComeBackFromAnExport) {
  Folder f;
  Phrases d;
  std::vector<PhraseEntry> entries;
  for (u16 pos = 1; pos <= 9; pos++) {
    // Holds characters that mean something elsewhere in a line, such as '=' and ','. After the
    // first equals sign they are plain text. A ';' or U+FEFF would end the line on the way back
    // and is left out.
    const std::u16string value = u"值" + utf16(std::to_string(pos)) + u" =,#[（）]$(Year)";
    entries.push_back({u"k", value, pos, false});
    entries.push_back({u"key" + utf16(std::to_string(pos)), std::u16string(2000, u'长'), pos, false});
  }
  // Positions are added in rising order, so no entry takes a slot already in use and pushes
  // another one on.
  for (const PhraseEntry &e : entries) ASSERT_EQ(d.add(e.key, e.value, e.pos), 0u);
  // Uses the dictionary's own order, so the list can be compared directly with what entries()
  // returns.
  std::sort(entries.begin(), entries.end(), [](const PhraseEntry &a, const PhraseEntry &b) {
    return a.key != b.key ? a.key < b.key : a.pos < b.pos;
  });
  ASSERT_EQ(d.entries(), entries);
  u32 count = 0;
  ASSERT_EQ(KQPPMgr_ExportDictByTxt(d.m(), f.path("out.txt").c_str(), &count), KQ_DICTMGR_OK);
  Phrases fresh;
  ASSERT_EQ(KQPPMgr_ImportDictByTxt(fresh.m(), f.path("out.txt").c_str(), f.path(kOut).c_str(), 0, 9, &count),
            KQ_DICTMGR_OK);
  EXPECT_EQ(count, entries.size());
  EXPECT_EQ(Phrases(f.path(kOut)).entries(), entries);
}

TEST(KQPPMgrImport, TheShippedFileAndAnImportOfItsList) {
  Phrases shipped(KQ_STAGED_SHARE "/KQInputSpecPhrase_v1.mvdic");
  ASSERT_NE(shipped.m(), nullptr);
  ASSERT_GT(shipped.entries().size(), 20u);

  // Exported and imported into an empty dictionary: the same keys, values
  // and positions (as user entries now).
  Folder f;
  u32 count = 0;
  ASSERT_EQ(KQPPMgr_ExportDictByTxt(shipped.m(), f.path("export.txt").c_str(), &count), KQ_DICTMGR_OK);
  Phrases empty;
  ASSERT_EQ(
      KQPPMgr_ImportDictByTxt(empty.m(), f.path("export.txt").c_str(), f.path(kOut).c_str(), 0, 9, &count),
      KQ_DICTMGR_OK);
  EXPECT_EQ(count, shipped.entries().size());
  std::vector<PhraseEntry> expected = shipped.entries();
  // The text format has no place for the system flag, so entries that were system ones come back
  // as the user's.
  for (PhraseEntry &e : expected) e.system = false;
  EXPECT_EQ(Phrases(f.path(kOut)).entries(), expected);

  // kqkernelgen sizes the shipped file as an import of the same lines.
  const Imported list = importText(empty, f, utf16le(shippedLines()));
  ASSERT_EQ(list.code, KQ_DICTMGR_OK);
  EXPECT_EQ(list.count, shipped.entries().size());
  // The size follows from the number of entries and units, so a change to the import's size
  // formula also needs a newly generated shipped file.
  EXPECT_EQ(readBytes(f.path(kOut)).size(), shipped.size());
}
