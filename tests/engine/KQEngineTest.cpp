// Engine frame: instance layout, method creation, forwarding of every slot
// with its narrowing and "without" value, dictionary updates and the scheme
// switch replay. Methods are recording fakes plugged in through the provider
// table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BHMethod.h"
#include "EnMethod.h"
#include "KQEngine.h"
#include "KQEngineInt.h"
#include "PYMethod.h"

namespace {

// ---- A recording fake method -------------------------------------------

constexpr u8 kRet8 = 200;
// Wider than a byte, so a forwarder that cut the result down to eight bits would hand back 0xEF
// instead of 0xBEEF and fail the comparison.
constexpr u16 kRet16 = 0xBEEF;
// Both halves are non-zero and the top bit is set, so cutting the result to 16 bits gives 0xEE11,
// and sign extension into the u64 comparison would show as well.
constexpr u32 kRet32 = 0xC0FFEE11;

// One recorded call. The slot is the number the fake passes to Rec, from 1 for F_Init to 59 for
// F_AstGetKeyString.
struct Call {
  int slot;
  // Arguments as the method received them, widened to u64 so that pointers and integers of
  // different widths compare in a single vector.
  std::vector<u64> args;
};

// Instance data of the fake, laid over the memory the engine hands to F_Init. With refuseScheme
// and holdKeys at zero it returns fixed values; tests cast aSlot[].pInstance back to this type to
// set those switches or read the key state.
struct FakeMethod {
  u32 magic;
  u32 id;
  _KQ_DICT_REGISTRY *registry;
  std::vector<Call> *calls;  // owned by the test
  u16 keys[64];
  u8 keyCount;
  u8 caret;
  // Non-zero makes F_SetScheme return 0, which drives the engine's path for a scheme the method
  // turns down.
  u32 refuseScheme;
  u32 holdKeys;  // keep a key string (the scheme replay test)
};

// Shared by all engines alive at the same time, so a test clears it right before the step whose
// calls it wants to count.
std::vector<Call> g_calls;  // every call of every fake, in order

// Appends one Call with the listed arguments. The instance is not recorded unless the caller also
// passes P(i), as the broadcast slots do. The inner braces pick the initializer-list constructor,
// so one argument gives a one-element vector and no arguments give an empty one.
template <typename... A>
void Rec(void *inst, int slot, A... a) {
  auto *m = static_cast<FakeMethod *>(inst);
  g_calls.push_back({slot, {static_cast<u64>(a)...}});
  (void)m;
}
// Turns a pointer into a number so that the tests compare addresses, not the contents behind them.
u64 P(const void *p) { return static_cast<u64>(reinterpret_cast<uintptr_t>(p)); }

// With 64-bit pointers the struct takes 168 bytes, so level 0 asks for 172 and the engine has to
// reserve 176. A layout that forgot the rounding would misplace whatever follows this method.
u32 F_Size(u32 level) { return sizeof(FakeMethod) + 4 + level; }  // not a multiple of 8

// Checks the size first and returns null without touching the memory when it is short. The call is
// recorded as slot 1 with address, size and level; the registry pointer is kept in the instance
// instead, where the layout test reads it.
void *F_Init(void *mem, u32 size, u32 level, _KQ_DICT_REGISTRY *reg) {
  if (size < F_Size(level)) return nullptr;
  auto *m = static_cast<FakeMethod *>(mem);
  // Needed because Engine fills its block with 0xA5: without the clearing, refuseScheme and
  // holdKeys would start out non-zero and switch on the special behaviour.
  std::memset(m, 0, sizeof *m);
  m->magic = 0xFA4E;
  m->registry = reg;
  g_calls.push_back({1, {P(mem), size, level}});
  return m;
}
// Stands for a method that cannot start. It records nothing, so a failed start leaves no slot 1
// entry in g_calls.
void *F_InitFails(void *, u32, u32, _KQ_DICT_REGISTRY *) { return nullptr; }
// Records its own instance address, which lets the broadcast test tell which of two identical
// fakes was called first.
void F_Terminate(void *i) { Rec(i, 2, P(i)); }
void F_UpdateDict(void *i, u32 kind) { Rec(i, 3, P(i), kind); }
u32 F_SetOption(void *i, const _KQ_ENGINE_OPTION *o) { Rec(i, 4, P(i), P(o)); return 1; }
void F_GetOption(void *i, _KQ_ENGINE_OPTION *o) { Rec(i, 5, P(i), P(o)); }
// The scheme pointer is recorded but not dereferenced here, so a test can pass a made-up address.
u32 F_SetScheme(void *i, const _PY_KEYMAP_SCHEME *s) {
  Rec(i, 6, P(s));
  return static_cast<FakeMethod *>(i)->refuseScheme ? 0 : 1;
}
const _PY_KEYMAP_SCHEME *F_GetScheme(void *i) {
  Rec(i, 7);
  // An arbitrary non-null address: the engine has to return it unchanged, and nothing here reads
  // through it.
  return reinterpret_cast<const _PY_KEYMAP_SCHEME *>(0x5C4E);
}
// Takes four arguments after the instance, while the engine's pfnAddPhrase takes five after the
// handle. The recorded list shows that the number in front of the text is dropped and the others
// do not shift.
u32 F_AddPhrase(void *i, const u16 *t, u32 tl, const u16 *p, u32 pl) { Rec(i, 8, P(t), tl, P(p), pl); return kRet32; }
u32 F_DelPhrase(void *i, const u16 *t, u32 tl, const u16 *p, u32 pl) { Rec(i, 9, P(t), tl, P(p), pl); return kRet32; }
u32 F_Dump(void *i) { Rec(i, 10); return kRet32; }
// Really empties the stored keys. During a scheme replay this matters: without it F_InputAddKeys
// would append the replayed keys behind the old ones.
void F_InputReset(void *i) {
  Rec(i, 11);
  auto *m = static_cast<FakeMethod *>(i);
  m->keyCount = 0;
  m->caret = 0;
}
void F_InputResetContext(void *i) { Rec(i, 12); }
void F_InputRollback(void *i) { Rec(i, 13); }
// With holdKeys set it copies out the stored keys and returns their count. Otherwise it leaves the
// buffer alone and returns the fixed kRet8 that the forwarding test expects.
u8 F_InputGetKeyString(void *i, u16 *b, u8 max) {
  Rec(i, 14, P(b), max);
  auto *m = static_cast<FakeMethod *>(i);
  if (m->holdKeys) {
    std::memcpy(b, m->keys, m->keyCount * sizeof(u16));
    return m->keyCount;
  }
  return kRet8;
}
u32 F_InputAddKey(void *i, u16 k, u16 f) { Rec(i, 15, k, f); return kRet32; }
// With holdKeys set the keys are appended, up to 64 in total, and the caret moves behind the last
// one. A caller that wants another caret position must therefore set it after adding the keys. The
// return value is kRet32 in both modes.
u32 F_InputAddKeys(void *i, const u16 *k, u8 n) {
  Rec(i, 16, P(k), n);
  auto *m = static_cast<FakeMethod *>(i);
  if (!m->holdKeys) return kRet32;
  for (u8 j = 0; j < n && m->keyCount < 64; j++) m->keys[m->keyCount++] = k[j];
  m->caret = m->keyCount;
  return kRet32;
}
u32 F_InputAddPoints(void *i) { Rec(i, 17); return kRet32; }
// A position beyond the key count leaves the caret where it was but still returns kRet32, so the
// return value does not tell whether the caret moved.
u32 F_InputSetCaret(void *i, u8 c) {
  Rec(i, 18, c);
  auto *m = static_cast<FakeMethod *>(i);
  if (c <= m->keyCount) m->caret = c;
  return kRet32;
}
// Returns the real caret for the replay test and the fixed kRet8 otherwise.
u8 F_InputGetCaret(void *i) {
  Rec(i, 19);
  auto *m = static_cast<FakeMethod *>(i);
  return m->holdKeys ? m->caret : kRet8;
}
u32 F_InputMoveCaret(void *i, u32 d) { Rec(i, 20, d); return kRet32; }
u32 F_InputLocateCaret(void *i, u16 k) { Rec(i, 21, k); return kRet32; }
u16 F_InputGetConvertedPhrase(void *i, u16 *b, u16 max) { Rec(i, 22, P(b), max); return kRet16; }
u16 F_InputGetConvertedEncode(void *i, u16 *b, u16 max) { Rec(i, 23, P(b), max); return kRet16; }
u8 F_InputCommitCompString(void *i, u16 x, u16 *b, u8 max) { Rec(i, 24, x, P(b), max); return kRet8; }
u32 F_InputIsValidKeys(void *i, const u16 *k, u8 n) { Rec(i, 25, P(k), n); return kRet32; }
u32 F_InputGetState(void *i) { Rec(i, 26); return kRet32; }
void F_CandReset(void *i) { Rec(i, 27); }
u16 F_CandPrepareItems(void *i, u16 n) { Rec(i, 28, n); return kRet16; }
u16 F_CandGetItemTotal(void *i) { Rec(i, 29); return kRet16; }
u16 F_CandGetItemPhrase(void *i, u16 x, u16 *b, u16 max) { Rec(i, 30, x, P(b), max); return kRet16; }
u16 F_CandGetItemEncode(void *i, u16 x, u16 *b, u16 max) { Rec(i, 31, x, P(b), max); return kRet16; }
u16 F_CandGetItemDisplay(void *i, u16 x, u16 *b, u16 max) { Rec(i, 32, x, P(b), max); return kRet16; }
u16 F_CandGetItemOrigin(void *i, u16 x, u16 *b, u16 max) { Rec(i, 33, x, P(b), max); return kRet16; }
u32 F_CandGetItemInfo(void *i, u16 x) { Rec(i, 34, x); return kRet32; }
u32 F_CandSelItem(void *i, u16 x, u32 *all) { Rec(i, 35, x, P(all)); return kRet32; }
u32 F_CandDelItem(void *i, u16 x) { Rec(i, 36, x); return kRet32; }
u8 F_CandGetPrefixPhrase(void *i, u16 *b, u8 max) { Rec(i, 37, P(b), max); return kRet8; }
u8 F_CandGetPrefixDisplay(void *i, u16 *b, u8 max) { Rec(i, 38, P(b), max); return kRet8; }
// The string limit arrives here as u8 while the engine call takes a larger number, so the recorded
// value shows how the engine narrowed it. The caret and segment pointers are recorded as addresses
// and nothing is written through them.
u8 F_CandGetCompString(void *i, u16 x, u16 *b, u8 max, u8 *c, _KQ_COMP_SEGMENTS *s, u32 sep) {
  Rec(i, 39, x, P(b), max, P(c), P(s), sep);
  return kRet8;
}
u32 F_CandSetCompCaret(void *i, u16 x, u16 p) { Rec(i, 40, x, p); return kRet32; }
u32 F_CandSetFilter(void *i, u32 f) { Rec(i, 41, f); return kRet32; }
u32 F_CandGetFilter(void *i) { Rec(i, 42); return kRet32; }
u16 F_CandSetCloudItem(void *i, const u16 *t, u8 tl, const u16 *p, u16 pl, const u16 *c, u8 cl, u8 ca) {
  Rec(i, 43, P(t), tl, P(p), pl, P(c), cl, ca);
  return kRet16;
}
u32 F_CandSetFixTopItem(void *i, u16 x) { Rec(i, 44, x); return kRet32; }
u32 F_CandDelFixTopItem(void *i, u16 x) { Rec(i, 45, x); return kRet32; }
u16 F_AuxGetItemTotal(void *i) { Rec(i, 46); return kRet16; }
u16 F_AuxGetItemString(void *i, u16 x, u16 *b, u16 max) { Rec(i, 47, x, P(b), max); return kRet16; }
u32 F_AuxSelItem(void *i, u16 x) { Rec(i, 48, x); return kRet32; }
u16 F_AsnPrepareItems(void *i) { Rec(i, 49); return kRet16; }
u16 F_AsnGetItemTotal(void *i) { Rec(i, 50); return kRet16; }
u8 F_AsnGetItemPhrase(void *i, u16 x, u16 *b, u8 max) { Rec(i, 51, x, P(b), max); return kRet8; }
u32 F_AsnGetItemInfo(void *i, u16 x) { Rec(i, 52, x); return kRet32; }
u32 F_AsnSelItem(void *i, u16 x) { Rec(i, 53, x); return kRet32; }
u32 F_AstEntry(void *i, u32 m, u16 n) { Rec(i, 54, m, n); return kRet32; }
u32 F_AstExit(void *i) { Rec(i, 55); return kRet32; }
u32 F_AstIsActive(void *i) { Rec(i, 56); return kRet32; }
void F_AstReset(void *i) { Rec(i, 57); }
u32 F_AstAddKey(void *i, u16 k) { Rec(i, 58, k); return kRet32; }
u8 F_AstGetKeyString(void *i, u16 *b, u8 max) { Rec(i, 59, P(b), max); return kRet8; }

// Fills the method's function table. Clearing it first leaves any member not assigned below null,
// which is how an absent operation is expressed.
void FullInterface(_KQ_METHOD_INTERFACE *t) {
  std::memset(t, 0, sizeof *t);
  t->nSize = sizeof *t;
  t->pfnInitialize = F_Init;
  t->pfnTerminate = F_Terminate;
  t->pfnUpdateDict = F_UpdateDict;
  t->pfnSetOption = F_SetOption;
  t->pfnGetOption = F_GetOption;
  t->pfnSetScheme = F_SetScheme;
  t->pfnGetScheme = F_GetScheme;
  t->pfnAddPhrase = F_AddPhrase;
  t->pfnDelPhrase = F_DelPhrase;
  t->pfnDump = F_Dump;
  t->pfnInputReset = F_InputReset;
  t->pfnInputResetContext = F_InputResetContext;
  t->pfnInputRollback = F_InputRollback;
  t->pfnInputGetKeyString = F_InputGetKeyString;
  t->pfnInputAddKey = F_InputAddKey;
  t->pfnInputAddKeys = F_InputAddKeys;
  t->pfnInputAddPoints = F_InputAddPoints;
  t->pfnInputSetCaret = F_InputSetCaret;
  t->pfnInputGetCaret = F_InputGetCaret;
  t->pfnInputMoveCaret = F_InputMoveCaret;
  t->pfnInputLocateCaret = F_InputLocateCaret;
  t->pfnInputGetConvertedPhrase = F_InputGetConvertedPhrase;
  t->pfnInputGetConvertedEncode = F_InputGetConvertedEncode;
  t->pfnInputCommitCompString = F_InputCommitCompString;
  t->pfnInputIsValidKeys = F_InputIsValidKeys;
  t->pfnInputGetState = F_InputGetState;
  t->pfnCandReset = F_CandReset;
  t->pfnCandPrepareItems = F_CandPrepareItems;
  t->pfnCandGetItemTotal = F_CandGetItemTotal;
  t->pfnCandGetItemPhrase = F_CandGetItemPhrase;
  t->pfnCandGetItemEncode = F_CandGetItemEncode;
  t->pfnCandGetItemDisplay = F_CandGetItemDisplay;
  t->pfnCandGetItemOrigin = F_CandGetItemOrigin;
  t->pfnCandGetItemInfo = F_CandGetItemInfo;
  t->pfnCandSelItem = F_CandSelItem;
  t->pfnCandDelItem = F_CandDelItem;
  t->pfnCandGetPrefixPhrase = F_CandGetPrefixPhrase;
  t->pfnCandGetPrefixDisplay = F_CandGetPrefixDisplay;
  t->pfnCandGetCompString = F_CandGetCompString;
  t->pfnCandSetCompCaret = F_CandSetCompCaret;
  t->pfnCandSetFilter = F_CandSetFilter;
  t->pfnCandGetFilter = F_CandGetFilter;
  t->pfnCandSetCloudItem = F_CandSetCloudItem;
  t->pfnCandSetFixTopItem = F_CandSetFixTopItem;
  t->pfnCandDelFixTopItem = F_CandDelFixTopItem;
  t->pfnAuxGetItemTotal = F_AuxGetItemTotal;
  t->pfnAuxGetItemString = F_AuxGetItemString;
  t->pfnAuxSelItem = F_AuxSelItem;
  t->pfnAsnPrepareItems = F_AsnPrepareItems;
  t->pfnAsnGetItemTotal = F_AsnGetItemTotal;
  t->pfnAsnGetItemPhrase = F_AsnGetItemPhrase;
  t->pfnAsnGetItemInfo = F_AsnGetItemInfo;
  t->pfnAsnSelItem = F_AsnSelItem;
  t->pfnAstEntry = F_AstEntry;
  t->pfnAstExit = F_AstExit;
  t->pfnAstIsActive = F_AstIsActive;
  t->pfnAstReset = F_AstReset;
  t->pfnAstAddKey = F_AstAddKey;
  t->pfnAstGetKeyString = F_AstGetKeyString;
}

// A method with nothing but Initialize: every forwarded slot is empty.
void BareInterface(_KQ_METHOD_INTERFACE *t) {
  std::memset(t, 0, sizeof *t);
  t->nSize = sizeof *t;
  t->pfnInitialize = F_Init;
}

// The full table is written first and then the initializer is replaced; the other way round
// FullInterface would put F_Init back. The remaining slots stay filled, so the null result of the
// initializer alone marks the method as failed.
void FailingInterface(_KQ_METHOD_INTERFACE *t) {
  FullInterface(t);
  t->pfnInitialize = F_InitFails;
}

// Indexed by method id. Entry 1 is filled as well, yet the tests expect id 1 to be ignored, which
// shows that the engine leaves that id out by itself and not for want of a provider.
const _KQ_METHOD_PROVIDER kFull[4] = {{F_Size, FullInterface}, {F_Size, FullInterface},
                                      {F_Size, FullInterface}, {F_Size, FullInterface}};
// Ids 1 to 3 have null function pointers here; the tests ask this table for id 0 alone.
const _KQ_METHOD_PROVIDER kBare[4] = {{F_Size, BareInterface}, {}, {}, {}};

// An engine in a guarded heap block.
struct Engine {
  // Holds the engine's memory followed by 64 guard bytes. The handle points into this storage, so
  // the vector must not be resized or reallocated while the handle is in use.
  std::vector<u8> block;
  KQ_ENGINE_HANDLE h = nullptr;
  _KQ_ENGINE_INTERFACE t;

