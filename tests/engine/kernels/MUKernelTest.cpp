// "u" mode and assist-code kernel without its dictionaries: caller memory,
// no "u" candidates, and the answers the Pinyin method's filter relies on.
#include <gtest/gtest.h>

#include "KernelBlock.h"
#include "MUKernel.h"

namespace {

using kq_test::KernelBlock;
using kq_test::OutBuffer;

const u16 kInput[] = {'u', 'h', 's'};
const u16 kIds[] = {0x1234, 0x2345};

TEST(MUKernel, InitializesInItsSizeAndOffersNoCharacters) {
  EXPECT_EQ(MUKernel_GetInstanceSize(), 9912u);
  EXPECT_EQ(MUKernel_Initialize(nullptr, nullptr, nullptr), nullptr);
  KernelBlock block(MUKernel_GetInstanceSize());
  _MU_KERNEL *k = MUKernel_Initialize(block.data(), nullptr, nullptr);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(block.GuardIntact());
  EXPECT_EQ(MUKernel_UpdateDict(k), 0u) << "no registry";
  EXPECT_EQ(MUKernel_U_Search(k, kInput, 3), 0u);
  EXPECT_EQ(MUKernel_U_PrepareItems(k, 10), 0u);
  EXPECT_EQ(MUKernel_U_GetItemTotal(k), 0u);
  EXPECT_TRUE(block.GuardIntact());
}

TEST(MUKernel, GettersAreSafeForAnyIndex) {
  KernelBlock block(MUKernel_GetInstanceSize());
  _MU_KERNEL *k = MUKernel_Initialize(block.data(), nullptr, nullptr);
  MUKernel_U_Search(k, kInput, 3);
  for (u16 i : kq_test::kIndexes) {
    SCOPED_TRACE(i);
    OutBuffer out;
    EXPECT_EQ(MUKernel_U_GetItemPhrase(k, i, out.units, 64), 0u);
    EXPECT_EQ(MUKernel_U_GetItemDisplay(k, i, out.units, 64), 0u);
    EXPECT_EQ(MUKernel_U_GetItemDefData(k, i, out.units, 64), 0u);
    EXPECT_TRUE(out.Untouched());
  }
}

// Stroke and component assist keeps every candidate, so assist mode never
// empties the list; the table match takes no key as a match and refuses a
// key it cannot look up, which turns the method's direct assist off.
TEST(MUKernel, MatchesAsWithoutDictionaries) {
  KernelBlock block(MUKernel_GetInstanceSize());
  _MU_KERNEL *k = MUKernel_Initialize(block.data(), nullptr, nullptr);
  const u16 keys[] = {'h', 's'};
  EXPECT_EQ(MUKernel_Assist_SetAssist(k, keys, 2), 0u);
  EXPECT_EQ(MUKernel_Assist_Match(k, kIds, 2), 1u);
  EXPECT_EQ(MUKernel_Assist_Match(k, nullptr, 0), 1u);
  struct {
    const char *name;
    u8 keyCount;
    u32 expected;
  } const cases[] = {{"no key", 0, 1}, {"one key, no table", 1, 0}, {"two keys", 2, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MUKernel_SP_Match(k, keys, c.keyCount, kIds, 2), c.expected);
  }
}

}  // namespace
