// The checked block view on its own, over a small two-section format of
// the test's making: a 40-byte header with a version and a section table,
// an 8-byte record section and a pool. One field is changed per case and
// the exact reason asserted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "KQBlockView.h"

namespace {

constexpr u32 kMagic = 0x57540054;  // "TW"
constexpr u32 kVersion = 3;
constexpr u32 kHeader = 40;
constexpr u32 kTableAt = 16;
constexpr u32 kRecord = 8;
constexpr u32 kCountAt = 12;  // records in use

// In order: the magic, the offset of the version, the version, the header size and the flags. With
// no flag set, the magic at 0 and the size word at 4 are both checked.
const _KQ_BLOCK_FORMAT kFormat = {kMagic, 8, kVersion, kHeader, 0};

// Header: magic, size, version, count, then two table entries
// {id, offset from the data area at 40, size}: records {0, 0, 4 x 8}, pool
// {1, 32, the rest}.
struct Fixture {
  // 128 bytes give 18 words, 16 bytes more than the block. A case that claims one byte too many
  // still points at owned memory, and being made of 64-bit words the start meets the records'
  // 8-byte alignment.
  std::vector<u64> words;
  u32 size;
  explicit Fixture(u32 bytes = 128) : words(bytes / 8 + 2, 0), size(bytes) {
    Put(0, kMagic);
    Put(4, bytes);
    Put(8, kVersion);
    Put(kCountAt, 3);
    // The offsets count from the end of the header: the records cover 40 to 72, and the pool
    // starts at 40 + 32 = 72 and has 128 - 40 - 32 = 56 bytes, up to the block's end.
    Put(16, 0), Put(20, 0), Put(24, 4 * kRecord);
    Put(28, 1), Put(32, 4 * kRecord), Put(36, bytes - kHeader - 4 * kRecord);
  }
  u8 *data() { return reinterpret_cast<u8 *>(words.data()); }
  void Put(u32 at, u32 v) { std::memcpy(data() + at, &v, 4); }
  _KQ_BLOCK Block() { return {data(), size}; }
};

// How a module of this format opens it; the reason, and the sections.
struct Opened {
  u32 reason;
  _KQ_BLOCK_SECTION records, pool;
};

Opened Open(const _KQ_BLOCK &block) {
  _KQ_BLOCK_VIEW v;
  Opened o{};
  if (KQBlockView_Open(&v, &block, &kFormat)) {
    // The results of these calls are ignored because the view keeps its first failure and later
    // calls do not replace it. The records must be opened before the pool, as a section may not
    // start before the end of the previous one. 8 and 2 are the alignments; 0 and 1 are the
    // entries and the ids expected in them.
    KQBlockView_TableSection(&v, kTableAt, kHeader, 0, 0, 8, &o.records);
    KQBlockView_TableSection(&v, kTableAt, kHeader, 1, 1, 2, &o.pool);
    KQBlockView_Count(&v, KQBlockView_U32(&v, kCountAt), KQBlockView_Capacity(&o.records, kRecord));
  }
  o.reason = KQBlockView_Reason(&v);
  return o;
}

TEST(KQBlockView, OpensAValidBlock) {
  Fixture f;
  Opened o = Open(f.Block());
  ASSERT_EQ(o.reason, KQ_BLOCK_OK) << KQBlockView_ReasonName(o.reason);
  EXPECT_EQ(o.records.pData, f.data() + 40);
  EXPECT_EQ(o.records.nSize, 32u);
  EXPECT_EQ(o.pool.pData, f.data() + 72);
  EXPECT_EQ(o.pool.nOffset, 72u);
  EXPECT_EQ(o.pool.nSize, 128u - 72u);
  EXPECT_EQ(KQBlockView_Capacity(&o.records, kRecord), 4u);
}

TEST(KQBlockView, RefusesOneBadFieldWithItsReason) {
  struct Case {
    const char *name;
    // Gets the block's bytes and the descriptor, since some cases corrupt the header and others
    // only what the caller says about address and length. The descriptor points into the fixture's
    // words, so a Put made after Block() is still seen through it.
    std::function<void(Fixture &, _KQ_BLOCK &)> change;
    u32 reason;
  } cases[] = {
      {"null address", [](Fixture &, _KQ_BLOCK &b) { b.pAddress = nullptr; }, KQ_BLOCK_ERR_NONE},
      {"size 0", [](Fixture &, _KQ_BLOCK &b) { b.nSize = 0; }, KQ_BLOCK_ERR_NONE},
      {"misaligned address", [](Fixture &, _KQ_BLOCK &b) { b.pAddress += 2; }, KQ_BLOCK_ERR_ALIGN},
      {"shorter than the header", [](Fixture &, _KQ_BLOCK &b) { b.nSize = kHeader - 1; }, KQ_BLOCK_ERR_SHORT},
      {"magic", [](Fixture &f, _KQ_BLOCK &) { f.Put(0, kMagic + 1); }, KQ_BLOCK_ERR_MAGIC},
      {"version", [](Fixture &f, _KQ_BLOCK &) { f.Put(8, kVersion + 1); }, KQ_BLOCK_ERR_VERSION},
      {"one byte shorter than the header says", [](Fixture &, _KQ_BLOCK &b) { b.nSize -= 1; },
       KQ_BLOCK_ERR_SIZE},
      {"one byte longer than the header says", [](Fixture &, _KQ_BLOCK &b) { b.nSize += 1; },
       KQ_BLOCK_ERR_SIZE},
      {"unknown length, header size below the header",
       [](Fixture &f, _KQ_BLOCK &b) {
         b.nSize = KQ_BLOCK_SIZE_UNKNOWN;
         f.Put(4, kHeader - 4);
       },
       KQ_BLOCK_ERR_SIZE},
      {"unknown length, pool past the header's size",
       [](Fixture &f, _KQ_BLOCK &b) {
         b.nSize = KQ_BLOCK_SIZE_UNKNOWN;
         f.Put(4, 100);  // the memory is longer, the block says 100
       },
       KQ_BLOCK_ERR_BOUNDS},
      {"section id", [](Fixture &f, _KQ_BLOCK &) { f.Put(28, 7); }, KQ_BLOCK_ERR_LAYOUT},
      {"pool past the end", [](Fixture &f, _KQ_BLOCK &) { f.Put(36, 128 - 72 + 1); }, KQ_BLOCK_ERR_BOUNDS},
      {"pool offset wraps in 32 bits",
       [](Fixture &f, _KQ_BLOCK &) {
         // 40 + 0xFFFFFFF0 wraps to 24 and 0x20 more ends at 56, which a 32-bit sum would take for
         // a range inside the block.
         f.Put(32, 0xFFFFFFF0u);
         f.Put(36, 0x20);
       },
       KQ_BLOCK_ERR_BOUNDS},
      {"pool overlaps the records", [](Fixture &f, _KQ_BLOCK &) { f.Put(32, 4 * kRecord - 2); },
       KQ_BLOCK_ERR_ORDER},
      {"records after the pool",
       [](Fixture &f, _KQ_BLOCK &) {
         // The two ranges do not overlap and both lie inside the block; the reason is only that
         // the pool, opened second, starts at 40, before the records' end at 120.
         f.Put(20, 48), f.Put(24, 32);  // records at 88..120
         f.Put(32, 0), f.Put(36, 48);   // pool at 40..88
       },
       KQ_BLOCK_ERR_ORDER},
      {"misaligned records", [](Fixture &f, _KQ_BLOCK &) { f.Put(20, 4); }, KQ_BLOCK_ERR_ALIGN},
      {"count above the records' capacity", [](Fixture &f, _KQ_BLOCK &) { f.Put(kCountAt, 5); },
       KQ_BLOCK_ERR_COUNT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    _KQ_BLOCK b = f.Block();
    c.change(f, b);
    Opened o = Open(b);
    EXPECT_EQ(o.reason, c.reason) << KQBlockView_ReasonName(o.reason);
  }
}

TEST(KQBlockView, TakesTheHeadersSizeForAnUnknownLength) {
  Fixture f;
  _KQ_BLOCK b = {f.data(), KQ_BLOCK_SIZE_UNKNOWN};
  Opened o = Open(b);
  ASSERT_EQ(o.reason, KQ_BLOCK_OK);
  EXPECT_EQ(o.pool.nSize, 128u - 72u);
}

TEST(KQBlockView, KeepsTheFirstReasonAndReadsOnlyTheHeader) {
  Fixture f;
  _KQ_BLOCK b = f.Block();
  _KQ_BLOCK_VIEW v;
  ASSERT_EQ(KQBlockView_Open(&v, &b, &kFormat), 1u);
  EXPECT_EQ(KQBlockView_U32(&v, 8), kVersion);
  EXPECT_EQ(KQBlockView_U16(&v, 4), 128u);
  EXPECT_EQ(KQBlockView_U32(&v, kHeader - 2), 0u);  // would cross the header's end
  // The end of this read, 0xFFFFFFFE + 4, wraps to 2 in 32 bits. Like the read before, it answers
  // 0 and records no failure, as the section opened next still succeeds.
  EXPECT_EQ(KQBlockView_U32(&v, 0xFFFFFFFEu), 0u);
  // A section given directly, then one that starts inside it.
  _KQ_BLOCK_SECTION s;
  EXPECT_EQ(KQBlockView_Section(&v, kHeader, 16, 4, &s), 1u);
  // The first section ends at 56 and this one starts at 48. The refusal also clears s, which still
  // held the first section.
  EXPECT_EQ(KQBlockView_Section(&v, kHeader + 8, 8, 4, &s), 0u);
  EXPECT_EQ(s.pData, nullptr);
  EXPECT_EQ(KQBlockView_Fail(&v, KQ_BLOCK_ERR_KIND), 0u);
  EXPECT_EQ(KQBlockView_Reason(&v), KQ_BLOCK_ERR_ORDER);
  // Refuse gives back the reason the view already holds, not the one passed in, while Fail above
  // gives back 0.
  EXPECT_EQ(KQBlockView_Refuse(&v, KQ_BLOCK_ERR_KIND), KQ_BLOCK_ERR_ORDER);
  // After a failure nothing opens and nothing is read.
  EXPECT_EQ(KQBlockView_Section(&v, 100, 4, 4, &s), 0u);
  EXPECT_EQ(KQBlockView_Count(&v, 0, 1), 0u);
  EXPECT_EQ(KQBlockView_U32(&v, 0), 0u);
  EXPECT_STREQ(KQBlockView_ReasonName(KQ_BLOCK_ERR_ORDER), "sections out of order");
  EXPECT_STREQ(KQBlockView_ReasonName(999), "unknown reason");
}

TEST(KQBlockView, RefusesAFormatWithoutHeaderAndAVersionOutsideIt) {
  Fixture f;
  _KQ_BLOCK b = f.Block();
  _KQ_BLOCK_VIEW v;
  // Four bytes of header leave no room for the size word at offset 4, so the format itself is
  // refused.
  const _KQ_BLOCK_FORMAT tiny = {kMagic, KQ_BLOCK_NO_FIELD, 0, 4, 0};
  EXPECT_EQ(KQBlockView_Open(&v, &b, &tiny), 0u);
  EXPECT_EQ(KQBlockView_Reason(&v), KQ_BLOCK_ERR_LAYOUT);
  const _KQ_BLOCK_FORMAT late = {kMagic, kHeader - 2, kVersion, kHeader, 0};
  EXPECT_EQ(KQBlockView_Open(&v, &b, &late), 0u);
  EXPECT_EQ(KQBlockView_Reason(&v), KQ_BLOCK_ERR_LAYOUT);
  const _KQ_BLOCK_FORMAT none = {kMagic, KQ_BLOCK_NO_FIELD, 0, kHeader, 0};
  // With KQ_BLOCK_NO_FIELD no version is compared, and opening again clears the failure left in v
  // by the calls before.
  EXPECT_EQ(KQBlockView_Open(&v, &b, &none), 1u);
}

// Formats without a magic or a size word: the caller's length is all there
// is, so it must be known, and a section is checked against it.
TEST(KQBlockView, FormatsWithoutMagicOrSizeTakeTheCallersLength) {
  Fixture f;
  f.Put(0, 0x12345678);  // no magic
  f.Put(4, 7);           // no size word: any value
  const _KQ_BLOCK_FORMAT bare = {0, KQ_BLOCK_NO_FIELD, 0, kHeader,
                                 KQ_BLOCK_FORMAT_NO_MAGIC | KQ_BLOCK_FORMAT_NO_SIZE};
  const _KQ_BLOCK_FORMAT sizeless = {0x12345678, KQ_BLOCK_NO_FIELD, 0, kHeader, KQ_BLOCK_FORMAT_NO_SIZE};
  // Its size word is still read, and the 7 put there fits neither the 128 bytes given nor the 40
  // of the header, so it fails with a known and with an unknown length.
  const _KQ_BLOCK_FORMAT magicless = {0, KQ_BLOCK_NO_FIELD, 0, kHeader, KQ_BLOCK_FORMAT_NO_MAGIC};
  struct {
    const char *name;
    const _KQ_BLOCK_FORMAT *format;
    u32 size;
    u32 reason;
  } const cases[] = {
      {"neither: opens on the caller's length", &bare, f.size, KQ_BLOCK_OK},
      {"no size word, the magic checked", &sizeless, f.size, KQ_BLOCK_OK},
      {"no size word, an unknown length", &sizeless, KQ_BLOCK_SIZE_UNKNOWN, KQ_BLOCK_ERR_SIZE},
      {"no magic, an unknown length", &magicless, KQ_BLOCK_SIZE_UNKNOWN, KQ_BLOCK_ERR_SIZE},
      {"no magic, the size word still checked", &magicless, f.size, KQ_BLOCK_ERR_SIZE},
      {"shorter than the header", &bare, kHeader - 4, KQ_BLOCK_ERR_SHORT},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    _KQ_BLOCK b = {f.data(), c.size};
    _KQ_BLOCK_VIEW v;
    KQBlockView_Open(&v, &b, c.format);
    EXPECT_EQ(KQBlockView_Reason(&v), c.reason);
  }
  _KQ_BLOCK b = f.Block();
  _KQ_BLOCK_VIEW v;
  ASSERT_EQ(KQBlockView_Open(&v, &b, &bare), 1u);
  _KQ_BLOCK_SECTION s;
  EXPECT_EQ(KQBlockView_Section(&v, kHeader, f.size - kHeader, 4, &s), 1u);
  // Starting at 128, right where the section before ends, it is in order, so the refusal has to
  // come from the bounds check; one byte is enough.
  EXPECT_EQ(KQBlockView_Section(&v, f.size, 1, 1, &s), 0u);
  EXPECT_EQ(KQBlockView_Reason(&v), KQ_BLOCK_ERR_BOUNDS);
}

}  // namespace
