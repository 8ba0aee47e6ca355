// The category text import: what a good file becomes, the result code of
// every kind of bad file, and that a failure never touches an existing
// output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KQDictMgrTestSupport.h"

using namespace kqdmtest;
using kqtest::utf16;

namespace {

// The output's stem ends up as the image's string id, so the first test looks for these 32
// characters in that block.
const std::string kStem = "0123456789abcdef0123456789abcdef";

struct Imported {
  u32 code = 99;
  u32 count = 0;
};

// The source is always called cities.txt, which is where the image's name "cities" comes from; the
// string id comes from outName instead.
Imported importText(const Folder &f, const std::string &bytes, const std::string &outName = kStem + ".mvdic",
                    u32 dictId = KQ_DICT_ID_CATE_IMPORT) {
  writeBytes(f.path("cities.txt"), bytes);
  Imported r;
  r.code = KQDictMgr_ImportDictByTxt(f.path("cities.txt").c_str(), f.path(outName).c_str(), dictId, &r.count);
  return r;
}

// n lines, the first good ones of distinct phrases, the rest bad.
std::u16string linesWithBad(int good, int bad) {
  static const char *const kGood[] = {"你好 ni'hao 9", "中国 zhong'guo 9", "天气 tian'qi 9", "大学 da'xue 9",
                                      "学生 xue'sheng 9"};
  std::u16string text;
  for (int i = 0; i < good; ++i) text += utf16(kGood[i % 5]) + u"\n";
  // This line has both separators, so it is not refused for a missing field.
  for (int i = 0; i < bad; ++i) text += u"这行没有拼音 x 1\n";
  return text;
}

}  // namespace

TEST(KQDictMgrText, AFileWithAByteOrderMarkAndACommentBecomesACategoryImage) {
  Folder f;
  // Has to be alive before the import runs, because the date is written into the image, where
  // offset 180 is checked below.
  FixedDate date;
  const Imported r = importText(f, utf16le(utf16(";我的词库\n你好 ni'hao 100\n中国 zhong'guo 80\r\n天气\ttian'qi 50\n")));
  ASSERT_EQ(r.code, KQ_DICTMGR_OK);
  EXPECT_EQ(r.count, 3u);

  Image img(f.path(kStem + ".mvdic"));
  ASSERT_TRUE(img.opened) << "the strict validator attaches it";
  EXPECT_EQ(img.u32At(32), KQ_DICT_ID_CATE_IMPORT);
  EXPECT_EQ(img.u32At(168), r.count) << "phrases in use = appends";
  EXPECT_EQ(img.u32At(172), r.count) << "trimmed";
  EXPECT_EQ(img.u32At(180), kFixedDate);
  EXPECT_EQ(img.textAt(40, 32), u"cities") << "named by the source's stem";
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(img.blockOf(PY_BLOCK_STRING_ID)), 32), kStem);
  // The id is followed by a zero byte, so it can be read as a C string.
  EXPECT_EQ(img.blockOf(PY_BLOCK_STRING_ID)[32], 0);
  // textAt takes an offset from the start of the image, so the block's pointer is turned back into
  // one.
  EXPECT_EQ(img.textAt(static_cast<u32>(img.blockOf(PY_BLOCK_SUBTITLE) - img.bytes()), 32), u"— —");
  EXPECT_EQ(img.u32At(static_cast<u32>(img.blockOf(PY_BLOCK_BUILDER_VALUE) - img.bytes())), 1u);

  const u32 nihao = img.find("你好", "ni'hao");
  ASSERT_NE(nihao, PY_PHRASE_ID_NONE);
  EXPECT_EQ(img.frequencyOf(nihao), 100u);
  EXPECT_EQ(img.frequencyOf(img.find("中国", "zhong'guo")), 80u) << "CR ends the field walk";
  EXPECT_EQ(img.frequencyOf(img.find("天气", "tian'qi")), 50u) << "a tab separates too";
  EXPECT_EQ(f.names(), (std::vector<std::string>{kStem + ".mvdic", "cities.txt"}));
}

