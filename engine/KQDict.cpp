/*
** The dictionary registry: registering descriptors through their modules'
** initialisers, removing items, and looking them up.
*/
#include "KQDict.h"

#include <string.h>

#include "KQInstSize.h"
#include "KQPlatform.h"
#include "KQText.h"

// Keeps a table of dictionary items in one block of caller memory, the registry record first and
// the item array behind it, with module state stored inside the items. Registering looks up an
// initialiser by dictionary id and lets it fill the next free item; the descriptor's whole list
// goes along, because user and base dictionaries look for partner blocks in it. Items in use stay
// contiguous from index 0, so removal closes the gap and lookups scan up to the count. Pointers to
// items or states taken before a removal may afterwards show a different dictionary.
const u16 KQ_DICT_USER_DICT_NAME[] = {0x7528, 0x6237, 0x8BCD, 0x5E93, 0}; /* 用户词库 */
const u16 KQ_DICT_AUTHOR[] = {0};

/* ---- Lifecycle ---- */

static u64 KQDict_Pte_RecordSize(void) { return KQ_Align8(sizeof(_KQ_DICT_REGISTRY)); }

// The level sets the number of items, so a block sized for one level may be too small for another.
// Rounding the record up to 8 keeps the item array aligned when the block itself is.
u32 KQDict_GetInstanceSize(u32 level) {
  return (u32)(KQDict_Pte_RecordSize() + (u64)KQInstSize_GetDictMaxNum(level) * sizeof(_KQ_DICT_ITEM));
}

_KQ_DICT_REGISTRY *KQDict_Initialize(void *pMemory, u32 nSize, u32 level) {
  if (!pMemory || nSize < KQDict_GetInstanceSize(level)) return nullptr;
  _KQ_DICT_REGISTRY *reg = (_KQ_DICT_REGISTRY *)pMemory;
  reg->nMax = KQInstSize_GetDictMaxNum(level);
  reg->nCount = 0;
  reg->pItem = (_KQ_DICT_ITEM *)((u8 *)pMemory + KQDict_Pte_RecordSize());
  reg->pModules = &g_stKQDictModules;
  memset(reg->pItem, 0, (size_t)reg->nMax * sizeof(_KQ_DICT_ITEM));
  // pState points into the item's own bytes, so a registry copied to another address would still
  // refer to the old block.
  for (u16 i = 0; i < reg->nMax; i++) reg->pItem[i].pState = reg->pItem[i].aState;
  return reg;
}

void KQDict_SetModules(_KQ_DICT_REGISTRY *pReg, const _KQ_DICT_MODULES *pModules) {
  // A null table brings back the default modules. Items already registered keep the state they
  // have; the change affects later registrations.
  if (pReg) pReg->pModules = pModules ? pModules : &g_stKQDictModules;
}

/* ---- Registering ---- */

static KQ_DICT_INIT_FN KQDict_Pte_FindModule(const _KQ_DICT_MODULES *m, u32 id) {
  for (u16 i = 0; i < m->nModule; i++) {
    if (m->aModule[i].nDictId == id) return m->aModule[i].pfnInitialize;
  }
  // An id without a module is not an error: the callers then register the item with its state
  // zeroed.
  return nullptr;
}

/* An invalid user image is rebuilt in the caller's block when the list has
** a core image to seed it from; either way the image must then pass the
** module's own initialiser. */
static u32 KQDict_Pte_InitUser(const _KQ_DICT_MODULES *m, KQ_DICT_INIT_FN init, void *pState,
                               const _KQ_DICT_BLOCK *d, const _KQ_DICT_BLOCK *pList, u16 n) {
  const _KQ_BLOCK &block = d->stBlock;
  // Rebuilding needs a non-empty block and both user functions in the module table. Otherwise, or
  // when the list has no core block, the image goes to the initialiser unchanged and that result
  // decides.
  if (block.pAddress && block.nSize && m->pfnIsValidUserBlock && m->pfnUserBuild &&
      !m->pfnIsValidUserBlock(&block)) {
    const _KQ_DICT_BLOCK *core = KQDict_FindDictBlock(pList, n, KQ_DICT_ID_PY_CORE);
    if (core) {
      _KQ_DICT_USER_INFO info;
      memset(&info, 0, sizeof info);
      info.nSeedCount = KQ_DICT_USER_SEED_COUNT;
      info.nDate = KQPlatform_GetLocalDate();
      KQWcsncpy(info.szName, KQ_DICT_USER_DICT_NAME, KQ_DICT_USER_NAME_MAX);
      KQWcsncpy(info.szAuthor, KQ_DICT_AUTHOR, KQ_DICT_USER_NAME_MAX);
      // The build writes into the caller's block itself, so a successful rebuild replaces the
      // image there. A failed build refuses the dictionary before the initialiser runs.
      if (!m->pfnUserBuild(&block, &info, &core->stBlock, 1)) return 0;
    }
  }
  return init ? init(pState, &d->stBlock) : 1;
}

