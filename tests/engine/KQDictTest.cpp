// Dictionary registry over fake modules: registration order, the bigram and
// user-dictionary specials, removal with moving states, and the guarantee
// that no initialiser ever sees bytes another item left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "KQDict.h"
#include "KQPlatform.h"

namespace {

// A fake image is a u32 marker (the id it claims to be) and a serial number.
struct Image {
  // Desc sets this to the descriptor's id by default. The value 0xBAD makes FakeInit refuse the
  // image.
  u32 marker;
  u32 serial;
  u8 rest[24];
};

// What a fake initialiser leaves at the start of an item's state area. The serial and the image
// pointer tell a test which descriptor the state came from, even after items have moved.
struct FakeState {
  u32 magic;
  u32 serial;
  const Image *image;
  const Image *bigram;
};

// Set by FakeInit and checked in TearDown, so every test of the fixture also checks that state
// areas arrive zeroed.
bool g_sawDirtyState = false;

bool AllZero(const void *p, size_t n) {
  const u8 *b = static_cast<const u8 *>(p);
  for (size_t i = 0; i < n; i++)
    if (b[i]) return false;
  return true;
}

// Checks the area before anything else, so even an image it goes on to refuse is covered. A
// refusal returns before the first write; any marker other than 0xBAD is accepted.
u32 FakeInit(void *state, const _KQ_BLOCK *block) {
  if (!AllZero(state, KQ_DICT_STATE_SIZE)) g_sawDirtyState = true;
  const Image *img = reinterpret_cast<const Image *>(block->pAddress);
  if (!img || img->marker == 0xBAD) return 0;
  auto *s = static_cast<FakeState *>(state);
  s->magic = 0x57A7E;
  s->serial = img->serial;
  s->image = img;
  // Leave bytes all over the area, so a stale copy would be noticed.
  std::memset(static_cast<u8 *>(state) + sizeof(FakeState), 0xEE, KQ_DICT_STATE_SIZE - sizeof(FakeState));
  return 1;
}

// Works on the state of the base dictionary, not on one of the bigram's own. On a wrong marker it
// spoils the first 64 bytes and fails, so the registry has to bring the base state back.
u32 FakeAttachBigram(void *state, const _KQ_BLOCK *block) {
  auto *s = static_cast<FakeState *>(state);
  const Image *img = reinterpret_cast<const Image *>(block->pAddress);
  if (!img || img->marker != KQ_DICT_ID_PY_BIGRAM) {
    // A careless module might have written before it noticed.
    std::memset(state, 0x99, 64);
    return 0;
  }
  s->bigram = img;
  return 1;
}

// Reads the marker without a null check, so a user descriptor in these tests needs a real address.
u32 FakeIsValidUser(const _KQ_BLOCK *block) {
  return reinterpret_cast<const Image *>(block->pAddress)->marker == KQ_DICT_ID_PY_USER;
}

_KQ_DICT_USER_INFO g_info;
const _KQ_BLOCK *g_core;
u32 g_buildResult = 1;
int g_builds = 0;

// Copies the info but keeps only the pointer to the core block, so a test can compare its address.
// With g_buildResult at 0 it fails before touching the block. Otherwise it stamps a valid marker
// and the serial 4242, which then shows up in the state if the built image is the one initialised.
u32 FakeUserBuild(const _KQ_BLOCK *block, const _KQ_DICT_USER_INFO *info, const _KQ_BLOCK *core, u32 rebuild) {
  g_builds++;
  g_info = *info;
  g_core = core;
  EXPECT_EQ(rebuild, 1u);
  if (!g_buildResult) return 0;
  reinterpret_cast<Image *>(block->pAddress)->marker = KQ_DICT_ID_PY_USER;
  reinterpret_cast<Image *>(block->pAddress)->serial = 4242;
  return 1;
}

// The bigram id has no entry here, and neither has the reserved category id. Items with those ids
// are registered with a state that stays zero.
const _KQ_DICT_MODULE kModules[] = {
    {KQ_DICT_ID_PY_BASE, FakeInit},  {KQ_DICT_ID_PY_CORE, FakeInit}, {KQ_DICT_ID_PY_USER, FakeInit},
    {KQ_DICT_ID_CATEGORY, FakeInit}, {KQ_DICT_ID_CONTACTS, FakeInit}, {KQ_DICT_ID_PERSONAL, FakeInit},
};
const _KQ_DICT_MODULES kTable = {kModules, 6, FakeAttachBigram, FakeIsValidUser, FakeUserBuild};

// The user dictionary test expects this date packed as year, month and day: 2026 * 10000 + 12 *
// 100 + 19 = 20261219.
_KQ_LOCAL_TIME g_now = {2026, 12, 19, 10, 0, 0, 6};
u32 FixedClock(_KQ_LOCAL_TIME *t) {
  *t = g_now;
  return 1;
}

// Owns the registry memory and the images. Descriptors and states point into images_, so the
// images must live as long as the registry.
class KQDictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Filled with 0xCD rather than zeros, so the registry can't rely on getting cleared memory.
    mem_.assign(KQDict_GetInstanceSize(0), 0xCD);
    reg_ = KQDict_Initialize(mem_.data(), static_cast<u32>(mem_.size()), 0);
    ASSERT_NE(reg_, nullptr);
    // The fakes must be in place before the first descriptor is added.
    KQDict_SetModules(reg_, &kTable);
    g_sawDirtyState = false;
    g_builds = 0;
    g_buildResult = 1;
    // The previous clock is kept and put back in TearDown, since the source is shared beyond this
    // fixture.
    clock_ = KQPlatform_SetLocalTimeSource(FixedClock);
    // Each serial equals its index, so a serial read from a state names the image in images_.
    for (u32 i = 0; i < 100; i++) images_[i] = {0, i, {}};
  }
  void TearDown() override {
    KQPlatform_SetLocalTimeSource(clock_);
    EXPECT_FALSE(g_sawDirtyState) << "an initialiser saw a stale state area";
  }
  // A marker of 0 means the id itself. The marker is written into the shared image, so two
  // descriptors with one serial use the same image and the later call decides its marker. The
  // serial also fills the descriptor's second field, which the registry reports as nFlags.
  _KQ_DICT_BLOCK Desc(u32 id, u32 serial, u32 marker = 0) {
    images_[serial].marker = marker ? marker : id;
    return {id, serial, {reinterpret_cast<u8 *>(&images_[serial]), sizeof(Image)}};
  }
  std::vector<u32> Ids() {
    std::vector<u32> v;
    for (u16 i = 0; i < KQDict_GetDictTotal(reg_); i++) v.push_back(KQDict_GetDictItemType(reg_, i));
    return v;
  }
  FakeState *State(u16 i) { return static_cast<FakeState *>(KQDict_GetDictItemPtr(reg_, i)); }
  // Each item's pState must point to its own aState. When a removal moves items down, a plain byte
  // copy would leave the pointer at the old place.
  void ExpectStatesInPlace() {
    for (u16 i = 0; i < KQDict_GetDictTotal(reg_); i++) {
      _KQ_DICT_ITEM *it = KQDict_GetDictInfoPtr(reg_, i);
      EXPECT_EQ(it->pState, it->aState) << i;
    }
  }

  std::vector<u8> mem_;
  _KQ_DICT_REGISTRY *reg_;
  Image images_[100];
  KQ_LOCAL_TIME_FN clock_;
};

