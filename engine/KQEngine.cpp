/*
** The engine frame: instance layout, the frame's own operations and the
** forwarding of every other operation to the active method.
*/
#include "KQEngine.h"

#include <string.h>

#include "KQEngineInt.h"
#include "BHMethod.h"
#include "EnMethod.h"
#include "PYMethod.h"

/* Methods built into this engine, by method id. */
const _KQ_METHOD_PROVIDER g_aKQMethodProvider[KQ_METHOD_SLOTS] = {
    {PYMethod_GetInstanceSize, PYMethod_GetInterface}, /* 0 Pinyin */
    {nullptr, nullptr}, /* 1 no method */
    {BHMethod_GetInstanceSize, BHMethod_GetInterface}, /* 2 stroke */
    {EnMethod_GetInstanceSize, EnMethod_GetInterface}, /* 3 English */
};

// The handle is simply the address of the caller's block, with the instance record at its start.
// This is a bare cast without a null check, so each caller tests the result before using it.
static _KQ_ENGINE_INSTANCE *KQEngine_Pte_Inst(KQ_ENGINE_HANDLE h) { return (_KQ_ENGINE_INSTANCE *)h; }

/* ---- Layout ---- */

static const _KQ_METHOD_PROVIDER *KQEngine_Pte_Provider(const _KQ_METHOD_PROVIDER *aProvider, u32 id) {
  // The id comes from the caller and indexes the table below, so anything but the three known ids
  // is turned away first.
  if (id != KQ_METHOD_PINYIN && id != KQ_METHOD_STROKE && id != KQ_METHOD_ENGLISH) return nullptr;
  const _KQ_METHOD_PROVIDER *p = &aProvider[id];
  // Both functions are needed: one says how much memory to step over, the other fills the slot. A
  // pair with a null in it counts as not built in.
  return (p->pfnGetInstanceSize && p->pfnGetInterface) ? p : nullptr;
}

/* Whether ids[i] is a method the frame creates: known, built in, and not
** listed before. A repeated id would create a second instance that the
** active pointers and the registry's users never see, so only the first
** occurrence counts. */
static bool KQEngine_Pte_Takes(const _KQ_METHOD_PROVIDER *aProvider, const u32 *ids, u16 i) {
  // This test also keeps unknown ids out of the duplicate search, so an unknown id listed twice is
  // refused here both times.
  if (!KQEngine_Pte_Provider(aProvider, ids[i])) return false;
  // Only earlier entries are compared. For the list Pinyin, English, Pinyin the first two are
  // taken, and the third is refused because it matches j = 0.
  for (u16 j = 0; j < i; j++) {
    if (ids[j] == ids[i]) return false;
  }
  return true;
}

// The instance record and the registry are rounded up separately, so what follows each of them
// starts at a multiple of 8. KQEngine_Pte_Initialize moves its cursor by the same two amounts; a
// change to one must be made in the other.
static u64 KQEngine_Pte_FrameSize(u32 level) {
  return KQ_Align8(sizeof(_KQ_ENGINE_INSTANCE)) + KQ_Align8(KQDict_GetInstanceSize(level));
}

// Adds up the frame and one rounded size for each method that will be created. Initialize repeats
// this walk with the same filter, the same level and the same rounding, so the total covers
// exactly what it hands out. The sum is kept in 64 bits so that an oversized total is seen instead
// of wrapping.
u32 KQEngine_Pte_GetInstanceSize(const _KQ_METHOD_PROVIDER *aProvider, u32 level, const u32 *ids,
                                 u16 n) {
  u64 total = KQEngine_Pte_FrameSize(level);
  // With a null list the result is the frame alone, which is not zero.
  for (u16 i = 0; ids && i < n; i++) {
    // KQEngine_Pte_Takes has already confirmed the id, so it can index the provider table here. An
    // entry it refuses adds nothing.
    if (KQEngine_Pte_Takes(aProvider, ids, i)) total += KQ_Align8(aProvider[ids[i]].pfnGetInstanceSize(level));
  }
  /* The size travels as a u32; a sum that does not fit is refused. */
  return total > 0xFFFFFFFFu ? 0 : (u32)total;
}

// Sizes for the built-in providers. The KQEngine_Pte_ variant takes the provider table as a
// parameter, so the same code can run over another one.
u32 KQEngine_GetInstanceSize(u32 level, const u32 *ids, u16 n) {
  return KQEngine_Pte_GetInstanceSize(g_aKQMethodProvider, level, ids, n);
}

u32 KQEngine_GetVersion(void) { return KQ_ENGINE_VERSION; }

/* ---- Initialize ---- */

