// The personal phrase manager's own answers over PPDict: what it refuses
// to bind, the fresh dictionary, item access at and beyond the count, and
// editing by index and by key and position.
#include <gtest/gtest.h>

#include <cstring>

#include "KQDictMgrTestSupport.h"

using namespace kqdmtest;

namespace {

// The pointer borrows the string's storage, so the string has to outlive the call; the tests pass
// named locals or fields of a case table for this reason.
const u16 *U(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }
// Counts UTF-16 units, not bytes: 北京 gives 2.
u32 N(const std::u16string &s) { return static_cast<u32>(s.size()); }

}  // namespace

TEST(KQPPMgr, InitializeRefusesWhatPPDictRefuses) {
  Phrases good;
  ASSERT_NE(good.m(), nullptr);
  // Words of 64 bits keep the copy 8-aligned. The division drops a remainder, so the copy below
  // fits only while the block's size is a multiple of 8.
  std::vector<uint64_t> copy(good.size() / 8);
  std::memcpy(copy.data(), &good.header(), good.size());
  std::vector<uint64_t> badMagic = copy;
  // Flipping the lowest bit makes the magic differ from the good one whatever its value, and
  // leaves the rest of the header intact.
  reinterpret_cast<_PP_DICT_HEADER *>(badMagic.data())->nMagic ^= 1;
  // The manager is placed in this caller-owned buffer, whose 24 bytes must match the instance size
  // asserted at the end of the test.
  alignas(8) unsigned char memory[24];
  // Apart from the missing block, a refused row departs from the good one in a single respect, so
  // a wrong answer points at one check. The shortened size still lies inside the copy; it is
  // refused for disagreeing with the header.
  struct Case {
    const char *name;
    void *memory;
    bool block;
    u8 *address;
    u32 size;
    bool bound;
  } const cases[] = {
      {"a good block", memory, true, reinterpret_cast<u8 *>(copy.data()), good.size(), true},
      {"no memory", nullptr, true, reinterpret_cast<u8 *>(copy.data()), good.size(), false},
      {"no block", memory, false, nullptr, 0, false},
      {"a block without address", memory, true, nullptr, good.size(), false},
      {"a block without size", memory, true, reinterpret_cast<u8 *>(copy.data()), 0, false},
      {"a size other than the header's", memory, true, reinterpret_cast<u8 *>(copy.data()), good.size() - 8,
       false},
      {"a bad magic", memory, true, reinterpret_cast<u8 *>(badMagic.data()), good.size(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _KQ_BLOCK b = {c.address, c.size};
    _KQ_PPMGR *m = KQPPMgr_Initialize(c.memory, c.block ? &b : nullptr);
    EXPECT_EQ(m != nullptr, c.bound);
    // The same buffer serves the next row, so a bound manager is terminated first.
    if (m) {
      EXPECT_EQ(KQPPMgr_IsValid(m), 1u);
      KQPPMgr_Terminate(m);
    }
  }
  EXPECT_EQ(KQPPMgr_GetInstanceSize(), 24u);
  EXPECT_EQ(KQPPMgr_IsValid(nullptr), 0u);
}

TEST(KQPPMgr, BuildUserDictFormatsAnEmptyDictionaryAtAverage32) {
  std::vector<uint64_t> words(KQ_PPMGR_BLOCK_MIN / 8);
  // The first block has a good size but no address, while the other two point at real memory and
  // can only be refused for their size.
  _KQ_BLOCK none = {nullptr, KQ_PPMGR_BLOCK_MIN}, empty = {reinterpret_cast<u8 *>(words.data()), 0},
            tiny = {reinterpret_cast<u8 *>(words.data()), 80};
  EXPECT_EQ(KQPPMgr_BuildUserDict(nullptr), 0u);
  EXPECT_EQ(KQPPMgr_BuildUserDict(&none), 0u);
  EXPECT_EQ(KQPPMgr_BuildUserDict(&empty), 0u);
  EXPECT_EQ(KQPPMgr_BuildUserDict(&tiny), 0u) << "no room for the header";
  Phrases d;
  ASSERT_NE(d.m(), nullptr);
  EXPECT_EQ(d.header().nDictId, KQ_DICT_ID_PERSONAL);
  EXPECT_EQ(d.header().nSize, KQ_PPMGR_BLOCK_MIN);
  // After 32 bytes are set aside, an entry is charged 2 * 32 + 12 = 76 bytes, and the cast drops
  // the fraction. A 200-byte block gives 168 / 76 = 2.21, hence the capacity of 2 that the last
  // test fills.
  EXPECT_EQ(d.header().nCapacity, static_cast<u32>((float)(KQ_PPMGR_BLOCK_MIN - 32) / (2 * 32.0f + 12)));
  EXPECT_EQ(KQPPMgr_GetItemTotal(d.m()), 0u);
}

TEST(KQPPMgr, ItemsAtAndBeyondTheCount) {
  Phrases d;
  // Added in reverse key order, so finding dz at index 1 shows that the index follows the sorting
  // and not the order of adding.
  ASSERT_EQ(d.add(u"dz", u"北京市海淀区", 2), 0u);
  ASSERT_EQ(d.add(u"ab", u"阿爸", 1), 0u);
  ASSERT_EQ(KQPPMgr_GetItemTotal(d.m()), 2u);
  // Sorted: ab before dz.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(KQPPMgr_GetItemKeyPtr(d.m(), 1)), 2), u"dz");
  EXPECT_EQ(KQPPMgr_GetItemKeyLen(d.m(), 1), 2u);
  EXPECT_EQ(KQPPMgr_GetItemPhraseLen(d.m(), 1), 6u);
  EXPECT_EQ(KQPPMgr_GetItemCandPos(d.m(), 1), 2u);
  // Index 2 equals the count and is the first one out of range. Pointers then come back null and
  // numbers 0, so a position of 0 cannot be mistaken for a real one, which starts at 1.
  EXPECT_EQ(KQPPMgr_GetItemKeyPtr(d.m(), 2), nullptr);
  EXPECT_EQ(KQPPMgr_GetItemPhrasePtr(d.m(), 2), nullptr);
  EXPECT_EQ(KQPPMgr_GetItemKeyLen(d.m(), 2), 0u);
  EXPECT_EQ(KQPPMgr_GetItemPhraseLen(d.m(), 2), 0u);
  EXPECT_EQ(KQPPMgr_GetItemCandPos(d.m(), 2), 0u);

  struct Case {
    const char *name;
    u32 index;
    bool buffer;
    u16 max;
    std::u16string value;
  } const cases[] = {
      {"the whole value", 1, true, 64, u"北京市海淀区"},
      {"cut at max", 1, true, 3, u"北京市"},
      {"max 0", 1, true, 0, u""},
      {"no buffer", 1, false, 64, u""},
      {"beyond the count", 2, true, 64, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    u16 out[64];
    // The returned length alone delimits the result. The buffer is uninitialised, and a refused
    // row must return 0 so that the empty range below reads nothing from it.
    const u16 n = KQPPMgr_GetItemPhrase(d.m(), c.index, c.buffer ? out : nullptr, c.max);
    EXPECT_EQ(std::u16string(out, out + n), c.value);
  }
  // Room for exactly one unit: the key ab is cut to a, and a terminator written after it would
  // land outside the array.
  u16 key[1];
  EXPECT_EQ(KQPPMgr_GetItemKey(d.m(), 0, key, 1), 1u);
  EXPECT_EQ(key[0], u'a');
}

TEST(KQPPMgr, EditingByIndexAndByKeyAndPosition) {
  Phrases d;
  ASSERT_EQ(d.add(u"dz", u"北京", 1), 0u);
  ASSERT_EQ(d.add(u"dz", u"上海", 2), 0u);
  const std::u16string dz = u"dz", sh = u"深圳", gz = u"广州", no = u"xx";
  // Each is one unit over its limit, 64 for a key and 4000 for a value.
  const std::u16string longKey(65, u'k'), longValue(4001, u'v');

  // Every add and edit refuses a position outside 1..highest and lengths
  // outside 1..64 and 1..4000.
  struct Case {
    const char *name;
    std::u16string key, value;
    u16 pos;
  } const bad[] = {
      {"position 0", dz, sh, 0},         {"position above the highest", dz, sh, 10},
      {"a 65-unit key", longKey, sh, 1}, {"a 4001-unit value", dz, longValue, 1},
      {"an empty key", u"", sh, 1},      {"an empty value", dz, u"", 1},
  };
  // A row breaks one limit and keeps the other arguments valid. The highest position passed is 9,
  // so 10 is the nearest one above it, and index 0 exists, so the edit cannot be refused for its
  // index.
  for (const Case &c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KQPPMgr_AddItem(d.m(), U(c.key), N(c.key), U(c.value), N(c.value), c.pos, 9, 0, nullptr),
              PP_DICT_BAD_LENGTH);
    EXPECT_EQ(KQPPMgr_UpdateItem(d.m(), 0, U(c.key), N(c.key), U(c.value), N(c.value), c.pos, 9, nullptr),
              PP_DICT_BAD_LENGTH);
  }
  EXPECT_EQ(d.entries().size(), 2u) << "nothing changed";

  // Both key and position must match: dz at 2 is index 1, while dz at 3 does not exist yet. The
  // find reports a miss as PP_DICT_NONE, but the edit and the delete by key and position report
  // KQ_PPMGR_NOT_FOUND.
  EXPECT_EQ(KQPPMgr_FindItemIdByKeyAndPos(d.m(), U(dz), 2, 2), 1u);
  EXPECT_EQ(KQPPMgr_FindItemIdByKeyAndPos(d.m(), U(dz), 2, 3), PP_DICT_NONE);
  EXPECT_EQ(KQPPMgr_UpdateItemByKeyAndPos(d.m(), U(no), 2, 1, U(dz), 2, U(sh), 2, 1, 9, nullptr),
            KQ_PPMGR_NOT_FOUND);
  EXPECT_EQ(KQPPMgr_DelItemByKeyAndPos(d.m(), U(dz), 2, 3), KQ_PPMGR_NOT_FOUND);

  // 上海 at 2 becomes 深圳 at 3.
  EXPECT_EQ(KQPPMgr_UpdateItemByKeyAndPos(d.m(), U(dz), 2, 2, U(dz), 2, U(sh), 2, 3, 9, nullptr), PP_DICT_OK);
  EXPECT_EQ(d.entries(), (std::vector<PhraseEntry>{{dz, u"北京", 1, false}, {dz, sh, 3, false}}));
  // An edit duplicating another entry reports it.
  u32 found = 99;
  // Entry 0 would take the value 深圳, which entry 1 already holds under the same key. The positions
  // differ, 1 against 3, so a duplicate is decided by key and value alone.
  EXPECT_EQ(KQPPMgr_UpdateItem(d.m(), 0, U(dz), 2, U(sh), 2, 1, 9, &found), PP_DICT_EXISTS);
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(KQPPMgr_UpdateItem(d.m(), 0, U(dz), 2, U(gz), 2, 1, 9, nullptr), PP_DICT_OK);
  // Two entries remain, so index 5 is refused although the key, value and position would be
  // acceptable.
  EXPECT_EQ(KQPPMgr_UpdateItem(d.m(), 5, U(dz), 2, U(gz), 2, 1, 9, nullptr), PP_DICT_BAD_INDEX);
  EXPECT_EQ(KQPPMgr_DelItemByKeyAndPos(d.m(), U(dz), 2, 3), PP_DICT_OK);
  EXPECT_EQ(d.entries(), (std::vector<PhraseEntry>{{dz, gz, 1, false}}));
  // One entry is left, which makes index 1 equal to the count; deleting must refuse it and leave
  // entry 0 for the next call.
  EXPECT_EQ(KQPPMgr_DelItem(d.m(), 1), PP_DICT_BAD_INDEX);
  EXPECT_EQ(KQPPMgr_DelItem(d.m(), 0), PP_DICT_OK);
  EXPECT_TRUE(d.entries().empty());

  // The same key, value and position again changes nothing.
  ASSERT_EQ(d.add(u"a", u"b", 1), 0u);
  const std::u16string a = u"a", b = u"b";
  // An entry that matches only itself is not reported as PP_DICT_EXISTS.
  EXPECT_EQ(KQPPMgr_UpdateItem(d.m(), 0, U(a), 1, U(b), 1, 1, 9, nullptr), PP_DICT_UNCHANGED);
  // Erasing has to release the pool as well as the entries, or the space of old phrases would stay
  // taken.
  KQPPMgr_EraseAll(d.m());
  EXPECT_EQ(KQPPMgr_GetItemTotal(d.m()), 0u);
  EXPECT_EQ(d.header().nPoolUsed, 0u);

  // A manager that was never bound answers as an empty one.
  EXPECT_EQ(KQPPMgr_GetItemTotal(nullptr), 0u);
  EXPECT_EQ(KQPPMgr_FindItemIdByKeyAndPos(nullptr, U(dz), 2, 1), PP_DICT_NONE);
  EXPECT_EQ(KQPPMgr_DelItemByKeyAndPos(nullptr, U(dz), 2, 1), KQ_PPMGR_NOT_FOUND);
}

TEST(KQPPMgr, AFullDictionaryRefusesTheNextEntry) {
  Phrases d(200);  // room for two entries
  ASSERT_NE(d.m(), nullptr);
  ASSERT_EQ(d.header().nCapacity, 2u);
  ASSERT_EQ(d.add(u"a", u"一", 1), 0u);
  ASSERT_EQ(d.add(u"b", u"二", 1), 0u);
  EXPECT_EQ(d.add(u"c", u"三", 1), PP_DICT_NO_ROOM);
  EXPECT_EQ(d.entries().size(), 2u);
}