  // Asks for the size, allocates that much plus the guard, then initializes with the same provider
  // table, level and id list, as the two calls must agree. Initialization may fail and leave h
  // null, which callers check where it matters. There is no destructor: a test that wants
  // Terminate calls it itself.
  Engine(const _KQ_METHOD_PROVIDER *prov, std::vector<u32> ids, const _KQ_DICT_BLOCK *blocks = nullptr,
         u16 nBlocks = 0) {
    KQEngine_GetInterface(&t);
    u32 size = KQEngine_Pte_GetInstanceSize(prov, 0, ids.data(), (u16)ids.size());
    // The guard is not included in the size passed to Initialize, so a write beyond the announced
    // size lands in the 0xA5 bytes.
    block.assign(size + 64, 0xA5);
    // Cleared before Initialize and not after it, so that the start-up calls remain for tests that
    // inspect them.
    g_calls.clear();
    h = KQEngine_Pte_Initialize(prov, block.data(), size, 0, ids.data(), (u16)ids.size(), blocks, nBlocks);
  }
  // The handle is the address of the instance itself, which gives the tests access to the slots
  // and the registry.
  _KQ_ENGINE_INSTANCE *inst() { return static_cast<_KQ_ENGINE_INSTANCE *>(h); }
  bool GuardIntact() const {
    for (size_t i = block.size() - 64; i < block.size(); i++)
      if (block[i] != 0xA5) return false;
    return true;
  }
};

// Reduces the log to slot numbers for tests that care about the order of calls but not about their
// arguments.
std::vector<int> SlotsCalled() {
  std::vector<int> s;
  for (auto &c : g_calls) s.push_back(c.slot);
  return s;
}

// ---- Table ---------------------------------------------------------------

TEST(KQEngine, InterfaceTableIsCompleteAndSized) {
  _KQ_ENGINE_INTERFACE t;
  // The table starts out with junk, so nSize can match below only if KQEngine_GetInterface writes
  // it.
  std::memset(&t, 0x5A, sizeof t);
  KQEngine_GetInterface(&t);
  // The header takes 8 bytes and 62 pointers of 8 bytes follow: 8 + 62 * 8 = 504. Adding or
  // removing an entry changes this number, the array length and the loop bound below.
  EXPECT_EQ(t.nSize, 504u);
  void *slots[62];
  // Skips the 8-byte header that holds nSize and copies the function pointers as plain pointers,
  // so they can be checked in a loop without naming them.
  std::memcpy(slots, reinterpret_cast<u8 *>(&t) + 8, sizeof slots);
  for (int i = 0; i < 62; i++) EXPECT_NE(slots[i], nullptr) << "slot " << i;
  EXPECT_EQ(t.pfnGetVersion(), 0x010001E6u);
  EXPECT_EQ(t.pfnGetMethodList(), 0u);
  EXPECT_EQ(KQEngine_Input_AddPoints(nullptr), 0u);
}

// ---- Sizes and layout ---------------------------------------------------

TEST(KQEngine, InstanceSizeSumsAlignedPartsAndIgnoresUnknownIds) {
  // A null list with count 0 is accepted and gives the size of the engine without methods, the
  // base for the sums below.
  const u32 frame = KQEngine_Pte_GetInstanceSize(kFull, 0, nullptr, 0);
  EXPECT_EQ(frame % 8, 0u);
  const u32 one = KQ_Align8(F_Size(0));
  const u32 ids0[] = {0};
  // Ids 1 and 9 add nothing to the size, so this list needs as much memory as id 0 alone.
  const u32 ids019[] = {0, 1, 9};
  const u32 ids023[] = {0, 2, 3};
  EXPECT_EQ(KQEngine_Pte_GetInstanceSize(kFull, 0, ids0, 1), frame + one);
  EXPECT_EQ(KQEngine_Pte_GetInstanceSize(kFull, 0, ids019, 3), frame + one);
  EXPECT_EQ(KQEngine_Pte_GetInstanceSize(kFull, 0, ids023, 3), frame + 3 * one);
  // The Pinyin, stroke and English methods are built in.
  EXPECT_EQ(KQEngine_GetInstanceSize(0, ids023, 3),
            KQEngine_GetInstanceSize(0, nullptr, 0) + KQ_Align8(PYMethod_GetInstanceSize(0)) +
                KQ_Align8(BHMethod_GetInstanceSize(0)) + KQ_Align8(EnMethod_GetInstanceSize(0)));
}

// Two of these add up to 0x1E0000000, which does not fit in 32 bits. A plain u32 sum would wrap to
// 0xE0000000 plus the frame and look like a usable size.
u32 HugeSize(u32) { return 0xF0000000u; }
void HugeInterface(_KQ_METHOD_INTERFACE *t) { FullInterface(t); }

TEST(KQEngine, InstanceSizeThatWouldOverflowIsRefused) {
  const _KQ_METHOD_PROVIDER huge[4] = {{HugeSize, HugeInterface}, {}, {HugeSize, HugeInterface}, {}};
  const u32 ids[] = {0, 2};
  EXPECT_EQ(KQEngine_Pte_GetInstanceSize(huge, 0, ids, 2), 0u);
  // Far smaller than an engine instance, so Initialize has to give up before it places anything in
  // it.
  u8 mem[16];
  EXPECT_EQ(KQEngine_Pte_Initialize(huge, mem, sizeof mem, 0, ids, 2, nullptr, 0), nullptr);
}

// The list names 3 before 0 so that list order and slot order differ: in memory method 3 comes
// first, although each instance is still stored under its own id in aSlot.
TEST(KQEngine, MethodsFollowTheRegistryInListOrder) {
  Engine e(kFull, {3, 0});
  ASSERT_NE(e.h, nullptr);
  u8 *base = e.block.data();
  _KQ_ENGINE_INSTANCE *in = e.inst();
  EXPECT_EQ(reinterpret_cast<u8 *>(in->pRegistry), base + KQ_Align8(sizeof(_KQ_ENGINE_INSTANCE)));
  // Every part starts at the rounded end of the one before: instance, registry, first listed
  // method, second listed method.
  u8 *first = reinterpret_cast<u8 *>(in->pRegistry) + KQ_Align8(KQDict_GetInstanceSize(0));
  EXPECT_EQ(in->aSlot[3].pInstance, first);
  EXPECT_EQ(in->aSlot[0].pInstance, first + KQ_Align8(F_Size(0)));
  for (int s = 0; s < 4; s++) {
    if (in->aSlot[s].pInstance) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(in->aSlot[s].pInstance) % 8, 0u);
    }
  }
  // The fake kept the pointer it got in F_Init, so this shows that the method works on the
  // engine's own registry.
  EXPECT_EQ(static_cast<FakeMethod *>(in->aSlot[0].pInstance)->registry, in->pRegistry);
  EXPECT_TRUE(e.GuardIntact());
}