KQ_ENGINE_HANDLE KQEngine_Pte_Initialize(const _KQ_METHOD_PROVIDER *aProvider, void *pMemory,
                                         u32 nSize, u32 level, const u32 *ids, u16 n,
                                         const _KQ_DICT_BLOCK *pBlocks, u16 nBlocks) {
  /* Refuse a block that is too small before writing anything. */
  u32 need = KQEngine_Pte_GetInstanceSize(aProvider, level, ids, n);
  // A need of 0 means the total did not fit a u32. A null or empty method list passes this test,
  // since the frame alone has a size, and is refused only further down, after the registry has
  // been set up in the block.
  if (!pMemory || need == 0 || need > nSize) return nullptr;

  /* The registry is complete before any method starts. */
  _KQ_ENGINE_INSTANCE *e = (_KQ_ENGINE_INSTANCE *)pMemory;
  // The cursor walks the block: instance record, registry, then the methods in list order. Each
  // step is a multiple of 8, so the parts are 8-byte aligned only if the caller's block is.
  u8 *cursor = (u8 *)pMemory + KQ_Align8(sizeof(_KQ_ENGINE_INSTANCE));
  u32 regSize = KQDict_GetInstanceSize(level);
  // The registry has to be formatted before dictionaries can be added, and its address is kept
  // because every method receives it.
  e->pRegistry = KQDict_Initialize(cursor, regSize, level);
  if (!e->pRegistry) return nullptr;
  // The result is not looked at, so a dictionary that fails to register does not by itself keep
  // the engine from starting.
  KQDict_AddDict(e->pRegistry, pBlocks, nBlocks);
  cursor += KQ_Align8(regSize);

  /* No slot holds a method yet. */
  for (u32 s = 0; s < KQ_METHOD_SLOTS; s++) e->aSlot[s].pInstance = nullptr;
  // The block may hold any bytes, so the active pair is cleared explicitly; the loop below reads a
  // null pActiveInstance as "no method has come up yet". The interfaces in the slots are not
  // cleared, so a slot's pInstance must be tested before its stInterface is read.
  e->pActive = nullptr;
  e->pActiveInstance = nullptr;

  /* Without methods there is no engine. */
  if (!ids || n == 0) return nullptr;

  /* Methods in list order, each taking its size whether or not it
  ** came up; the first that comes up is active. */
  for (u16 i = 0; i < n; i++) {
    // A skipped entry takes no space, just as it added none when the size was computed.
    if (!KQEngine_Pte_Takes(aProvider, ids, i)) continue;
    u32 id = ids[i];
    _KQ_METHOD_SLOT *slot = &e->aSlot[id];
    // Asked again with the same level, the provider must give the same size as in the sizing pass,
    // or the cursor would leave the space that was checked.
    u32 size = aProvider[id].pfnGetInstanceSize(level);
    aProvider[id].pfnGetInterface(&slot->stInterface);
    // Without an initialiser the slot keeps the null instance set above and is treated like a
    // method that failed.
    if (slot->stInterface.pfnInitialize) {
      slot->pInstance = slot->stInterface.pfnInitialize(cursor, size, level, e->pRegistry);
    }
    // A method that came up starts with its input cleared, whether or not it becomes the active
    // one.
    if (slot->pInstance && slot->stInterface.pfnInputReset) slot->stInterface.pfnInputReset(slot->pInstance);
    // The step matches the rounded size counted earlier. A method of 100 bytes moves the cursor by
    // 104.
    cursor += KQ_Align8(size);
    // Only the first success gets in here. With the list Pinyin, English and a Pinyin that fails,
    // English becomes active. pActive points into the slot inside the block, so the block must not
    // be moved afterwards.
    if (!e->pActiveInstance && slot->pInstance) {
      e->pActive = &slot->stInterface;
      e->pActiveInstance = slot->pInstance;
    }
  }

  /* An engine only when some method came up. */
  return e->pActiveInstance ? pMemory : nullptr;
}

// Public entry, bound to the built-in providers. The handle it returns equals pMemory, and null
// means no usable engine.
KQ_ENGINE_HANDLE KQEngine_Initialize(void *pMemory, u32 nSize, u32 level, const u32 *ids, u16 n,
                                     const _KQ_DICT_BLOCK *pBlocks, u16 nBlocks) {
  return KQEngine_Pte_Initialize(g_aKQMethodProvider, pMemory, nSize, level, ids, n, pBlocks, nBlocks);
}

/* ---- Operations over every method ---- */

#define KQ_EACH_METHOD(e, slot, op)                                            \
  for (u32 s_ = 0; s_ < KQ_METHOD_SLOTS; s_++)                                 \
    if (_KQ_METHOD_SLOT *slot = &(e)->aSlot[s_]; slot->pInstance && slot->stInterface.op)

