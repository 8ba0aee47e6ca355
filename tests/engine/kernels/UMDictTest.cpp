// The URL and e-mail dictionary on blocks it formats itself, in poisoned
// caller memory with guard bytes: the edge cases of adding, parking,
// reusing, trimming, clearing and moving; a seeded sequence against a plain
// model of slots and pool; corrupt blocks one field at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KQBlockView.h"
#include "KQDict.h"
#include "KernelBlock.h"
#include "UMDict.h"

namespace {

using kq_test::KernelBlock;
using kq_test::Utf8;

constexpr auto P = kq_test::Units;

// A dictionary formatted in guarded memory of its own, with shortcuts for the calls the tests
// repeat. The handle d points into block, and block into mem. The scratch array is working room
// that the caller must lend to the calls that may trim.
struct Dict {
  KernelBlock mem;
  _KQ_BLOCK block;
  _UM_DICT d{};
  u16 scratch[UM_DICT_SLOTS];

  explicit Dict(u32 bytes) : mem(bytes), block{static_cast<u8 *>(mem.data()), bytes} {
    // The last argument 1 formats the block, 0 opens what is already there. Success returns the
    // handle itself, failure returns null.
    EXPECT_EQ(UMDict_Initialize(&d, &block, 1), &d);
  }
  u16 Live() const { return UMDict_GetLiveTotal(&d); }
  u16 Slots() const { return UMDict_GetItemTotal(&d); }
  // Counts 16-bit units, not bytes, and includes one extra unit behind each text.
  u32 Used() const { return *d.pPoolUsed; }
  u32 Add(const std::u16string &t, u16 kind = UM_KIND_LEARNED, u16 *at = nullptr) {
    return UMDict_AddItem(&d, P(t), (u16)t.size(), kind, scratch, at);
  }
  // An index that is not live yields an empty string, because the string pointer is null there.
  std::u16string Text(u16 i) const {
    const u16 *p = UMDict_GetItemStringPtr(&d, i);
    return p ? std::u16string(reinterpret_cast<const char16_t *>(p), UMDict_GetItemStringLen(&d, i)) : u"";
  }
  // The live texts in order, "text/kind" joined by spaces.
  std::string List() const {
    std::string out;
    for (u16 i = 0; i < Live(); i++)
      out += (i ? " " : "") + Utf8(Text(i)) + "/" + std::to_string(UMDict_GetItemKind(&d, i));
    return out;
  }
};

std::u16string Name(int i, size_t width = 0) {
  std::u16string s = u"http://s" + std::u16string(width, u'x');
  for (char c : std::to_string(i)) s += (char16_t)c;
  return s + u".com";
}

TEST(UMDict, FormatsAddsAndReopens) {
  EXPECT_EQ(UMDict_GetInstanceSize(), 152u);
  Dict t(64 << 10);
  EXPECT_EQ(UMDict_CheckBlock(&t.block), KQ_BLOCK_OK);
  // Starts at a value the call cannot return for a first item, so the 0 below proves that it was
  // written.
  u16 at = 99;
  ASSERT_EQ(t.Add(u"http://www.example.com", UM_KIND_SHIPPED, &at), 1u);
  EXPECT_EQ(at, 0u);
  const std::u16string s = u"http://www.example.com";
  EXPECT_EQ(UMDict_GetItemNodeId(&t.d, P(s), (u16)s.size()), 0u);
  // The first five units are only a beginning of the stored text; the lookup wants the whole of
  // it.
  EXPECT_EQ(UMDict_GetItemNodeId(&t.d, P(s), 5), UM_DICT_NONE);
  u16 out[64];
  EXPECT_EQ(UMDict_GetItem(&t.d, 0, out, 64), 22u);
  // The text has 22 units. A buffer of 21 gets nothing at all, not a shortened text.
  EXPECT_EQ(UMDict_GetItem(&t.d, 0, out, 21), 0u);
  // 22 units and the one behind them.
  EXPECT_EQ(t.Used(), 23u);
  _UM_DICT again;
  // A second handle on the same bytes, opened without formatting, must find what the first one
  // stored.
  ASSERT_EQ(UMDict_Initialize(&again, &t.block, 0), &again);
  EXPECT_EQ(UMDict_GetItemNodeId(&again, P(s), (u16)s.size()), 0u);
  EXPECT_EQ(UMDict_GetItemKind(&again, 0), UM_KIND_SHIPPED);
  // Nothing is read past the live items, and erasing forgets the block.
  EXPECT_EQ(UMDict_GetItemStringPtr(&t.d, 1), nullptr);
  EXPECT_EQ(UMDict_GetItemStringLen(&t.d, 0xFFFF), 0u);
  UMDict_EraseAll(&again);
  EXPECT_EQ(UMDict_GetItemTotal(&again), 0u);
  // An erased handle has to refuse the add even though the block it once described still exists.
  EXPECT_EQ(UMDict_AddItem(&again, P(s), 3, 2, t.scratch, nullptr), 0u);
  EXPECT_TRUE(t.mem.GuardIntact());
}

TEST(UMDict, ATrimKeepsTheRecentThreeQuarters) {
  Dict t(64 << 10);
  // 1199 items are the most the index takes: one more entry would bring it to 1200 x 8 = 9600
  // bytes, which is already over the limit. The next add therefore has to trim.
  for (int i = 0; i < 1199; i++) ASSERT_EQ(t.Add(Name(i)), 1u) << i;
  ASSERT_EQ(t.Live(), 1199u);
  u16 at = 0;
  ASSERT_EQ(t.Add(u"http://new.cn", UM_KIND_LEARNED, &at), 1u);
  // 1199 x 3 / 4 = 899 kept, the new item the 900th.
  EXPECT_EQ(t.Live(), 900u);
  EXPECT_EQ(t.Slots(), 900u);
  EXPECT_EQ(at, 899u);
  EXPECT_EQ(t.Text(899), u"http://new.cn");
  u32 units = 0;
  for (int i = 0; i < 899; i++) {
    // The index runs from the most recent item to the least recent, so a trim keeps indexes 0 to
    // 898 and drops the tail.
    ASSERT_EQ(t.Text((u16)i), Name(i)) << i;
    units += (u32)Name(i).size() + 1;
  }
  // The kept texts are packed without gaps, followed by the new one with 13 units and its extra
  // unit.
  EXPECT_EQ(t.Used(), units + 14);
  EXPECT_EQ(UMDict_CheckBlock(&t.block), KQ_BLOCK_OK);
}

// One block copied to two programs; each learns, one saves, the other
// merges into that: both learnings are there, mine's most recent on top.
TEST(UMDict, WhatOneCopyLearnedMergesIntoTheOther) {
  Dict base(16 << 10);
  ASSERT_EQ(base.Add(u"http://a.cn", UM_KIND_SHIPPED), 1u);
  ASSERT_EQ(base.Add(u"http://b.cn", UM_KIND_SHIPPED), 1u);
  // The new Dict is formatted by its constructor first, then overwritten with the other's bytes,
  // so its handle has to be opened again on the copied content.
  auto copyOf = [](const Dict &from) {
    auto d = std::make_unique<Dict>(from.block.nSize);
    memcpy(d->block.pAddress, from.block.pAddress, from.block.nSize);
    EXPECT_EQ(UMDict_Initialize(&d->d, &d->block, 0), &d->d);
    return d;
  };
  // Does what a commit does: finds the text or appends it as learned, then moves it to the front.
  // The front is what marks it as most recent.
  auto use = [](Dict &d, const std::u16string &t) {
    u16 at = UMDict_GetItemNodeId(&d.d, P(t), (u16)t.size());
    if (at == UM_DICT_NONE) {
      ASSERT_EQ(d.Add(t, UM_KIND_LEARNED, &at), 1u);
    }
    ASSERT_EQ(UMDict_MoveItem(&d.d, 0, at), 1u);
  };
  auto mine = copyOf(base), theirs = copyOf(base);
  use(*mine, u"http://c.cn");
  use(*mine, u"http://b.cn");
  use(*theirs, u"http://d.cn");
  // c was appended and moved up, then b was moved over it. b keeps kind 1, since using a shipped
  // item does not turn it into a learned one.
  ASSERT_EQ(mine->List(), "http://b.cn/1 http://c.cn/2 http://a.cn/1");
  // The base tells what changed in mine: c is new there and b has moved up. Both go on top of
  // theirs in mine's order, while d, learned only in theirs, stays above a.
  ASSERT_EQ(UMDict_MergeLearned(&base.block, &mine->block, &theirs->block), 1u);
  // The merge works on the block, not through this handle, so the handle is opened again before it
  // is read.
  ASSERT_EQ(UMDict_Initialize(&theirs->d, &theirs->block, 0), &theirs->d);
  EXPECT_EQ(theirs->List(), "http://b.cn/1 http://c.cn/2 http://d.cn/2 http://a.cn/1");
  // Without a base every learned item counts; a block that does not open
  // is refused untouched.
  auto other = copyOf(base);
  ASSERT_EQ(UMDict_MergeLearned(nullptr, &mine->block, &other->block), 1u);
  ASSERT_EQ(UMDict_Initialize(&other->d, &other->block, 0), &other->d);
  // With no base to compare against, mine's move of b cannot be seen and b stays where it was.
  // Only c, whose kind says learned, comes to the front.
  EXPECT_EQ(other->List(), "http://c.cn/2 http://a.cn/1 http://b.cn/1");
  std::vector<u8> junk(4096, 0x5a);
  _KQ_BLOCK j = {junk.data(), (u32)junk.size()};
  EXPECT_EQ(UMDict_MergeLearned(nullptr, &mine->block, &j), 0u);
  // The block is compared as a whole, so a single byte written before the refusal would show.
  EXPECT_EQ(junk, std::vector<u8>(4096, 0x5a));
  EXPECT_TRUE(theirs->mem.GuardIntact());
}

TEST(UMDict, EdgeCases) {
  // Each case runs on a fresh dictionary of 64 KB. The list is what must be live afterwards, in
  // order, with kinds.
  struct Case {
    const char *name;
    std::function<void(Dict &)> run;
    const char *list;
  } cases[] = {
      {"parked A's space is reused while B stays parked",
       [](Dict &t) {
         t.Add(u"http://a.com"), t.Add(u"http://bbbbbbb.com"), t.Add(u"http://ccccccccc.com");
         const u32 aOffset = t.d.pIndex[0].nOffset;
         UMDict_DelItem(&t.d, 0);  // A parked
         // Each deletion parks its item directly behind the live ones, in front of those parked
         // earlier. The slots are now C, B, A with one live.
         UMDict_DelItem(&t.d, 0);  // B parked, A behind it
         u16 at = 0;
         // The text has 11 units; A's 12 and B's 18 would both hold it. The last parked slot that
         // fits is taken, which is A. The item becomes live at index 1 and B moves on to slot 2.
         ASSERT_EQ(t.Add(u"http://z.cn", UM_KIND_LEARNED, &at), 1u);
         EXPECT_EQ(at, 1u);
         EXPECT_EQ(t.d.pIndex[1].nOffset, aOffset);
         EXPECT_EQ(t.Slots(), 3u);
         EXPECT_EQ(t.d.pIndex[2].nLength, 18u);  // B, parked
       },
       "http://ccccccccc.com/2 http://z.cn/2"},
      {"a text longer than every parked one gives them up and appends",
       [](Dict &t) {
         t.Add(u"http://a.com"), t.Add(u"http://b.com"), t.Add(u"http://c.com");
         UMDict_DelItem(&t.d, 2);  // the text at the pool's end
         // Where the last live text ends: 12 units and the one behind them.
         const u32 end = t.d.pIndex[1].nOffset + 13;
         // 17 units do not fit the parked 12, so the parked slot is dropped. The pool in use
         // shrinks back to the end of the live texts, and the new text is appended there.
         ASSERT_EQ(t.Add(u"http://longer.com"), 1u);
         EXPECT_EQ(t.Slots(), 3u);
         EXPECT_EQ(t.d.pIndex[2].nOffset, end);
         EXPECT_EQ(t.Used(), end + 18);
       },
       "http://a.com/2 http://b.com/2 http://longer.com/2"},
      {"clearing keeps the shipped items in their order and frees the rest",
       [](Dict &t) {
         t.Add(u"http://s1.com", UM_KIND_SHIPPED), t.Add(u"http://l1.com"), t.Add(u"http://s2.com", UM_KIND_SHIPPED);
         t.Add(u"http://p1.com", UM_KIND_PARTIAL), t.Add(u"http://s3.com", UM_KIND_SHIPPED);
         // The destination comes first, then the source: s3 goes from 4 to 0. This makes the index
         // order differ from the pool order, so the case can tell which of the two clearing keeps.
         UMDict_MoveItem(&t.d, 0, 4);
         ASSERT_EQ(UMDict_ClearUserItems(&t.d), 1u);
         // Three shipped texts of 13 units, each with its extra unit. The space of l1 and p1 is
         // closed up.
         EXPECT_EQ(t.Used(), 3u * 14);
         EXPECT_EQ(t.Slots(), 3u);
       },
       "http://s3.com/1 http://s1.com/1 http://s2.com/1"},
      {"moving 8 to 2 shifts 2..7 to 3..8",
       [](Dict &t) {
         for (int i = 0; i < 10; i++) t.Add(Name(i));
         ASSERT_EQ(UMDict_MoveItem(&t.d, 2, 8), 1u);
         EXPECT_EQ(t.Text(2), Name(8));
         for (int i = 2; i < 8; i++) EXPECT_EQ(t.Text((u16)(i + 1)), Name(i));
         EXPECT_EQ(t.Text(9), Name(9));
         ASSERT_EQ(UMDict_MoveItem(&t.d, 8, 2), 1u);  // and back
         for (int i = 0; i < 10; i++) EXPECT_EQ(t.Text((u16)i), Name(i));
         // The live count is 10, so 10 is the first bad index; it is refused as source here and as
         // destination below.
         EXPECT_EQ(UMDict_MoveItem(&t.d, 10, 2), 0u);
         EXPECT_EQ(UMDict_MoveItem(&t.d, 2, 10), 0u);
         while (t.Live() > 1) UMDict_DelItem(&t.d, 1);
       },
       "http://s0.com/2"},
      {"indexes at or beyond the live count are refused",
       [](Dict &t) {
         t.Add(u"http://a.com"), t.Add(u"http://b.com");
         EXPECT_EQ(UMDict_DelItem(&t.d, 2), 0u);
         UMDict_DelItem(&t.d, 1);
         EXPECT_EQ(UMDict_DelItem(&t.d, 1), 0u);  // parked, not live
         EXPECT_EQ(UMDict_GetItemStringPtr(&t.d, 1), nullptr);
         EXPECT_EQ(UMDict_SetItemKind(&t.d, 1, UM_KIND_SHIPPED), 0u);
         // The kinds are 1, 2 and 4, so 3 is none of them.
         EXPECT_EQ(UMDict_SetItemKind(&t.d, 0, 3), 0u);
         u16 s[4] = {'x', 'y', 'z', 'w'};
         EXPECT_EQ(UMDict_SetItem(&t.d, 1, s, 4, t.scratch), 0u);
       },
       "http://a.com/2"},
      {"a length of 0 or an unknown kind adds nothing",
       [](Dict &t) {
         t.Add(u"http://a.com");
         EXPECT_EQ(t.Add(u""), 0u);
         EXPECT_EQ(t.Add(u"http://b.com", 3), 0u);
       },
       "http://a.com/2"},
      {"a shorter text replaces in place, a longer one keeps kind and place",
       [](Dict &t) {
         t.Add(u"http://a.com"), t.Add(u"http://bbbbbb.com", UM_KIND_SHIPPED), t.Add(u"http://c.com");
         const u32 offset = t.d.pIndex[1].nOffset;
         const std::u16string shorter = u"http://b.cn", longer = u"http://bbbbbbbbbbbb.com";
         // 11 units go into the space of the 17 that were there, so the offset stays.
         ASSERT_EQ(UMDict_SetItem(&t.d, 1, P(shorter), (u32)shorter.size(), t.scratch), 1u);
         EXPECT_EQ(t.d.pIndex[1].nOffset, offset);
         // 23 units need a new place in the pool, yet the item must keep index 1 and its shipped
         // kind, as the list shows.
         ASSERT_EQ(UMDict_SetItem(&t.d, 1, P(longer), (u32)longer.size(), t.scratch), 1u);
       },
       "http://a.com/2 http://bbbbbbbbbbbb.com/1 http://c.com/2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Dict t(64 << 10);
    c.run(t);
    EXPECT_EQ(t.List(), c.list);
    EXPECT_EQ(UMDict_CheckBlock(&t.block), KQ_BLOCK_OK);
    EXPECT_TRUE(t.mem.GuardIntact());
  }
}

TEST(UMDict, ATextNoPoolCanHoldFailsWithoutTrimming) {
  // The smallest block: the pool holds one text of 64 units, no more.
  Dict t(UM_DICT_MIN_SIZE);
  // 64 units and their extra one just fit the smallest pool; 65 do not fit even when it is empty.
  const std::u16string a = u"http://a.com", big(65, u'x'), fits(64, u'y');
  ASSERT_EQ(t.Add(a), 1u);
  // Has to be refused before trimming, since no trim could make room and the loss would be for
  // nothing.
  EXPECT_EQ(t.Add(big), 0u);
  EXPECT_EQ(t.List(), "http://a.com/2");  // nothing was trimmed
  // A text that needs the room of a trim gets it.
  ASSERT_EQ(t.Add(fits), 1u);
  EXPECT_EQ(t.Live(), 1u);
  EXPECT_EQ(t.Text(0), fits);
}

TEST(UMDict, AReplacementIsDecidedBeforeTheItemIsParked) {
  // A pool of 140 units with five texts of 25 units (130 in use).
  const u32 bytes = 9668 + 280;
  auto filled = [](Dict &t) {
    for (int i = 0; i < 5; i++) t.Add(std::u16string(25, (char16_t)(u'a' + i)));
  };
  {
    // 64 units: a trim of the others keeps three (78 units), too many.
    Dict t(bytes);
    filled(t);
    const std::u16string longer(64, u'z');
    // The other four items shrink to three, 78 units. With 64 + 1 more that makes 143, beyond the
    // 140. The call must know this before it parks or trims, as the unchanged list shows.
    EXPECT_EQ(UMDict_SetItem(&t.d, 0, P(longer), 64, t.scratch), 0u);
    EXPECT_EQ(t.List(), "aaaaaaaaaaaaaaaaaaaaaaaaa/2 bbbbbbbbbbbbbbbbbbbbbbbbb/2 ccccccccccccccccccccccccc/2 "
                        "ddddddddddddddddddddddddd/2 eeeeeeeeeeeeeeeeeeeeeeeee/2");
  }
  {
    // 50 units fit after the trim; the replaced item keeps its place and
    // the least recent one goes.
    Dict t(bytes);
    filled(t);
    const std::u16string longer(50, u'z');
    // 78 + 51 = 129 units fit. The trim counts only the other four items and drops e, the last of
    // them.
    ASSERT_EQ(UMDict_SetItem(&t.d, 0, P(longer), 50, t.scratch), 1u);
    EXPECT_EQ(t.Live(), 4u);
    EXPECT_EQ(t.Text(0), longer);
    EXPECT_EQ(t.Text(3), std::u16string(25, u'd'));
  }
  {
    // The least recent item itself replaced: it survives the trim, last.
    Dict t(bytes);
    filled(t);
    const std::u16string longer(50, u'z');
    // Here the others are a to d, so the trim drops d. The replaced item cannot return to index 4
    // in a list of four and takes the last place, 3.
    ASSERT_EQ(UMDict_SetItem(&t.d, 4, P(longer), 50, t.scratch), 1u);
    EXPECT_EQ(t.Live(), 4u);
    EXPECT_EQ(t.Text(3), longer);
    EXPECT_EQ(t.Text(2), std::u16string(25, u'c'));
    EXPECT_EQ(UMDict_CheckBlock(&t.block), KQ_BLOCK_OK);
  }
}

// ---- A seeded sequence against a plain model --------------------------------

struct ModelItem {
  std::u16string text;
  u16 kind;
  u32 offset;
};

// Follows the same rules with vectors in place of a block. It tracks offsets and parked slots too,
// so a comparison covers the layout and not only the texts. poolBytes has no default and must be
// set before the first Add.
struct Model {
  std::vector<ModelItem> slots;  // live first, then parked
  size_t live = 0;
  u32 used = 0;
  u32 poolBytes;

  // Compares in bytes: n units and one more, starting at unit at. The comparison is strict, so a
  // text that would end exactly at the pool's end is refused.
  bool Takes(u64 at, size_t n) const { return (at + n + 1) * 2 < poolBytes; }
  // The first unit behind the live text that lies furthest in the pool. Parked texts do not count,
  // which is how dropping them gives space back.
  u32 LiveEnd(size_t without = SIZE_MAX) const {
    u32 end = 0;
    for (size_t i = 0; i < live; i++)
      if (i != without) end = std::max(end, slots[i].offset + (u32)slots[i].text.size() + 1);
    return end;
  }
  // Keeps the first three quarters of the live items, rounded down, so a single item is dropped as
  // well. Parked slots go too.
  void Trim() {
    size_t keep = live * 3 / 4;
    // New offsets are handed out in pool order, not index order. That way each text moves towards
    // the start or stays, and the index order of the kept items is untouched.
    std::vector<size_t> order;
    for (size_t i = 0; i < live; i++) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return slots[a].offset < slots[b].offset; });
    u32 at = 0;
    for (size_t i : order) {
      if (i >= keep) continue;
      slots[i].offset = at;
      at += (u32)slots[i].text.size() + 1;
    }
    slots.resize(keep);
    live = keep;
    used = at;
  }
  // The order of the steps decides the result: refuse the impossible, reuse a parked slot, drop
  // parked slots that are too short, trim, and append last. A changed order would give other
  // offsets than the dictionary's.
  bool Add(const std::u16string &t, u16 kind) {
    if (t.empty() || !Takes(0, t.size())) return false;
    if (live >= 1200) Trim();
    if (live < slots.size()) {
      // There is no break in the loop, so the last parked slot that is long enough wins.
      size_t found = SIZE_MAX;
      for (size_t p = live; p < slots.size(); p++)
        if (slots[p].text.size() >= t.size()) found = p;
      if (found != SIZE_MAX) {
        // Built before the slots change, because it needs the offset of the one about to be
        // overwritten. The first parked slot then moves into the gap and the new item takes its
        // place, next to the live ones. The pool in use does not grow.
        ModelItem reused = {t, kind, slots[found].offset};
        slots[found] = slots[live];
        slots[live] = reused;
        live++;
        return true;
      }
      // None was long enough: all parked slots are given up and the pool ends at the last live
      // text again.
      slots.resize(live);
      used = LiveEnd();
    }
    // An index entry takes 8 bytes and the total must stay below 9600, which allows 1199 entries.
    if (!Takes(used, t.size()) || (slots.size() + 1) * 8 >= 9600) Trim();
    // Asked again because the trim may not have freed enough. A failure here leaves the model
    // trimmed, which is why Set tries on a copy.
    if (live > 1199 || !Takes(used, t.size()) || (slots.size() + 1) * 8 >= 9600) return false;
    slots.push_back({t, kind, used});
    used += (u32)t.size() + 1;
    live++;
    return true;
  }
  // Takes the slot out and puts it back as the last live one; lowering the count then makes it the
  // first parked one. The order of the others stays.
  bool Del(size_t i) {
    if (i >= live) return false;
    ModelItem parked = slots[i];
    slots.erase(slots.begin() + (long)i);
    slots.insert(slots.begin() + (long)live - 1, parked);
    live--;
    return true;
  }
  // After the erase, to is the item's final index whichever way it moves, and the items between
  // shift by one.
  bool Move(size_t to, size_t from) {
    if (to >= live || from >= live) return false;
    ModelItem m = slots[from];
    slots.erase(slots.begin() + (long)from);
    slots.insert(slots.begin() + (long)to, m);
    return true;
  }
  // A text that is not longer overwrites the old one and keeps offset and kind. A longer one is a
  // deletion and an add, followed by a move back.
  bool Set(size_t i, const std::u16string &t) {
    if (i >= live || t.empty()) return false;
    if (t.size() <= slots[i].text.size()) {
      slots[i].text = t;
      return true;
    }
    // Decided first: a trim of the others keeps room, or the pool does.
    Model trial = *this;
    u16 kind = slots[i].kind;
    // Parked first, so that the trim inside Add counts the other items only.
    trial.Del(i);
    if (!trial.Add(t, kind)) return false;
    *this = trial;
    // The item may have been added at any offset but is always the last live one. If a trim made
    // the list shorter than i, it stays last.
    Move(std::min(i, live - 1), live - 1);
    return true;
  }
  // Packs the shipped texts in pool order but keeps the slots in index order. Parked slots are
  // dropped whatever their kind, as the loops stop at live.
  void Clear() {
    std::vector<size_t> order;
    for (size_t i = 0; i < live; i++) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return slots[a].offset < slots[b].offset; });
    u32 at = 0;
    for (size_t i : order) {
      if (slots[i].kind != UM_KIND_SHIPPED) continue;
      slots[i].offset = at;
      at += (u32)slots[i].text.size() + 1;
    }
    std::vector<ModelItem> kept;
    for (size_t i = 0; i < live; i++)
      if (slots[i].kind == UM_KIND_SHIPPED) kept.push_back(slots[i]);
    slots = kept;
    live = kept.size();
    used = at;
  }
};

