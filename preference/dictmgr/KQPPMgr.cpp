/*
** The personal phrase manager's lifecycle, sizing and item access: each
** operation is PPDict's, with the manager's answers for missing arguments
** and indexes beyond the count.
*/
#include "KQPPMgr.h"

#include <string.h>

#include "KQDict.h"

/* ---- Lifecycle ---- */

u32 KQPPMgr_GetInstanceSize(void) { return (u32)sizeof(_KQ_PPMGR); }

// The returned pointer is pMemory itself, filled in place, so the manager needs no allocation of
// its own. The caller's memory must be suitably aligned and stay alive, together with the block,
// for as long as the manager is used.
_KQ_PPMGR *KQPPMgr_Initialize(void *pMemory, const _KQ_BLOCK *pBlock) {
  if (!pMemory || !pBlock || !pBlock->pAddress || pBlock->nSize == 0) return nullptr;
  _KQ_PPMGR *m = (_KQ_PPMGR *)pMemory;
  return PPDict_Initialize(&m->stDict, pBlock) ? m : nullptr;
}

// Nothing to release: the manager's memory and the block both belong to the caller.
void KQPPMgr_Terminate(_KQ_PPMGR *pMgr) { (void)pMgr; }

u32 KQPPMgr_BuildUserDict(_KQ_BLOCK *pBlock) {
  if (!pBlock || !pBlock->pAddress || pBlock->nSize == 0) return 0;
  // Only needed while formatting; the result stays in the block, and a manager is bound to it
  // separately with KQPPMgr_Initialize.
  _PP_DICT d;
  return PPDict_Build(&d, pBlock, KQ_DICT_ID_PERSONAL, KQ_PPMGR_AVERAGE) ? 1 : 0;
}

u32 KQPPMgr_IsValid(const _KQ_PPMGR *pMgr) { return pMgr && PPDict_IsValidDict(&pMgr->stDict) ? 1 : 0; }

void KQPPMgr_EraseAll(_KQ_PPMGR *pMgr) {
  if (KQPPMgr_IsValid(pMgr)) PPDict_EraseAll(&pMgr->stDict);
}

// For 1000 entries and 100000 units the average is 100, cut to 64: the reserve is (128 + 12) x
// 20000 = 2800000, and adding 12000 + 200000 + 1 gives 3012001 bytes. With no entries the sum is
// 1520001, so the 2 MiB minimum is returned.
u64 KQPPMgr_GetImportSize(u64 entries, u64 units) {
  float average = entries ? (float)units / (float)entries : KQ_PPMGR_AVERAGE;
  // The cap limits the reserve alone; the units passed in are still counted in full below, so long
  // values keep their room.
  if (average > KQ_PPMGR_RESERVE_AVERAGE) average = KQ_PPMGR_RESERVE_AVERAGE;
  const u64 reserve = (u64)((2.0f * average + 12.0f) * (float)KQ_PPMGR_RESERVE_ENTRIES);
  const u64 size = reserve + PP_DICT_ENTRY_SIZE * entries + 2 * units + 1;
  return size < KQ_PPMGR_BLOCK_MIN ? KQ_PPMGR_BLOCK_MIN : size;
}

/* ---- Items ---- */

u32 KQPPMgr_GetItemTotal(const _KQ_PPMGR *pMgr) {
  return KQPPMgr_IsValid(pMgr) ? PPDict_GetItemTotal(&pMgr->stDict) : 0;
}

// An invalid or null manager has a total of 0, so this one comparison covers the manager as well
// as the index, and the getters below need no check of their own.
static bool KQPPMgr_Pte_Has(const _KQ_PPMGR *pMgr, u32 index) { return index < KQPPMgr_GetItemTotal(pMgr); }

const u16 *KQPPMgr_GetItemKeyPtr(const _KQ_PPMGR *pMgr, u32 index) {
  return KQPPMgr_Pte_Has(pMgr, index) ? PPDict_GetItemKeyPtr(&pMgr->stDict, index) : nullptr;
}

u16 KQPPMgr_GetItemKeyLen(const _KQ_PPMGR *pMgr, u32 index) {
  return KQPPMgr_Pte_Has(pMgr, index) ? PPDict_GetItemKeyLen(&pMgr->stDict, index) : 0;
}

const u16 *KQPPMgr_GetItemPhrasePtr(const _KQ_PPMGR *pMgr, u32 index) {
  return KQPPMgr_Pte_Has(pMgr, index) ? PPDict_GetItemValuePtr(&pMgr->stDict, index) : nullptr;
}