// Lets each method that came up finish its own work. Nothing is freed, because the block belongs
// to the caller, and the slots keep their pointers, so the handle must not be used after this
// call.
void KQEngine_Terminate(KQ_ENGINE_HANDLE h) {
  _KQ_ENGINE_INSTANCE *e = KQEngine_Pte_Inst(h);
  if (!e) return;
  // The macro tests pInstance before the operation, which matters because the interface of an
  // unused slot was never filled in. Methods without this operation are passed over.
  KQ_EACH_METHOD(e, slot, pfnTerminate) slot->stInterface.pfnTerminate(slot->pInstance);
}

/* The dict ids each update kind replaces. Kind 6 also does the work of
** kind 7 afterwards. */
static const struct {
  u32 nKind;
  // How many entries of aId are in use. The rest are zero and are not read.
  u8 nIds;
  // Five is the length of the longest row, kind 6. Order counts, since ids are added in this
  // order: for kind 5 the base comes before the bigram image, which is merged into an initialised
  // base state.
  u32 aId[5];
} s_aUpdateKind[] = {
    {1, 1, {KQ_DICT_ID_CATEGORY}},
    {2, 1, {KQ_DICT_ID_PERSONAL}},
    {3, 1, {KQ_DICT_ID_SP_ASSIST}},
    {4, 1, {KQ_DICT_ID_CONTACTS}},
    {5, 3, {KQ_DICT_ID_PY_BASE, KQ_DICT_ID_PY_BIGRAM, KQ_DICT_ID_PY_CORE}},
    {6, 5, {KQ_DICT_ID_PY_USER, KQ_DICT_ID_EN_USER, KQ_DICT_ID_BH_USER, KQ_DICT_ID_URL, KQ_DICT_ID_EMAIL}},
    {7, 2, {KQ_DICT_ID_URL, KQ_DICT_ID_EMAIL}},
};

// Finds the row for the kind and swaps its dictionaries. A kind that is not in the table matches
// no row and leaves the registry as it was.
static void KQEngine_Pte_ReplaceKind(_KQ_DICT_REGISTRY *reg, u32 kind, const _KQ_DICT_BLOCK *pBlocks,
                                     u16 n) {
  for (const auto &k : s_aUpdateKind) {
    if (k.nKind != kind) continue;
    // All ids of the kind are removed before the first one is added, so the old and new sets are
    // not mixed.
    for (u8 i = 0; i < k.nIds; i++) KQDict_DelDict(reg, k.aId[i]);
    // An empty block list turns the update into a plain removal. Otherwise the whole list is
    // passed for each id, and the registry looks for the blocks with that id.
    if (n) {
      for (u8 i = 0; i < k.nIds; i++) KQDict_AddDictById(reg, k.aId[i], pBlocks, n);
    }
  }
}

// The order is fixed: drop the active input, change the registry, then tell the methods. Resetting
// later would leave input that refers to replaced images, and telling the methods earlier would
// let them pick up pointers that are about to go stale. The new images stay the caller's and must
// remain in place while they are registered.
void KQEngine_UpdateDict(KQ_ENGINE_HANDLE h, u32 kind, const _KQ_DICT_BLOCK *pBlocks, u16 n) {
  _KQ_ENGINE_INSTANCE *e = KQEngine_Pte_Inst(h);
  if (!e) return;
  /* Typed keys and candidates may point into the old images. */
  if (e->pActive && e->pActive->pfnInputReset) e->pActive->pfnInputReset(e->pActiveInstance);
  /* Replace the kind's dictionaries (English system files also fill kind 7). */
  KQEngine_Pte_ReplaceKind(e->pRegistry, kind, pBlocks, n);
  // The row for kind 6 already contains the URL and email ids, so this pass removes them and
  // registers them again from the same blocks.
  if (kind == 6) KQEngine_Pte_ReplaceKind(e->pRegistry, 7, pBlocks, n);
  /* Registry items moved, so every method takes new pointers. */
  KQ_EACH_METHOD(e, slot, pfnUpdateDict) slot->stInterface.pfnUpdateDict(slot->pInstance, kind);
}

// Goes to every method that came up, not just the active one, so a later switch of method finds
// the options already set. The 1 says that the handle and the option were given; what the methods
// themselves return is not passed on.
u32 KQEngine_SetOption(KQ_ENGINE_HANDLE h, const _KQ_ENGINE_OPTION *pOption) {
  _KQ_ENGINE_INSTANCE *e = KQEngine_Pte_Inst(h);
  if (!e || !pOption) return 0;
  KQ_EACH_METHOD(e, slot, pfnSetOption) slot->stInterface.pfnSetOption(slot->pInstance, pOption);
  return 1;
}

