// Candidate arrays: capacity, inserting into a full array, moves, and a
// randomized comparison with a simple model.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KQCand.h"

namespace {

// Chars only, so the record is exactly twelve bytes with no padding. The tag comes first because
// Tags reads byte 0 of each record.
struct Rec12 {
  char tag;
  char pad[11];
};

// Joins the first byte of each record, so the order of a whole array can be compared with one
// string. It doesn't depend on the record size.
std::string Tags(const _KQ_CAND &c) {
  std::string s;
  for (u16 i = 0; i < c.nCount; i++) s += static_cast<const char *>(KQCand_GetItemPtr(&c, i))[0];
  return s;
}

TEST(KQCand, CapacityFromBufferBytes) {
  _KQ_CAND c;
  u8 buf[100];
  // 100 / 12 gives 8 whole records, and the last 4 bytes stay unused. Ten bytes hold no record at
  // all, which is refused like a null buffer or a record size of 0.
  EXPECT_EQ(KQCand_Initialize(&c, buf, 100, 12), 1u);
  EXPECT_EQ(c.nCapacity, 8);
  EXPECT_EQ(c.nCount, 0);
  EXPECT_EQ(KQCand_Initialize(&c, buf, 10, 12), 0u);
  EXPECT_EQ(KQCand_Initialize(&c, nullptr, 100, 12), 0u);
  EXPECT_EQ(KQCand_Initialize(&c, buf, 100, 0), 0u);
}

TEST(KQCand, HugeBufferKeepsTheLargestCountNotAWrappedOne) {
  _KQ_CAND c;
  // 0x10000 records of one byte would wrap a u16 capacity to 0.
  static u8 buf[0x10000 + 8];
  // The buffer has room for 65544 records, and the capacity stops at 65535, the largest u16.
  EXPECT_EQ(KQCand_Initialize(&c, buf, sizeof buf, 1), 1u);
  EXPECT_EQ(c.nCapacity, 0xFFFF);
}

// Starts each test with a full array, A to H in eight slots, so the first insert already has to
// push something out.
class KQCandFull : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KQCand_Initialize(&c, buf, sizeof buf, sizeof(Rec12)), 1u);
    for (char t : std::string("ABCDEFGH")) Append(t);
  }
  // Hands back the result of the append, so that a test can check a refusal.
  u32 Append(char t) {
    Rec12 r{t, {}};
    return KQCand_AppendItem(&c, &r, sizeof r);
  }
  _KQ_CAND c;
  Rec12 buf[8];
};

TEST_F(KQCandFull, InsertIntoFullArrayDropsTheLast) {
  Rec12 x{'x', {}};
  // An append to a full array is refused, while an insert inside it succeeds: x takes index 2, C
  // to G move up one place and H falls out.
  EXPECT_EQ(Append('I'), 0u);
  EXPECT_EQ(KQCand_InsertItem(&c, 2, &x, sizeof x), 1u);
  EXPECT_EQ(Tags(c), "ABxCDEFG");
  // Index 8 equals the count. That would be an append, and a full array has no slot for it.
  EXPECT_EQ(KQCand_InsertItem(&c, 8, &x, sizeof x), 0u);
  EXPECT_EQ(KQCand_InsertItem(&c, 9, &x, sizeof x), 0u);
  EXPECT_EQ(Tags(c), "ABxCDEFG");
}

TEST_F(KQCandFull, DeleteReplaceAndBounds) {
  Rec12 z{'z', {}};
  // Seven records, B to H, remain after this. Index 7 is then past the end for the calls below,
  // and index 6 holds H, which z replaces.
  EXPECT_EQ(KQCand_DeleteItem(&c, 0), 1u);
  EXPECT_EQ(KQCand_DeleteItem(&c, 7), 0u);
  EXPECT_EQ(KQCand_ReplaceItem(&c, 6, &z, sizeof z), 1u);
  EXPECT_EQ(KQCand_ReplaceItem(&c, 7, &z, sizeof z), 0u);
  EXPECT_EQ(Tags(c), "BCDEFGz");
  EXPECT_EQ(KQCand_GetItemPtr(&c, 7), nullptr);
}