/* Registers one descriptor in the next free item. pList and n are the whole
** list the descriptor came from, where the specials look for partners. */
static u32 KQDict_Pte_Register(_KQ_DICT_REGISTRY *reg, const _KQ_DICT_BLOCK *d,
                               const _KQ_DICT_BLOCK *pList, u16 n) {
  const _KQ_DICT_MODULES *m = reg->pModules;
  // The caller must have checked that nCount is below nMax, as the slot is taken without a test.
  // The count goes up at the very end, so a refused descriptor leaves its slot free for the next
  // one.
  _KQ_DICT_ITEM *item = &reg->pItem[reg->nCount];
  item->nDictId = d->nDictId;
  item->nFlags = d->nFlags;
  item->pState = item->aState;
  memset(item->aState, 0, sizeof item->aState);

  KQ_DICT_INIT_FN init = KQDict_Pte_FindModule(m, d->nDictId);
  u32 ok;
  if (d->nDictId == KQ_DICT_ID_PY_USER) {
    ok = KQDict_Pte_InitUser(m, init, item->aState, d, pList, n);
  } else {
    ok = init ? init(item->aState, &d->stBlock) : 1;
  }
  if (!ok) {
    // The initialiser may have written part of the state before failing, so the slot is blanked
    // again. If the second of three descriptors is refused in an empty registry, the first and
    // third end up at 0 and 1.
    memset(item->aState, 0, sizeof item->aState);
    item->nDictId = 0;
    item->nFlags = 0;
    return 0;
  }

  // The bigram block is found by id, so its place in the list does not matter. A missing or
  // refused one does not fail the base dictionary, which is then registered without it.
  if (d->nDictId == KQ_DICT_ID_PY_BASE && m->pfnAttachBigram) {
    const _KQ_DICT_BLOCK *bigram = KQDict_FindDictBlock(pList, n, KQ_DICT_ID_PY_BIGRAM);
    if (bigram) {
      /* A refused or half-done attachment must leave the base state as it
      ** was, so the attachment works on a copy. */
      alignas(8) u8 scratch[KQ_DICT_STATE_SIZE];
      memcpy(scratch, item->aState, sizeof scratch);
      if (m->pfnAttachBigram(scratch, &bigram->stBlock)) memcpy(item->aState, scratch, sizeof scratch);
    }
  }
  reg->nCount++;
  return 1;
}

static u32 KQDict_Pte_AddList(_KQ_DICT_REGISTRY *reg, const _KQ_DICT_BLOCK *pBlocks, u16 n,
                              bool filter, u32 id) {
  if (!reg || !pBlocks || reg->nCount >= reg->nMax) return 0;
  for (u16 i = 0; i < n; i++) {
    if (filter && pBlocks[i].nDictId != id) continue;
    // A refused descriptor does not stop the loop; a full registry does. The result is 1 even if
    // nothing was registered, so callers who need to know must compare the count. Ids are not
    // checked for duplicates, and lookups by id then find the first.
    if (KQDict_Pte_Register(reg, &pBlocks[i], pBlocks, n) && reg->nCount >= reg->nMax) break;
  }
  return 1;
}

u32 KQDict_AddDict(_KQ_DICT_REGISTRY *pReg, const _KQ_DICT_BLOCK *pBlocks, u16 n) {
  return KQDict_Pte_AddList(pReg, pBlocks, n, false, 0);
}

u32 KQDict_AddDictById(_KQ_DICT_REGISTRY *pReg, u32 id, const _KQ_DICT_BLOCK *pBlocks, u16 n) {
  // The filter picks what is registered, but partners are still sought in the whole list, so
  // adding the base dictionary by id can still attach its bigram.
  return KQDict_Pte_AddList(pReg, pBlocks, n, true, id);
}

/* ---- Removing ---- */

