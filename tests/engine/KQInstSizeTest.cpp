// Capacity levels: known rows and the fallback to row 0.
#include <gtest/gtest.h>

#include "KQInstSize.h"

// Runs six capacity levels through the five limit getters; levels 7 and 0xFFFFFFFF must give the
// same numbers as level 0.
TEST(KQInstSize, LevelsAndFallback) {
  struct Case {
    u32 level;
    u8 keys;
    u16 cands;
    u8 depth;
    u8 dicts;
    u16 name;
  } cases[] = {
      {0, 64, 512, 32, 64, 32}, {1, 64, 1024, 64, 64, 32}, {2, 64, 512, 32, 64, 32},
      {3, 64, 256, 32, 64, 16}, {7, 64, 512, 32, 64, 32},  {0xFFFFFFFF, 64, 512, 32, 64, 32},
  };
  for (auto &c : cases) {
    // Puts the level into a failure message, since the checks below are the same lines for each
    // row.
    SCOPED_TRACE(c.level);
    EXPECT_EQ(KQInstSize_GetInputMaxLen(c.level), c.keys);
    EXPECT_EQ(KQInstSize_GetCandMaxNum(c.level), c.cands);
    EXPECT_EQ(KQInstSize_GetSentDepthMaxNum(c.level), c.depth);
    EXPECT_EQ(KQInstSize_GetDictMaxNum(c.level), c.dicts);
    EXPECT_EQ(KQInstSize_GetNameMaxNum(c.level), c.name);
  }
}
