// URL and e-mail kernel before its dictionary lands: caller memory, no text
// taken for an address, safe getters, nothing learned.
#include <gtest/gtest.h>

#include "KernelBlock.h"
#include "UMKernel.h"

namespace {

using kq_test::KernelBlock;
using kq_test::OutBuffer;

const u16 kAddress[] = {'w', 'w', 'w', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'c', 'o', 'm'};
const u32 kAddressLen = sizeof kAddress / sizeof kAddress[0];

TEST(UMKernel, InitializesInItsSizeAndTakesNoAddress) {
  EXPECT_EQ(UMKernel_GetInstanceSize(), 7496u);
  EXPECT_EQ(UMKernel_Initialize(nullptr, nullptr), nullptr);
  KernelBlock block(UMKernel_GetInstanceSize());
  _UM_KERNEL *k = UMKernel_Initialize(block.data(), nullptr);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(block.GuardIntact());
  EXPECT_EQ(UMKernel_UpdateDict(k), 1u);
  EXPECT_EQ(UMKernel_IsValideString(k, kAddress, kAddressLen), 0u);
  EXPECT_EQ(UMKernel_Search(k, kAddress, kAddressLen), 0u);
  EXPECT_EQ(UMKernel_IsMailMode(k), 0u);
  EXPECT_EQ(UMKernel_HasFindItem(k), 0u);
  EXPECT_EQ(UMKernel_AddItem(k, kAddress, kAddressLen), 0u);
  EXPECT_EQ(UMKernel_DelItem(k, kAddress, kAddressLen), 0u);
  EXPECT_TRUE(block.GuardIntact());
}

// With the raw-input option set the full kernel offers the typed text; here
// no search keeps it, so the list must stay empty rather than offer garbage.
TEST(UMKernel, GettersAreSafeForAnyIndex) {
  KernelBlock block(UMKernel_GetInstanceSize());
  _UM_KERNEL *k = UMKernel_Initialize(block.data(), nullptr);
  _KQ_ENGINE_OPTION o = {};
  o.nRawInputItem = 1;
  UMKernel_SetOption(k, &o);
  UMKernel_SetOption(k, nullptr);
  UMKernel_Search(k, kAddress, kAddressLen);
  EXPECT_EQ(UMKernel_GetCandItemTotal(k), 0u);
  for (u16 i : kq_test::kIndexes) {
    SCOPED_TRACE(i);
    OutBuffer out;
    EXPECT_EQ(UMKernel_GetCandItem(k, i, out.units, 128), 0u);
    EXPECT_TRUE(out.Untouched());
    EXPECT_EQ(UMKernel_GetCandInfo(k, i), 0u);
    EXPECT_EQ(UMKernel_SelCandItem(k, i), 0u);
    EXPECT_EQ(UMKernel_DelItemByCandId(k, i), 0u);
    EXPECT_EQ(UMKernel_SetItem(k, i, kAddress, kAddressLen), 0u);
  }
}

}  // namespace