// One byte too few must be refused before the first write, so all bytes keep their 0xCC fill. The
// ASSERT inside the loop stops at the first changed byte instead of reporting thousands.
TEST(KQEngine, InitializeRefusesShortMemoryWithoutWriting) {
  const u32 ids[] = {0};
  u32 size = KQEngine_Pte_GetInstanceSize(kFull, 0, ids, 1);
  std::vector<u8> mem(size, 0xCC);
  EXPECT_EQ(KQEngine_Pte_Initialize(kFull, mem.data(), size - 1, 0, ids, 1, nullptr, 0), nullptr);
  for (u8 b : mem) ASSERT_EQ(b, 0xCC);
}

TEST(KQEngine, ActiveMethodIsTheFirstThatCameUp) {
  struct Case {
    const char *name;
    std::vector<u32> ids;
    bool up;
    // Expected active id, compared only when the engine came up; the 4 in the failing rows is a
    // filler outside the slots 0 to 3.
    u16 active;
  } cases[] = {
      {"pinyin only", {0}, true, 0},
      {"slot 1 has no method", {1}, false, 4},
      {"empty list", {}, false, 4},
      {"english first", {3, 0}, true, 3},
      {"unknown ids skipped", {9, 1, 2}, true, 2},
  };
  // Each case builds its own engine. With {3, 0} method 3 becomes active, so the order of the list
  // decides and not the slot number; with {9, 1, 2} the first two ids are passed over.
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    Engine e(kFull, c.ids);
    EXPECT_EQ(e.h != nullptr, c.up);
    if (e.h) {
      EXPECT_EQ(e.t.pfnGetActiveMethod(e.h), c.active);
    }
  }
}

