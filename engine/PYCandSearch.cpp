/*
** Dictionary search: the context, the search list and the resets.
**
** The list is rebuilt from the registry whenever the engine's dictionaries
** change. Its entries copy the registry items' heads, so a slot stays valid
** only until the registry changes again; every slot held elsewhere (items,
** graph nodes, fixed segments) refers to the list as it was when taken, and
** the kernel resets its input when the dictionaries change.
**
** Which category dictionaries are searched follows their header id, not the
** id they are registered under: all of them are registered as 0x3000001;
** the first with header 0x3000003 is the special one, then the ones with
** 0x3000004 and with 0x3000001 follow the core. Any other header id is never
** searched.
*/
#include "PYCandSearch.h"

#include <stddef.h>
#include <string.h>

#include "KQInstSize.h"
#include "PYCandSearchInt.h"

/* ---- Lifecycle ---- */

/* The list buffer: the entries, then the sequence bytes. */
static u64 PYCandSearch_Pte_ListBytes(u32 dicts) {
  return KQ_Align8((u64)dicts * sizeof(_PY_SEARCH_DICT) + dicts);
}

u32 PYCandSearch_GetInstanceSize(u32 level) {
  return (u32)PYCandSearch_Pte_ListBytes(KQInstSize_GetDictMaxNum(level));
}

u32 PYCandSearch_Initilize(_PY_CAND_SEARCH_CONTEXT *pCtx, _PY_SPLIT_CONTEXT *pSplit, u32 contextMode,
                           u32 level, void *pBuffer, u32 nBufferSize, _KQ_DICT_REGISTRY *pRegistry,
                           const _KQ_ENGINE_OPTION *pOption) {
  u32 dicts = KQInstSize_GetDictMaxNum(level);
  if (!pCtx || !pBuffer || ((uintptr_t)pBuffer & 7u) || nBufferSize < PYCandSearch_Pte_ListBytes(dicts))
    return 0;
  memset(pCtx, 0, offsetof(_PY_CAND_SEARCH_CONTEXT, aCode));
  pCtx->nListCapacity = (u8)dicts;
  pCtx->pList = (_PY_SEARCH_DICT *)pBuffer;
  pCtx->pSeq = (u8 *)pBuffer + (size_t)dicts * sizeof(_PY_SEARCH_DICT);
  pCtx->pSplit = pSplit;
  pCtx->pRegistry = pRegistry;
  pCtx->pOption = pOption;
  pCtx->nContextMode = contextMode;
  pCtx->nUserSlot = pCtx->nBaseSlot = pCtx->nCoreSlot = PY_SEARCH_SLOT_NONE;
  PYCandSearch_Reset(pCtx);
  if (!PYCandSearch_ReadSystemDict(pCtx)) return 0;
  PYCandSearch_UpdateFixedDict(pCtx);
  return 1;
}

void PYCandSearch_Terminate(_PY_CAND_SEARCH_CONTEXT *) {}

u32 PYCandSearch_ReadSystemDict(_PY_CAND_SEARCH_CONTEXT *pCtx) {
  if (!pCtx || !pCtx->pRegistry) return 0;
  pCtx->pBaseEntry = PYCandSearch_FindDictByKQDict(pCtx->pRegistry, KQ_DICT_ID_PY_BASE);
  pCtx->pCoreEntry = PYCandSearch_FindDictByKQDict(pCtx->pRegistry, KQ_DICT_ID_PY_CORE);
  pCtx->pUserEntry = PYCandSearch_FindDictByKQDict(pCtx->pRegistry, KQ_DICT_ID_PY_USER);
  pCtx->pChaiziEntry = PYCandSearch_FindDictByKQDict(pCtx->pRegistry, KQ_DICT_ID_PY_CHAIZI);
  return pCtx->pBaseEntry && pCtx->pCoreEntry && pCtx->nContextMode == 0 ? 1 : 0;
}

/* ---- The search list ---- */

static void PYCandSearch_Pte_Append(_PY_CAND_SEARCH_CONTEXT *c, const _KQ_DICT_ITEM *item, bool sequence) {
  if (c->nListCount < c->nListCapacity) {
    c->pList[c->nListCount] = {item->nDictId, item->nFlags, (_PY_DICT_STATE *)item->pState};
    if (sequence && c->nSeqCount < c->nListCapacity) c->pSeq[c->nSeqCount++] = c->nListCount;
    c->nListCount++;
  }
}