// The methods fill the same structure one after another in slot order. Where two of them write the
// same field, the value of the later slot remains, and if no method has this operation the
// caller's structure is left as it was.
void KQEngine_GetOption(KQ_ENGINE_HANDLE h, _KQ_ENGINE_OPTION *pOption) {
  _KQ_ENGINE_INSTANCE *e = KQEngine_Pte_Inst(h);
  if (!e || !pOption) return;
  KQ_EACH_METHOD(e, slot, pfnGetOption) slot->stInterface.pfnGetOption(slot->pInstance, pOption);
}

#undef KQ_EACH_METHOD

u32 KQEngine_GetMethodList(void) { return 0; }

// No id is stored for the active method, so it is found by comparing instance pointers. The null
// test must come first: an empty slot also holds null, and would otherwise be reported as the
// active one.
u16 KQEngine_GetActiveMethod(KQ_ENGINE_HANDLE h) {
  _KQ_ENGINE_INSTANCE *e = KQEngine_Pte_Inst(h);
  if (!e || !e->pActiveInstance) return KQ_METHOD_NONE;
  for (u16 s = 0; s < KQ_METHOD_SLOTS; s++) {
    if (e->aSlot[s].pInstance == e->pActiveInstance) return s;
  }
  return KQ_METHOD_NONE;
}

// Turns an id into its slot, but only if the method came up. The range test has to precede the
// indexing. Id 1 is in range, yet no method is ever created for it, so it gives null like an id
// that is too large.
static _KQ_METHOD_SLOT *KQEngine_Pte_Slot(KQ_ENGINE_HANDLE h, u32 id) {
  _KQ_ENGINE_INSTANCE *e = KQEngine_Pte_Inst(h);
  if (!e || id >= KQ_METHOD_SLOTS || !e->aSlot[id].pInstance) return nullptr;
  return &e->aSlot[id];
}

// If the method is not there, this returns 0 and the previous one stays active. On success the
// input of the method switched to is cleared, even when it was active already; the one being left
// is not told.
u32 KQEngine_SetActiveMethod(KQ_ENGINE_HANDLE h, u32 id) {
  _KQ_METHOD_SLOT *slot = KQEngine_Pte_Slot(h, id);
  if (!slot) return 0;
  _KQ_ENGINE_INSTANCE *e = KQEngine_Pte_Inst(h);
  // The two pointers must change together. Forwarding passes pActiveInstance to the functions in
  // pActive, so a mixed pair would hand one method the state of another.
  e->pActive = &slot->stInterface;
  e->pActiveInstance = slot->pInstance;
  if (slot->stInterface.pfnInputReset) slot->stInterface.pfnInputReset(slot->pInstance);
  return 1;
}

// Works on the method named by id, whether or not it is active. A return of 0 means that the
// method is absent, has no schemes or refused this one, and the frame then leaves the typed keys
// alone. Replaying the keys needs five operations; if one is missing the new scheme still holds,
// but the keys are not entered again.
u32 KQEngine_SetMethodScheme(KQ_ENGINE_HANDLE h, u32 id, const _PY_KEYMAP_SCHEME *pScheme) {
  /* Find the method's slot. */
  _KQ_METHOD_SLOT *slot = KQEngine_Pte_Slot(h, id);
  if (!slot || !slot->stInterface.pfnSetScheme) return 0;
  const _KQ_METHOD_INTERFACE *m = &slot->stInterface;
  void *inst = slot->pInstance;
  /* The method takes the scheme or refuses it. */
  if (!m->pfnSetScheme(inst, pScheme)) return 0;
  /* Re-split the typed keys under the new scheme. */
  if (m->pfnInputGetCaret && m->pfnInputGetKeyString && m->pfnInputReset && m->pfnInputAddKeys &&
      m->pfnInputSetCaret) {
    u16 keys[64];
    // The caret and the keys must be saved before the reset below, which clears the input they are
    // read from.
    u8 caret = m->pfnInputGetCaret(inst);
    u8 count = m->pfnInputGetKeyString(inst, keys, 64);
    // The count is used to read the local buffer, so it is held to the buffer's size. A reported
    // 70 would replay 64 keys.
    if (count > 64) count = 64;
    m->pfnInputReset(inst);
    m->pfnInputAddKeys(inst, keys, count);
    // The caret is restored last, once the keys it refers to are back.
    m->pfnInputSetCaret(inst, caret);
  }
  /* The scheme is in force. */
  return 1;
}

// Hands out the pointer the method returns. Null can mean that the method did not come up or that
// it has no schemes.
const _PY_KEYMAP_SCHEME *KQEngine_GetMethodScheme(KQ_ENGINE_HANDLE h, u32 id) {
  _KQ_METHOD_SLOT *slot = KQEngine_Pte_Slot(h, id);
  if (!slot || !slot->stInterface.pfnGetScheme) return nullptr;
  return slot->stInterface.pfnGetScheme(slot->pInstance);
}