// The size is computed before anyone knows whether a method will start, so a failing one keeps its
// reserved space. Method 2 therefore sits behind the 176 bytes set aside for method 0, and it
// becomes active because it is the first that started.
TEST(KQEngine, FailedMethodStillTakesItsMemory) {
  const _KQ_METHOD_PROVIDER prov[4] = {{F_Size, FailingInterface}, {}, {F_Size, FullInterface}, {}};
  Engine e(prov, {0, 2});
  ASSERT_NE(e.h, nullptr);
  EXPECT_EQ(e.t.pfnGetActiveMethod(e.h), 2);
  EXPECT_EQ(e.inst()->aSlot[0].pInstance, nullptr);
  u8 *first = reinterpret_cast<u8 *>(e.inst()->pRegistry) + KQ_Align8(KQDict_GetInstanceSize(0));
  EXPECT_EQ(e.inst()->aSlot[2].pInstance, first + KQ_Align8(F_Size(0)));
}

// Listing an id twice must neither reserve memory twice nor create a second instance, as the
// single slot could hold only one of them.
TEST(KQEngine, DuplicateMethodIdCountsOnce) {
  const u32 once[] = {0}, twice[] = {0, 0};
  EXPECT_EQ(KQEngine_Pte_GetInstanceSize(kFull, 0, twice, 2), KQEngine_Pte_GetInstanceSize(kFull, 0, once, 1));
  Engine e(kFull, {0, 0});
  ASSERT_NE(e.h, nullptr);
  int inits = 0;
  for (auto &c : g_calls) inits += c.slot == 1;
  EXPECT_EQ(inits, 1);
  // The active instance is the one in the slot, so every broadcast reaches it.
  EXPECT_EQ(e.t.pfnGetActiveMethod(e.h), 0);
  EXPECT_EQ(e.inst()->pActiveInstance, e.inst()->aSlot[0].pInstance);
}