u16 KQPPMgr_GetItemPhraseLen(const _KQ_PPMGR *pMgr, u32 index) {
  return KQPPMgr_Pte_Has(pMgr, index) ? PPDict_GetItemValueLen(&pMgr->stDict, index) : 0;
}

// Writes no terminator, so the caller must use the returned count: a length of 5 with max 3 copies
// 3 units and returns 3.
static u16 KQPPMgr_Pte_Copy(const u16 *text, u16 length, u16 *out, u16 max) {
  if (!text || !out || max == 0) return 0;
  u16 n = length < max ? length : max;
  memcpy(out, text, (size_t)n * sizeof(u16));
  return n;
}

u16 KQPPMgr_GetItemKey(const _KQ_PPMGR *pMgr, u32 index, u16 *out, u16 max) {
  // For a missing item the pointer is null, so the copy returns 0 and leaves the buffer as it was.
  return KQPPMgr_Pte_Copy(KQPPMgr_GetItemKeyPtr(pMgr, index), KQPPMgr_GetItemKeyLen(pMgr, index), out, max);
}

u16 KQPPMgr_GetItemPhrase(const _KQ_PPMGR *pMgr, u32 index, u16 *out, u16 max) {
  return KQPPMgr_Pte_Copy(KQPPMgr_GetItemPhrasePtr(pMgr, index), KQPPMgr_GetItemPhraseLen(pMgr, index), out,
                          max);
}

u16 KQPPMgr_GetItemCandPos(const _KQ_PPMGR *pMgr, u32 index) {
  return KQPPMgr_Pte_Has(pMgr, index) ? PPDict_GetItemValuePos(&pMgr->stDict, index) : 0;
}

/* ---- Editing ---- */

u32 KQPPMgr_AddItem(_KQ_PPMGR *pMgr, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen, u16 pos,
                    u16 maxPos, u32 system, u32 *pFound) {
  // An unusable manager gets the same code as a full dictionary, and *pFound is not written.
  if (!KQPPMgr_IsValid(pMgr)) return PP_DICT_NO_ROOM;
  return PPDict_AddItem(&pMgr->stDict, key, keyLen, value, valueLen, pos, maxPos, system, pFound);
}

u32 KQPPMgr_DelItem(_KQ_PPMGR *pMgr, u32 index) {
  if (!KQPPMgr_IsValid(pMgr)) return PP_DICT_BAD_INDEX;
  return PPDict_DelItem(&pMgr->stDict, index);
}

u32 KQPPMgr_FindItemIdByKeyAndPos(const _KQ_PPMGR *pMgr, const u16 *key, u32 keyLen, u16 pos) {
  if (!KQPPMgr_IsValid(pMgr) || !key) return PP_DICT_NONE;
  return PPDict_FindItem(&pMgr->stDict, key, keyLen, pos);
}

u32 KQPPMgr_DelItemByKeyAndPos(_KQ_PPMGR *pMgr, const u16 *key, u32 keyLen, u16 pos) {
  const u32 index = KQPPMgr_FindItemIdByKeyAndPos(pMgr, key, keyLen, pos);
  // A found index also proves the manager valid, so PPDict is called directly.
  return index == PP_DICT_NONE ? KQ_PPMGR_NOT_FOUND : PPDict_DelItem(&pMgr->stDict, index);
}

u32 KQPPMgr_UpdateItem(_KQ_PPMGR *pMgr, u32 index, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen,
                       u16 pos, u16 maxPos, u32 *pFound) {
  if (!KQPPMgr_IsValid(pMgr)) return PP_DICT_BAD_INDEX;
  return PPDict_SetItem(&pMgr->stDict, index, key, keyLen, value, valueLen, pos, maxPos, pFound);
}

u32 KQPPMgr_UpdateItemByKeyAndPos(_KQ_PPMGR *pMgr, const u16 *oldKey, u32 oldKeyLen, u16 oldPos,
                                  const u16 *key, u32 keyLen, const u16 *value, u16 valueLen, u16 pos,
                                  u16 maxPos, u32 *pFound) {
  const u32 index = KQPPMgr_FindItemIdByKeyAndPos(pMgr, oldKey, oldKeyLen, oldPos);
  // An invalid manager or null old key ends here too, as not found, whereas KQPPMgr_UpdateItem
  // answers an invalid manager with PP_DICT_BAD_INDEX.
  if (index == PP_DICT_NONE) return KQ_PPMGR_NOT_FOUND;
  return PPDict_SetItem(&pMgr->stDict, index, key, keyLen, value, valueLen, pos, maxPos, pFound);
}