// Parked slots are compared as well, since a wrong one would only show at a later add. An ASSERT
// here leaves this function, not the test that called it.
void ExpectSame(const Dict &t, const Model &m) {
  ASSERT_EQ(t.Live(), m.live);
  ASSERT_EQ(t.Slots(), m.slots.size());
  ASSERT_EQ(t.Used(), m.used);
  for (size_t i = 0; i < m.slots.size(); i++) {
    const _UM_DICT_ITEM &x = t.d.pIndex[i];
    ASSERT_EQ(x.nOffset, m.slots[i].offset) << i;
    ASSERT_EQ(x.nKind, m.slots[i].kind) << i;
    ASSERT_EQ(std::u16string(reinterpret_cast<const char16_t *>(t.d.pPool + x.nOffset), x.nLength), m.slots[i].text)
        << i;
  }
}

TEST(UMDict, SeededEditsMatchThePlainModel) {
  for (u32 seed = 1; seed <= 3; seed++) {
    SCOPED_TRACE(seed);
    // The standard fixes the numbers this generator gives for a seed, so a failing step can be
    // reached again.
    std::mt19937 rng(seed);
    // Seed 3: a small pool, so trims come from the pool as well as the index.
    const u32 bytes = seed == 3 ? UM_DICT_MIN_SIZE + 1200 : 96 << 10;
    Dict t(bytes);
    Model m;
    // Read from the handle, so that the model has the same limit as the block that was really
    // formatted.
    m.poolBytes = t.d.nPoolBytes;
    const u16 kinds[] = {UM_KIND_SHIPPED, UM_KIND_LEARNED, UM_KIND_PARTIAL};
    for (int step = 0; step < 6000; step++) {
      SCOPED_TRACE(step);
      std::u16string text = u"http://";
      const size_t len = 1 + rng() % (seed == 3 ? 40 : 20);
      for (size_t i = 0; i < len; i++) text += (char16_t)(u'a' + rng() % 26);
      const u32 op = rng() % 100;
      // Runs up to and including the live count, so some steps use an index just past the end and
      // both sides must refuse it.
      const size_t i = m.live ? rng() % (m.live + 1) : 0;
      // Of 100 steps about 55 add, 20 delete, 10 move, 11 replace, 3 trim and 1 clears.
      if (op < 55) {
        const u16 kind = kinds[rng() % 3];
        ASSERT_EQ(t.Add(text, kind) == 1, m.Add(text, kind));
      } else if (op < 75) {
        ASSERT_EQ(UMDict_DelItem(&t.d, (u16)i) == 1, m.Del(i));
      } else if (op < 85) {
        const size_t j = m.live ? rng() % m.live : 0;
        ASSERT_EQ(UMDict_MoveItem(&t.d, (u16)j, (u16)i) == 1, m.Move(j, i));
      } else if (op < 96) {
        // Cuts a third of the texts to 8 units, the shortest a stored text can have here, so that
        // replacing in place happens too.
        if (rng() % 3 == 0) text = text.substr(0, 8);
        ASSERT_EQ(UMDict_SetItem(&t.d, (u16)i, P(text), (u32)text.size(), t.scratch) == 1, m.Set(i, text));
      } else if (op < 99) {
        UMDict_Trim(&t.d, t.scratch);
        m.Trim();
      } else {
        UMDict_ClearUserItems(&t.d);
        m.Clear();
      }
      // Compared after refused steps as well: a refusal has to leave both sides in the same state.
      ExpectSame(t, m);
      ASSERT_EQ(UMDict_CheckBlock(&t.block), KQ_BLOCK_OK);
      ASSERT_TRUE(t.mem.GuardIntact());
    }
  }
}