TEST_F(KQDictTest, InitializeNeedsTheLevelsSize) {
  // One byte too few is refused, and the checks below show that the registry from SetUp is still
  // intact.
  EXPECT_EQ(KQDict_Initialize(mem_.data(), static_cast<u32>(mem_.size()) - 1, 0), nullptr);
  EXPECT_EQ(reg_->nMax, 64);
  EXPECT_EQ(reg_->nCount, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(reg_->pItem) % 8, 0u);
}

TEST_F(KQDictTest, BuiltInsGiveThreeItemsAndTheBaseReadsTheBigram) {
  for (bool bigramFirst : {false, true}) {
    SCOPED_TRACE(bigramFirst ? "bigram first" : "base first");
    // Empties the registry for the second round. In the first round there is nothing to delete
    // yet.
    KQDict_DelDict(reg_, KQ_DICT_ID_PY_BASE);
    KQDict_DelDict(reg_, KQ_DICT_ID_PY_BIGRAM);
    KQDict_DelDict(reg_, KQ_DICT_ID_PY_CORE);
    _KQ_DICT_BLOCK base = Desc(KQ_DICT_ID_PY_BASE, 1), gram = Desc(KQ_DICT_ID_PY_BIGRAM, 2),
                   core = Desc(KQ_DICT_ID_PY_CORE, 3);
    std::vector<_KQ_DICT_BLOCK> list =
        bigramFirst ? std::vector<_KQ_DICT_BLOCK>{gram, base, core} : std::vector<_KQ_DICT_BLOCK>{base, gram, core};
    EXPECT_EQ(KQDict_AddDict(reg_, list.data(), 3), 1u);
    ASSERT_EQ(KQDict_GetDictTotal(reg_), 3);
    // Items keep the order of the list, so the base is at index 1 when the bigram comes first. The
    // join has to work in both orders.
    u16 b = bigramFirst ? 1 : 0;
    EXPECT_EQ(State(b)->image, &images_[1]);
    EXPECT_EQ(State(b)->bigram, &images_[2]);
    // The bigram's own item has no state.
    u16 g = bigramFirst ? 0 : 1;
    EXPECT_EQ(KQDict_GetDictItemType(reg_, g), KQ_DICT_ID_PY_BIGRAM);
    EXPECT_TRUE(AllZero(State(g), KQ_DICT_STATE_SIZE));
  }
}

