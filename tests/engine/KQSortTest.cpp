// Context sort and search against the standard library on data with many
// duplicates, plus the context and empty-range contracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "KQSort.h"

namespace {

// Runs the sort and the binary search over records with a key, an identifying payload and some
// padding, all ordered by one shared comparator. The sort is checked by key order and by the set
// of payloads that survive, the search by the key of the record it returns. The comparator's
// optional context doubles as a call counter, which is how the last test sees whether any
// comparison took place.
struct Item {
  u32 key;
  u32 payload;
  u8 pad[5];
};

int CompareByKey(void *ctx, const void *a, const void *b) {
  if (ctx) ++*static_cast<int *>(ctx);
  u32 x = static_cast<const Item *>(a)->key, y = static_cast<const Item *>(b)->key;
  // Compares instead of subtracting, since a u32 difference can wrap: 0 - 3000000000 gives
  // 1294967296, which would put 0 after the larger key.
  return x < y ? -1 : (x > y ? 1 : 0);
}

TEST(KQSort, MatchesStdSortOnManyShapes) {
  std::mt19937 rng(7);
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 17u, 100u, 1000u, 4096u}) {
    for (u32 distinct : {1u, 3u, 50u, 1000000u}) {
      // Shapes 0 and 3 both keep the random key; the generator has moved on between them, so their
      // data differ.
      for (int shape = 0; shape < 4; shape++) {
        std::vector<Item> v(n);
        for (size_t i = 0; i < n; i++) {
          u32 k = rng() % distinct;
          if (shape == 1) k = static_cast<u32>(i);      // sorted
          if (shape == 2) k = static_cast<u32>(n - i);  // reversed
          // The payload is the starting index, so the payloads saved before sorting are already
          // ascending and can be compared with the sorted ones directly.
          v[i] = {k, static_cast<u32>(i), {}};
        }
        std::vector<u32> want;
        for (auto &x : v) want.push_back(x.key);
        std::sort(want.begin(), want.end());
        std::vector<u32> payloads;
        for (auto &x : v) payloads.push_back(x.payload);

        KQGnuQsort_s(v.data(), v.size(), sizeof(Item), CompareByKey, nullptr);
        std::vector<u32> got;
        std::vector<u32> gotPayloads;
        for (auto &x : v) {
          got.push_back(x.key);
          gotPayloads.push_back(x.payload);
        }
        ASSERT_EQ(got, want) << "n=" << n << " distinct=" << distinct << " shape=" << shape;
        std::sort(gotPayloads.begin(), gotPayloads.end());
        ASSERT_EQ(gotPayloads, payloads);  // a permutation: nothing lost or doubled
      }
    }
  }
}

TEST(KQSort, BsearchFindsEqualElementsAndMissesOthers) {
  std::vector<Item> v;
  // Builds 300 items with keys 0, 3, ... 297, three of each. The probes run to 309, so they hit
  // gaps between keys and values past the last one.
  for (u32 k = 0; k < 300; k += 3) {
    for (int r = 0; r < 3; r++) v.push_back({k, 0, {}});
  }
  for (u32 k = 0; k < 310; k++) {
    Item key{k, 0, {}};
    auto *hit = static_cast<Item *>(KQGnuBsearch_s(&key, v.data(), static_cast<u32>(v.size()),
                                                   sizeof(Item), CompareByKey, nullptr));
    bool present = k < 300 && k % 3 == 0;
    ASSERT_EQ(hit != nullptr, present) << k;
    if (hit) {
      // Any of the three equal items is an acceptable hit, so only the key is compared.
      EXPECT_EQ(hit->key, k);
    }
  }
}

TEST(KQSort, PassesContextAndSkipsEmptyRanges) {
  int calls = 0;
  Item key{1, 0, {}};
  Item one{1, 0, {}};
  EXPECT_EQ(KQGnuBsearch_s(&key, &one, 0, sizeof(Item), CompareByKey, &calls), nullptr);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(KQGnuBsearch_s(&key, &one, 1, sizeof(Item), CompareByKey, &calls), &one);
  EXPECT_EQ(calls, 1);
  KQGnuQsort_s(&one, 1, sizeof(Item), CompareByKey, &calls);
  // The count stays at 1 from the search: sorting a single element makes no comparison.
  EXPECT_EQ(calls, 1);
}

}  // namespace
