// Personal phrase kernel while it has no dictionary format: caller memory,
// no candidates, safe getters, and the display length it already holds.
#include <gtest/gtest.h>

#include "KernelBlock.h"
#include "PPKernel.h"

namespace {

using kq_test::KernelBlock;
using kq_test::OutBuffer;

const u16 kKey[] = {'y', 'x'};

TEST(PPKernel, InitializesInItsSizeAndFindsNothing) {
  EXPECT_EQ(PPKernel_GetInstanceSize(), 528u);
  EXPECT_EQ(PPKernel_Initialize(nullptr, nullptr), nullptr);
  KernelBlock block(PPKernel_GetInstanceSize());
  _PP_KERNEL *k = PPKernel_Initialize(block.data(), nullptr);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(block.GuardIntact());
  EXPECT_EQ(PPKernel_Search(k, kKey, 2), 0u);
  EXPECT_EQ(PPKernel_GetCandItemTotal(k), 0u);
  EXPECT_EQ(PPKernel_AddItem(k, kKey, 2, kKey, 2, 1, 5), 0u);
  EXPECT_EQ(PPKernel_DelItem(k, 0), 0u);
  EXPECT_EQ(PPKernel_SetItem(k, 0, kKey, 2, kKey, 2, 1, 5), 0u);
  EXPECT_EQ(PPKernel_EraseAll(k), 0u);
  EXPECT_TRUE(block.GuardIntact());
}

TEST(PPKernel, GettersAreSafeForAnyIndex) {
  KernelBlock block(PPKernel_GetInstanceSize());
  _PP_KERNEL *k = PPKernel_Initialize(block.data(), nullptr);
  PPKernel_Search(k, kKey, 2);
  for (u16 i : kq_test::kIndexes) {
    SCOPED_TRACE(i);
    OutBuffer out;
    u16 pos = 0;
    EXPECT_EQ(PPKernel_GetCandItem(k, i, out.units, 128, &pos), 0u);
    EXPECT_EQ(pos, PP_KERNEL_NO_POSITION);
    EXPECT_EQ(PPKernel_GetCandItem(k, i, out.units, 0, nullptr), 0u);
    EXPECT_EQ(PPKernel_GetCandItemValue(k, i, out.units, 128), 0u);
    EXPECT_EQ(PPKernel_GetCandItemDisplay(k, i, out.units, 128), 0u);
    EXPECT_TRUE(out.Untouched());
    EXPECT_EQ(PPKernel_GetCandItemValuePos(k, i), PP_KERNEL_NO_POSITION);
    EXPECT_EQ(PPKernel_GetCandInfo(k, i), 0u);
    EXPECT_EQ(PPKernel_IsSystemItem(k, i), 0u);
  }
}

// The method does not hold nPhraseDisplayLen, so only this kernel keeps the
// user's value across an option round trip and a registry change.
TEST(PPKernel, KeepsTheDisplayLength) {
  KernelBlock block(PPKernel_GetInstanceSize());
  _PP_KERNEL *k = PPKernel_Initialize(block.data(), nullptr);
  _KQ_ENGINE_OPTION o = {};
  PPKernel_GetOption(k, &o);
  EXPECT_EQ(o.nPhraseDisplayLen, PP_KERNEL_DISPLAY_FULL);
  o.nPhraseDisplayLen = 10;
  EXPECT_EQ(PPKernel_SetOption(k, &o), 1u);
  EXPECT_EQ(PPKernel_SetOption(k, nullptr), 1u);
  EXPECT_EQ(PPKernel_UpdateDict(k, nullptr), 1u);
  o.nPhraseDisplayLen = 0;
  PPKernel_GetOption(k, &o);
  EXPECT_EQ(o.nPhraseDisplayLen, 10u);
}

}  // namespace
