// Option record: defaults, clamps and the round trip that keeps the fields
// other owners hold.
#include <gtest/gtest.h>

#include <cstring>

#include "KQOption.h"

namespace {

// Checks the three operations on an option record: SetDefault fills it, Store takes a caller's
// record into the held one and clamps it, and Load writes the held values out to a caller's
// record. Each test builds its records on the stack, so no state passes between tests. Held
// records are given defaults before Store, because Store leaves some of their fields as they were.
TEST(KQOption, Defaults) {
  _KQ_ENGINE_OPTION o;
  // Filled with junk first, so a field that SetDefault skipped shows up: nPageSize would read
  // 0x7777 and not 5.
  std::memset(&o, 0x77, sizeof o);
  KQOption_SetDefault(&o);
  EXPECT_EQ(o.nFuzzy, 0u);
  EXPECT_EQ(o.nKeepPrefix, 1u);
  EXPECT_EQ(o.nCorrection, 1u);
  EXPECT_EQ(o.nCloudItem, 1u);
  EXPECT_EQ(o.nSPAssist, 0u);
  EXPECT_EQ(o.nReserved1, 1u);
  EXPECT_EQ(o.nLearnMultiSegment, 1u);
  EXPECT_EQ(o.nReserved2, 64);
  EXPECT_EQ(o.nPageSize, 5);
  EXPECT_EQ(o.nPhraseAsnMinSyllable, 4);
  EXPECT_EQ(o.nPhraseAsnCount, 2);
  EXPECT_EQ(o.nPhraseAsnPos, 2);
  EXPECT_EQ(o.nCloudMaxLen, 20);
  EXPECT_EQ(o.nCorrectRuleMask, 63);
  EXPECT_EQ(o.nMaxPhraseItems, 0xFFFF);
  EXPECT_EQ(o.nReserved3, 0u);
}

TEST(KQOption, StoreClamps) {
  struct Case {
    const char *name;
    u16 _KQ_ENGINE_OPTION::*field;
    u16 in, held;
  } cases[] = {
      {"page size 0", &_KQ_ENGINE_OPTION::nPageSize, 0, 1},
      {"page size 25", &_KQ_ENGINE_OPTION::nPageSize, 25, 10},
      {"page size 7", &_KQ_ENGINE_OPTION::nPageSize, 7, 7},
      {"reserved2 low", &_KQ_ENGINE_OPTION::nReserved2, 1, 32},
      {"reserved2 high", &_KQ_ENGINE_OPTION::nReserved2, 99, 64},
      {"asn min syllable low", &_KQ_ENGINE_OPTION::nPhraseAsnMinSyllable, 0, 3},
      {"asn min syllable high", &_KQ_ENGINE_OPTION::nPhraseAsnMinSyllable, 9, 5},
      {"asn count", &_KQ_ENGINE_OPTION::nPhraseAsnCount, 4, 3},
      {"asn count 0", &_KQ_ENGINE_OPTION::nPhraseAsnCount, 0, 1},
      {"asn pos 1", &_KQ_ENGINE_OPTION::nPhraseAsnPos, 1, 2},
      {"asn pos 6", &_KQ_ENGINE_OPTION::nPhraseAsnPos, 6, 5},
      {"cloud len 40", &_KQ_ENGINE_OPTION::nCloudMaxLen, 40, 32},
      {"cloud len 3", &_KQ_ENGINE_OPTION::nCloudMaxLen, 3, 16},
      {"assist match 9", &_KQ_ENGINE_OPTION::nAssistMatch, 9, 2},
      {"max phrase items 3", &_KQ_ENGINE_OPTION::nMaxPhraseItems, 3, 16},
      {"max phrase items 200", &_KQ_ENGINE_OPTION::nMaxPhraseItems, 200, 200},
      {"rule mask unclamped", &_KQ_ENGINE_OPTION::nCorrectRuleMask, 0xFFFF, 0xFFFF},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    _KQ_ENGINE_OPTION in, held, out;
    // Both records start from the defaults, so the row's field is the only one that can differ:
    // page size 25 goes in over 5 and must be held as 10.
    KQOption_SetDefault(&in);
    KQOption_SetDefault(&held);
    in.*c.field = c.in;
    KQOption_Store(&held, &in);
    EXPECT_EQ(held.*c.field, c.held);
    // No row expects 0, so a field that Load did not write fails the check below.
    std::memset(&out, 0, sizeof out);
    KQOption_Load(&held, &out);
    EXPECT_EQ(out.*c.field, c.held);
  }
}

TEST(KQOption, LoadThenStoreKeepsEveryField) {
  // A record with every field distinct and inside its range.
  _KQ_ENGINE_OPTION rec;
  for (u32 i = 0; i < 19; i++) {
    u32 v = 0x1000u + i;
    std::memcpy(reinterpret_cast<u8 *>(&rec) + 4 * i, &v, 4);
  }
  // The fields set from here on replace the 0x1000 pattern where it would be out of range;
  // nPageSize, for one, would be clamped to 10 and the final comparison would fail.
  rec.nReserved2 = 40;
  rec.nPageSize = 9;
  rec.nPhraseAsnMinSyllable = 5;
  rec.nPhraseAsnCount = 3;
  rec.nPhraseAsnPos = 4;
  rec.nCloudMaxLen = 30;
  rec.nPhraseDisplayLen = 12;
  rec.nCorrectRuleMask = 21;
  rec.nAssistMatch = 1;
  rec.nMaxPhraseItems = 99;
  rec.nReserved3 = 0x0123456789ABCDEFull;

  _KQ_ENGINE_OPTION held;
  KQOption_SetDefault(&held);
  KQOption_Store(&held, &rec);
  // The Pinyin copy holds neither field of the other owners.
  EXPECT_EQ(held.nEnAsnAfterCommit, 0u);
  EXPECT_EQ(held.nPhraseDisplayLen, 0xFFFF);

  // Starts as a copy of rec because held lacks two of its values. Load must leave those alone: if
  // it copied nPhraseDisplayLen, the 12 here would turn into 0xFFFF.
  _KQ_ENGINE_OPTION back = rec;
  KQOption_Load(&held, &back);
  EXPECT_EQ(std::memcmp(&back, &rec, sizeof rec), 0);
}

}  // namespace