// ---- Corrupt blocks ----------------------------------------------------------

// A valid small block: three items "http://a.com" (at 0), "http://bb.com"
// (13), "http://ccc.com" (27), the last one parked; 42 pool units in use.
struct Tiny : Dict {
  Tiny() : Dict(16 << 10) {
    Add(u"http://a.com", UM_KIND_SHIPPED);
    Add(u"http://bb.com");
    Add(u"http://ccc.com", UM_KIND_PARTIAL);
    // Parks the last slot without changing an offset, so the block has two live items in three
    // slots.
    UMDict_DelItem(&d, 2);
  }
  // Writes at a byte offset of the block with no check at all, which is what lets a case break one
  // field.
  void Put(u32 at, u32 v) { std::memcpy(block.pAddress + at, &v, 4); }
  void Put16(u32 at, u16 v) { std::memcpy(block.pAddress + at, &v, 2); }
};

TEST(UMDict, RefusesCorruptBlocksWithTheirReason) {
  // An index item has 8 bytes: offset at 0, length at 4, kind at 6. So kItem + 8 is the second
  // item's offset and kItem + 16 + 6 the parked item's kind.
  constexpr u32 kItem = 68;  // first index item
  // Some numbers traced: the second text moved to 30 ends at 30 + 13 + 1 = 44, past the 42 in use.
  // Moved to 5, it lies inside the first, which covers 0 to 12. With 41 in use, the parked text,
  // ending at 42, is one unit over. Cases that change several fields do so to keep the rest
  // consistent, so that the check meant is the one that answers.
  struct Case {
    const char *name;
    std::function<void(Tiny &)> change;
    u32 reason;
  } cases[] = {
      {"nothing changed", [](Tiny &) {}, KQ_BLOCK_OK},
      {"unknown length takes the header's size", [](Tiny &t) { t.block.nSize = KQ_BLOCK_SIZE_UNKNOWN; }, KQ_BLOCK_OK},
      {"9,000 bytes", [](Tiny &t) { t.Put(4, 9000), t.block.nSize = 9000; }, KQ_BLOCK_ERR_SHORT},
      {"one byte short", [](Tiny &t) { t.block.nSize -= 1; }, KQ_BLOCK_ERR_SIZE},
      {"magic", [](Tiny &t) { t.Put(0, 0x756E); }, KQ_BLOCK_ERR_MAGIC},
      {"version 3", [](Tiny &t) { t.Put(8, 3); }, KQ_BLOCK_ERR_VERSION},
      {"data area", [](Tiny &t) { t.Put(16, 72); }, KQ_BLOCK_ERR_LAYOUT},
      {"index of another size",
       [](Tiny &t) { t.Put(52, 9608), t.Put(60, 9608), t.Put(64, (16 << 10) - 9668 - 8); },
       KQ_BLOCK_ERR_LAYOUT},
      {"pool past the end", [](Tiny &t) { t.Put(64, (16 << 10) - 9668 + 2); }, KQ_BLOCK_ERR_BOUNDS},
      {"1300 live items", [](Tiny &t) { t.Put16(36, 1300), t.Put16(38, 1300); }, KQ_BLOCK_ERR_COUNT},
      {"live above slots", [](Tiny &t) { t.Put16(38, 4); }, KQ_BLOCK_ERR_COUNT},
      {"pool in use past the pool", [](Tiny &t) { t.Put(40, ((16 << 10) - 9668) / 2 + 1); }, KQ_BLOCK_ERR_COUNT},
      {"an offset past the pool in use", [](Tiny &t) { t.Put(kItem + 8, 30); }, KQ_BLOCK_ERR_OFFSET},
      {"a parked text past the pool in use", [](Tiny &t) { t.Put(40, 41); }, KQ_BLOCK_ERR_OFFSET},
      {"two texts sharing units", [](Tiny &t) { t.Put(kItem + 8, 5); }, KQ_BLOCK_ERR_OFFSET},
      {"length 0", [](Tiny &t) { t.Put16(kItem + 4, 0); }, KQ_BLOCK_ERR_LENGTH},
      {"kind 3", [](Tiny &t) { t.Put16(kItem + 8 + 6, 3); }, KQ_BLOCK_ERR_KIND},
      {"kind 3 on a parked slot", [](Tiny &t) { t.Put16(kItem + 16 + 6, 3); }, KQ_BLOCK_ERR_KIND},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Tiny t;
    c.change(t);
    EXPECT_EQ(UMDict_CheckBlock(&t.block), c.reason) << KQBlockView_ReasonName(UMDict_CheckBlock(&t.block));
    _UM_DICT d;
    // Filled with a pattern so that the null index below proves that a refused open resets the
    // handle.
    std::memset(&d, 0x5A, sizeof d);
    EXPECT_EQ(UMDict_Initialize(&d, &t.block, 0) != nullptr, c.reason == KQ_BLOCK_OK);
    EXPECT_EQ(UMDict_IsValidBlock(&t.block), c.reason == KQ_BLOCK_OK);
    if (c.reason != KQ_BLOCK_OK) {
      EXPECT_EQ(d.pIndex, nullptr);
    }
  }
  // Creation refuses what cannot hold header, index and one text.
  KernelBlock small(9000);
  _KQ_BLOCK b = {static_cast<u8 *>(small.data()), 9000};
  _UM_DICT d;
  EXPECT_EQ(UMDict_Initialize(&d, &b, 1), nullptr);
  EXPECT_TRUE(small.GuardIntact());
  // One byte under the minimum, in memory that really has the minimum.
  b.nSize = UM_DICT_MIN_SIZE - 1;
  KernelBlock almost(UM_DICT_MIN_SIZE);
  b.pAddress = static_cast<u8 *>(almost.data());
  EXPECT_EQ(UMDict_Initialize(&d, &b, 1), nullptr);
  // Formatting needs a real length; only opening can take it from the header.
  b.nSize = KQ_BLOCK_SIZE_UNKNOWN;
  EXPECT_EQ(UMDict_Initialize(&d, &b, 1), nullptr);
  EXPECT_EQ(UMDict_Initialize(&d, nullptr, 0), nullptr);
  EXPECT_EQ(UMDict_ClearUserItems(nullptr), 0u);
}