TEST_F(KQCandFull, CopyNeverExceedsTheRecord) {
  KQCand_Reset(&c);
  u8 big[64];
  std::memset(big, 'Q', sizeof big);
  // The source is 64 bytes long, enough to run over five slots and into a sixth if the given size
  // were used unchecked.
  EXPECT_EQ(KQCand_AppendItem(&c, big, sizeof big), 1u);
  EXPECT_EQ(Tags(c), "Q");
  // The second slot must be untouched by the oversized copy.
  EXPECT_NE(buf[1].tag, 'Q');
}

TEST(KQCand, MoveItemBothDirections) {
  // The target index counts in the finished array: 1 to 4 takes B out of ABCDE and puts it last,
  // ACDEB. Equal indices and a target equal to the count return 0 and change nothing.
  struct Case {
    u16 from, to;
    const char *after;
    u32 result;
  } cases[] = {
      {1, 4, "ACDEB", 1}, {4, 1, "AEBCD", 1}, {0, 0, "ABCDE", 0}, {2, 5, "ABCDE", 0}, {0, 4, "BCDEA", 1},
  };
  for (auto &k : cases) {
    SCOPED_TRACE(std::to_string(k.from) + "->" + std::to_string(k.to));
    _KQ_CAND c;
    Rec12 buf[8];
    KQCand_Initialize(&c, buf, sizeof buf, sizeof(Rec12));
    for (char t : std::string("ABCDE")) {
      Rec12 r{t, {}};
      KQCand_AppendItem(&c, &r, sizeof r);
    }
    EXPECT_EQ(KQCand_MoveItem(&c, k.from, k.to), k.result);
    EXPECT_EQ(Tags(c), k.after);
  }
}

TEST(KQCand, MoveRefusesRecordsAbove64Bytes) {
  _KQ_CAND c;
  u8 buf[72 * 4] = {};
  KQCand_Initialize(&c, buf, sizeof buf, 72);
  u8 r[72] = {};
  // Four records make both 0 and 3 valid indices, so the refusals below can come only from the
  // record size.
  for (int i = 0; i < 4; i++) KQCand_AppendItem(&c, r, sizeof r);
  EXPECT_EQ(KQCand_MoveItem(&c, 0, 3), 0u);
  EXPECT_EQ(KQCand_MoveItem(&c, 3, 0), 0u);
}

TEST(KQCand, RandomOperationsMatchAModel) {
  // The fixed seed repeats the same sequence on each run, so a failing step number can be
  // reproduced.
  std::mt19937 rng(12345);
  _KQ_CAND c;
  Rec12 buf[8];
  KQCand_Initialize(&c, buf, sizeof buf, sizeof(Rec12));
  std::string model;
  char next = 'a';
  for (int step = 0; step < 20000; step++) {
    // Indices run from 0 to 9, past the eight slots, so the out-of-range cases come up as well as
    // the valid ones.
    u16 i = rng() % 10, j = rng() % 10;
    Rec12 r{next, {}};
    switch (rng() % 5) {
      case 0: {
        u32 ok = KQCand_AppendItem(&c, &r, sizeof r);
        EXPECT_EQ(ok, model.size() < 8 ? 1u : 0u);
        if (ok) model += next;
        break;
      }
      case 1: {
        u32 ok = KQCand_InsertItem(&c, i, &r, sizeof r);
        // An insert before an existing record works even in a full array. At i equal to the count
        // it is an append and needs a free slot.
        bool expect = i < model.size() || (i == model.size() && model.size() < 8);
        EXPECT_EQ(ok, expect ? 1u : 0u);
        if (expect) {
          model.insert(model.begin() + i, next);
          if (model.size() > 8) model.pop_back();
        }
        break;
      }
      case 2: {
        u32 ok = KQCand_DeleteItem(&c, i);
        EXPECT_EQ(ok, i < model.size() ? 1u : 0u);
        if (ok) model.erase(i, 1);
        break;
      }
      case 3: {
        u32 ok = KQCand_ReplaceItem(&c, i, &r, sizeof r);
        if (ok) model[i] = next;
        break;
      }
      default: {
        u32 ok = KQCand_MoveItem(&c, i, j);
        bool expect = i != j && i < model.size() && j < model.size();
        EXPECT_EQ(ok, expect ? 1u : 0u);
        if (expect) {
          char t = model[i];
          // Erase first, then insert: j is a position in the string without the moved tag, which
          // makes it the final index.
          model.erase(i, 1);
          model.insert(model.begin() + j, t);
        }
        break;
      }
    }
    next = next == 'z' ? 'a' : next + 1;
    ASSERT_EQ(Tags(c), model) << "step " << step;
  }
}

}  // namespace