TEST_F(KQDictTest, NonBigramImageUnderTheBigramIdLeavesTheBaseState) {
  _KQ_DICT_BLOCK alone = Desc(KQ_DICT_ID_PY_BASE, 1);
  KQDict_AddDict(reg_, &alone, 1);
  // The state of a base added alone is the reference. The second base uses the same image, serial
  // 1, so its state must match byte for byte once the failed attach has been undone.
  u8 before[KQ_DICT_STATE_SIZE];
  std::memcpy(before, State(0), sizeof before);
  KQDict_DelDict(reg_, KQ_DICT_ID_PY_BASE);

  // The "bigram" descriptor holds a core image.
  _KQ_DICT_BLOCK list[] = {Desc(KQ_DICT_ID_PY_BASE, 1), Desc(KQ_DICT_ID_PY_BIGRAM, 2, KQ_DICT_ID_PY_CORE)};
  KQDict_AddDict(reg_, list, 2);
  // The refused bigram still takes its item; only the join with the base is missing.
  ASSERT_EQ(Ids(), (std::vector<u32>{KQ_DICT_ID_PY_BASE, KQ_DICT_ID_PY_BIGRAM}));
  EXPECT_EQ(std::memcmp(State(0), before, sizeof before), 0);
  EXPECT_EQ(State(0)->bigram, nullptr);
}

TEST_F(KQDictTest, InvalidUserBlockIsRebuiltFromTheCore) {
  // Zeroed memory has no user marker, so the block fails the validity check and is built anew.
  std::vector<u8> user(4 << 20, 0);
  _KQ_DICT_BLOCK list[] = {Desc(KQ_DICT_ID_PY_CORE, 3), {KQ_DICT_ID_PY_USER, 0, {user.data(), 4u << 20}}};
  EXPECT_EQ(KQDict_AddDict(reg_, list, 2), 1u);
  EXPECT_EQ(g_builds, 1);
  EXPECT_EQ(Ids(), (std::vector<u32>{KQ_DICT_ID_PY_CORE, KQ_DICT_ID_PY_USER}));
  // This serial is written only by FakeUserBuild, so the item was initialised after the build,
  // from the new image.
  EXPECT_EQ(State(1)->serial, 4242u);
  EXPECT_EQ(g_info.nSeedCount, 10000u);
  EXPECT_EQ(g_info.nDate, 20261219u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(g_info.szName)), u"用户词库");
  EXPECT_EQ(g_info.szAuthor[0], 0);
  // The builder gets the block of the caller's own descriptor, not a copy.
  EXPECT_EQ(g_core, &list[0].stBlock);
}