/* The slot a registry item was appended at, next in the order of the lists. */
static void PYCandSearch_Pte_Sequence(_PY_CAND_SEARCH_CONTEXT *c, u8 slot) {
  if (slot != PY_SEARCH_SLOT_NONE && slot < c->nListCount && c->nSeqCount < c->nListCapacity)
    c->pSeq[c->nSeqCount++] = slot;
}

/* Appends every category dictionary with the header id, in registry order. */
static void PYCandSearch_Pte_AppendCategories(_PY_CAND_SEARCH_CONTEXT *c, u32 headerId) {
  _KQ_DICT_REGISTRY *reg = c->pRegistry;
  for (u16 i = 0; i < KQDict_GetDictTotal(reg); i++) {
    if (PYCandSearch_IsTrueIdDict(reg, i, KQ_DICT_ID_CATEGORY, headerId))
      PYCandSearch_Pte_Append(c, KQDict_GetDictInfoPtr(reg, i), true);
  }
}

static u32 PYCandSearch_Pte_BuildList(_PY_CAND_SEARCH_CONTEXT *c) {
  _KQ_DICT_REGISTRY *reg = c->pRegistry;
  c->nListCount = c->nSeqCount = 0;
  c->nUserSlot = c->nBaseSlot = c->nCoreSlot = PY_SEARCH_SLOT_NONE;
  PYCandSearch_ReadSystemDict(c);
  c->pContactsEntry = PYCandSearch_FindDictByKQDict(reg, KQ_DICT_ID_CONTACTS);
  /* The base dictionary. */
  if (!c->pBaseEntry) return 0;
  c->nBaseSlot = c->nListCount;
  PYCandSearch_Pte_Append(c, c->pBaseEntry, true);
  /* The user dictionary. */
  if (c->pUserEntry) {
    c->nUserSlot = c->nListCount < c->nListCapacity ? c->nListCount : (u8)PY_SEARCH_SLOT_NONE;
    PYCandSearch_Pte_Append(c, c->pUserEntry, false);
  }
  /* The contacts. */
  if (c->pContactsEntry) PYCandSearch_Pte_Append(c, c->pContactsEntry, true);
  /* The reserved category dictionary. */
  _KQ_DICT_ITEM *special =
      PYCandSearch_FindDictByTrueDictId(reg, KQ_DICT_ID_CATEGORY, KQ_DICT_ID_CATE_RESERVED);
  u8 specialSlot = PY_SEARCH_SLOT_NONE;
  if (special) {
    specialSlot = c->nListCount < c->nListCapacity ? c->nListCount : (u8)PY_SEARCH_SLOT_NONE;
    PYCandSearch_Pte_Append(c, special, false);
  }
  /* The core dictionary, then the order of the lists. */
  if (!c->pCoreEntry) return 0;
  c->nCoreSlot = c->nListCount < c->nListCapacity ? c->nListCount : (u8)PY_SEARCH_SLOT_NONE;
  PYCandSearch_Pte_Append(c, c->pCoreEntry, false);
  PYCandSearch_Pte_Sequence(c, c->nCoreSlot);
  PYCandSearch_Pte_Sequence(c, c->nUserSlot);
  PYCandSearch_Pte_Sequence(c, specialSlot);
  /* The imported and the other category dictionaries. */
  PYCandSearch_Pte_AppendCategories(c, KQ_DICT_ID_CATE_IMPORT);
  PYCandSearch_Pte_AppendCategories(c, KQ_DICT_ID_CATEGORY);
  return 1;
}

/* The phrase blocks of every slot, taken once the list stands. */
static void PYCandSearch_Pte_TakeViews(_PY_CAND_SEARCH_CONTEXT *c) {
  memset(c->aSlotView, 0, sizeof c->aSlotView);
  for (u8 slot = 0; slot < c->nListCount && slot < PY_SEARCH_SLOT_VIEWS; slot++)
    PYDict_GetView(c->pList[slot].pState, &c->aSlotView[slot]);
}