TEST(UMDict, OpensThroughTheRegistryUnderBothIds) {
  // 64-bit words give the registry aligned memory, and the extra one covers the division's
  // remainder.
  std::vector<u64> mem(KQDict_GetInstanceSize(0) / 8 + 1);
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(mem.data(), (u32)(mem.size() * 8), 0);
  Tiny url, mail, broken;
  // Claims four live items in three slots.
  broken.Put16(38, 4);
  _KQ_DICT_BLOCK list[] = {{KQ_DICT_ID_URL, 0, url.block}, {KQ_DICT_ID_EMAIL, 0, mail.block},
                           {KQ_DICT_ID_EMAIL, 0, broken.block}};
  // The broken block comes last under an id already in use. It must neither be counted nor disturb
  // the mail dictionary before it.
  KQDict_AddDict(reg, list, 3);
  EXPECT_EQ(KQDict_GetDictTotal(reg), 2u);
  for (u32 id : {KQ_DICT_ID_URL, KQ_DICT_ID_EMAIL}) {
    _KQ_DICT_ITEM *item = KQDict_FindDictInfoPtr(reg, id);
    ASSERT_NE(item, nullptr);
    const std::u16string s = u"http://bb.com";
    EXPECT_EQ(UMDict_GetItemNodeId(static_cast<_UM_DICT *>(item->pState), P(s), (u16)s.size()), 1u);
  }
}

}  // namespace