TEST_F(KQDictTest, UserBlockCases) {
  // The call returns 1 in all three cases, even when the user block is dropped. Without a core the
  // builder isn't called at all, so builds stays 0.
  struct Case {
    const char *name;
    bool withCore;
    u32 marker;  // what the user block holds
    u32 buildResult;
    int builds;
    std::vector<u32> ids;
  } cases[] = {
      {"valid image kept as it is", true, KQ_DICT_ID_PY_USER, 1, 0, {KQ_DICT_ID_PY_CORE, KQ_DICT_ID_PY_USER}},
      {"invalid without core is dropped", false, 0xBAD, 1, 0, {}},
      {"failed build drops it", true, 0xBAD, 0, 1, {KQ_DICT_ID_PY_CORE}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    KQDict_DelDict(reg_, KQ_DICT_ID_PY_CORE);
    KQDict_DelDict(reg_, KQ_DICT_ID_PY_USER);
    g_builds = 0;
    g_buildResult = c.buildResult;
    std::vector<_KQ_DICT_BLOCK> list;
    if (c.withCore) list.push_back(Desc(KQ_DICT_ID_PY_CORE, 3));
    list.push_back(Desc(KQ_DICT_ID_PY_USER, 5, c.marker));
    EXPECT_EQ(KQDict_AddDict(reg_, list.data(), static_cast<u16>(list.size())), 1u);
    EXPECT_EQ(g_builds, c.builds);
    EXPECT_EQ(Ids(), c.ids);
  }
}

TEST_F(KQDictTest, UnknownIdTakesAnItemWithoutState) {
  _KQ_DICT_BLOCK d = {KQ_DICT_ID_CATE_RESERVED, 7, {nullptr, 0}};
  EXPECT_EQ(KQDict_AddDict(reg_, &d, 1), 1u);
  ASSERT_EQ(KQDict_GetDictTotal(reg_), 1);
  _KQ_DICT_ITEM info;
  EXPECT_EQ(KQDict_GetDictInfo(reg_, &info, 0), 1u);
  EXPECT_EQ(info.nDictId, KQ_DICT_ID_CATE_RESERVED);
  EXPECT_EQ(info.nFlags, 7u);
  // The info is a copy, but its pState still points to the state in the registry's item, not into
  // the copy.
  EXPECT_EQ(info.pState, KQDict_GetDictItemPtr(reg_, 0));
  EXPECT_TRUE(AllZero(info.pState, KQ_DICT_STATE_SIZE));
}

TEST_F(KQDictTest, RejectedDescriptorsLeaveNoTrace) {
  // A refused descriptor comes before and after the good one. The good one must land at index 0,
  // and the place tried for the third must be zero again, id included.
  _KQ_DICT_BLOCK list[] = {Desc(KQ_DICT_ID_CATEGORY, 1, 0xBAD), Desc(KQ_DICT_ID_CATEGORY, 2),
                           Desc(KQ_DICT_ID_CATEGORY, 3, 0xBAD)};
  EXPECT_EQ(KQDict_AddDict(reg_, list, 3), 1u);
  ASSERT_EQ(KQDict_GetDictTotal(reg_), 1);
  EXPECT_EQ(State(0)->serial, 2u);
  EXPECT_TRUE(AllZero(reg_->pItem[1].aState, KQ_DICT_STATE_SIZE));
  EXPECT_EQ(reg_->pItem[1].nDictId, 0u);
}

TEST_F(KQDictTest, FullRegistryRefusesMore) {
  std::vector<_KQ_DICT_BLOCK> list;
  for (u32 i = 0; i < 70; i++) list.push_back(Desc(KQ_DICT_ID_CATEGORY, i));
  // Returns 1 although the last six descriptors found no place. Only a registry that is already
  // full at the start of the call gives 0, as checked below.
  EXPECT_EQ(KQDict_AddDict(reg_, list.data(), 70), 1u);  // stops at 64
  EXPECT_EQ(KQDict_GetDictTotal(reg_), 64);
  EXPECT_EQ(State(63)->serial, 63u);
  // Compares the whole registry memory, so a refused call may not change a single byte.
  std::vector<u8> snapshot(mem_);
  EXPECT_EQ(KQDict_AddDict(reg_, list.data(), 1), 0u);
  EXPECT_EQ(KQDict_AddDictById(reg_, KQ_DICT_ID_CATEGORY, list.data(), 1), 0u);
  EXPECT_EQ(snapshot, mem_);
}

TEST_F(KQDictTest, NullAndEmptyLists) {
  _KQ_DICT_BLOCK d = Desc(KQ_DICT_ID_CATEGORY, 1);
  EXPECT_EQ(KQDict_AddDict(nullptr, &d, 1), 0u);
  // A null list is refused even with a count of 0, while a real list with a count of 0 succeeds
  // and adds nothing.
  EXPECT_EQ(KQDict_AddDict(reg_, nullptr, 0), 0u);
  EXPECT_EQ(KQDict_AddDict(reg_, &d, 0), 1u);
  EXPECT_EQ(KQDict_GetDictTotal(reg_), 0);
}

TEST_F(KQDictTest, DelDictRemovesEveryCopyAndKeepsOrder) {
  // The category items sit at 0, 2 and 4, so both survivors have to move: serial 2 from index 1 to
  // 0, serial 4 from 3 to 1.
  _KQ_DICT_BLOCK list[] = {Desc(KQ_DICT_ID_CATEGORY, 1), Desc(KQ_DICT_ID_PERSONAL, 2),
                           Desc(KQ_DICT_ID_CATEGORY, 3), Desc(KQ_DICT_ID_PY_CORE, 4),
                           Desc(KQ_DICT_ID_CATEGORY, 5)};
  KQDict_AddDict(reg_, list, 5);
  EXPECT_EQ(KQDict_DelDict(reg_, KQ_DICT_ID_CATEGORY), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{KQ_DICT_ID_PERSONAL, KQ_DICT_ID_PY_CORE}));
  EXPECT_EQ(State(0)->serial, 2u);
  EXPECT_EQ(State(1)->serial, 4u);
  ExpectStatesInPlace();
  // The places the removal vacated hold nothing.
  for (u16 i = 2; i < 5; i++) EXPECT_TRUE(AllZero(reg_->pItem[i].aState, KQ_DICT_STATE_SIZE)) << i;
}