/* Moves the items behind index down one place, each taking its state bytes
** with it, and zeroes the vacated last item. */
static void KQDict_Pte_RemoveAt(_KQ_DICT_REGISTRY *reg, u16 index) {
  for (u16 i = index; i + 1u < reg->nCount; i++) {
    _KQ_DICT_ITEM *to = &reg->pItem[i], *from = &reg->pItem[i + 1];
    to->nDictId = from->nDictId;
    to->nFlags = from->nFlags;
    // pState is left out on purpose: copying it would make this item point at its neighbour's
    // bytes. As states move bytewise, they must not hold pointers into themselves.
    memcpy(to->aState, from->aState, sizeof to->aState);
  }
  reg->nCount--;
  _KQ_DICT_ITEM *last = &reg->pItem[reg->nCount];
  last->nDictId = 0;
  last->nFlags = 0;
  memset(last->aState, 0, sizeof last->aState);
}

u32 KQDict_DelDict(_KQ_DICT_REGISTRY *pReg, u32 id) {
  if (!pReg) return 1;
  for (u16 i = 0; i < pReg->nCount;) {
    if (pReg->pItem[i].nDictId == id) {
      // The index stays put after a removal because the next item has moved into it. Deleting id 5
      // from 5, 5, 7 removes twice at index 0 and leaves 7.
      KQDict_Pte_RemoveAt(pReg, i);
    } else {
      i++;
    }
  }
  return 1;
}

void KQDict_ClearCatDict(_KQ_DICT_REGISTRY *pReg) {
  if (!pReg) return;
  for (u16 i = 0; i < pReg->nCount;) {
    u32 id = pReg->pItem[i].nDictId;
    if (id >= KQ_DICT_ID_CATEGORY && id <= KQ_DICT_ID_CATE_IMPORT) {
      KQDict_Pte_RemoveAt(pReg, i);
    } else {
      i++;
    }
  }
}

u32 KQDict_UpdateCatDict(_KQ_DICT_REGISTRY *pReg, const _KQ_DICT_BLOCK *pBlocks, u16 n) {
  if (!pReg) return 1;
  // Old items go first, which frees their slots for the new ones. A null list therefore just
  // clears them.
  KQDict_ClearCatDict(pReg);
  if (!pBlocks) return 1;
  for (u16 i = 0; i < n && pReg->nCount < pReg->nMax; i++) {
    u32 id = pBlocks[i].nDictId;
    if (id == KQ_DICT_ID_CATEGORY || id == KQ_DICT_ID_CONTACTS) {
      KQDict_Pte_Register(pReg, &pBlocks[i], pBlocks, n);
    }
  }
  return 1;
}

/* ---- Lookup ---- */

_KQ_DICT_ITEM *KQDict_FindDictInfoPtr(_KQ_DICT_REGISTRY *pReg, u32 id) {
  if (!pReg) return nullptr;
  for (u16 i = 0; i < pReg->nCount; i++) {
    if (pReg->pItem[i].nDictId == id) return &pReg->pItem[i];
  }
  return nullptr;
}

u32 KQDict_FindDict(const _KQ_DICT_REGISTRY *pReg, const u32 *pId) {
  if (!pReg || !pId) return 0xFFFFFFFFu;
  for (u16 i = 0; i < pReg->nCount; i++) {
    if (pReg->pItem[i].nDictId == *pId) return i;
  }
  // Index 0 is a valid result, so absence is reported as 0xFFFFFFFF.
  return 0xFFFFFFFFu;
}

const _KQ_DICT_BLOCK *KQDict_FindDictBlock(const _KQ_DICT_BLOCK *pBlocks, u16 n, u32 id) {
  if (!pBlocks) return nullptr;
  for (u16 i = 0; i < n; i++) {
    if (pBlocks[i].nDictId == id) return &pBlocks[i];
  }
  return nullptr;
}

u16 KQDict_GetDictTotal(const _KQ_DICT_REGISTRY *pReg) { return pReg->nCount; }

u32 KQDict_GetDictItemType(const _KQ_DICT_REGISTRY *pReg, u16 index) {
  return pReg->pItem[index].nDictId;
}

u32 KQDict_GetDictInfo(const _KQ_DICT_REGISTRY *pReg, _KQ_DICT_ITEM *pOut, u16 index) {
  const _KQ_DICT_ITEM *item = &pReg->pItem[index];
  pOut->nDictId = item->nDictId;
  pOut->nFlags = item->nFlags;
  // The copy shares the registry's state bytes instead of duplicating them, so writes through
  // pState reach the registered item. The index must be below the count; it is not tested here or
  // in the other index getters.
  pOut->pState = item->pState;
  return 1;
}

_KQ_DICT_ITEM *KQDict_GetDictInfoPtr(_KQ_DICT_REGISTRY *pReg, u16 index) { return &pReg->pItem[index]; }

void *KQDict_GetDictItemPtr(_KQ_DICT_REGISTRY *pReg, u16 index) { return pReg->pItem[index].pState; }
