// Shuangpin assist table: building, letters of every reading, the fixed
// format against corrupt blocks, the registry entry and the default table
// the build writes.
#include <gtest/gtest.h>

#include <fstream>

#include "HIDictFixture.h"
#include "KQBlockView.h"
#include "KQDict.h"
#include "KernelBlock.h"
#include "PYEncode.h"
#include "SADict.h"

namespace {

// Holds a formatted, zeroed table and a handle opened on it. The members depend on their order:
// block describes memory inside words, and dict is opened on block, so words must be declared
// first and must not be resized while the other two are in use. A copy of a Table would still
// point at the first one's words.
struct Table {
  std::vector<u64> words = kq_test::AssistWords();
  _KQ_BLOCK block = kq_test::BlockOf(words, SA_DICT_SIZE);
  _SA_DICT dict{};
  Table() {
    EXPECT_EQ(SADict_BuildDict(&block), 1u);
    EXPECT_EQ(SADict_Initialize(&dict, &block), 1u);
  }
};

// Uses EXPECT instead of ASSERT because a function that returns a value cannot hold gtest's ASSERT
// macros, which return void.
_PY_ENCODE_HANDLE Encode() {
  _PY_ENCODE_HANDLE h{};
  EXPECT_TRUE(PYEncode_Initialize(&h, PYEncode_GetEncodeData()));
  return h;
}

// A character with two readings, and one with one.
constexpr u16 kChang = 0x957F;  // 长 chang, zhang (two encode ids)
constexpr u16 kLin = 0x6797;    // 林

TEST(SADict, LettersOfEveryReading) {
  Table t;
  _PY_ENCODE_HANDLE enc = Encode();
  u16 first, count;
  // Asserted because first and count have no value until this call fills them, and the steps below
  // use first.
  ASSERT_TRUE(PYEncode_GetEncodeRange(&enc, kChang, &first, &count));
  ASSERT_EQ(count, 2u) << "the fixture's character has two readings";
  const u16 ab[] = {'a', 'b'}, c[] = {'c'}, odd[] = {'A', ';', '1', 0x4E00}, mixed[] = {'Z', 'z'};
  // The steps run in order on one table, so a row's mask also depends on the rows before it.
  // Letter x is bit x - 'a': a and b give 1 | 2 = 3, c gives 4, z gives 1 << 25. The two rows that
  // store nothing differ in their result: letters without a lower-case one return 1, a count of 0
  // returns 0, and both leave the 4 of the row before.
  struct {
    const char *name;
    const u16 *letters;
    u16 count;
    u32 result;
    u32 mask;  // on both readings afterwards
  } const steps[] = {
      {"a and b", ab, 2, 1, 3},
      {"then c alone replaces them", c, 1, 1, 4},
      {"no lower-case letter changes nothing", odd, 4, 1, 4},
      {"a letter count of 0", ab, 0, 0, 4},
      {"upper case is ignored", mixed, 2, 1, 1u << 25},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(SADict_AddData(&t.dict, &enc, kChang, s.letters, s.count), s.result);
    EXPECT_EQ(SADict_GetAssistCode(&t.dict, first), s.mask);
    // The ids of one character's readings are consecutive, so first + 1 is the second reading, and
    // both must carry the same mask.
    EXPECT_EQ(SADict_GetAssistCode(&t.dict, (u16)(first + 1)), s.mask);
  }
  EXPECT_EQ(SADict_AddData(&t.dict, &enc, 'a', ab, 2), 0u) << "a letter-range character";
  EXPECT_EQ(SADict_AddData(&t.dict, &enc, 0x3400, ab, 2), 0u) << "a character without readings";
  EXPECT_EQ(SADict_AddData(&t.dict, &enc, kLin, nullptr, 2), 0u);
  EXPECT_EQ(SADict_AddData(nullptr, &enc, kLin, ab, 2), 0u);
  EXPECT_EQ(SADict_AddData(&t.dict, nullptr, kLin, ab, 2), 0u);
}

TEST(SADict, MaskRange) {
  Table t;
  // The masks are written straight into the block, behind the handle's back, so that this test
  // depends on the id arithmetic alone and not on SADict_AddData.
  u8 *masks = t.block.pAddress + SA_DICT_HEAD_SIZE;
  HILayout_SetU32(masks, 0, 0x11);
  // HILayout_SetU32 takes a byte offset, hence the factor of 4 for the last mask.
  HILayout_SetU32(masks, (SA_DICT_MASKS - 1) * 4, 0x22);
  // Id 256 owns mask 0, so the mask index is id - 256. The rows sit on both edges: 255 and 256 +
  // SA_DICT_MASKS are one step outside and read as 0.
  struct {
    u16 id;
    u32 mask;
  } const cases[] = {{256, 0x11}, {255, 0}, {0, 0}, {256 + SA_DICT_MASKS - 1, 0x22}, {256 + SA_DICT_MASKS, 0},
                     {0xFFFF, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(SADict_GetAssistCode(&t.dict, c.id), c.mask);
  }
  EXPECT_EQ(SADict_GetAssistCode(nullptr, 256), 0u);
  EXPECT_EQ(SADict_GetSize(), 99008u);
}

TEST(SADict, BuildDictFormatsOnlyBlocksItCanHold) {
  std::vector<u64> small = kq_test::AssistWords(SA_DICT_SIZE - 1),
                   large = kq_test::AssistWords(SA_DICT_SIZE + 8);
  _KQ_BLOCK shortBlock = kq_test::BlockOf(small, SA_DICT_SIZE - 1);
  _KQ_BLOCK unknown = kq_test::BlockOf(large, KQ_BLOCK_SIZE_UNKNOWN);
  _KQ_BLOCK none = {nullptr, SA_DICT_SIZE};
  EXPECT_EQ(SADict_BuildDict(&shortBlock), 0u);
  EXPECT_EQ(SADict_BuildDict(&unknown), 0u) << "an unknown length cannot be cleared";
  EXPECT_EQ(SADict_BuildDict(&none), 0u);
  EXPECT_EQ(SADict_BuildDict(nullptr), 0u);
  // A larger block formatted the same way says 99008 and so is no table.
  large.assign(large.size(), ~0ull);
  // The words were just filled with ones, so a zero in the last of them can only come from
  // SADict_BuildDict clearing the length it was given, not just the 99008 bytes of the table.
  _KQ_BLOCK bigger = kq_test::BlockOf(large, SA_DICT_SIZE + 8);
  EXPECT_EQ(SADict_BuildDict(&bigger), 1u);
  EXPECT_EQ(large.back(), 0u) << "the whole block is zeroed";
  EXPECT_EQ(SADict_CheckBlock(&bigger), KQ_BLOCK_ERR_SIZE);
  // The same bytes under their proper length are a valid table, which shows that the refusal above
  // came from the length alone.
  _KQ_BLOCK exact = kq_test::BlockOf(large, SA_DICT_SIZE);
  EXPECT_EQ(SADict_IsValidBlock(&exact), 1u);
}

TEST(SADict, CorruptBlocksAreRefused) {
  // A row starts from a valid table and gives the values to write over it. The first row agrees
  // with itself, one mask more and 4 bytes more, and is still refused, because the format has one
  // fixed size. With an unknown length the header's own size is what gets checked.
  struct {
    const char *name;
    u32 size;        // the block's length as given
    u32 headerSize;  // written at offset 4
    u16 masks;
    u16 firstId;
    u32 reason;
  } const cases[] = {
      {"a table of 99,012 bytes", SA_DICT_SIZE + 4, SA_DICT_SIZE + 4, SA_DICT_MASKS + 1, 256,
       KQ_BLOCK_ERR_LAYOUT},
      {"a wrong mask count", SA_DICT_SIZE, SA_DICT_SIZE, SA_DICT_MASKS - 1, 256, KQ_BLOCK_ERR_LAYOUT},
      {"another first id", SA_DICT_SIZE, SA_DICT_SIZE, SA_DICT_MASKS, 257, KQ_BLOCK_ERR_LAYOUT},
      {"unknown length, another header size", KQ_BLOCK_SIZE_UNKNOWN, SA_DICT_SIZE + 4, SA_DICT_MASKS, 256,
       KQ_BLOCK_ERR_LAYOUT},
      {"unknown length, a wrong mask count", KQ_BLOCK_SIZE_UNKNOWN, SA_DICT_SIZE, 1, 256,
       KQ_BLOCK_ERR_LAYOUT},
      {"unknown length, a header size below the header", KQ_BLOCK_SIZE_UNKNOWN, 8, SA_DICT_MASKS, 256,
       KQ_BLOCK_ERR_SIZE},
      {"header size not the block's", SA_DICT_SIZE, SA_DICT_SIZE + 4, SA_DICT_MASKS, 256, KQ_BLOCK_ERR_SIZE},
      {"unknown length, the fixed format", KQ_BLOCK_SIZE_UNKNOWN, SA_DICT_SIZE, SA_DICT_MASKS, 256,
       KQ_BLOCK_OK},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Eight bytes more than a table needs, so that the row claiming SA_DICT_SIZE + 4 still
    // describes memory the vector owns.
    std::vector<u64> w = kq_test::AssistWords(SA_DICT_SIZE + 8);
    _KQ_BLOCK b = kq_test::BlockOf(w, SA_DICT_SIZE);
    ASSERT_EQ(SADict_BuildDict(&b), 1u);
    kq_test::Patch32(w, SA_HEAD_SIZE, c.headerSize);
    kq_test::Patch16(w, SA_HEAD_MASKS, c.masks);
    kq_test::Patch16(w, SA_HEAD_FIRST_ID, c.firstId);
    // The length changes only after formatting, since SADict_BuildDict refuses an unknown length.
    b.nSize = c.size;
    EXPECT_EQ(SADict_CheckBlock(&b), c.reason) << KQBlockView_ReasonName(SADict_CheckBlock(&b));
    // Left uninitialized on purpose of the check below: a refused SADict_Initialize must still
    // leave a handle that reads as 0.
    _SA_DICT d;
    EXPECT_EQ(SADict_Initialize(&d, &b), c.reason == KQ_BLOCK_OK ? 1u : 0u);
    if (c.reason != KQ_BLOCK_OK) {
      EXPECT_EQ(SADict_GetAssistCode(&d, 256), 0u);
    }
  }
  std::vector<u64> w = kq_test::AssistWords();
  _KQ_BLOCK b = kq_test::BlockOf(w, SA_DICT_SIZE);
  ASSERT_EQ(SADict_BuildDict(&b), 1u);
  kq_test::Patch32(w, SA_HEAD_MAGIC, SA_DICT_MAGIC + 1);
  EXPECT_EQ(SADict_CheckBlock(&b), KQ_BLOCK_ERR_MAGIC);
}

TEST(SADict, OpensThroughTheRegistry) {
  Table t;
  // A mark in the mask of id 256, read back at the end to show that the registry's handle sees
  // this very block.
  HILayout_SetU32(t.block.pAddress + SA_DICT_HEAD_SIZE, 0, 0x40);
  kq_test::KernelBlock mem(KQDict_GetInstanceSize(0));
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(mem.data(), (u32)mem.size, 0);
  std::vector<u64> bad = kq_test::AssistWords();
  // The first block was never formatted and must be refused. The second uses the same id, so its
  // success also shows that a refused block does not occupy the id.
  _KQ_DICT_BLOCK d[2] = {{KQ_DICT_ID_SP_ASSIST, 0, kq_test::BlockOf(bad, SA_DICT_SIZE)},
                         {KQ_DICT_ID_SP_ASSIST, 0, t.block}};
  KQDict_AddDict(reg, d, 1);
  EXPECT_EQ(KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_SP_ASSIST), nullptr);
  KQDict_AddDict(reg, d + 1, 1);
  _KQ_DICT_ITEM *item = KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_SP_ASSIST);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(SADict_GetAssistCode((const _SA_DICT *)item->pState, 256), 0x40u);
}

// The default table the build writes: 林 is 木 木, both read mu.
TEST(SADict, DefaultTable) {
  std::ifstream f(KQ_SPASSIST_IMAGE, std::ios::binary);
  ASSERT_TRUE(f) << KQ_SPASSIST_IMAGE;
  std::vector<u64> w = kq_test::AssistWords();
  f.read(reinterpret_cast<char *>(w.data()), SA_DICT_SIZE);
  ASSERT_EQ(f.gcount(), (std::streamsize)SA_DICT_SIZE);
  // Nothing may follow the table, so the file is exactly SA_DICT_SIZE bytes long.
  EXPECT_EQ(f.peek(), EOF);
  _KQ_BLOCK b = kq_test::BlockOf(w, SA_DICT_SIZE);
  _SA_DICT d;
  ASSERT_EQ(SADict_Initialize(&d, &b), 1u);
  _PY_ENCODE_HANDLE enc = Encode();
  // Both parts give the letter m, and the same bit set twice is one bit: 1 << 12.
  EXPECT_EQ(SADict_GetAssistCode(&d, PYEncode_GetDefEncodeId(&enc, kLin)), 1u << ('m' - 'a'));
}

}  // namespace