TEST_F(KQDictTest, ClearAndUpdateCategoryDictionaries) {
  _KQ_DICT_BLOCK list[] = {Desc(KQ_DICT_ID_CATEGORY, 1), Desc(KQ_DICT_ID_PERSONAL, 2),
                           Desc(KQ_DICT_ID_CONTACTS, 3), {KQ_DICT_ID_CATE_RESERVED, 0, {nullptr, 0}},
                           Desc(KQ_DICT_ID_PY_CORE, 4)};
  KQDict_AddDict(reg_, list, 5);
  // Takes out the category, contacts and reserved category items together. Personal and core stay,
  // in their order.
  KQDict_ClearCatDict(reg_);
  EXPECT_EQ(Ids(), (std::vector<u32>{KQ_DICT_ID_PERSONAL, KQ_DICT_ID_PY_CORE}));

  _KQ_DICT_BLOCK update[] = {Desc(KQ_DICT_ID_CATEGORY, 10), Desc(KQ_DICT_ID_PERSONAL, 11),
                             Desc(KQ_DICT_ID_CONTACTS, 12), Desc(KQ_DICT_ID_CATEGORY, 13, 0xBAD)};
  // The personal descriptor in the update is passed over, so item 0 keeps serial 2 instead of
  // getting 11. The refused category image is dropped without failing the call, and the accepted
  // ones go to the end.
  EXPECT_EQ(KQDict_UpdateCatDict(reg_, update, 4), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{KQ_DICT_ID_PERSONAL, KQ_DICT_ID_PY_CORE, KQ_DICT_ID_CATEGORY,
                                     KQ_DICT_ID_CONTACTS}));
  EXPECT_EQ(State(0)->serial, 2u);
  EXPECT_EQ(State(2)->serial, 10u);
  EXPECT_EQ(State(3)->serial, 12u);
  ExpectStatesInPlace();
}