// The sequence 1, 11, 1, 11 means that a method is reset directly after its own initialization,
// before the next one is created.
TEST(KQEngine, InitializeResetsEachMethodThatCameUp) {
  Engine e(kFull, {0, 3});
  EXPECT_EQ(SlotsCalled(), (std::vector<int>{1, 11, 1, 11}));
}

// ---- Forwarding ----------------------------------------------------------

TEST(KQEngine, EveryForwardedSlotReachesItsMethodSlotNarrowed) {
  // The limit of 300 used below does not fit in a byte: plain truncation would give 300 - 256 =
  // 44, while clamping gives 255. The buffers serve as addresses and the fakes leave their
  // contents alone.
  u16 buf[300];
  u32 flag;
  u8 caret;
  _KQ_COMP_SEGMENTS seg;
  const u16 text[] = {1, 2, 3};
  const u16 pin[] = {4, 5};
  const u64 B = P(buf), T = P(text), Y = P(pin);
  using Fn = std::function<u64(const _KQ_ENGINE_INTERFACE &, KQ_ENGINE_HANDLE)>;
  // One engine operation with its expected effect. The call takes table and handle as parameters,
  // so the same row runs against the full and the bare engine.
  struct Case {
    const char *name;
    Fn call;
    int methodSlot;      // -1: no call expected
    std::vector<u64> args;
    u64 result;          // with the method
    // Zero for nearly all rows. InputGetCaret answers 0xFFFF instead, because 0 is itself a caret
    // position and could not signal a missing operation.
    u64 without;         // with the slot empty
  };
  // Void operations return this from their lambda, which lets them share the comparison with those
  // that have a result.
  const u64 V = 0;  // result of a void operation
  std::vector<Case> cases = {
      {"AddPhrase drops its second argument", [&](auto &t, auto h) { return t.pfnAddPhrase(h, 77, text, 3, pin, 2); }, 8, {T, 3, Y, 2}, kRet32, 0},
      {"DelPhrase", [&](auto &t, auto h) { return t.pfnDelPhrase(h, 77, text, 3, pin, 2); }, 9, {T, 3, Y, 2}, kRet32, 0},
      {"Dump", [&](auto &t, auto h) { return t.pfnDump(h); }, 10, {}, kRet32, 0},
      {"InputReset", [&](auto &t, auto h) { t.pfnInputReset(h); return V; }, 11, {}, V, V},
      {"InputResetContext", [&](auto &t, auto h) { t.pfnInputResetContext(h); return V; }, 12, {}, V, V},
      {"InputRollback", [&](auto &t, auto h) { t.pfnInputRollback(h); return V; }, 13, {}, V, V},
      {"InputGetKeyString", [&](auto &t, auto h) { return t.pfnInputGetKeyString(h, buf, 40); }, 14, {B, 40}, kRet8, 0},
      {"InputAddKey", [&](auto &t, auto h) { return t.pfnInputAddKey(h, 'a', 7); }, 15, {'a', 7}, kRet32, 0},
      {"InputAddKeys", [&](auto &t, auto h) { return t.pfnInputAddKeys(h, text, 3); }, 16, {T, 3}, kRet32, 0},
      {"InputSetCaret", [&](auto &t, auto h) { return t.pfnInputSetCaret(h, 9); }, 18, {9}, kRet32, 0},
      {"InputGetCaret", [&](auto &t, auto h) { return t.pfnInputGetCaret(h); }, 19, {}, kRet8, 0xFFFF},
      {"InputMoveCaret", [&](auto &t, auto h) { return t.pfnInputMoveCaret(h, 5); }, 20, {5}, kRet32, 0},
      {"InputLocateCaret", [&](auto &t, auto h) { return t.pfnInputLocateCaret(h, 'z'); }, 21, {'z'}, kRet32, 0},
      {"InputGetConvertedPhrase", [&](auto &t, auto h) { return t.pfnInputGetConvertedPhrase(h, buf, 300); }, 22, {B, 300}, kRet16, 0},
      {"InputGetConvertedEncode", [&](auto &t, auto h) { return t.pfnInputGetConvertedEncode(h, buf, 300); }, 23, {B, 300}, kRet16, 0},
      {"InputCommitCompString clamps 300", [&](auto &t, auto h) { return t.pfnInputCommitCompString(h, 6, buf, 300); }, 24, {6, B, 255}, kRet8, 0},
      {"InputCommitCompString passes 77", [&](auto &t, auto h) { return t.pfnInputCommitCompString(h, 6, buf, 77); }, 24, {6, B, 77}, kRet8, 0},
      {"InputGetState", [&](auto &t, auto h) { return t.pfnInputGetState(h); }, 26, {}, kRet32, 0},
      {"CandReset", [&](auto &t, auto h) { t.pfnCandReset(h); return V; }, 27, {}, V, V},
      {"CandSetFilter", [&](auto &t, auto h) { return t.pfnCandSetFilter(h, 1); }, 41, {1}, kRet32, 0},
      {"CandGetFilter", [&](auto &t, auto h) { return t.pfnCandGetFilter(h); }, 42, {}, kRet32, 0},
      {"CandPrepareItems", [&](auto &t, auto h) { return t.pfnCandPrepareItems(h, 10); }, 28, {10}, kRet16, 0},
      {"CandGetItemTotal", [&](auto &t, auto h) { return t.pfnCandGetItemTotal(h); }, 29, {}, kRet16, 0},
      {"CandGetItemPhrase", [&](auto &t, auto h) { return t.pfnCandGetItemPhrase(h, 2, buf, 300); }, 30, {2, B, 300}, kRet16, 0},
      {"CandGetItemEncode", [&](auto &t, auto h) { return t.pfnCandGetItemEncode(h, 2, buf, 300); }, 31, {2, B, 300}, kRet16, 0},
      {"CandGetItemDisplay", [&](auto &t, auto h) { return t.pfnCandGetItemDisplay(h, 2, buf, 300); }, 32, {2, B, 300}, kRet16, 0},
      {"CandGetItemOrigin", [&](auto &t, auto h) { return t.pfnCandGetItemOrigin(h, 2, buf, 300); }, 33, {2, B, 300}, kRet16, 0},
      {"CandGetItemInfo", [&](auto &t, auto h) { return t.pfnCandGetItemInfo(h, 4); }, 34, {4}, kRet32, 0},
      {"CandSelItem", [&](auto &t, auto h) { return t.pfnCandSelItem(h, 4, &flag); }, 35, {4, P(&flag)}, kRet32, 0},
      {"CandDelItem", [&](auto &t, auto h) { return t.pfnCandDelItem(h, 4); }, 36, {4}, kRet32, 0},
      {"CandGetPrefixPhrase clamps", [&](auto &t, auto h) { return t.pfnCandGetPrefixPhrase(h, buf, 300); }, 37, {B, 255}, kRet8, 0},
      {"CandGetPrefixDisplay clamps", [&](auto &t, auto h) { return t.pfnCandGetPrefixDisplay(h, buf, 300); }, 38, {B, 255}, kRet8, 0},
      {"CandGetCompString clamps", [&](auto &t, auto h) { return t.pfnCandGetCompString(h, 3, buf, 300, &caret, &seg, 1); }, 39, {3, B, 255, P(&caret), P(&seg), 1}, kRet8, 0},
      {"CandSetCompCaret", [&](auto &t, auto h) { return t.pfnCandSetCompCaret(h, 3, 12); }, 40, {3, 12}, kRet32, 0},
      {"CandSetCloudItem", [&](auto &t, auto h) { return t.pfnCandSetCloudItem(h, text, 3, pin, 2, buf, 9, 4); }, 43, {T, 3, Y, 2, B, 9, 4}, kRet16, 0},
      {"CandSetFixTopItem", [&](auto &t, auto h) { return t.pfnCandSetFixTopItem(h, 5); }, 44, {5}, kRet32, 0},
      {"CandDelFixTopItem", [&](auto &t, auto h) { return t.pfnCandDelFixTopItem(h, 5); }, 45, {5}, kRet32, 0},
      {"AuxGetItemTotal", [&](auto &t, auto h) { return t.pfnAuxGetItemTotal(h); }, 46, {}, kRet16, 0},
      {"AuxGetItemString", [&](auto &t, auto h) { return t.pfnAuxGetItemString(h, 1, buf, 300); }, 47, {1, B, 300}, kRet16, 0},
      {"AuxSelItem", [&](auto &t, auto h) { return t.pfnAuxSelItem(h, 1); }, 48, {1}, kRet32, 0},
      {"AsnPrepareItems", [&](auto &t, auto h) { return t.pfnAsnPrepareItems(h); }, 49, {}, kRet16, 0},
      {"AsnGetItemTotal", [&](auto &t, auto h) { return t.pfnAsnGetItemTotal(h); }, 50, {}, kRet16, 0},
      {"AsnGetItemPhrase clamps", [&](auto &t, auto h) { return t.pfnAsnGetItemPhrase(h, 2, buf, 300); }, 51, {2, B, 255}, kRet8, 0},
      {"AsnGetItemInfo", [&](auto &t, auto h) { return t.pfnAsnGetItemInfo(h, 2); }, 52, {2}, kRet32, 0},
      {"AsnSelItem", [&](auto &t, auto h) { return t.pfnAsnSelItem(h, 2); }, 53, {2}, kRet32, 0},
      {"AstEntry", [&](auto &t, auto h) { return t.pfnAstEntry(h, 2, 5); }, 54, {2, 5}, kRet32, 0},
      {"AstExit", [&](auto &t, auto h) { return t.pfnAstExit(h); }, 55, {}, kRet32, 0},
      {"AstIsActive", [&](auto &t, auto h) { return t.pfnAstIsActive(h); }, 56, {}, kRet32, 0},
      {"AstReset", [&](auto &t, auto h) { t.pfnAstReset(h); return V; }, 57, {}, V, V},
      {"AstAddKey", [&](auto &t, auto h) { return t.pfnAstAddKey(h, 'q'); }, 58, {'q'}, kRet32, 0},
      {"AstGetKeyString clamps", [&](auto &t, auto h) { return t.pfnAstGetKeyString(h, buf, 300); }, 59, {B, 255}, kRet8, 0},
  };

  // Both engines live side by side and write to the same log, which is why it is cleared before
  // each half of the loop body.
  Engine full(kFull, {0});
  Engine bare(kBare, {0});
  ASSERT_NE(full.h, nullptr);
  ASSERT_NE(bare.h, nullptr);
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    EXPECT_EQ(c.call(full.t, full.h), c.result);
    // Exactly one method call per engine call. It is an ASSERT because the next lines read element
    // 0.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].slot, c.methodSlot);
    EXPECT_EQ(g_calls[0].args, c.args);

    g_calls.clear();
    // The bare engine does have an active method, but its function pointer is null, so the engine
    // must test the pointer before calling and return the default.
    EXPECT_EQ(c.call(bare.t, bare.h), c.without);
    EXPECT_TRUE(g_calls.empty());
  }
}

