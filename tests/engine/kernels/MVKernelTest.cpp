// "v" mode kernel before its readings land: caller memory, every search
// failed, safe getters, and the two number helpers.
#include <gtest/gtest.h>

#include "KernelBlock.h"
#include "MVKernel.h"

namespace {

using kq_test::KernelBlock;
using kq_test::OutBuffer;

const u16 kInput[] = {'v', '1', '2', ':', '3', '0'};

TEST(MVKernel, InitializesInExactlyItsSize) {
  const u32 size = MVKernel_GetInstanceSize();
  EXPECT_EQ(size, 4400u);
  KernelBlock block(size);
  EXPECT_EQ(MVKernel_Initialize(nullptr, size), nullptr);
  EXPECT_EQ(MVKernel_Initialize(block.data(), size - 1), nullptr) << "one byte short";
  _MV_KERNEL *k = MVKernel_Initialize(block.data(), size);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(block.GuardIntact());
  EXPECT_EQ(MVKernel_Search(k, kInput, 6), 0u);
  EXPECT_EQ(MVKernel_GetItemTotal(k), 0u);
  EXPECT_TRUE(block.GuardIntact());
}

TEST(MVKernel, GettersAreSafeForAnyIndex) {
  KernelBlock block(MVKernel_GetInstanceSize());
  _MV_KERNEL *k = MVKernel_Initialize(block.data(), (u32)block.size);
  MVKernel_Search(k, kInput, 6);
  for (u16 i : kq_test::kIndexes) {
    SCOPED_TRACE(i);
    OutBuffer out;
    EXPECT_EQ(MVKernel_GetItemPhrase(k, i, out.units, 64), 0u);
    EXPECT_EQ(MVKernel_GetItemPhrase(k, i, nullptr, 64), 0u);
    EXPECT_EQ(MVKernel_GetItemDisplay(k, i, out.units, 64), 0u);
    EXPECT_TRUE(out.Untouched());
  }
}

TEST(MVKernel, StringToNumber) {
  const u16 text[] = {'v', '2', '0', '1', '2', '-', '7', '0', '0', '0', '0', '0'};
  struct {
    const char *name;
    u8 start, count;
    u16 expected;
  } const cases[] = {
      {"year", 1, 4, 2012},
      {"one digit", 6, 1, 7},
      {"no digits", 1, 0, 0},
      {"stops at a separator", 3, 5, 12},
      {"65535 and more", 6, 6, 0xFFFF},
      {"five zeros", 7, 5, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MVKernel_StringToNumber(c.start, c.count, text), c.expected);
  }
  EXPECT_EQ(MVKernel_StringToNumber(0, 4, nullptr), 0u);
}

TEST(MVKernel, LeapYears) {
  struct {
    u16 year;
    u32 leap;
  } const cases[] = {{2000, 1}, {2012, 1}, {2013, 0}, {2100, 0}, {1600, 1}, {0, 1}};
  for (const auto &c : cases) EXPECT_EQ(MVKernel_GetLeapYear(c.year), c.leap) << c.year;
}

}  // namespace
