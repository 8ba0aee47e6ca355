// The English search's tests: one expected word among a search's results.
#ifndef ENSEARCHEXPECT_H
#define ENSEARCHEXPECT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EnSearchFixture.h"

namespace kq_test {

// The word is found at its cheapest for this cost (0: not found), ending at
// `end` and tagged `tag` where those are given.
inline void EnExpectFound(const std::vector<EnFound> &found, const std::string &word, u32 cost, int end = -1,
                          int tag = -1) {
  const EnFound *f = EnFind(found, word);
  if (!cost) {
    EXPECT_EQ(f, nullptr) << word << " found at " << f->nCost;
    return;
  }
  ASSERT_NE(f, nullptr) << word << " not found";
  EXPECT_EQ(f->nCost, cost) << word;
  if (end >= 0) {
    EXPECT_EQ(f->nEnd, end) << word;
  }
  if (tag >= 0) {
    EXPECT_EQ(f->nTag, tag) << word;
  }
}

}  // namespace kq_test

#endif