// The list is {3, 0}, yet slot 0 is expected first: broadcasts walk the slots by number, unlike
// the memory layout and the choice of the active method, which follow the list.
TEST(KQEngine, BroadcastsReachEveryMethodInSlotOrder) {
  Engine e(kFull, {3, 0});
  ASSERT_NE(e.h, nullptr);
  _KQ_ENGINE_INSTANCE *in = e.inst();
  const u64 pinyin = P(in->aSlot[0].pInstance), english = P(in->aSlot[3].pInstance);
  _KQ_ENGINE_OPTION opt{};

  g_calls.clear();
  EXPECT_EQ(e.t.pfnSetOption(e.h, &opt), 1u);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].args, (std::vector<u64>{pinyin, P(&opt)}));
  EXPECT_EQ(g_calls[1].args, (std::vector<u64>{english, P(&opt)}));

  g_calls.clear();
  e.t.pfnGetOption(e.h, &opt);
  EXPECT_EQ(SlotsCalled(), (std::vector<int>{5, 5}));

  g_calls.clear();
  // A null option pointer is stopped in the engine: SetOption reports 0 and no method sees either
  // call.
  EXPECT_EQ(e.t.pfnSetOption(e.h, nullptr), 0u);
  e.t.pfnGetOption(e.h, nullptr);
  EXPECT_TRUE(g_calls.empty());

  g_calls.clear();
  // Reaches the inactive method as well as the active one. The engine is not used after this.
  e.t.pfnTerminate(e.h);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].args[0], pinyin);
  EXPECT_EQ(g_calls[1].args[0], english);
}

