// The personal phrase dictionary on blocks its builders make, in poisoned
// caller memory with guard bytes: the edge cases of adding, sorting and
// replacing as one table, a seeded sequence against a plain model, corrupt
// blocks one field at a time, and the registry's two ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "KQBlockView.h"
#include "KQDict.h"
#include "KernelBlock.h"
#include "PPDict.h"

namespace {

using kq_test::KernelBlock;
using kq_test::Utf8;


constexpr auto P = kq_test::Units;

// A dictionary built in caller memory.
struct Dict {
  // The order of these members matters: block takes its address from mem, and d is then built over
  // block. The constructor's initialisers and body depend on it.
  KernelBlock mem;
  _KQ_BLOCK block;
  _PP_DICT d{};

  // Capacity 0 lets the builder work out the number of entries from an average of 32 units of text
  // per entry; another value fixes it and leaves the rest of the block to the pool.
  explicit Dict(u32 bytes, u32 capacity = 0) : mem(bytes), block{static_cast<u8 *>(mem.data()), bytes} {
    _PP_DICT *ok = capacity ? PPDict_BuildByCount(&d, &block, KQ_DICT_ID_PERSONAL, capacity)
                            : PPDict_Build(&d, &block, KQ_DICT_ID_PERSONAL, 32.0f);
    // An expectation and not an assertion, because the ASSERT macros return from the function and
    // cannot be used in a constructor. The test goes on after a failed build.
    EXPECT_EQ(ok, &d);
  }
  _PP_DICT_HEADER *h() { return d.pHeader; }
  u32 Add(const std::u16string &k, const std::u16string &v, u16 pos, u16 max, u32 sys = 0, u32 *found = nullptr) {
    return PPDict_AddItem(&d, P(k), (u32)k.size(), P(v), (u32)v.size(), pos, max, sys, found);
  }
  // The count behind sorted goes in as the number of leading entries to check for duplicates and
  // taken positions, and comes back smaller when a push dropped some. Null adds without that
  // check.
  u32 Bulk(const std::u16string &k, const std::u16string &v, u16 pos, u16 max, u32 sys = 0, u32 *sorted = nullptr,
           u32 *found = nullptr) {
    return PPDict_AddItemWithoutSort(&d, sorted, P(k), (u32)k.size(), P(v), (u32)v.size(), pos, max, sys, found);
  }
  u32 Set(u32 i, const std::u16string &k, const std::u16string &v, u16 pos, u16 max, u32 *found = nullptr) {
    return PPDict_SetItem(&d, i, P(k), (u32)k.size(), P(v), (u32)v.size(), pos, max, found);
  }
  // "key=value@pos", a * for a system entry, in index order.
  std::string List() const {
    std::string out;
    for (u32 i = 0; i < PPDict_GetItemTotal(&d); i++) {
      // The lengths that come back bound the copies below, so the unwritten rest of these buffers
      // stays out of the listing.
      u16 key[PP_DICT_KEY_MAX], value[PP_DICT_VALUE_MAX], kl, vl, pos;
      EXPECT_EQ(PPDict_GetItem(&d, i, key, &kl, value, &vl, &pos), 1u);
      if (!out.empty()) out += ' ';
      out += Utf8(std::u16string(reinterpret_cast<char16_t *>(key), kl)) + "=" +
             Utf8(std::u16string(reinterpret_cast<char16_t *>(value), vl)) + "@" + std::to_string(pos);
      if (PPDict_GetItemFlags(&d, i) & PP_DICT_FLAG_SYSTEM) out += '*';
    }
    return out;
  }
};

TEST(PPDict, BuildsAddsAndFinds) {
  EXPECT_EQ(PPDict_GetInstanceSize(), 24u);
  Dict t(4096);
  // (4096 - 32) / (2 x 32 + 12) = 53.47, truncated.
  EXPECT_EQ(t.h()->nCapacity, 53u);
  // Section offsets count from the end of the 80-byte header. The index takes 53 records of 12
  // bytes, 636 in all, and the pool gets what remains: 4096 - 80 - 636 = 3380 bytes.
  EXPECT_EQ(t.h()->aSection[1].nOffset, 53u * 12);
  EXPECT_EQ(t.h()->aSection[1].nSize, 4096u - 80 - 53 * 12);
  EXPECT_EQ(PPDict_CheckBlock(&t.block), KQ_BLOCK_OK);
  EXPECT_EQ(t.Add(u"dz", u"北京市", 1, 9), PP_DICT_OK);
  const std::u16string dz = u"dz", city = u"北京市";
  // The lookup is by key and position together. The same key at position 2 finds nothing, and
  // neither does a key of length 0.
  EXPECT_EQ(PPDict_FindItem(&t.d, P(dz), 2, 1), 0u);
  EXPECT_EQ(PPDict_FindItem(&t.d, P(dz), 2, 2), PP_DICT_NONE);
  EXPECT_EQ(PPDict_FindItem(&t.d, P(dz), 0, 1), PP_DICT_NONE);
  EXPECT_EQ(PPDict_GetItemId(&t.d, P(dz), 2, P(city), 3, 1), 0u);
  EXPECT_EQ(PPDict_GetItemId(&t.d, P(dz), 2, P(city), 3, 2), PP_DICT_NONE);
  EXPECT_EQ(t.List(), "dz=北京市@1");
  // Both texts are stored with a terminator: 2 + 1 + 3 + 1 = 7 units.
  EXPECT_EQ(t.h()->nPoolUsed, 7u);
  EXPECT_EQ(t.h()->nAdditions, 1u);
  EXPECT_EQ(PPDict_GetItem(&t.d, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(PPDict_GetItemKeyPtr(&t.d, 1), nullptr);
  EXPECT_EQ(PPDict_GetItemValuePos(&t.d, 1), 0u);
  // What was added survives a reopening.
  _PP_DICT again;
  // Opens a second handle on the same memory. Key and entry must be found from what the block
  // itself holds, as nothing is passed on from t.d.
  ASSERT_EQ(PPDict_Initialize(&again, &t.block), &again);
  EXPECT_EQ(PPDict_FindItem(&again, P(dz), 2, 1), 0u);
  EXPECT_TRUE(t.mem.GuardIntact());
}

// Each case runs its steps on a fresh 4 KiB dictionary and ends with the
// listing. Steps: a AddItem, b AddItemWithoutSort (no sorted count), c
// AddItemWithoutSort over the whole count, s Sort, d DelItem, e SetItem, x
// EraseAll.
constexpr u32 kAny = 0xEEEEEEEE;
struct Step {
  char op;
  const char16_t *key;
  const char16_t *value;
  u16 pos, max;
  // The code is the expected return value: 0 done, 2 already there, 3 bad index, 7 unchanged, 8
  // bad length or position.
  u32 sys, index, code;
  // Steps that leave it out get kAny, which means the index is not compared. Give a value just
  // where the call is expected to report an entry.
  u32 found = kAny;
};

TEST(PPDict, EdgeCases) {
  // One unit over the limits of 64 and 4000. The steps keep bare pointers from c_str(), so both
  // strings must be declared before the table and outlive it.
  const std::u16string k65(65, u'k'), v4001(4001, u'v');
  // A trace of one case: with A at 1 and B at 2, editing A to position 2 first takes A out, then
  // finds B on the slot and pushes it to 3, then stores A at 2. The listing is "k=A@2 k=B@3".
  struct Case {
    const char *name;
    std::vector<Step> steps;
    const char *list;
  } cases[] = {
      {"the same key and value twice: 2 with the first index, a system entry becomes the user's",
       {{'a', u"dz", u"北京市", 1, 9, 1, 0, 0, kAny}, {'a', u"dz", u"北京市", 2, 9, 0, 0, 2, 0}},
       "dz=北京市@1"},
      {"a user entry re-adding a system one keeps it a user entry",
       {{'a', u"dz", u"北京市", 1, 9, 0, 0, 0, kAny}, {'a', u"dz", u"北京市", 3, 9, 1, 0, 2, 0}},
       "dz=北京市@1"},
      {"a new value at 1 of 1, 2, 3 under maximum 3 pushes two down and drops the third",
       {{'a', u"k", u"A", 1, 3, 0, 0, 0, kAny},
        {'a', u"k", u"B", 2, 3, 0, 0, 0, kAny},
        {'a', u"k", u"C", 3, 3, 0, 0, 0, kAny},
        {'a', u"k", u"N", 1, 3, 0, 0, 0, kAny}},
       "k=N@1 k=A@2 k=B@3"},
      {"a push stops at a gap",
       {{'a', u"k", u"A", 1, 9, 0, 0, 0, kAny},
        {'a', u"k", u"B", 3, 9, 0, 0, 0, kAny},
        {'a', u"k", u"N", 1, 9, 0, 0, 0, kAny}},
       "k=N@1 k=A@2 k=B@3"},
      {"a system entry on a user entry's slot is refused",
       {{'a', u"k", u"U", 1, 9, 0, 0, 0, kAny}, {'a', u"k", u"S", 1, 9, 1, 0, 2, 0}},
       "k=U@1"},
      {"two bulk values at 2, sorted with maximum 3: the first keeps 2",
       {{'b', u"k", u"A", 2, 9, 0, 0, 0, kAny}, {'b', u"k", u"B", 2, 9, 0, 0, 0, kAny}, {'s', 0, 0, 0, 3, 0, 0, 0}},
       "k=A@2 k=B@3"},
      {"two bulk values at 2, sorted with maximum 2: the later leaves",
       {{'b', u"k", u"A", 2, 9, 0, 0, 0, kAny}, {'b', u"k", u"B", 2, 9, 0, 0, 0, kAny}, {'s', 0, 0, 0, 2, 0, 0, 0}},
       "k=A@2"},
      {"a sort orders keys, a prefix first",
       {{'b', u"zz", u"1", 1, 9, 0, 0, 0, kAny},
        {'b', u"a", u"2", 2, 9, 0, 0, 0, kAny},
        {'b', u"ab", u"3", 1, 9, 0, 0, 0, kAny},
        {'b', u"a", u"4", 1, 9, 0, 0, 0, kAny},
        {'s', 0, 0, 0, 9, 0, 0, 0}},
       "a=4@1 a=2@2 ab=3@1 zz=1@1"},
      {"the duplicate check of a bulk load over the sorted part",
       {{'a', u"k", u"A", 1, 9, 1, 0, 0, kAny}, {'c', u"k", u"A", 4, 9, 0, 0, 2, 0}},
       "k=A@1"},
      {"bad lengths and positions change nothing",
       {{'a', u"k", u"A", 1, 9, 0, 0, 0, kAny},
        {'a', u"", u"A", 1, 9, 0, 0, 8, kAny},
        {'a', u"k", u"", 1, 9, 0, 0, 8, kAny},
        {'a', k65.c_str(), u"A", 1, 9, 0, 0, 8, kAny},
        {'a', u"k", v4001.c_str(), 1, 9, 0, 0, 8, kAny},
        {'a', u"k", u"B", 0, 9, 0, 0, 8, kAny},
        {'a', u"k", u"B", 10, 9, 0, 0, 8, kAny},
        {'b', u"k", u"B", 0, 9, 0, 0, 8, kAny},
        {'e', k65.c_str(), u"A", 1, 9, 0, 0, 8, kAny},
        {'e', u"k", v4001.c_str(), 1, 9, 0, 0, 8, kAny},
        {'e', u"k", u"A", 10, 9, 0, 0, 8, kAny}},
       "k=A@1"},
      {"an edit with the same texts and position clears the system bit",
       {{'a', u"k", u"A", 1, 9, 1, 0, 0, kAny}, {'e', u"k", u"A", 1, 9, 0, 0, 7, kAny}},
       "k=A@1"},
      {"an edit that would repeat another entry",
       {{'a', u"k", u"A", 1, 9, 0, 0, 0, kAny},
        {'a', u"k", u"B", 2, 9, 0, 0, 0, kAny},
        {'e', u"k", u"A", 3, 9, 0, 1, 2, 0}},
       "k=A@1 k=B@2"},
      {"an edit moves the entry to its new place",
       {{'a', u"k", u"A", 1, 9, 0, 0, 0, kAny},
        {'a', u"k", u"B", 2, 9, 0, 0, 0, kAny},
        {'e', u"j", u"C", 1, 9, 0, 1, 0, kAny}},
       "j=C@1 k=A@1"},
      {"an edit of one value to another position of its key",
       {{'a', u"k", u"A", 1, 9, 0, 0, 0, kAny},
        {'a', u"k", u"B", 2, 9, 0, 0, 0, kAny},
        {'e', u"k", u"A", 2, 9, 0, 0, 0, kAny}},
       "k=A@2 k=B@3"},
      {"an index out of range",
       {{'a', u"k", u"A", 1, 9, 0, 0, 0, kAny}, {'d', 0, 0, 0, 0, 0, 1, 3}, {'e', u"k", u"B", 1, 9, 0, 1, 3, kAny}},
       "k=A@1"},
      {"deleting the middle entry",
       {{'a', u"a", u"1", 1, 9, 0, 0, 0, kAny},
        {'a', u"b", u"2", 1, 9, 0, 0, 0, kAny},
        {'a', u"c", u"3", 1, 9, 0, 0, 0, kAny},
        {'d', 0, 0, 0, 0, 0, 1, 0}},
       "a=1@1 c=3@1"},
      {"erasing, then adding again",
       {{'a', u"k", u"A", 1, 9, 0, 0, 0, kAny}, {'x', 0, 0, 0, 0, 0, 0, 0}, {'a', u"j", u"B", 1, 9, 0, 0, 0, kAny}},
       "j=B@1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Dict t(4096);
    for (size_t i = 0; i < c.steps.size(); i++) {
      SCOPED_TRACE(i);
      const Step &s = c.steps[i];
      // Steps such as sort and delete have null texts, and a string must not be constructed from a
      // null pointer, so they become empty ones.
      std::u16string k = s.key ? s.key : u"", v = s.value ? s.value : u"";
      u32 found = kAny, code = 0;
      switch (s.op) {
        case 'a': code = t.Add(k, v, s.pos, s.max, s.sys, &found); break;
        case 'b': code = t.Bulk(k, v, s.pos, s.max, s.sys); break;
        case 'c': {
          // Taken before the call and passed by address: all present entries count as sorted,
          // which the table guarantees by using this step on a sorted index.
          u32 sorted = PPDict_GetItemTotal(&t.d);
          code = t.Bulk(k, v, s.pos, s.max, s.sys, &sorted, &found);
          break;
        }
        // Sort reports success as 1, unlike the calls that return a code with 0 for success, so it
        // is turned round for the common check below.
        case 's': code = PPDict_Sort(&t.d, s.max) == 1 ? 0 : 1; break;
        case 'd': code = PPDict_DelItem(&t.d, s.index); break;
        case 'e': code = t.Set(s.index, k, v, s.pos, s.max, &found); break;
        case 'x': PPDict_EraseAll(&t.d); break;
      }
      EXPECT_EQ(code, s.code);
      if (s.found != kAny) {
        EXPECT_EQ(found, s.found);
      }
    }
    EXPECT_EQ(t.List(), c.list);
    // The edits must leave a block that would open again, whatever the listing shows.
    EXPECT_EQ(PPDict_CheckBlock(&t.block), KQ_BLOCK_OK);
    EXPECT_TRUE(t.mem.GuardIntact());
  }
}

TEST(PPDict, PoolTestCountsBothTerminators) {
  // Capacity 2; the pool holds 8 units: room for "ab" and "cdef" with their
  // two terminators (8), not for "ab" and "cdefg" (9).
  Dict t(80 + 24 + 16, 2);
  EXPECT_EQ(t.Add(u"ab", u"cdefg", 1, 9), PP_DICT_NO_ROOM);
  EXPECT_EQ(t.Add(u"ab", u"cdef", 1, 9), PP_DICT_OK);
  EXPECT_EQ(t.h()->nPoolUsed, 8u);
  // One entry of two is in use, so it is the pool that refuses: 8 units are taken and this text
  // needs 4 more.
  EXPECT_EQ(t.Add(u"a", u"b", 1, 9), PP_DICT_NO_ROOM);
  // An edit whose text does not fit keeps the entry.
  EXPECT_EQ(t.Set(0, u"x", u"y", 1, 9), PP_DICT_NO_ROOM);
  EXPECT_EQ(t.List(), "ab=cdef@1");
  EXPECT_TRUE(t.mem.GuardIntact());
}

TEST(PPDict, CountAtCapacityIsFull) {
  // The pool has thousands of units left, so the capacity alone decides, for the sorting addition
  // and the bulk one alike.
  Dict t(4096, 2);
  EXPECT_EQ(t.Add(u"a", u"1", 1, 9), PP_DICT_OK);
  EXPECT_EQ(t.Add(u"b", u"2", 1, 9), PP_DICT_OK);
  EXPECT_EQ(t.Add(u"c", u"3", 1, 9), PP_DICT_NO_ROOM);
  EXPECT_EQ(t.Bulk(u"c", u"3", 1, 9), PP_DICT_NO_ROOM);
}

TEST(PPDict, EraseAllKeepsThePoolAndWritesFromItsStart) {
  Dict t(4096);
  ASSERT_EQ(t.Add(u"ab", u"xyz", 1, 9), PP_DICT_OK);
  ASSERT_EQ(t.Add(u"cd", u"uvw", 1, 9), PP_DICT_OK);
  // The erased texts are read through this pointer afterwards. "ab" and "xyz" fill units 0 to 6
  // with their terminators, so "cd" starts at 7.
  const u16 *pool = t.d.pPool;
  PPDict_EraseAll(&t.d);
  EXPECT_EQ(t.h()->nCount, 0u);
  EXPECT_EQ(t.h()->nPoolUsed, 0u);
  EXPECT_EQ(t.h()->nAdditions, 0u);
  // The index record is cleared as well as the count, while the text in the pool below stays.
  EXPECT_EQ(t.d.pIndex[0].nKeyLen, 0u);
  EXPECT_EQ(pool[0], u'a');
  EXPECT_EQ(pool[7], u'c');
  ASSERT_EQ(t.Add(u"q", u"r", 1, 9), PP_DICT_OK);
  // With the used count back at 0 the next text lands on unit 0. "q" and "r" with terminators
  // cover units 0 to 3, so the old c at 7 is still there.
  EXPECT_EQ(t.d.pIndex[0].nKeyOffset, 0u);
  EXPECT_EQ(pool[0], u'q');
  EXPECT_EQ(pool[1], 0u);
  EXPECT_EQ(pool[2], u'r');
  EXPECT_EQ(pool[7], u'c');
  EXPECT_EQ(t.h()->nAdditions, 1u);
}

TEST(PPDict, DeletedRecordWaitsPastTheCount) {
  Dict t(4096);
  t.Add(u"a", u"1", 1, 9);
  t.Add(u"b", u"2", 1, 9);
  ASSERT_EQ(PPDict_DelItem(&t.d, 0), PP_DICT_OK);
  EXPECT_EQ(t.h()->nCount, 1u);
  // Deleting index 0 moves b's record down and puts the removed one behind it, where the count no
  // longer reaches.
  EXPECT_EQ(t.d.pIndex[1].nKeyOffset, 0u);  // a's record
  EXPECT_EQ(t.d.pIndex[1].nKeyLen, 1u);
  // Two entries of 1 + 1 + 1 + 1 units. A deletion gives no pool space back, so repeated adding
  // and deleting uses the pool up until EraseAll.
  EXPECT_EQ(t.h()->nPoolUsed, 8u);
}

TEST(PPDict, BuildRefusesWhatCannotHoldItsIndex) {
  KernelBlock mem(256);
  _KQ_BLOCK b = {static_cast<u8 *>(mem.data()), 256};
  _PP_DICT d;
  EXPECT_EQ(PPDict_BuildByCount(&d, &b, 1, 14), &d);  // 80 + 168 <= 256
  // 80 + 15 x 12 = 260 is over the 256 bytes by a third of a record.
  EXPECT_EQ(PPDict_BuildByCount(&d, &b, 1, 15), nullptr);
  // 80 + 0x15555556 x 12 is 88 in 32 bits.
  EXPECT_EQ(PPDict_BuildByCount(&d, &b, 1, 0x15555556u), nullptr);
  // A block that is all header is refused even for a capacity of 0.
  _KQ_BLOCK small = {b.pAddress, 80};
  EXPECT_EQ(PPDict_BuildByCount(&d, &small, 1, 0), nullptr);
  // Opening can take an unknown size from the header, but building has no header to read yet and
  // needs the real one.
  _KQ_BLOCK unknown = {b.pAddress, KQ_BLOCK_SIZE_UNKNOWN};
  EXPECT_EQ(PPDict_BuildByCount(&d, &unknown, 1, 1), nullptr);
  // Two bytes off the start of the block: long enough for one record, so the alignment is what is
  // refused.
  _KQ_BLOCK odd = {b.pAddress + 2, 200};
  EXPECT_EQ(PPDict_BuildByCount(&d, &odd, 1, 1), nullptr);
  // The divisor 2 x -7 + 12 is -2, which gives a negative number of entries. NaN needs its own
  // case because ordinary comparisons with it are false, so a simple range test can let it
  // through.
  EXPECT_EQ(PPDict_Build(&d, &b, 1, -7.0f), nullptr);
  EXPECT_EQ(PPDict_Build(&d, &b, 1, __builtin_nanf("")), nullptr);
  // (256 - 32) / 12 = 18.7 entries: more than the block's index can hold.
  EXPECT_EQ(PPDict_Build(&d, &b, 1, 0.0f), nullptr);
  EXPECT_EQ(PPDict_Build(&d, &b, 1, 2.0f), &d);  // 224 / 16 = 14
  EXPECT_EQ(d.pHeader->nCapacity, 14u);
  EXPECT_TRUE(mem.GuardIntact());
}

TEST(PPDict, GetItemIdAnswersNoneAboveSixteenBits) {
  // With more than 65,535 entries 0xFFFF is an index, so "none" is
  // 0xFFFFFFFF.
  Dict t(80 + 65540 * 12 + 65540 * 8 * 2, 65540);
  for (u32 i = 0; i < 65537; i++) {
    // Writes i in base 26 with the lowest digit first, so no two keys are equal. The last letter
    // reaches d at most, since 65536 / 17576 is 3, and "none", ending in e, is therefore absent.
    std::u16string k = {char16_t('a' + i % 26), char16_t('a' + i / 26 % 26), char16_t('a' + i / 676 % 26),
                        char16_t('a' + i / 17576)};
    // Bulk additions without a sorted count skip the check and the sort, which keeps 65,537 of
    // them quick. The keys stay in the order of adding.
    ASSERT_EQ(t.Bulk(k, u"v", 1, 9), PP_DICT_OK);
  }
  const std::u16string absent = u"none", v = u"v";
  EXPECT_EQ(PPDict_GetItemId(&t.d, P(absent), 4, P(v), 1, 1), PP_DICT_NONE);
  const std::u16string last = {u'a' + 65536 % 26, u'a' + 65536 / 26 % 26, u'a' + 65536 / 676 % 26,
                               u'a' + 65536 / 17576};
  // This is the key "qysd" at index 65536. Cut to 16 bits that index would come back as 0, a wrong
  // but valid entry.
  EXPECT_EQ(PPDict_GetItemId(&t.d, P(last), 4, P(v), 1, 1), 65536u);
}

// ---- A seeded sequence against a plain model --------------------------------

struct ModelEntry {
  std::u16string key, value;
  u16 pos;
  bool sys;
  u32 offset;  // pool units: the order of storing
};

// Keeps the entries in index order in a vector, so that each rule can be written as a plain loop.
// Its methods return the same codes as the dictionary and also report the index they found, so the
// two can be compared call by call.
struct Model {
  std::vector<ModelEntry> e;
  // The pool count rises with each stored text and does not fall on a deletion. Only the test sets
  // it back, when it erases everything.
  u32 capacity, poolUnits, poolUsed = 0;

  bool SameKey(size_t i, const std::u16string &k) const { return e[i].key == k; }

  void Del(size_t i) { e.erase(e.begin() + (long)i); }

  // The duplicate and position check over the first n entries.
  u32 Check(size_t &n, const std::u16string &k, const std::u16string &v, u16 pos, u16 max, bool sys, u32 &found) {
    // The same key and value at whatever position comes first, before the position is looked at. A
    // user's addition takes over a system entry here, while a system addition leaves the mark as
    // it is.
    for (size_t i = 0; i < n; i++)
      if (e[i].key == k && e[i].value == v) {
        found = (u32)i;
        if (!sys) e[i].sys = false;
        return PP_DICT_EXISTS;
      }
    size_t at = n;
    for (size_t i = 0; i < n; i++)
      if (e[i].key == k && e[i].pos == pos) {
        at = i;
        break;
      }
    // Nobody holds the position, so nothing has to move and the caller appends.
    if (at == n) return PP_DICT_OK;
    // A system entry does not push others aside; it reports the holder of the slot and changes
    // nothing.
    if (sys) {
      found = (u32)at;
      return PP_DICT_EXISTS;
    }
    size_t i = at;
    while (i < n && SameKey(i, k)) {
      // An entry at the maximum has nowhere to go and is dropped. The next one slides into index
      // i, so i stays and the checked range shrinks by one.
      if (e[i].pos >= max) {
        Del(i);
        n--;
        continue;
      }
      u16 moved = ++e[i].pos;
      i++;
      // The push ends at a gap. With A at 1 and B at 3, A moves to 2 and B is left alone; with A,
      // B, C at 1, 2, 3 and maximum 3, A and B move and C is dropped.
      if (i >= n || !SameKey(i, k) || e[i].pos > moved) break;
    }
    return PP_DICT_OK;
  }

  u32 Add(size_t *sorted, const std::u16string &k, const std::u16string &v, u16 pos, u16 max, bool sys, u32 &found) {
    if (k.empty() || k.size() > 64 || v.empty() || v.size() > 4000 || pos < 1 || pos > max)
      return PP_DICT_BAD_LENGTH;
    // Comes before Check because Check already moves and drops entries: a refusal for room must
    // change nothing. It also means a full dictionary answers "no room" even for a duplicate.
    if (e.size() >= capacity || poolUsed + k.size() + v.size() + 2 > poolUnits) return PP_DICT_NO_ROOM;
    if (sorted && *sorted) {
      // The count is limited to the entries there are, and Check lowers it for each one it drops,
      // so the caller gets back the size of the sorted part that is left.
      size_t n = std::min(*sorted, e.size());
      u32 r = Check(n, k, v, pos, max, sys, found);
      *sorted = n;
      if (r) return r;
    }
    // Takes the pool count before it grows, which is where the key of this entry starts. The value
    // and two terminators follow it.
    e.push_back({k, v, pos, sys, poolUsed});
    poolUsed += (u32)(k.size() + v.size() + 2);
    return PP_DICT_OK;
  }

  void Sort(u16 max) {
    if (e.size() < 2) return;
    // std::sort does not keep equal elements in order, so the pool offset settles ties: of two
    // values at one position the one stored first stays ahead.
    std::sort(e.begin(), e.end(), [](const ModelEntry &a, const ModelEntry &b) {
      if (a.key != b.key) return a.key < b.key;
      if (a.pos != b.pos) return a.pos < b.pos;
      return a.offset < b.offset;
    });
    size_t head = 0;
    while (head + 1 < e.size()) {
      u16 top = e[head].pos;
      u32 next = top;
      // Entries of the same key that do not lie beyond the head's position collide with it and are
      // numbered on from there, or dropped past the maximum.
      size_t j = head + 1, last = SIZE_MAX;
      while (j < e.size() && e[j].key == e[head].key && e[j].pos <= top) {
        if (next + 1 > max) {
          Del(j);
          continue;
        }
        e[j].pos = (u16)++next;
        last = j++;
      }
      // Goes on from the last renumbered entry, as it may now collide with the next. With 2, 2, 3
      // and maximum 4, the second becomes 3, then as head it moves the third to 4.
      head = last != SIZE_MAX ? last : head + 1;
    }
  }

  u32 Set(size_t i, const std::u16string &k, const std::u16string &v, u16 pos, u16 max, u32 &found) {
    // The order of the refusals is part of what is compared: a bad index wins over bad lengths,
    // and those over everything else.
    if (i >= e.size()) return PP_DICT_BAD_INDEX;
    if (k.empty() || k.size() > 64 || v.empty() || v.size() > 4000 || pos < 1 || pos > max)
      return PP_DICT_BAD_LENGTH;
    // Nothing is stored for an identical edit, so it works even with a full pool. It still makes
    // the entry the user's.
    if (e[i].key == k && e[i].value == v && e[i].pos == pos) {
      e[i].sys = false;
      return PP_DICT_UNCHANGED;
    }
    for (size_t j = 0; j < e.size(); j++)
      if (j != i && e[j].key == k && e[j].value == v) {
        found = (u32)j;
        return PP_DICT_EXISTS;
      }
    if (poolUsed + k.size() + v.size() + 2 > poolUnits) return PP_DICT_NO_ROOM;
    // The copy is needed to put the entry back, with its offset and mark, if adding it again
    // fails.
    ModelEntry old = e[i];
    Del(i);
    // Counted after the removal, so the check covers all the remaining entries and the edited one
    // cannot collide with itself.
    size_t all = e.size();
    u32 ignored = 0;
    // Passes no system mark, so an edited entry becomes the user's, and keeps the found index to
    // itself because duplicates were reported above.
    u32 r = Add(&all, k, v, pos, max, false, ignored);
    if (r == PP_DICT_OK) {
      Sort(max);
    } else {
      e.insert(e.begin() + (long)i, old);
    }
    return r;
  }
};

void ExpectSame(const Dict &t, const Model &m) {
  ASSERT_EQ(PPDict_GetItemTotal(&t.d), m.e.size());
  for (u32 i = 0; i < m.e.size(); i++) {
    const _PP_DICT_ENTRY &x = t.d.pIndex[i];
    const ModelEntry &y = m.e[i];
    // The offset must agree too, which shows that texts went into the pool in the same order and
    // that ties were settled alike.
    ASSERT_EQ(x.nKeyOffset, y.offset) << i;
    ASSERT_EQ(std::u16string(reinterpret_cast<const char16_t *>(PPDict_GetItemKeyPtr(&t.d, i)), x.nKeyLen), y.key);
    ASSERT_EQ(std::u16string(reinterpret_cast<const char16_t *>(PPDict_GetItemValuePtr(&t.d, i)), x.nValueLen),
              y.value);
    ASSERT_EQ(x.nPos, y.pos) << i;
    ASSERT_EQ((x.nFlags & PP_DICT_FLAG_SYSTEM) != 0, y.sys) << i;
  }
  ASSERT_EQ(t.d.pHeader->nPoolUsed, m.poolUsed);
}

// Sorted: order (key, position, offset) and per key distinct positions in
// 1..max.
void ExpectOrdered(const Model &m, u16 max) {
  // Positions have to rise strictly within a key, so two entries on one slot fail here even if
  // dictionary and model agree on them.
  for (size_t i = 0; i < m.e.size(); i++) {
    ASSERT_GE(m.e[i].pos, 1);
    ASSERT_LE(m.e[i].pos, max);
    if (i == 0) continue;
    const ModelEntry &a = m.e[i - 1], &b = m.e[i];
    ASSERT_TRUE(a.key < b.key || (a.key == b.key && a.pos < b.pos)) << i;
  }
}

TEST(PPDict, SeededEditsMatchThePlainModel) {
  const char16_t *keys[] = {u"a", u"ab", u"b", u"zz", u"k"};
  const char16_t *values[] = {u"1", u"22", u"三", u"x", u"yy", u"#[ab]", u"333"};
  constexpr u16 kMax = 4;
  for (u32 seed = 1; seed <= 4; seed++) {
    SCOPED_TRACE(seed);
    // The standard fixes the sequence of this generator, so a failure can be repeated from the
    // seed and step in the trace.
    std::mt19937 rng(seed);
    // Capacity 24 with room for a few hundred texts, so both limits are met.
    const u32 bytes = 80 + 24 * 12 + (seed == 4 ? 160 : 4000);
    Dict t(bytes, 24);
    // Pool units are two bytes: seed 4 gets 80 of them and runs out of pool quickly, the others
    // 2000.
    Model m{{}, 24, (bytes - 80 - 24 * 12) / 2};
    bool sorted = true;
    size_t sortedCount = 0;
    for (int step = 0; step < 2500; step++) {
      SCOPED_TRACE(step);
      const std::u16string k = keys[rng() % 5], v = values[rng() % 7];
      u16 pos = (u16)(rng() % 6);  // 0 and 5 are refused
      u32 sys = rng() % 3 == 0;
      u32 op = rng() % 100;
      // Both start from the same filler, so comparing them at the end of the step also catches an
      // index written on one side only.
      u32 fd = kAny, fm = kAny;
      if (op < 20) {
        // A bulk addition; the first of a run starts from a sorted index.
        if (sorted) sortedCount = m.e.size();
        // A copy, because the dictionary and the model each update the count they are given.
        u32 sc = (u32)sortedCount;
        bool checked = rng() % 2;
        u32 rd = t.Bulk(k, v, pos, kMax, sys, checked ? &sc : nullptr, &fd);
        u32 rm = m.Add(checked ? &sortedCount : nullptr, k, v, pos, kMax, sys, fm);
        ASSERT_EQ(rd, rm);
        if (checked) {
          ASSERT_EQ(sc, sortedCount);
        }
        // A refused addition appends nothing, so the index is still in order and the next bulk
        // step may take the whole count again.
        if (rd == PP_DICT_OK) sorted = false;
      } else if (!sorted || op < 30) {
        // While the index is unsorted, each step that is not a bulk addition lands here, so the
        // single additions, deletions, edits and erasures below start from a sorted one.
        PPDict_Sort(&t.d, kMax);
        m.Sort(kMax);
        sorted = true;
      } else if (op < 65) {
        size_t all = m.e.size();
        u32 rd = t.Add(k, v, pos, kMax, sys, &fd);
        u32 rm = m.Add(&all, k, v, pos, kMax, sys, fm);
        // The single addition sorts by itself after storing, where the bulk one leaves that to a
        // later Sort.
        if (rm == PP_DICT_OK) m.Sort(kMax);
        ASSERT_EQ(rd, rm);
      } else if (op < 80) {
        // Reaches two past the last index, so refusals are met as well, and the divisor is not 0
        // when the dictionary is empty.
        u32 i = (u32)(rng() % (m.e.size() + 2));
        ASSERT_EQ(PPDict_DelItem(&t.d, i), i < m.e.size() ? PP_DICT_OK : PP_DICT_BAD_INDEX);
        if (i < m.e.size()) m.Del(i);
      } else if (op < 98) {
        u32 i = (u32)(rng() % (m.e.size() + 1));
        u32 rd = t.Set(i, k, v, pos, kMax, &fd);
        u32 rm = m.Set(i, k, v, pos, kMax, fm);
        ASSERT_EQ(rd, rm);
      } else {
        PPDict_EraseAll(&t.d);
        m.e.clear();
        m.poolUsed = 0;
      }
      ASSERT_EQ(fd, fm);
      ExpectSame(t, m);
      // The order is promised only after a sort; in the middle of a bulk run new entries lie
      // behind the sorted part.
      if (sorted) ExpectOrdered(m, kMax);
      ASSERT_EQ(PPDict_CheckBlock(&t.block), KQ_BLOCK_OK);
      ASSERT_TRUE(t.mem.GuardIntact());
    }
  }
}

// ---- Corrupt blocks ----------------------------------------------------------

// A valid tiny block: capacity 4 (index 80..128, pool 128..256), two
// entries ("ab"="xyz"@1 at pool unit 0, "c"="d"@2 at 7), 11 pool units in use.
struct Tiny : Dict {
  Tiny() : Dict(256, 4) {
    // "ab" and "xyz" take 2 + 1 + 3 + 1 = 7 units, so "c" starts at 7 and its 4 units bring the
    // pool to 11. The offsets in the corruption table rest on these numbers.
    Add(u"ab", u"xyz", 1, 9);
    Add(u"c", u"d", 2, 9);
  }
  void Put(u32 at, u32 v) { std::memcpy(block.pAddress + at, &v, 4); }
  // Offsets count in bytes from the start of the block. Index records of 12 bytes begin at 80,
  // with the key offset at 0, the key length at 4, the value length at 6 and the position at 8.
  void Put16(u32 at, u16 v) { std::memcpy(block.pAddress + at, &v, 2); }
};

TEST(PPDict, RefusesCorruptBlocksWithTheirReason) {
  struct Case {
    const char *name;
    // One change per case, chosen to miss by little. Moving the second key to unit 8 makes its
    // texts end at 8 + 4 = 12 with 11 in use, and so does a value length of 2 at unit 7. A
    // capacity of 15 needs 180 bytes where 176 follow the header.
    std::function<void(Tiny &)> change;
    u32 reason;
  } cases[] = {
      {"nothing changed", [](Tiny &) {}, KQ_BLOCK_OK},
      {"unknown length takes the header's size", [](Tiny &t) { t.block.nSize = KQ_BLOCK_SIZE_UNKNOWN; },
       KQ_BLOCK_OK},
      {"header size", [](Tiny &t) { t.Put(4, 260); }, KQ_BLOCK_ERR_SIZE},
      {"one byte shorter than the header says", [](Tiny &t) { t.block.nSize = 255; }, KQ_BLOCK_ERR_SIZE},
      {"shorter than the header", [](Tiny &t) { t.block.nSize = 79; }, KQ_BLOCK_ERR_SHORT},
      {"magic", [](Tiny &t) { t.Put(0, 0x00510050); }, KQ_BLOCK_ERR_MAGIC},
      {"version", [](Tiny &t) { t.Put(8, 3); }, KQ_BLOCK_ERR_VERSION},
      {"section table offset", [](Tiny &t) { t.Put(12, 60); }, KQ_BLOCK_ERR_LAYOUT},
      {"section count", [](Tiny &t) { t.Put(32, 3); }, KQ_BLOCK_ERR_LAYOUT},
      {"section id", [](Tiny &t) { t.Put(68, 2); }, KQ_BLOCK_ERR_LAYOUT},
      {"pool past the end", [](Tiny &t) { t.Put(76, 256 - 80 - 48 + 2); }, KQ_BLOCK_ERR_BOUNDS},
      {"pool offset wraps", [](Tiny &t) { t.Put(72, 0xFFFFFFF0u); }, KQ_BLOCK_ERR_BOUNDS},
      {"pool before the index ends", [](Tiny &t) { t.Put(72, 24); }, KQ_BLOCK_ERR_ORDER},
      {"odd pool offset", [](Tiny &t) { t.Put(72, 49), t.Put(76, 100); }, KQ_BLOCK_ERR_ALIGN},
      {"capacity past the block", [](Tiny &t) { t.Put(40, 15); }, KQ_BLOCK_ERR_COUNT},
      {"count above the capacity", [](Tiny &t) { t.Put(52, 5); }, KQ_BLOCK_ERR_COUNT},
      {"count above the index section", [](Tiny &t) { t.Put(64, 12); }, KQ_BLOCK_ERR_COUNT},
      {"pool in use past its section", [](Tiny &t) { t.Put(44, (256 - 80 - 48) / 2 + 1); }, KQ_BLOCK_ERR_COUNT},
      {"key offset past the pool in use", [](Tiny &t) { t.Put(80 + 12, 8); }, KQ_BLOCK_ERR_OFFSET},
      {"key offset wrapping", [](Tiny &t) { t.Put(80 + 12, 0xFFFFFFFFu); }, KQ_BLOCK_ERR_OFFSET},
      {"key length 0", [](Tiny &t) { t.Put16(80 + 4, 0); }, KQ_BLOCK_ERR_LENGTH},
      {"key length 65", [](Tiny &t) { t.Put16(80 + 4, 65); }, KQ_BLOCK_ERR_LENGTH},
      {"value length 0", [](Tiny &t) { t.Put16(80 + 12 + 6, 0); }, KQ_BLOCK_ERR_LENGTH},
      {"value length 4001", [](Tiny &t) { t.Put16(80 + 6, 4001); }, KQ_BLOCK_ERR_LENGTH},
      {"value running past the pool in use", [](Tiny &t) { t.Put16(80 + 12 + 6, 2); }, KQ_BLOCK_ERR_OFFSET},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new block for each case, so that one change cannot hide or cause the reason of the next.
    Tiny t;
    c.change(t);
    EXPECT_EQ(PPDict_CheckBlock(&t.block), c.reason) << KQBlockView_ReasonName(PPDict_CheckBlock(&t.block));
    _PP_DICT d;
    // Filled with a pattern so that the null header pointer expected after a refusal must have
    // been written by Initialize.
    std::memset(&d, 0x5A, sizeof d);
    _PP_DICT *opened = PPDict_Initialize(&d, &t.block);
    EXPECT_EQ(PPDict_IsValid(&t.block), c.reason == KQ_BLOCK_OK);
    if (c.reason == KQ_BLOCK_OK) {
      EXPECT_EQ(opened, &d);
      EXPECT_TRUE(PPDict_IsValidDict(&d));
    } else {
      EXPECT_EQ(opened, nullptr);
      EXPECT_EQ(d.pHeader, nullptr);
      EXPECT_FALSE(PPDict_IsValidDict(&d));
    }
  }
  _PP_DICT d;
  EXPECT_EQ(PPDict_Initialize(&d, nullptr), nullptr);
  EXPECT_EQ(PPDict_Initialize(nullptr, nullptr), nullptr);
}

// The re-add of an edit cannot fail on a block that opened (room and
// duplicates are checked first); with the capacity lowered under it in
// memory it does, and the entry comes back at its index.
TEST(PPDict, FailedEditBringsTheEntryBack) {
  Tiny t;
  // With one of the two entries taken out, one is left, and a capacity of 1 is full again. The
  // pool still has room, so the edit gets past its own check and fails at the re-add.
  t.h()->nCapacity = 1;
  EXPECT_EQ(t.Set(0, u"zz", u"q", 1, 9), PP_DICT_NO_ROOM);
  EXPECT_EQ(t.List(), "ab=xyz@1 c=d@2");
  EXPECT_EQ(t.h()->nCount, 2u);
}

// Texts handed in with their lengths and no terminator, at the very end of
// their allocations: an edit reads no unit beyond them.
TEST(PPDict, SetItemReadsOnlyTheGivenLengths) {
  Tiny t;
  std::vector<u16> key = {'a', 'b'}, value = {'x', 'y', 'z'};
  EXPECT_EQ(PPDict_SetItem(&t.d, 0, key.data(), 2, value.data(), 3, 1, 9, nullptr), PP_DICT_UNCHANGED);
  // Two units against the stored three. The edit has to compare lengths as well, or "xy" would
  // pass for the beginning of "xyz".
  std::vector<u16> shorter = {'x', 'y'};
  EXPECT_EQ(PPDict_SetItem(&t.d, 0, key.data(), 2, shorter.data(), 2, 1, 9, nullptr), PP_DICT_OK);
  EXPECT_EQ(t.List(), "ab=xy@1 c=d@2");
}

// Positions a block may already hold outside 1..maximum still open; the
// edits work around them.
TEST(PPDict, OpensStoredPositionsOutsideTheRange) {
  Tiny t;
  // Writes the position fields of both records directly, as AddItem would refuse a 0 and, with the
  // maximum used here, a 40.
  t.Put16(80 + 8, 0);
  t.Put16(80 + 12 + 8, 40);
  _PP_DICT d;
  ASSERT_EQ(PPDict_Initialize(&d, &t.block), &d);
  const std::u16string c = u"c";
  EXPECT_EQ(PPDict_FindItem(&d, P(c), 1, 40), 1u);
}

// ---- Through the registry ------------------------------------------------------

TEST(PPDict, OpensThroughTheRegistryUnderBothIds) {
  // Elements of eight bytes give the registry aligned memory, and the extra one makes up for the
  // division rounding down.
  std::vector<u64> mem(KQDict_GetInstanceSize(0) / 8 + 1);
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(mem.data(), (u32)(mem.size() * 8), 0);
  ASSERT_NE(reg, nullptr);
  // The list entries carry just address and size, so these objects own the memory the opened
  // dictionaries read and must stay alive while the registry is used.
  Tiny personal, fixTop, broken;
  // Sets the count to 5 with a capacity of 4, which the block check refuses.
  broken.Put(52, 5);
  _KQ_DICT_BLOCK list[] = {{KQ_DICT_ID_PERSONAL, 0, personal.block},
                           {KQ_DICT_ID_FIXTOP, 0, fixTop.block},
                           {KQ_DICT_ID_FIXTOP, 0, broken.block}};
  KQDict_AddDict(reg, list, 3);
  EXPECT_EQ(KQDict_GetDictTotal(reg), 2u);
  const std::u16string ab = u"ab";
  for (u32 id : {KQ_DICT_ID_PERSONAL, KQ_DICT_ID_FIXTOP}) {
    _KQ_DICT_ITEM *item = KQDict_FindDictInfoPtr(reg, id);
    ASSERT_NE(item, nullptr);
    // Both ids lead to the same kind of state, so one cast serves the personal and the fixed-top
    // dictionary.
    const _PP_DICT *d = static_cast<const _PP_DICT *>(item->pState);
    EXPECT_EQ(PPDict_FindItem(d, P(ab), 2, 1), 0u);
  }
  // A refused block registers nothing.
  KQDict_DelDict(reg, KQ_DICT_ID_FIXTOP);
  // The id was freed first. With the good block still registered, the lookup below would find that
  // one and say nothing about the refused one.
  KQDict_AddDict(reg, &list[2], 1);
  EXPECT_EQ(KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_FIXTOP), nullptr);
  EXPECT_EQ(KQDict_GetDictTotal(reg), 1u);
}

}  // namespace
