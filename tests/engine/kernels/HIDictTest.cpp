// Character information dictionary: the lookups on small blocks laid out
// with the stored layout, corrupt blocks one field at a time, the registry
// entry, and the file the build writes.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "HIDict.h"
#include "HIDictFixture.h"
#include "KQBlockView.h"
#include "KQDict.h"
#include "KernelBlock.h"
#include "PYEncode.h"

namespace {

using kq_test::HIFixture;
using kq_test::HIRecord;

// Ids of the fixture: 256.. with a few readings of interest.
constexpr u16 kYi = 256;      // 1, 2, 1
// kYi takes code positions 1 to 3 and its 0 position 4, so these strokes sit at 5 to 11. A group
// holds eight codes of three bits, so the first three strokes come from positions 5 to 7 and the
// other four from the next group.
constexpr u16 kLong = 257;    // seven strokes: crosses into the second group
constexpr u16 kTwoAlt = 258;  // two decompositions
constexpr u16 kNone = 259;    // no strokes, no components
constexpr u16 kShared = 260;  // the same list and strokes as kTwoAlt

// The order of the records fixes where their codes and units land, and later tests use those
// positions as plain numbers. Putting a record in front of kTwoAlt, or changing the length of one
// before it, moves position 13 and unit 7 and breaks kShared.
HIFixture Sample() {
  HIFixture f;
  f.aRecords = {
      {kYi, 4, {1, 2, 1}, {300, 301}},
      {kLong, 2, {5, 4, 3, 2, 1, 5, 4}, {0x80 | 0x40 | 3, 302}},
      {kTwoAlt, 1, {2, 2}, {300, 301, HI_UNIT_SPACE, 302}},
      {kNone, 5, {}, {}},
  };
  // kShared: kTwoAlt's strokes and list (pointer and index known from the
  // layout: kYi's 3 codes + 0 from position 1, kLong's 7 + 0, kTwoAlt at 13;
  // units: kYi 1..3, kLong 4..6, kTwoAlt 7..11).
  f.aRecords.push_back({kShared, 3, {}, {}, 13, 7});
  // An entry has a pinyin id in the upper 16 bits and the component's unit in the lower 16. 300 is
  // entered twice, with 77 and then 79, so that a lookup shows which one it takes; 301 is left out
  // to give the answer for a missing entry.
  f.aMap = {(u32)77 << 16 | 300, (u32)78 << 16 | 302, (u32)79 << 16 | 300};
  return f;
}

// Keeps the block's memory next to the dictionary opened on it. The dictionary reads its sections
// in place, so words has to live as long as dict, and a copy of this struct would still point into
// the first one's vector.
struct Opened {
  std::vector<u64> words;
  _HI_DICT dict;
  explicit Opened(const HIFixture &f) : words(f.Build()) {
    _KQ_BLOCK b = kq_test::HIBlockOf(words);
    EXPECT_EQ(HIDict_CheckBlock(&b), KQ_BLOCK_OK);
    EXPECT_EQ(HIDict_Initialize(&dict, &b), 1u);
  }
};

// Takes n strokes and the 0 behind them, so a missing terminator shows up as a difference. The
// caller passes the expected count, not the returned one, which keeps the copy inside the buffer
// when a lookup answers something unexpected.
std::vector<u8> Strokes(const u8 *buf, u8 n) { return std::vector<u8>(buf, buf + n + 1); }

TEST(HIDict, StrokeSequences) {
  Opened o(Sample());
  struct {
    const char *name;
    u16 id;
    // Size of the buffer in codes with the terminator counted, so at most max - 1 strokes come
    // back. For kYi's 1, 2, 1 a max of 3 gives 1, 2, 0 and the count 2; the whole sequence needs
    // 4.
    u16 max;
    u8 count;
    std::vector<u8> buffer;  // with the terminator
  } const cases[] = {
      {"1, 2, 1 then 0", kYi, 64, 3, {1, 2, 1, 0}},
      {"crossing into the next 24-bit group", kLong, 64, 7, {5, 4, 3, 2, 1, 5, 4, 0}},
      {"maximum 2: one stroke and the terminator", kYi, 2, 1, {1, 0}},
      {"maximum 1: the terminator alone", kYi, 1, 0, {0}},
      {"maximum at the sequence's length", kYi, 3, 2, {1, 2, 0}},
      {"a reading sharing another's sequence", kShared, 64, 2, {2, 2, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    u8 buf[80];
    memset(buf, 0xA5, sizeof buf);
    EXPECT_EQ(HIDict_GetStroke(&o.dict, c.id, buf, c.max), c.count);
    EXPECT_EQ(Strokes(buf, c.count), c.buffer);
    EXPECT_EQ(buf[c.count + 1], 0xA5) << "nothing written past the terminator";
    EXPECT_EQ(HIDict_GetStroke(&o.dict, c.id, nullptr, c.max), c.count) << "the count without a buffer";
    EXPECT_EQ(HIDict_GetAllStroke(&o.dict, c.id, buf, c.max), c.count);
    EXPECT_EQ(HIDict_GetStandardStroke(&o.dict, c.id, buf, c.max), c.count);
  }
  EXPECT_EQ(HIDict_GetStandardStrokeLenth(&o.dict, kLong), 7u);
}

TEST(HIDict, LookupsOutsideTheRecordsAnswerNothing) {
  Opened o(Sample());
  struct {
    const char *name;
    const _HI_DICT *dict;
    u16 id;
    u16 max;
  } const cases[] = {
      {"no dictionary", nullptr, kYi, 64},
      {"below the first id", &o.dict, 255, 64},
      {"beyond the records", &o.dict, (u16)(256 + 16), 64},
      {"the largest id", &o.dict, 0xFFFF, 64},
      {"no strokes", &o.dict, kNone, 64},
      {"maximum 0", &o.dict, kYi, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    kq_test::OutBuffer units;
    u8 buf[8];
    memset(buf, 0xA5, sizeof buf);
    EXPECT_EQ(HIDict_GetStroke(c.dict, c.id, buf, c.max), 0u);
    EXPECT_EQ(buf[0], 0xA5) << "nothing written";
    // The checks further down take no maximum or pass 32, so they would find kYi's real record,
    // with three strokes and tone 4. This case therefore ends after the two lookups that take the
    // 0.
    if (c.max == 0) {
      EXPECT_EQ(HIDict_GetHanUnit(c.dict, c.id, units.units, 0), 0u);
      EXPECT_TRUE(units.Untouched());
      continue;
    }
    EXPECT_EQ(HIDict_GetStandardStrokeLenth(c.dict, c.id), 0u);
    // kNone has a record, only without strokes and list. Its tone is 5, and the component lookup
    // writes a terminator for it, so the checks meant for an id without a record do not fit.
    if (c.id == kNone) continue;
    EXPECT_EQ(HIDict_GetHanUnit(c.dict, c.id, units.units, 32), 0u);
    EXPECT_TRUE(units.Untouched());
    EXPECT_EQ(HIDict_GetTone(c.dict, c.id), 0u);
  }
  EXPECT_EQ(HIDict_GetTone(&o.dict, kYi), 4u);
  EXPECT_EQ(HIDict_GetTone(&o.dict, kNone), 5u);
}

TEST(HIDict, ComponentListsAndReadings) {
  Opened o(Sample());
  struct {
    const char *name;
    u16 id;
    u8 max;
    std::vector<u16> units;  // with the terminator
  } const cases[] = {
      {"two components", kYi, 32, {300, 301, 0}},
      {"a stroke run and a component", kLong, 32, {0xC3, 302, 0}},
      {"two alternatives, the space included", kTwoAlt, 32, {300, 301, 0x20, 302, 0}},
      {"shared with another reading", kShared, 32, {300, 301, 0x20, 302, 0}},
      {"cut by the maximum", kTwoAlt, 3, {300, 301, 0}},
      {"maximum 1", kTwoAlt, 1, {0}},
      {"no list", kNone, 32, {0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    kq_test::OutBuffer out;
    u8 n = HIDict_GetHanUnit(&o.dict, c.id, out.units, c.max);
    ASSERT_EQ(n + 1u, c.units.size());
    EXPECT_EQ(std::vector<u16>(out.units, out.units + n + 1), c.units);
    EXPECT_EQ(out.units[n + 1], 0xA5A5) << "nothing past the terminator";
  }
  EXPECT_EQ(HIDict_GetPinyinId(&o.dict, 300), 77u) << "the first entry wins";
  EXPECT_EQ(HIDict_GetPinyinId(&o.dict, 302), 78u);
  EXPECT_EQ(HIDict_GetPinyinId(&o.dict, 301), 0u);
  EXPECT_EQ(HIDict_GetPinyinId(nullptr, 300), 0u);
}

// One field per case, from the valid sample; refused with the reason, or
// opened and read within bounds.
TEST(HIDict, CorruptBlocksAreRefused) {
  struct {
    const char *name;
    void (*patch)(std::vector<u64> &w);
    u32 reason;
  } const cases[] = {
      {"record size 2", [](std::vector<u64> &w) { kq_test::Patch16(w, HI_HEAD_RECORD_SIZE, 2); },
       KQ_BLOCK_ERR_LENGTH},
      {"record size 5", [](std::vector<u64> &w) { kq_test::Patch16(w, HI_HEAD_RECORD_SIZE, 5); },
       KQ_BLOCK_ERR_LENGTH},
      {"records before the end of the header",
       [](std::vector<u64> &w) { kq_test::Patch32(w, HI_HEAD_RECORDS, 60); }, KQ_BLOCK_ERR_ORDER},
      {"strokes before the records", [](std::vector<u64> &w) { kq_test::Patch32(w, HI_HEAD_STROKES, 32); },
       KQ_BLOCK_ERR_ORDER},
      {"components before the strokes",
       [](std::vector<u64> &w) {
         kq_test::Patch32(w, HI_HEAD_COMPONENTS,
                          HILayout_U32(reinterpret_cast<u8 *>(w.data()), HI_HEAD_STROKES) - 2);
       },
       KQ_BLOCK_ERR_ORDER},
      {"the map past the end",
       [](std::vector<u64> &w) {
         kq_test::Patch32(w, HI_HEAD_MAP_END,
                          HILayout_U32(reinterpret_cast<u8 *>(w.data()), HI_HEAD_SIZE) + 4);
       },
       KQ_BLOCK_ERR_BOUNDS},
      {"a section offset near 4 GiB",
       [](std::vector<u64> &w) { kq_test::Patch32(w, HI_HEAD_MAP, 0xFFFFFFFCu); }, KQ_BLOCK_ERR_BOUNDS},
      {"a reading map of odd size",
       [](std::vector<u64> &w) {
         kq_test::Patch32(w, HI_HEAD_MAP_END,
                          HILayout_U32(reinterpret_cast<u8 *>(w.data()), HI_HEAD_MAP_END) - 2);
       },
       KQ_BLOCK_ERR_LENGTH},
      {"wrong magic", [](std::vector<u64> &w) { kq_test::Patch32(w, HI_HEAD_MAGIC, 0x41534345u); },
       KQ_BLOCK_ERR_MAGIC},
      {"header size one more than the block",
       [](std::vector<u64> &w) {
         kq_test::Patch32(w, HI_HEAD_SIZE, HILayout_U32(reinterpret_cast<u8 *>(w.data()), HI_HEAD_SIZE) + 1);
       },
       KQ_BLOCK_ERR_SIZE},
  };
  const std::vector<u64> good = Sample().Build();
  const u32 size = kq_test::HIBlockSize(good);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u64> w = good;
    // One spare word lies behind the block's stated end. The cases that claim one or four bytes
    // too many then still point at memory the vector owns, and the refusal has to come from the
    // comparison of sizes.
    w.resize(w.size() + 1, 0);
    c.patch(w);
    _KQ_BLOCK b = kq_test::BlockOf(w, size);
    EXPECT_EQ(HIDict_CheckBlock(&b), c.reason) << KQBlockView_ReasonName(HIDict_CheckBlock(&b));
    EXPECT_EQ(HIDict_IsValidBlock(&b), 0u);
    _HI_DICT d;
    // Filled with non-zero bytes so that the null pointer checked below can only come from
    // HIDict_Initialize clearing the structure when it refuses the block.
    memset(&d, 0x5A, sizeof d);
    EXPECT_EQ(HIDict_Initialize(&d, &b), 0u);
    EXPECT_EQ(d.stRecords.pData, nullptr) << "a refused block leaves a cleared dictionary";
    EXPECT_EQ(HIDict_GetTone(&d, kYi), 0u);
  }
  std::vector<u64> w = good;
  _KQ_BLOCK shorter = kq_test::BlockOf(w, size - 1), unknown = kq_test::BlockOf(w, KQ_BLOCK_SIZE_UNKNOWN);
  EXPECT_EQ(HIDict_CheckBlock(&shorter), KQ_BLOCK_ERR_SIZE);
  EXPECT_EQ(HIDict_CheckBlock(&unknown), KQ_BLOCK_OK) << "an unknown length takes the header's";
  EXPECT_EQ(HIDict_CheckBlock(nullptr), KQ_BLOCK_ERR_NONE);
}

// Blocks that open but point outside their sections: every read stays in.
// The sample lays out 16 codes and 12 units; 16 records end at 160, so 32
// codes fill 4 whole groups up to 172, and 14 units end at 200, both on a
// 4-byte boundary: no padding follows, and the last sequence and the last
// list run off their sections.
TEST(HIDict, BrokenPointersAreReadWithinBounds) {
  HIFixture f = Sample();
  // The 16 codes added below take positions 16 to 31, so a sequence from 26 has six strokes and
  // then the section's end, with no 0 in between.
  f.aRecords.push_back({262, 1, {}, {}, 26});        // runs off the stroke section
  f.aRecords.push_back({263, 1, {}, {}, 0xFFFFF0});  // a group far outside
  // The sample's units take indexes 0 to 11 and the two added below 12 and 13, so this list starts
  // at 400 and meets the end of its section after 401.
  f.aRecords.push_back({264, 1, {}, {}, 0, 12});     // the unterminated last list
  f.aExtraCodes.assign(16, 3);
  f.aExtraUnits = {400, 401};
  std::vector<u64> w = f.Build();
  _KQ_BLOCK b = kq_test::HIBlockOf(w);
  const u8 *p = reinterpret_cast<const u8 *>(w.data());
  // Both offsets are derived: four groups of three bytes from 160 give 172, and 14 units of two
  // bytes from there give 200. If they moved, there could be padding behind the last code or unit,
  // and the reads would no longer run straight off the sections.
  ASSERT_EQ(HILayout_U32(p, HI_HEAD_COMPONENTS), 172u);
  ASSERT_EQ(HILayout_U32(p, HI_HEAD_MAP), 200u);
  _HI_DICT d;
  ASSERT_EQ(HIDict_Initialize(&d, &b), 1u);
  u8 buf[80];
  for (u16 id : {(u16)262, (u16)263}) {
    SCOPED_TRACE(id);
    memset(buf, 0xA5, sizeof buf);
    EXPECT_EQ(HIDict_GetStroke(&d, id, buf, 64), HI_DICT_STROKE_BROKEN);
    EXPECT_EQ(buf[0], 0u) << "an empty, terminated buffer";
    EXPECT_EQ(buf[1], 0xA5);
    EXPECT_EQ(HIDict_GetStroke(&d, id, nullptr, 64), HI_DICT_STROKE_BROKEN);
    EXPECT_EQ(HIDict_GetStandardStrokeLenth(&d, id), 0u) << "255 is never a count";
    EXPECT_EQ(HIDict_GetStroke(&d, id, buf, 0), 0u);
  }
  // A cut before the end reads within bounds and is no error.
  EXPECT_EQ(HIDict_GetStroke(&d, 262, buf, 3), 2u);

  kq_test::OutBuffer out;
  EXPECT_EQ(HIDict_GetHanUnit(&d, 264, out.units, 32), 2u);
  EXPECT_EQ(std::vector<u16>(out.units, out.units + 3), (std::vector<u16>{400, 401, 0}))
      << "cut and terminated";
  EXPECT_EQ(out.units[3], 0xA5A5);
  // A list index beyond the section reads as no list.
  HILayout_SetU16(reinterpret_cast<u8 *>(w.data()) + HI_DICT_HEAD_SIZE + (264 - 256) * HI_DICT_RECORD_SIZE,
                  HI_RECORD_COMPONENT, 0xFFFF);
  // The record was changed after HIDict_Initialize and the open dictionary sees it, since it reads
  // records from the block's memory. The 400 left in the buffer by the call before must be
  // replaced by the terminator.
  EXPECT_EQ(HIDict_GetHanUnit(&d, 264, out.units, 32), 0u);
  EXPECT_EQ(out.units[0], 0u);
}

TEST(HIDict, OpensThroughTheRegistry) {
  std::vector<u64> good = Sample().Build(), bad = Sample().Build();
  kq_test::Patch32(bad, HI_HEAD_MAGIC, 0);
  kq_test::KernelBlock mem(KQDict_GetInstanceSize(0));
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(mem.data(), (u32)mem.size, 0);
  ASSERT_NE(reg, nullptr);
  _KQ_DICT_BLOCK d[2] = {{KQ_DICT_ID_HANINFO, 0, kq_test::HIBlockOf(bad)},
                         {KQ_DICT_ID_HANINFO, 0, kq_test::HIBlockOf(good)}};
  KQDict_AddDict(reg, d, 1);
  EXPECT_EQ(KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_HANINFO), nullptr) << "a refused block registers nothing";
  KQDict_AddDict(reg, d + 1, 1);
  _KQ_DICT_ITEM *item = KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_HANINFO);
  ASSERT_NE(item, nullptr);
  u8 buf[8];
  EXPECT_EQ(HIDict_GetStroke((const _HI_DICT *)item->pState, kYi, buf, 8), 3u);
}

// The file the build writes, from the committed tables.
class HIDictFile : public ::testing::Test {
 protected:
  // The file is opened at its end so that tellg gives the length, and the seek back to 0 must come
  // before the read. words is rounded up to whole 8-byte units, 13 bytes giving 2, but the block
  // gets the exact length n because it is compared with the size in the header. A failed ASSERT
  // here keeps the test body from running.
  void SetUp() override {
    std::ifstream f(KQ_HANINFO_IMAGE, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(f) << KQ_HANINFO_IMAGE;
    size_t n = (size_t)f.tellg();
    words.assign((n + 7) / 8, 0);
    f.seekg(0);
    f.read(reinterpret_cast<char *>(words.data()), (std::streamsize)n);
    block = kq_test::BlockOf(words, (u32)n);
    ASSERT_EQ(HIDict_Initialize(&dict, &block), 1u);
    ASSERT_TRUE(PYEncode_Initialize(&enc, PYEncode_GetEncodeData()));
  }
  u16 Id(u16 c) { return PYEncode_GetDefEncodeId(&enc, c); }
  std::vector<u8> StrokesOf(u16 c) {
    u8 buf[80];
    // The broken value is 255, more than the 80 bytes of buf, so it has to become an empty result
    // before n is used as a length.
    u8 n = HIDict_GetStroke(&dict, Id(c), buf, 80);
    return std::vector<u8>(buf, buf + (n == HI_DICT_STROKE_BROKEN ? 0 : n));
  }
  std::vector<u16> UnitsOf(u16 c) {
    u16 buf[64];
    u8 n = HIDict_GetHanUnit(&dict, Id(c), buf, 64);
    return std::vector<u16>(buf, buf + n);
  }
  std::vector<u64> words;
  _KQ_BLOCK block{};
  _HI_DICT dict{};
  _PY_ENCODE_HANDLE enc{};
};

TEST_F(HIDictFile, HoldsEveryReadingWithItsStrokesAndComponents) {
  const _PY_ENCODE_DATA *d = PYEncode_GetEncodeData();
  // The Han ids follow the alphabetic ones, so the loop starts at nAlphaItemTotal. A tone of 0 is
  // what an id without a record answers, so the range 1 to 5 also shows that the record exists.
  for (u32 id = d->nAlphaItemTotal; id < d->nEncodeItemTotal; id++) {
    u8 tone = HIDict_GetTone(&dict, (u16)id);
    ASSERT_TRUE(tone >= 1 && tone <= 5) << "every Han encode id has a record with a tone: " << id;
    u16 units[64];
    u8 n = HIDict_GetHanUnit(&dict, (u16)id, units, 64);
    for (u8 k = 0; k < n; k++) {
      bool run =
          units[k] >= HI_UNIT_RUN_FIRST && units[k] <= HI_UNIT_RUN_LAST && (units[k] & HI_RUN_COUNT_MASK);
      ASSERT_TRUE(run || units[k] == HI_UNIT_SPACE || PYEncode_IsHan(&enc, units[k]))
          << id << " unit " << units[k];
    }
  }
  EXPECT_EQ(StrokesOf(0x4E00), (std::vector<u8>{1}));              // 一
  EXPECT_EQ(StrokesOf(0x5341), (std::vector<u8>{1, 2}));           // 十
  EXPECT_EQ(StrokesOf(0x51FA), (std::vector<u8>{5, 2, 2, 5, 2}));  // 出, the mainland order
  // Lists hold encode ids, not character codes, so the expected unit has to go through Id as well.
  const u16 mu = Id(0x6728);                                       // 木
  EXPECT_EQ(UnitsOf(0x6797), (std::vector<u16>{mu, mu}));          // 林
  // A toneless reading: 的 de is neutral, 一 yi first tone.
  EXPECT_EQ(HIDict_GetTone(&dict, Id(0x4E00)), 1u);
  EXPECT_EQ(HIDict_GetTone(
                &dict, PYEncode_GetEncodeId(&enc, 0x7684, PYEncode_GetPinyinIdByAsciiString(&enc, "de", 2))),
            5u);
  // The common name of a radical form from the reading map: 宀 bao.
  EXPECT_EQ(HIDict_GetPinyinId(&dict, Id(0x5B80)), PYEncode_GetPinyinIdByAsciiString(&enc, "bao", 3));
}

}  // namespace