// A missing function pointer does not count as a failure here; the result stays 1 although no
// method took the options.
TEST(KQEngine, SetOptionSucceedsWithoutAnyMethodSetOption) {
  Engine e(kBare, {0});
  _KQ_ENGINE_OPTION opt{};
  EXPECT_EQ(e.t.pfnSetOption(e.h, &opt), 1u);
}

// Method 0 is active at first. The switch to 2 causes a single input reset, and the two refused
// switches leave 2 active.
TEST(KQEngine, SetActiveMethodSwitchesAndResets) {
  Engine e(kFull, {0, 2});
  g_calls.clear();
  EXPECT_EQ(e.t.pfnSetActiveMethod(e.h, 2), 1u);
  EXPECT_EQ(e.t.pfnGetActiveMethod(e.h), 2);
  EXPECT_EQ(SlotsCalled(), (std::vector<int>{11}));
  EXPECT_EQ(e.t.pfnSetActiveMethod(e.h, 3), 0u);  // empty slot
  EXPECT_EQ(e.t.pfnSetActiveMethod(e.h, 4), 0u);  // no such slot
  EXPECT_EQ(e.t.pfnGetActiveMethod(e.h), 2);
}

// ---- Scheme ---------------------------------------------------------------

TEST(KQEngine, SetMethodSchemeReplaysTheTypedKeys) {
  Engine e(kFull, {0});
  auto *m = static_cast<FakeMethod *>(e.inst()->aSlot[0].pInstance);
  // Set after creation, because F_Init clears the instance.
  m->holdKeys = 1;
  const u16 keys[] = {'z', 'h', 'o', 'n', 'g', 'g', 'u', 'o', 'r', 'e'};
  e.t.pfnInputAddKeys(e.h, keys, 10);
  e.t.pfnInputSetCaret(e.h, 4);
  const auto *scheme = reinterpret_cast<const _PY_KEYMAP_SCHEME *>(0x1234);

  g_calls.clear();
  EXPECT_EQ(e.t.pfnSetMethodScheme(e.h, 0, scheme), 1u);
  // Set scheme, get caret, get keys, reset, add keys, set caret. Caret and keys must be read
  // before the reset wipes them, and the caret must be restored last because adding the 10 keys
  // moves it to 10.
  EXPECT_EQ(SlotsCalled(), (std::vector<int>{6, 19, 14, 11, 16, 18}));
  EXPECT_EQ(m->keyCount, 10);
  EXPECT_EQ(std::memcmp(m->keys, keys, sizeof keys), 0);
  EXPECT_EQ(m->caret, 4);

  // When the method turns the scheme down, the engine has to stop after that one call, so the
  // typed keys are not reset.
  m->refuseScheme = 1;
  g_calls.clear();
  EXPECT_EQ(e.t.pfnSetMethodScheme(e.h, 0, scheme), 0u);
  EXPECT_EQ(SlotsCalled(), (std::vector<int>{6}));  // keys untouched

  // Slot 2 is empty in this engine and 7 lies outside the table; both are refused with 0. The
  // getter below answers null for the same two situations.
  EXPECT_EQ(e.t.pfnSetMethodScheme(e.h, 2, scheme), 0u);
  EXPECT_EQ(e.t.pfnSetMethodScheme(e.h, 7, scheme), 0u);
  EXPECT_EQ(e.t.pfnGetMethodScheme(e.h, 0), reinterpret_cast<const _PY_KEYMAP_SCHEME *>(0x5C4E));
  EXPECT_EQ(e.t.pfnGetMethodScheme(e.h, 3), nullptr);
  EXPECT_EQ(e.t.pfnGetMethodScheme(e.h, 4), nullptr);
}