u32 KQEngine_Input_AddPoints(KQ_ENGINE_HANDLE) { return 0; }

/* ---- Forwarding to the active method ---- */

/* Calls the active method's slot with its instance in place of the handle,
** or returns the "without" value when there is no such slot. */
#define KQ_FORWARD(op, without, ...)                                         \
  do {                                                                       \
    _KQ_ENGINE_INSTANCE *e_ = KQEngine_Pte_Inst(h);                          \
    if (!e_ || !e_->pActive || !e_->pActive->op) return without;             \
    return e_->pActive->op(e_->pActiveInstance __VA_OPT__(, ) __VA_ARGS__);  \
  } while (0)

// Counterpart of KQ_FORWARD for operations without arguments or a result; when there is nothing to
// call it does nothing. Both macros use the name h directly, so every function built on them must
// call its handle parameter h.
#define KQ_FORWARD_VOID(op)                                                  \
  do {                                                                       \
    _KQ_ENGINE_INSTANCE *e_ = KQEngine_Pte_Inst(h);                          \
    if (e_ && e_->pActive && e_->pActive->op) e_->pActive->op(e_->pActiveInstance); \
  } while (0)

/* Buffers handed to u8-length operations take at most 255 units. */
static u8 KQEngine_Pte_Max8(u16 max) { return max > 255 ? 255 : (u8)max; }