u32 PYCandSearch_UpdateFixedDict(_PY_CAND_SEARCH_CONTEXT *pCtx) {
  if (!pCtx || !pCtx->pRegistry || !pCtx->pList) return 0;
  u32 built = PYCandSearch_Pte_BuildList(pCtx);
  /* The table of lightest pairs is made now, not on the first key typed;
  ** a new list may hold other images at the same base state. */
  PYCandSearch_Pte_TakeViews(pCtx);
  PYCandSearch_Pte_AssignCodes(pCtx);
  PYCandSearch_PrepareLeastPairs(pCtx);
  return built;
}

/* The user image may be replaced in its registry item without the other
** dictionaries changing: the entry is looked up again and the user slot
** takes its new head, so the list never keeps a state the registry dropped. */
u32 PYCandSearch_UpdateUserDict(_PY_CAND_SEARCH_CONTEXT *pCtx) {
  if (!pCtx || !pCtx->pRegistry) return 1;
  pCtx->pUserEntry = PYCandSearch_FindDictByKQDict(pCtx->pRegistry, KQ_DICT_ID_PY_USER);
  if (pCtx->nUserSlot < pCtx->nListCount) {
    _PY_SEARCH_DICT *e = &pCtx->pList[pCtx->nUserSlot];
    if (pCtx->pUserEntry) {
      *e = {pCtx->pUserEntry->nDictId, pCtx->pUserEntry->nFlags, (_PY_DICT_STATE *)pCtx->pUserEntry->pState};
    } else {
      e->pState = nullptr;
    }
    if (pCtx->nUserSlot < PY_SEARCH_SLOT_VIEWS) PYDict_GetView(e->pState, &pCtx->aSlotView[pCtx->nUserSlot]);
  }
  return 1;
}

/* ---- Resets ---- */

void PYCandSearch_Reset(_PY_CAND_SEARCH_CONTEXT *pCtx) {
  if (!pCtx) return;
  memset(pCtx->aWordNodeCursor, 0, sizeof pCtx->aWordNodeCursor);
  for (u32 n = 0; n < PY_SEARCH_WORD_NODES; n++) {
    for (u32 g = 0; g < PY_SEARCH_WORD_GROUPS; g++)
      PYDict_ListBegin(&pCtx->aWordGroupCursor[n][g], PY_SEARCH_CURSOR_UNSET);
  }
  PYCandSearch_ResetSearch(pCtx);
  pCtx->nGroupListBuilt = 0;
}

void PYCandSearch_ResetSearch(_PY_CAND_SEARCH_CONTEXT *pCtx) {
  if (!pCtx) return;
  PYCandSearch_ResetPyGroupRecord(pCtx);
  pCtx->nRunMode = 255;
  pCtx->nRunEndNode = 255;
  pCtx->nRunKey = 0;
  pCtx->nWholeSpelling = 0;
  pCtx->nInnerSweep = 0;
  pCtx->nDictCursor = 0;
  memset(pCtx->aLengthFull, 0, sizeof pCtx->aLengthFull);
  pCtx->nLengthFullMask = 0;
}

void PYCandSearch_ResetPyGroupRecord(_PY_CAND_SEARCH_CONTEXT *pCtx) {
  if (!pCtx) return;
  pCtx->nUserCursorsReady = 0;
  pCtx->nQuotaA = pCtx->nQuotaB = 0;
  /* Only the running list's entries are ever read: a new list resets its
  ** own as soon as it is built. */
  for (u32 i = 0; i < pCtx->nGroupCount; i++) {
    pCtx->aGroupCursor[i] = {0, 0, 0};
    pCtx->aGroup[i].nFlags &= (u8)~PY_GROUP_CACHED;
    pCtx->aGroupDone[i] = 0;
  }
}

u32 PYCandSearch_IsWordNode(const _PY_CAND_SEARCH_CONTEXT *pCtx, u8 node, u16 *pIndex) {
  if (!pCtx || !pCtx->pSplit) return 0;
  u32 index = (u32)node - pCtx->pSplit->nConvertedEnd;
  if (pIndex) *pIndex = (u16)index;
  return node >= pCtx->pSplit->nConvertedEnd && index < PY_SEARCH_WORD_NODES;
}

void PYCandSearch_ResetNodeWordRecord(_PY_CAND_SEARCH_CONTEXT *pCtx, u8 node) {
  u16 index;
  if (!PYCandSearch_IsWordNode(pCtx, node, &index)) return;
  for (u32 g = 0; g < PY_SEARCH_WORD_GROUPS; g++)
    PYDict_ListBegin(&pCtx->aWordGroupCursor[index][g], PY_SEARCH_CURSOR_UNSET);
}