TEST_F(KQDictTest, Lookups) {
  _KQ_DICT_BLOCK list[] = {Desc(KQ_DICT_ID_PERSONAL, 1), Desc(KQ_DICT_ID_CATEGORY, 2),
                           Desc(KQ_DICT_ID_CATEGORY, 3)};
  KQDict_AddDict(reg_, list, 3);
  u32 cat = KQ_DICT_ID_CATEGORY, url = KQ_DICT_ID_URL;
  // Gives the index of the first match, here 1 of the two category items, or 0xFFFFFFFF when the
  // id isn't registered.
  EXPECT_EQ(KQDict_FindDict(reg_, &cat), 1u);
  EXPECT_EQ(KQDict_FindDict(reg_, &url), 0xFFFFFFFFu);
  EXPECT_EQ(KQDict_FindDictInfoPtr(reg_, cat), KQDict_GetDictInfoPtr(reg_, 1));
  EXPECT_EQ(KQDict_FindDictInfoPtr(reg_, url), nullptr);
  EXPECT_EQ(KQDict_FindDictBlock(list, 3, cat), &list[1]);
  EXPECT_EQ(KQDict_FindDictBlock(list, 3, url), nullptr);
  EXPECT_EQ(KQDict_FindDictBlock(nullptr, 3, cat), nullptr);
}

TEST_F(KQDictTest, RandomAddAndDeleteMatchAModel) {
  std::mt19937 rng(99);
  const u32 ids[] = {KQ_DICT_ID_CATEGORY, KQ_DICT_ID_PERSONAL, KQ_DICT_ID_PY_CORE, KQ_DICT_ID_CONTACTS};
  std::vector<std::pair<u32, u32>> model;  // (id, serial)
  for (int step = 0; step < 3000; step++) {
    u32 id = ids[rng() % 4];
    // Two steps in three add one item and the rest delete every copy of an id, so the registry
    // both fills and shrinks.
    if (rng() % 3) {
      u32 serial = rng() % 100;
      bool bad = rng() % 5 == 0;
      _KQ_DICT_BLOCK d = Desc(id, serial, bad ? 0xBAD : 0);
      bool full = model.size() >= 64;
      // A refused image still returns 1 while there is room; only a full registry returns 0. The
      // model therefore grows only when there is room and the image is good.
      EXPECT_EQ(KQDict_AddDict(reg_, &d, 1), full ? 0u : 1u);
      if (!full && !bad) model.push_back({id, serial});
    } else {
      // The id may be absent, in which case neither the registry nor the model changes.
      KQDict_DelDict(reg_, id);
      std::erase_if(model, [&](auto &p) { return p.first == id; });
    }
    ASSERT_EQ(KQDict_GetDictTotal(reg_), model.size());
    for (u16 i = 0; i < model.size(); i++) {
      // Checking every item after each step catches a state that was moved to the wrong place or
      // left behind by a removal.
      ASSERT_EQ(KQDict_GetDictItemType(reg_, i), model[i].first);
      ASSERT_EQ(State(i)->serial, model[i].second);
      ASSERT_EQ(State(i)->image, &images_[model[i].second]);
    }
  }
  ExpectStatesInPlace();
}

}  // namespace