// The unnamed u32 is part of the table's signature but is not passed on. The phrase reaches the
// active method only; the 0 returned without one is the same value a method may use for its own
// refusal.
static u32 KQEngine_AddPhrase(KQ_ENGINE_HANDLE h, u32, const u16 *text, u8 textLen, const u16 *pinyin,
                              u16 pinyinLen) {
  KQ_FORWARD(pfnAddPhrase, 0, text, textLen, pinyin, pinyinLen);
}
// Drops the unnamed u32 in the same way as KQEngine_AddPhrase.
static u32 KQEngine_DelPhrase(KQ_ENGINE_HANDLE h, u32, const u16 *text, u8 textLen, const u16 *pinyin,
                              u16 pinyinLen) {
  KQ_FORWARD(pfnDelPhrase, 0, text, textLen, pinyin, pinyinLen);
}
static u32 KQEngine_Dump(KQ_ENGINE_HANDLE h) { KQ_FORWARD(pfnDump, 0); }
static void KQEngine_Input_Reset(KQ_ENGINE_HANDLE h) { KQ_FORWARD_VOID(pfnInputReset); }
static void KQEngine_Input_ResetContext(KQ_ENGINE_HANDLE h) { KQ_FORWARD_VOID(pfnInputResetContext); }
static void KQEngine_Input_Rollback(KQ_ENGINE_HANDLE h) { KQ_FORWARD_VOID(pfnInputRollback); }
// The limit is already a u8 in the public signature, so it needs no narrowing.
static u16 KQEngine_Input_GetKeyString(KQ_ENGINE_HANDLE h, u16 *buffer, u8 max) {
  KQ_FORWARD(pfnInputGetKeyString, 0, buffer, max);
}
static u32 KQEngine_Input_AddKey(KQ_ENGINE_HANDLE h, u16 key, u16 flag) {
  KQ_FORWARD(pfnInputAddKey, 0, key, flag);
}
static u32 KQEngine_Input_AddKeys(KQ_ENGINE_HANDLE h, const u16 *keys, u8 count) {
  KQ_FORWARD(pfnInputAddKeys, 0, keys, count);
}
static u32 KQEngine_Input_SetCaret(KQ_ENGINE_HANDLE h, u8 index) { KQ_FORWARD(pfnInputSetCaret, 0, index); }
// The fallback is 0xFFFF instead of 0, because 0 is a valid caret position. A caller must test for
// it before using the value as an index.
static u16 KQEngine_Input_GetCaret(KQ_ENGINE_HANDLE h) { KQ_FORWARD(pfnInputGetCaret, 0xFFFF); }
static u32 KQEngine_Input_MoveCaret(KQ_ENGINE_HANDLE h, u32 direction) {
  KQ_FORWARD(pfnInputMoveCaret, 0, direction);
}
static u32 KQEngine_Input_LocateCaret(KQ_ENGINE_HANDLE h, u16 key) { KQ_FORWARD(pfnInputLocateCaret, 0, key); }
static u16 KQEninge_Input_GetConvertedPhrase(KQ_ENGINE_HANDLE h, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnInputGetConvertedPhrase, 0, buffer, max);
}
static u16 KQEninge_Input_GetConvertedEncode(KQ_ENGINE_HANDLE h, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnInputGetConvertedEncode, 0, buffer, max);
}
// The method's length parameter is a u8, so the limit is capped first. A max of 300 becomes 255;
// converted directly it would arrive as 44.
static u16 KQEngine_Input_CommitCompString(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnInputCommitCompString, 0, index, buffer, KQEngine_Pte_Max8(max));
}
static u32 KQEngine_Input_GetState(KQ_ENGINE_HANDLE h) { KQ_FORWARD(pfnInputGetState, 0); }
static void KQEngine_Cand_Reset(KQ_ENGINE_HANDLE h) { KQ_FORWARD_VOID(pfnCandReset); }
static u32 KQEngine_Cand_SetFilter(KQ_ENGINE_HANDLE h, u32 filter) { KQ_FORWARD(pfnCandSetFilter, 0, filter); }
static u32 KQEngine_Cand_GetFilter(KQ_ENGINE_HANDLE h) { KQ_FORWARD(pfnCandGetFilter, 0); }
static u16 KQEngine_Cand_PrepareItems(KQ_ENGINE_HANDLE h, u16 count) {
  KQ_FORWARD(pfnCandPrepareItems, 0, count);
}
static u16 KQEngine_Cand_GetItemTotal(KQ_ENGINE_HANDLE h) { KQ_FORWARD(pfnCandGetItemTotal, 0); }
// Here max is passed on at full u16 width, as in the encode, display and origin getters below. The
// cap is used only where the method's operation takes a u8 length.
static u16 KQEngine_Cand_GetItemPhrase(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnCandGetItemPhrase, 0, index, buffer, max);
}
static u16 KQEngine_Cand_GetItemEncode(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnCandGetItemEncode, 0, index, buffer, max);
}
static u16 KQEngine_Cand_GetItemDisplay(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnCandGetItemDisplay, 0, index, buffer, max);
}
static u16 KQEngine_Cand_GetItemOrigin(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnCandGetItemOrigin, 0, index, buffer, max);
}
static u32 KQEngine_Cand_GetItemInfo(KQ_ENGINE_HANDLE h, u16 index) { KQ_FORWARD(pfnCandGetItemInfo, 0, index); }
// When there is no method to call, pAllConverted is not written. The caller should set it
// beforehand or look at it only after a nonzero result.
static u32 KQEngine_Cand_SelItem(KQ_ENGINE_HANDLE h, u16 index, u32 *pAllConverted) {
  KQ_FORWARD(pfnCandSelItem, 0, index, pAllConverted);
}
static u32 KQEngine_Cand_DelItem(KQ_ENGINE_HANDLE h, u16 index) { KQ_FORWARD(pfnCandDelItem, 0, index); }
static u16 KQEngine_Cand_GetPrefixPhrase(KQ_ENGINE_HANDLE h, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnCandGetPrefixPhrase, 0, buffer, KQEngine_Pte_Max8(max));
}
static u16 KQEngine_Cand_GerPrefxiDisplay(KQ_ENGINE_HANDLE h, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnCandGetPrefixDisplay, 0, buffer, KQEngine_Pte_Max8(max));
}
// Returning 0 for lack of a method leaves the buffer, pCaret and pSegments untouched, so they hold
// nothing new in that case.
static u16 KQEngine_Cand_GetCompString(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max, u8 *pCaret,
                                       _KQ_COMP_SEGMENTS *pSegments, u32 withSeparators) {
  KQ_FORWARD(pfnCandGetCompString, 0, index, buffer, KQEngine_Pte_Max8(max), pCaret, pSegments,
             withSeparators);
}
static u32 KQEngine_Cand_SetCompCaret(KQ_ENGINE_HANDLE h, u16 index, u16 position) {
  KQ_FORWARD(pfnCandSetCompCaret, 0, index, position);
}
// The three strings travel with separate lengths, u8 for text and comp but u16 for pinyin. They
// are passed on unchanged and unchecked, so the lengths must match the buffers.
static u16 KQEngine_Cand_SetCloudItem(KQ_ENGINE_HANDLE h, const u16 *text, u8 textLen, const u16 *pinyin,
                                      u16 pinyinLen, const u16 *comp, u8 compLen, u8 caret) {
  KQ_FORWARD(pfnCandSetCloudItem, 0, text, textLen, pinyin, pinyinLen, comp, compLen, caret);
}
static u32 KQEngine_Cand_SetFixTopItem(KQ_ENGINE_HANDLE h, u16 index) {
  KQ_FORWARD(pfnCandSetFixTopItem, 0, index);
}
static u32 KQEngine_Cand_DelFixTopItem(KQ_ENGINE_HANDLE h, u16 index) {
  KQ_FORWARD(pfnCandDelFixTopItem, 0, index);
}
// The fallback of 0 reads as an empty list, so a loop over the total simply does not run for a
// method without these operations.
static u16 KQEngine_Aux_GetItemTotal(KQ_ENGINE_HANDLE h) { KQ_FORWARD(pfnAuxGetItemTotal, 0); }
static u16 KQEngine_Aux_GetItemString(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnAuxGetItemString, 0, index, buffer, max);
}
static u32 KQEngine_Aux_SelItem(KQ_ENGINE_HANDLE h, u16 index) { KQ_FORWARD(pfnAuxSelItem, 0, index); }
static u16 KQEngine_Asn_PrepareItems(KQ_ENGINE_HANDLE h) { KQ_FORWARD(pfnAsnPrepareItems, 0); }
static u16 KQEngine_Asn_GetItemTotal(KQ_ENGINE_HANDLE h) { KQ_FORWARD(pfnAsnGetItemTotal, 0); }
// Capped to 255 units, unlike KQEngine_Aux_GetItemString, which passes the full u16.
static u16 KQEngine_Asn_GetItemPhrase(KQ_ENGINE_HANDLE h, u16 index, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnAsnGetItemPhrase, 0, index, buffer, KQEngine_Pte_Max8(max));
}
static u32 KQEngine_Asn_GetItemInfo(KQ_ENGINE_HANDLE h, u16 index) { KQ_FORWARD(pfnAsnGetItemInfo, 0, index); }
static u32 KQEngine_Asn_SelItem(KQ_ENGINE_HANDLE h, u16 index) { KQ_FORWARD(pfnAsnSelItem, 0, index); }
// The frame keeps no state for this group. Each call goes to whichever method is active at that
// moment, so switching methods between entry and exit sends the exit to a different instance.
static u32 KQEngine_Ast_Entry(KQ_ENGINE_HANDLE h, u32 mode, u16 shown) { KQ_FORWARD(pfnAstEntry, 0, mode, shown); }
static u32 KQEngine_Ast_Exit(KQ_ENGINE_HANDLE h) { KQ_FORWARD(pfnAstExit, 0); }
// A method without this operation is reported as 0, the same as one that is not in this mode.
static u32 KQEngine_Ast_IsActive(KQ_ENGINE_HANDLE h) { KQ_FORWARD(pfnAstIsActive, 0); }
static void KQEngine_Ast_Reset(KQ_ENGINE_HANDLE h) { KQ_FORWARD_VOID(pfnAstReset); }
static u32 KQEngine_Ast_AddKey(KQ_ENGINE_HANDLE h, u16 key) { KQ_FORWARD(pfnAstAddKey, 0, key); }
static u16 KQEngine_Ast_GetKeyString(KQ_ENGINE_HANDLE h, u16 *buffer, u16 max) {
  KQ_FORWARD(pfnAstGetKeyString, 0, buffer, KQEngine_Pte_Max8(max));
}