// Each case starts with an earlier file at out.mvdic, and a failing import must leave it alone.
// The two cases of 1000 lines pin the tolerance for bad lines: 600 bad ones (60 %) still import,
// 601 do not.
TEST(KQDictMgrText, ResultCodes) {
  std::string big;
  struct Case {
    const char *name;
    std::string bytes;  // the source; "<missing>" for none, "<big>" for 0x3200000 bytes
    const char *output; // under the folder
    u32 code;
  } cases[] = {
      {"UTF-8", "你好 ni'hao 100\n中国 zhong'guo 80\n天气 tian'qi 50\n", "out.mvdic", KQ_DICTMGR_ERR_UTF8},
      {"UTF-16 big endian", utf16be(utf16("你好 ni'hao 100\n中国 zhong'guo 80\n")), "out.mvdic", KQ_DICTMGR_ERR_UNUSABLE},
      {"600 bad lines of 1000", utf16le(linesWithBad(400, 600)), "out.mvdic", KQ_DICTMGR_OK},
      {"601 bad lines of 1000", utf16le(linesWithBad(399, 601)), "out.mvdic", KQ_DICTMGR_ERR_UNUSABLE},
      {"0x3200000 bytes", "<big>", "out.mvdic", KQ_DICTMGR_ERR_TOO_LARGE},
      {"a missing source", "<missing>", "out.mvdic", KQ_DICTMGR_ERR_INPUT},
      {"an output folder that is not there", utf16le(linesWithBad(3, 0)), "none/out.mvdic", KQ_DICTMGR_ERR_OUTPUT},
      {"only lines without two separators", utf16le(utf16("你好 ni'hao\n中国 zhong'guo\n")), "out.mvdic",
       KQ_DICTMGR_ERR_UNUSABLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    const std::string before = "the earlier dictionary";
    ASSERT_TRUE(writeBytes(f.path("out.mvdic"), before));
    const std::string source = f.path("in.txt");
    if (c.bytes == "<big>") {
      int fd = ::open(source.c_str(), O_CREAT | O_WRONLY, 0600);
      // Sets the length without writing any data. The size equals the limit constant, so a file of
      // exactly that many bytes is already refused.
      ASSERT_EQ(::ftruncate(fd, KQ_DICTMGR_TXT_MAX_BYTES), 0);
      ::close(fd);
    } else if (c.bytes != "<missing>") {
      ASSERT_TRUE(writeBytes(source, c.bytes));
    }
    // Starts at a value no case expects, so the check for 0 below shows that a failed import
    // resets the count itself. The personal phrase import differs: it leaves the count untouched
    // on failure.
    u32 count = 77;
    EXPECT_EQ(KQDictMgr_ImportDictByTxt(source.c_str(), f.path(c.output).c_str(), KQ_DICT_ID_CATE_IMPORT, &count), c.code);
    if (c.code != KQ_DICTMGR_OK) {
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(readBytes(f.path("out.mvdic")), before) << "the existing output stays byte for byte";
      std::vector<std::string> expected{"out.mvdic"};
      // names() is sorted and "in.txt" comes before "out.mvdic", hence the insertion at the front.
      if (c.bytes != "<missing>") expected.insert(expected.begin(), "in.txt");
      EXPECT_EQ(f.names(), expected) << "no temporary file stays";
    } else {
      // The one case that succeeds has 400 good lines; another successful case with a different
      // number would need its own expected count in the table.
      EXPECT_EQ(count, 400u);
      EXPECT_TRUE(Image(f.path("out.mvdic")).opened);
    }
  }
}

// In the first case the comment ";x" is passed over and the line "ni'hao 你好 1" fixes pinyin first.
// "zhong|guo 中国 2" follows that order and is taken, while "天气 tian'qi 3" does not and is dropped,
// which leaves 2. One bad line of three is below the tolerance, so the import still succeeds. The
// cases also show that '|' separates syllables just as an apostrophe does.
TEST(KQDictMgrText, TheFirstDataLineDecidesTheOrientationOfTheWholeFile) {
  struct Case {
    const char *name;
    const char *text;
    u32 count;
    const char *found, *foundPinyin, *absent, *absentPinyin;
  } cases[] = {
      {"pinyin first", ";x\nni'hao 你好 1\nzhong|guo 中国 2\n天气 tian'qi 3\n", 2, "中国", "zhong'guo", "天气", "tian'qi"},
      {"text first", "你好 ni'hao 1\nzhong'guo 中国 2\n天气 tian|qi 3\n", 2, "天气", "tian'qi", "中国", "zhong'guo"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    const Imported r = importText(f, utf16le(utf16(c.text)));
    ASSERT_EQ(r.code, KQ_DICTMGR_OK);
    EXPECT_EQ(r.count, c.count);
    Image img(f.path(kStem + ".mvdic"));
    ASSERT_TRUE(img.opened);
    EXPECT_NE(img.find("你好", "ni'hao"), PY_PHRASE_ID_NONE);
    EXPECT_NE(img.find(c.found, c.foundPinyin), PY_PHRASE_ID_NONE);
    EXPECT_EQ(img.find(c.absent, c.absentPinyin), PY_PHRASE_ID_NONE) << "the other orientation is a bad line";
  }
}

TEST(KQDictMgrText, FieldsAndFrequencies) {
  Folder f;
  // Two spaces leave field 2 empty: the pinyin is in field 3 (and the 7 in
  // the ignored field 4) and the line fails. A field 3 without digits keeps
  // the frequency before; a negative one is 0; a fourth field is ignored.
  const Imported r = importText(
      f, utf16le(utf16("你好 ni'hao 100\n中国  zhong'guo 7\n天气 tian'qi x\n大学 da'xue -5\n学生 xue'sheng 12 extra\n")));
  ASSERT_EQ(r.code, KQ_DICTMGR_OK);
  EXPECT_EQ(r.count, 4u);
  Image img(f.path(kStem + ".mvdic"));
  ASSERT_TRUE(img.opened);
  EXPECT_EQ(img.find("中国", "zhong'guo"), PY_PHRASE_ID_NONE);
  // The value comes from the first line. The 7 on the failed line between them stood in field 4
  // and is not carried over.
  EXPECT_EQ(img.frequencyOf(img.find("天气", "tian'qi")), 100u) << "the last frequency given";
  EXPECT_EQ(img.frequencyOf(img.find("大学", "da'xue")), 0u);
  EXPECT_EQ(img.frequencyOf(img.find("学生", "xue'sheng")), 12u);
}

// Two of the four lines are bad, which is 50 % and within the tolerance, so the import succeeds
// and the good lines can be looked up.
TEST(KQDictMgrText, OverlongTextsAndLinesAreBadLinesInBothPasses) {
  Folder f;
  std::u16string text = utf16("你好 ni'hao 1\n");
  // 65 characters of text: refused before its length narrows to a u8.
  std::u16string long65(65, u'啊'), pinyin65;
  // Builds 65 syllables joined by 64 apostrophes. The syllables match the 65 characters in number,
  // so the length is what is wrong with the line.
  for (int i = 0; i < 65; ++i) pinyin65 += i ? u"'a" : u"a";
  text += long65 + u" " + pinyin65 + u" 5\n";
  // A line of more than 4096 units.
  text += utf16("中国 zhong'guo 3 ") + std::u16string(5000, u'x') + u"\n";
  text += utf16("天气 tian'qi 2\n");
  const Imported r = importText(f, utf16le(text));
  ASSERT_EQ(r.code, KQ_DICTMGR_OK);
  EXPECT_EQ(r.count, 2u);
  Image img(f.path(kStem + ".mvdic"));
  ASSERT_TRUE(img.opened);
  // The first three fields of that line are good, and a fourth is normally ignored, so its absence
  // comes from the line's length.
  EXPECT_EQ(img.find("中国", "zhong'guo"), PY_PHRASE_ID_NONE);
  EXPECT_NE(img.find("天气", "tian'qi"), PY_PHRASE_ID_NONE) << "the line after a long one is read whole";
}

// No bytes, a lone byte-order mark and a lone comment have no bad lines to count against them, so
// they give a valid image with zero phrases and not an error.
TEST(KQDictMgrText, AnEmptyFileImportsWithoutPhrases) {
  for (const std::string &bytes : {std::string(), utf16le(u""), utf16le(utf16(";only a comment\n"))}) {
    SCOPED_TRACE(bytes.size());
    Folder f;
    const Imported r = importText(f, bytes);
    ASSERT_EQ(r.code, KQ_DICTMGR_OK);
    EXPECT_EQ(r.count, 0u);
    Image img(f.path(kStem + ".mvdic"));
    EXPECT_TRUE(img.opened);
    EXPECT_EQ(img.u32At(168), 0u);
  }
}

TEST(KQDictMgrText, OnlyCategoryIdsAndRegularFilesAreTaken) {
  Folder f;
  writeBytes(f.path("in.txt"), utf16le(linesWithBad(3, 0)));
  u32 count = 0;
  // These ids are refused for their type although the source itself is good: the call after the
  // loop imports the same file.
  for (u32 id : {KQ_DICT_ID_CATEGORY, KQ_DICT_ID_PY_USER, KQ_DICT_ID_PERSONAL})
    EXPECT_EQ(KQDictMgr_ImportDictByTxt(f.path("in.txt").c_str(), f.path("o").c_str(), id, &count), KQ_DICTMGR_ERR_TYPE)
        << std::hex << id;
  EXPECT_EQ(KQDictMgr_ImportDictByTxt(f.path("in.txt").c_str(), f.path("o").c_str(), KQ_DICT_ID_CATE_RESERVED, &count),
            KQ_DICTMGR_OK);
  // The id passed in is the one stored in the image, not a fixed import id.
  EXPECT_EQ(Image(f.path("o")).u32At(32), KQ_DICT_ID_CATE_RESERVED);
  // Opening a FIFO for reading blocks until a writer comes, and none does here, so the import has
  // to turn it away without waiting.
  ASSERT_EQ(::mkfifo(f.path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(KQDictMgr_ImportDictByTxt(f.path("fifo").c_str(), f.path("o2").c_str(), KQ_DICT_ID_CATE_IMPORT, &count),
            KQ_DICTMGR_ERR_INPUT)
      << "a FIFO would hang the import";
  // A directory is refused with the same code as the FIFO.
  EXPECT_EQ(KQDictMgr_ImportDictByTxt(f.root().c_str(), f.path("o2").c_str(), KQ_DICT_ID_CATE_IMPORT, &count),
            KQ_DICTMGR_ERR_INPUT);
}

TEST(KQDictMgrText, ProgressRisesToOne) {
  Folder f;
  // Larger than the reader's buffer, so that progress comes more than once.
  writeBytes(f.path("in.txt"), utf16le(linesWithBad(20000, 0)));
  // The file holds 4000 rounds of five lines with 67 units in all, so 268000 units or 536002 bytes
  // with the mark. If the reader's buffer grows towards that size, the number of reports checked
  // below falls.
  std::vector<float> seen;
  _KQ_DICTMGR_IMPORT_OPTIONS o;
  KQDictMgr_DefaultImportOptions(&o);
  // A lambda without captures converts to the plain function pointer, so the vector has to travel
  // through pContext.
  o.pfnProgress = [](void *c, float share) { static_cast<std::vector<float> *>(c)->push_back(share); };
  o.pContext = &seen;
  u32 count = 0;
  ASSERT_EQ(KQDictMgr_ImportDictByTxtEx(f.path("in.txt").c_str(), f.path("o").c_str(), KQ_DICT_ID_CATE_IMPORT, &count, &o),
            KQ_DICTMGR_OK);
  EXPECT_EQ(count, 20000u) << "duplicates are appended as they come";
  ASSERT_GE(seen.size(), 4u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  EXPECT_GT(seen.front(), 0.0f);
  // The report before the last must still be below 1, so 1.0 is given once, at the very end.
  EXPECT_LT(seen[seen.size() - 2], 1.0f);
  EXPECT_EQ(seen.back(), 1.0f);
}

TEST(KQDictMgrText, PlausibilityAndTheFirstPassOnTheirOwn) {
  Folder f;
  struct Case {
    const char *name;
    std::string bytes;
    u32 plausible;
  } cases[] = {
      {"no units at all", std::string(), 1},
      {"a byte-order mark only", utf16le(u""), 1},
      {"Chinese text", utf16le(linesWithBad(50, 0)), 1},
      {"full-width comma and colon are not unusual", utf16le(u"你，好：啊，呀：哦"), 1},
      {"UTF-16 big endian", utf16be(linesWithBad(50, 0)), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(f.path("p.txt"), c.bytes);
    FILE *file = fopen(f.path("p.txt").c_str(), "rb");
    ASSERT_TRUE(file);
    EXPECT_EQ(KQDictMgr_Pri_IsValidTextBlock(file, 1), c.plausible);
    // The check reads from the file it is given, and a caller reads the same handle afterwards, so
    // the position has to be restored.
    EXPECT_EQ(ftell(file), 0) << "set back to the start";
    fclose(file);
  }
  // Three good lines and one bad one, each good phrase two characters long.
  writeBytes(f.path("p.txt"), utf16le(linesWithBad(2, 1) + utf16("长城 chang'cheng 5\n")));
  FILE *file = fopen(f.path("p.txt").c_str(), "rb");
  _PY_DICT_BUILD_INFO info;
  ASSERT_EQ(KQDictMgr_GetCatBuildInfoByTxt(file, f.path("p.txt").c_str(), &info, 1), 1u);
  fclose(file);
  EXPECT_EQ(info.nClassCount, 2u) << "the longest phrase";
  // Capacities are indexed by phrase length minus one, so the three two-character phrases are
  // counted at index 1.
  EXPECT_EQ(info.anCapacity[1], 3u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(info.szName)), u"p");
  ASSERT_TRUE(info.pGroupCounts && info.pRWCounts);
  u32 total = 0;
  // Sums over the groups, so the check does not depend on which group a syllable falls into.
  for (u32 g = 0; g < PY_DICT_PINYIN_GROUPS; ++g) total += info.pGroupCounts[g];
  EXPECT_EQ(total, 3u);
  // After a successful call the count arrays belong to the caller. Freeing also clears the
  // pointer, as the next line checks.
  KQDictMgr_FreeCatBuildInfo(&info);
  EXPECT_FALSE(info.pGroupCounts);
}