void PYCandSearch_ResetWordRecord(_PY_CAND_SEARCH_CONTEXT *pCtx) {
  if (!pCtx) return;
  for (u32 n = 0; n < PY_SEARCH_WORD_NODES; n++) {
    for (u32 g = 0; g < PY_SEARCH_WORD_GROUPS; g++)
      PYDict_ListBegin(&pCtx->aWordGroupCursor[n][g], PY_SEARCH_CURSOR_UNSET);
    pCtx->aWordNodeCursor[n] = 0;
  }
}

/* ---- Registry lookups ---- */

_KQ_DICT_ITEM *PYCandSearch_FindDictByKQDict(_KQ_DICT_REGISTRY *pRegistry, u32 dictId) {
  return pRegistry ? KQDict_FindDictInfoPtr(pRegistry, dictId) : nullptr;
}

u32 PYCandSearch_IsTrueIdDict(_KQ_DICT_REGISTRY *pRegistry, u16 index, u32 registeredId, u32 headerId) {
  if (!pRegistry || index >= KQDict_GetDictTotal(pRegistry)) return 0;
  const _KQ_DICT_ITEM *item = KQDict_GetDictInfoPtr(pRegistry, index);
  return item->nDictId == registeredId &&
                 PYDict_GetHeaderDictId((const _PY_DICT_STATE *)item->pState) == headerId
             ? 1
             : 0;
}

_KQ_DICT_ITEM *PYCandSearch_FindDictByTrueDictId(_KQ_DICT_REGISTRY *pRegistry, u32 registeredId,
                                                 u32 headerId) {
  if (!pRegistry) return nullptr;
  for (u16 i = 0; i < KQDict_GetDictTotal(pRegistry); i++) {
    if (PYCandSearch_IsTrueIdDict(pRegistry, i, registeredId, headerId))
      return KQDict_GetDictInfoPtr(pRegistry, i);
  }
  return nullptr;
}

u8 PYCandSearch_GetDictSeq(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_SEARCH_DICT *pEntry) {
  if (!pCtx || !pEntry) return PY_SEARCH_SLOT_NONE;
  for (u8 i = 0; i < pCtx->nListCount; i++) {
    if (pCtx->pList[i].nDictId == pEntry->nDictId && pCtx->pList[i].pState == pEntry->pState) return i;
  }
  return PY_SEARCH_SLOT_NONE;
}

const _PY_SEARCH_DICT *PYCandSearch_FindDict(const _PY_CAND_SEARCH_CONTEXT *pCtx, u32 dictId) {
  if (!pCtx) return nullptr;
  for (u8 i = 0; i < pCtx->nListCount; i++) {
    if (pCtx->pList[i].nDictId == dictId) return &pCtx->pList[i];
  }
  return nullptr;
}

static bool PYCandSearch_Pte_IsPinyinKind(u32 dictId) {
  switch (dictId) {
    case KQ_DICT_ID_PY_BASE:
    case KQ_DICT_ID_PY_BIGRAM:
    case KQ_DICT_ID_CATEGORY:
    case KQ_DICT_ID_CONTACTS:
    case KQ_DICT_ID_PY_USER:
    case KQ_DICT_ID_PY_EXTRA1:
    case KQ_DICT_ID_PY_EXTRA2:
      return true;
    default:
      return false;
  }
}

const _PY_SEARCH_DICT *PYCandSearch_GetFirstPyDict(const _PY_CAND_SEARCH_CONTEXT *pCtx) {
  if (!pCtx) return nullptr;
  for (u8 i = 0; i < pCtx->nListCount; i++) {
    if (PYCandSearch_Pte_IsPinyinKind(pCtx->pList[i].nDictId)) return &pCtx->pList[i];
  }
  return nullptr;
}

u32 PYCandSearch_GetDictId(const _PY_CAND_SEARCH_CONTEXT *pCtx, u8 slot) {
  const _PY_SEARCH_DICT *e = PYCandSearch_Pte_Entry(pCtx, slot);
  return e ? e->nDictId : 0xFFFFFFFFu;
}