#undef KQ_FORWARD
#undef KQ_FORWARD_VOID

/* ---- The table ---- */

void KQEngine_GetInterface(_KQ_ENGINE_INTERFACE *t) {
  // A null table is ignored. Otherwise the caller's structure is overwritten completely, whatever
  // it held before.
  if (!t) return;
  memset(t, 0, sizeof *t);
  // Must follow the memset, which would wipe it. It gives the caller the size of the table as this
  // engine was built with it.
  t->nSize = sizeof *t;
  // The numbers at the line ends give each entry's place among the function pointers, 0 to 61.
  // Assignment is by member name, so the order of these lines does not affect the layout; the
  // declaration of the structure does.
  t->pfnGetInstanceSize = KQEngine_GetInstanceSize;             /*  0 */
  t->pfnGetVersion = KQEngine_GetVersion;                       /*  1 */
  t->pfnInitialize = KQEngine_Initialize;                       /*  2 */
  t->pfnTerminate = KQEngine_Terminate;                         /*  3 */
  t->pfnUpdateDict = KQEngine_UpdateDict;                       /*  4 */
  // The forwarders are static, so code outside reaches them only through this table. Entries 5, 6
  // and everything from 14 on go to the active method, while the others are handled by the frame
  // itself.
  t->pfnAddPhrase = KQEngine_AddPhrase;                         /*  5 */
  t->pfnDelPhrase = KQEngine_DelPhrase;                         /*  6 */
  t->pfnSetOption = KQEngine_SetOption;                         /*  7 */
  t->pfnGetOption = KQEngine_GetOption;                         /*  8 */
  t->pfnGetMethodList = KQEngine_GetMethodList;                 /*  9 */
  t->pfnGetActiveMethod = KQEngine_GetActiveMethod;             /* 10 */
  t->pfnSetActiveMethod = KQEngine_SetActiveMethod;             /* 11 */
  t->pfnSetMethodScheme = KQEngine_SetMethodScheme;             /* 12 */
  t->pfnGetMethodScheme = KQEngine_GetMethodScheme;             /* 13 */
  t->pfnDump = KQEngine_Dump;                                   /* 14 */
  t->pfnInputReset = KQEngine_Input_Reset;                      /* 15 */
  t->pfnInputResetContext = KQEngine_Input_ResetContext;        /* 16 */
  t->pfnInputRollback = KQEngine_Input_Rollback;                /* 17 */
  t->pfnInputGetKeyString = KQEngine_Input_GetKeyString;        /* 18 */
  t->pfnInputAddKey = KQEngine_Input_AddKey;                    /* 19 */
  t->pfnInputAddKeys = KQEngine_Input_AddKeys;                  /* 20 */
  t->pfnInputSetCaret = KQEngine_Input_SetCaret;                /* 21 */
  t->pfnInputGetCaret = KQEngine_Input_GetCaret;                /* 22 */
  t->pfnInputMoveCaret = KQEngine_Input_MoveCaret;              /* 23 */
  t->pfnInputLocateCaret = KQEngine_Input_LocateCaret;          /* 24 */
  t->pfnInputGetConvertedPhrase = KQEninge_Input_GetConvertedPhrase; /* 25 */
  t->pfnInputGetConvertedEncode = KQEninge_Input_GetConvertedEncode; /* 26 */
  t->pfnInputCommitCompString = KQEngine_Input_CommitCompString; /* 27 */
  t->pfnInputGetState = KQEngine_Input_GetState;                /* 28 */
  t->pfnCandReset = KQEngine_Cand_Reset;                        /* 29 */
  t->pfnCandSetFilter = KQEngine_Cand_SetFilter;                /* 30 */
  t->pfnCandGetFilter = KQEngine_Cand_GetFilter;                /* 31 */
  t->pfnCandPrepareItems = KQEngine_Cand_PrepareItems;          /* 32 */
  t->pfnCandGetItemTotal = KQEngine_Cand_GetItemTotal;          /* 33 */
  t->pfnCandGetItemPhrase = KQEngine_Cand_GetItemPhrase;        /* 34 */
  t->pfnCandGetItemEncode = KQEngine_Cand_GetItemEncode;        /* 35 */
  t->pfnCandGetItemDisplay = KQEngine_Cand_GetItemDisplay;      /* 36 */
  t->pfnCandGetItemOrigin = KQEngine_Cand_GetItemOrigin;        /* 37 */
  t->pfnCandGetItemInfo = KQEngine_Cand_GetItemInfo;            /* 38 */
  t->pfnCandSelItem = KQEngine_Cand_SelItem;                    /* 39 */
  t->pfnCandDelItem = KQEngine_Cand_DelItem;                    /* 40 */
  t->pfnCandGetPrefixPhrase = KQEngine_Cand_GetPrefixPhrase;    /* 41 */
  t->pfnCandGetPrefixDisplay = KQEngine_Cand_GerPrefxiDisplay;  /* 42 */
  t->pfnCandGetCompString = KQEngine_Cand_GetCompString;        /* 43 */
  t->pfnCandSetCompCaret = KQEngine_Cand_SetCompCaret;          /* 44 */
  t->pfnCandSetCloudItem = KQEngine_Cand_SetCloudItem;          /* 45 */
  t->pfnCandSetFixTopItem = KQEngine_Cand_SetFixTopItem;        /* 46 */
  t->pfnCandDelFixTopItem = KQEngine_Cand_DelFixTopItem;        /* 47 */
  t->pfnAuxGetItemTotal = KQEngine_Aux_GetItemTotal;            /* 48 */
  t->pfnAuxGetItemString = KQEngine_Aux_GetItemString;          /* 49 */
  t->pfnAuxSelItem = KQEngine_Aux_SelItem;                      /* 50 */
  t->pfnAsnPrepareItems = KQEngine_Asn_PrepareItems;            /* 51 */
  t->pfnAsnGetItemTotal = KQEngine_Asn_GetItemTotal;            /* 52 */
  t->pfnAsnGetItemPhrase = KQEngine_Asn_GetItemPhrase;          /* 53 */
  t->pfnAsnGetItemInfo = KQEngine_Asn_GetItemInfo;              /* 54 */
  t->pfnAsnSelItem = KQEngine_Asn_SelItem;                      /* 55 */
  t->pfnAstEntry = KQEngine_Ast_Entry;                          /* 56 */
  t->pfnAstExit = KQEngine_Ast_Exit;                            /* 57 */
  t->pfnAstIsActive = KQEngine_Ast_IsActive;                    /* 58 */
  t->pfnAstReset = KQEngine_Ast_Reset;                          /* 59 */
  t->pfnAstAddKey = KQEngine_Ast_AddKey;                        /* 60 */
  t->pfnAstGetKeyString = KQEngine_Ast_GetKeyString;            /* 61 */
}