// With an empty scheme slot the setter reports failure, in contrast to SetOption, which succeeds
// without a method to call.
TEST(KQEngine, SetMethodSchemeWithoutSetSchemeFails) {
  Engine e(kBare, {0});
  EXPECT_EQ(e.t.pfnSetMethodScheme(e.h, 0, nullptr), 0u);
  EXPECT_EQ(e.t.pfnGetMethodScheme(e.h, 0), nullptr);
}

// ---- Dictionary updates ---------------------------------------------------

std::vector<u32> Ids(_KQ_DICT_REGISTRY *r) {
  // Lists the registry in its stored order with duplicates kept, so a comparison covers both
  // position and count.
  std::vector<u32> ids;
  for (u16 i = 0; i < KQDict_GetDictTotal(r); i++) ids.push_back(KQDict_GetDictItemType(r, i));
  return ids;
}

// A dictionary descriptor with just an id and no data, enough for tests about which entries the
// registry holds and in what order.
_KQ_DICT_BLOCK Desc(u32 id) { return {id, 0, {nullptr, 0}}; }

TEST(KQEngine, UpdateDictReplacesTheIdsOfItsKind) {
  const _KQ_DICT_BLOCK init[] = {Desc(0x1000001), Desc(0x3000001), Desc(0x4000001), Desc(0x3000001),
                                 Desc(0x5000001)};
  // Descriptors without images: the registry runs no module initialisers.
  static const _KQ_DICT_MODULES kNoModules = {nullptr, 0, nullptr, nullptr, nullptr};
  Engine e(kFull, {0});
  _KQ_DICT_REGISTRY *r = e.inst()->pRegistry;
  // Comes before the blocks are added, so that the module table without initialisers is already in
  // place when they arrive.
  KQDict_SetModules(r, &kNoModules);
  KQDict_AddDict(r, init, 5);
  // Starting point of the steps: the order is as given and the repeated 0x3000001 is kept twice.
  ASSERT_EQ(Ids(r), (std::vector<u32>{0x1000001, 0x3000001, 0x4000001, 0x3000001, 0x5000001}));

  // The steps run one after another on the same registry, so the result of one is the starting
  // state of the next and they cannot be reordered or dropped singly.
  struct Step {
    const char *name;
    u32 kind;
    std::vector<_KQ_DICT_BLOCK> blocks;
    // Expected ids after the step. In the first one both 0x3000001 entries go, the others keep
    // their order, and the three new 0x3000001 are appended; the 0x4000001 passed along does not
    // belong to kind 1 and is left out. In the kind 5 step the ids arrive as 3, 1, 2 and end up in
    // ascending order at the end.
    std::vector<u32> after;
  } steps[] = {
      {"kind 1 with three categories", 1, {Desc(0x3000001), Desc(0x4000001), Desc(0x3000001), Desc(0x3000001)},
       {0x1000001, 0x4000001, 0x5000001, 0x3000001, 0x3000001, 0x3000001}},
      {"kind 1 with none clears", 1, {}, {0x1000001, 0x4000001, 0x5000001}},
      {"kind 2 moves personal phrases to the end", 2, {Desc(0x4000001)}, {0x1000001, 0x5000001, 0x4000001}},
      {"kind 9 changes nothing", 9, {Desc(0x3000001)}, {0x1000001, 0x5000001, 0x4000001}},
      {"kind 5 replaces the built-ins", 5, {Desc(0x1000003), Desc(0x1000001), Desc(0x1000002)},
       {0x5000001, 0x4000001, 0x1000001, 0x1000002, 0x1000003}},
      {"kind 6 replaces user dictionaries", 6, {Desc(0x5000002), Desc(0x2000001), Desc(0x5000001)},
       {0x4000001, 0x1000001, 0x1000002, 0x1000003, 0x2000001, 0x5000001, 0x5000002}},
  };
  for (auto &s : steps) {
    SCOPED_TRACE(s.name);
    g_calls.clear();
    // A step without blocks passes null and count 0, which for kind 1 removes the old entries and
    // adds nothing.
    e.t.pfnUpdateDict(e.h, s.kind, s.blocks.empty() ? nullptr : s.blocks.data(), (u16)s.blocks.size());
    EXPECT_EQ(Ids(r), s.after);
    // The input is reset first, then every method re-reads the registry.
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].slot, 11);
    EXPECT_EQ(g_calls[1].slot, 3);
    // Argument 0 is the instance and argument 1 the kind. Kind 9 gets here too: it changes no ids,
    // but the reset and the notification still happen.
    EXPECT_EQ(g_calls[1].args[1], s.kind);
  }
}

}  // namespace
