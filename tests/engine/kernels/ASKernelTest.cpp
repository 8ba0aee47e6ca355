// Association kernel before its searches land: caller memory, no items,
// safe getters and the empty punctuation table.
#include <gtest/gtest.h>

#include "ASKernel.h"
#include "KernelBlock.h"

namespace {

using kq_test::KernelBlock;
using kq_test::OutBuffer;

const u16 kWord[] = {0x1234, 0x2345};  // any two encode ids

TEST(ASKernel, InitializesInExactlyItsSize) {
  const u32 size = ASKernel_GetInstanceSize();
  EXPECT_EQ(size, 824u);
  KernelBlock block(size);
  EXPECT_EQ(ASKernel_Initialize(nullptr, size, 0, nullptr), nullptr);
  EXPECT_EQ(ASKernel_Initialize(block.data(), size - 1, 0, nullptr), nullptr) << "one byte short";
  _AS_KERNEL *k = ASKernel_Initialize(block.data(), size, 0, nullptr);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(block.GuardIntact());
  EXPECT_EQ(ASKernel_UpdateDict(k), 1u);
  ASKernel_SetOption(k, nullptr);
  EXPECT_EQ(ASKernel_Search(k, kWord, 2), 0u);
  EXPECT_EQ(ASKernel_GetItemTotal(k), 0u);
  EXPECT_TRUE(block.GuardIntact());
}

TEST(ASKernel, GettersAreSafeForAnyIndex) {
  KernelBlock block(ASKernel_GetInstanceSize());
  _AS_KERNEL *k = ASKernel_Initialize(block.data(), (u32)block.size, 0, nullptr);
  ASKernel_Search(k, kWord, 2);
  for (u16 i : kq_test::kIndexes) {
    SCOPED_TRACE(i);
    OutBuffer out;
    EXPECT_EQ(ASKernel_GetItemData(k, i, out.units, 64), 0u);
    EXPECT_EQ(ASKernel_GetItemData(k, i, nullptr, 64), 0u);
    EXPECT_EQ(ASKernel_GetItemPhrase(k, i, out.units, 64), 0u);
    EXPECT_TRUE(out.Untouched());
    EXPECT_EQ(ASKernel_GetItemInfo(k, i), 0u);
  }
}

TEST(ASKernel, PunctuationTableHasItsMarksAndNoRows) {
  const _AS_SYM_BIGRAM_DATA *t = KQ_GetSymBigramData();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->pMarks, nullptr);
  const u16 marks[AS_SYM_MARK_COUNT] = {0x3002, 0xFF01, 0xFF1A, 0xFF0C, 0xFF1F};
  for (u32 i = 0; i < AS_SYM_MARK_COUNT; i++) EXPECT_EQ(t->pMarks[i], marks[i]) << i;
  EXPECT_EQ(t->nCount, 0u);
}

}  // namespace
