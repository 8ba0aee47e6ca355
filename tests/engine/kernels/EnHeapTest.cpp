// The bounded heap: random adds and pops against a sorted model, both
// replace modes of a full heap, sorting in place, and a heap that keeps
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "EnDATOperator.h"
#include "EnHeap.h"

namespace {

// The heap works inside storage its user owns: it keeps a pointer to items, so copying a
// ResultHeap or resizing items would leave it pointing at the old array.
struct ResultHeap {
  std::vector<_EN_RESULT> items;
  _EN_HEAP heap;
  // An add begins by writing at items[nCount]. On a full heap that is items[capacity], so the
  // array must reach past the capacity.
  explicit ResultHeap(u32 capacity) : items(capacity + 2, _EN_RESULT{0xDEAD, 0xDEAD, 0, 0, {0, 0}}) {
    EnDATOperator_InitResultHeap(&heap, items.data(), capacity);
  }
  // The item is written in place at the end point and joins the heap when EnHeap_ExtendItemBase
  // runs. The result is the item count afterwards, whether or not the new item was kept.
  u32 Add(u32 cost, u32 node = 0, u32 mode = EN_HEAP_REPLACE_ROOT) {
    _EN_RESULT *r = (_EN_RESULT *)EnHeap_GetEndPoint(&heap);
    r->nCost = cost;
    r->nNode = node;
    return EnHeap_ExtendItemBase(&heap, mode);
  }
  u32 Root() const { return items[0].nCost; }
  // Every parent at least as dear as its children.
  bool Ordered() const {
    // Starts at 1 because the root has no parent; item 4 is checked against item (4 - 1) / 2 = 1.
    // Equal costs pass, as do heaps of zero or one item.
    for (u32 i = 1; i < heap.nCount; i++)
      if (items[(i - 1) / 2].nCost < items[i].nCost) return false;
    return true;
  }
};

TEST(EnHeap, RandomAddsAndPopsKeepTheCheapestInHeapOrder) {
  std::mt19937 rng(110);
  for (u32 capacity : {1u, 2u, 7u, 16u}) {
    SCOPED_TRACE(capacity);
    ResultHeap h(capacity);
    std::multiset<u32> model;
    for (int op = 0; op < 4000; op++) {
      // About one op in three is a pop, so adds outnumber pops and the heap often runs full. A pop
      // can also meet an empty heap, and then must change nothing.
      if (rng() % 3 == 0) {
        EnHeap_PopItem(&h.heap);
        if (!model.empty()) model.erase(std::prev(model.end()));
      } else {
        const u32 cost = rng() % 50;
        // The model gives up its largest cost before the insert, even when the new cost is larger
        // still: at capacity 2, {10, 30} plus 40 becomes {10, 40}. Erasing by iterator removes one
        // copy of a repeated cost.
        if (model.size() == capacity) model.erase(std::prev(model.end()));
        model.insert(cost);
        EXPECT_EQ(h.Add(cost), model.size());
      }
      ASSERT_EQ(h.heap.nCount, model.size());
      ASSERT_TRUE(h.Ordered()) << "after op " << op;
      if (!model.empty()) {
        ASSERT_EQ(h.Root(), *model.rbegin());
      }
    }
    std::vector<u32> expected(model.begin(), model.end());
    // Sorting leaves the items ascending from slot 0 and empties the heap, so the loop below reads
    // the slots directly.
    ASSERT_EQ(EnHeap_SortItems(&h.heap), expected.size());
    EXPECT_EQ(h.heap.nCount, 0u);
    for (size_t i = 0; i < expected.size(); i++) {
      EXPECT_EQ(h.items[i].nCost, expected[i]) << i;
    }
  }
}

TEST(EnHeap, AFullHeapDropsItsRootForTheNewItem) {
  ResultHeap h(3);
  // The root is now 30. Adding 25 removes 30 and leaves 10, 20, 25; adding 50 then removes 25.
  h.Add(10, 1), h.Add(30, 2), h.Add(20, 3);
  EXPECT_EQ(h.Add(25, 4), 3u) << "the new item is kept though the old root had to go first";
  EXPECT_EQ(h.Root(), 25u);
  EXPECT_EQ(h.Add(50, 5), 3u) << "the heap itself takes any item; the search checks against the root";
  EXPECT_EQ(h.Root(), 50u);
}

TEST(EnHeap, TrackedReplaceOverwritesOnlyWithANotSmallerItem) {
  ResultHeap h(4);
  for (u32 c : {40u, 10u, 30u, 20u}) h.Add(c);
  ASSERT_TRUE(h.Ordered());
  h.heap.nTracked = 3;
  // With a plain sift-up the slots read 40, 20, 30, 10, so slot 3 holds 10. A 9 is then refused,
  // while 45 overwrites the 10 and climbs past 20 and 40 to the root.
  const u32 tracked = h.items[3].nCost;
  EXPECT_EQ(h.Add(tracked - 1, 0, EN_HEAP_REPLACE_TRACKED), 4u);
  EXPECT_EQ(h.items[3].nCost, tracked) << "a smaller item is dropped";
  EXPECT_EQ(h.Add(45, 9, EN_HEAP_REPLACE_TRACKED), 4u);
  EXPECT_TRUE(h.Ordered());
  EXPECT_EQ(h.Root(), 45u) << "the new item rose from the tracked slot";
  std::multiset<u32> costs;
  for (u32 i = 0; i < 4; i++) costs.insert(h.items[i].nCost);
  EXPECT_EQ(costs.count(tracked), 0u) << "it replaced the tracked item";
  h.heap.nTracked = 9;
  EXPECT_EQ(h.Add(99, 0, EN_HEAP_REPLACE_TRACKED), 4u);
  EXPECT_EQ(h.Root(), 45u) << "a tracked index past the items replaces nothing";
  // Not full: both modes simply add.
  ResultHeap g(4);
  EXPECT_EQ(g.Add(5, 0, EN_HEAP_REPLACE_TRACKED), 1u);
}

TEST(EnHeap, EmptyAndZeroCapacityHeaps) {
  ResultHeap h(0);
  EXPECT_TRUE(EnHeap_IsFull(&h.heap));
  // With capacity 0 the heap is full at zero items; the cost is written to a spare slot and never
  // counted.
  EXPECT_EQ(h.Add(1), 0u);
  EXPECT_EQ(h.heap.nCount, 0u);
  EnHeap_PopItem(&h.heap);
  EXPECT_EQ(EnHeap_SortItems(&h.heap), 0u);
  ResultHeap g(2);
  EnHeap_PopItem(&g.heap);
  EXPECT_EQ(g.heap.nCount, 0u);
  EXPECT_EQ(EnHeap_GetItem(&g.heap, 0), nullptr);
  EXPECT_EQ(EnHeap_GetEndPoint(&g.heap), &g.items[0]);
  g.Add(7);
  EXPECT_EQ(EnHeap_GetItem(&g.heap, 0), &g.items[0]);
  EXPECT_EQ(EnHeap_GetEndPoint(&g.heap), &g.items[1]);
  EnHeap_Reset(&g.heap);
  EXPECT_EQ(g.heap.nCount, 0u);
  // No items or no order: a heap that keeps nothing.
  _EN_HEAP none;
  // The null item array wins over the capacity of 5, which becomes 0, so later adds are turned
  // away.
  EnHeap_Initialize(&none, nullptr, 5, sizeof(_EN_RESULT), EnDATOperator_CompareResult, nullptr);
  EXPECT_EQ(none.nCapacity, 0u);
  EXPECT_EQ(EnHeap_ExtendItem(&none), 0u);
  EXPECT_EQ(EnHeap_ExtendItem(nullptr), 0u);
}

// The sentence heap of the splitter orders the other way, best first, by a
// key the context supplies: the heap only knows the comparison.
TEST(EnHeap, OrdersByTheCallersComparisonAndContext) {
  struct Entry {
    u32 key;
  };
  const u32 weight[] = {50, 10, 40, 0, 30};
  // A positive result places a nearer the root. Returning 1 for the smaller weight therefore puts
  // the smallest on top, and popping gives weights 0, 10, 30, 40, 50, which are keys 3, 1, 4, 2,
  // 0.
  auto cheaperFirst = [](const void *a, const void *b, const void *ctx) {
    const u32 *w = (const u32 *)ctx;
    const u32 x = w[((const Entry *)a)->key], y = w[((const Entry *)b)->key];
    return x < y ? 1 : x > y ? -1 : 0;
  };
  std::vector<Entry> items(5 + 2);
  _EN_HEAP h;
  EnHeap_Initialize(&h, items.data(), 5, sizeof(Entry), cheaperFirst, weight);
  for (u32 k = 0; k < 5; k++) {
    ((Entry *)EnHeap_GetEndPoint(&h))->key = k;
    EnHeap_ExtendItem(&h);
  }
  std::vector<u32> order;
  while (h.nCount) {
    order.push_back(((Entry *)EnHeap_GetItem(&h, 0))->key);
    EnHeap_PopItem(&h);
  }
  EXPECT_EQ(order, (std::vector<u32>{3, 1, 4, 2, 0}));
}

}  // namespace
