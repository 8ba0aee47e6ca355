/*
** The URL and e-mail dictionary: opening, recency order, parking, reuse
** and trimming.
*/
#include "UMDict.h"

#include <string.h>

#include "KQBlockView.h"
#include "KQSort.h"

/* ---- Helpers ---- */

static u16 UMDict_Pte_Live(const _UM_DICT *d) { return *d->pLive; }
static u16 UMDict_Pte_Slots(const _UM_DICT *d) { return *d->pSlots; }
static const u16 *UMDict_Pte_Text(const _UM_DICT *d, u32 i) { return d->pPool + d->pIndex[i].nOffset; }
static bool UMDict_Pte_IsKind(u32 kind) {
  return kind == UM_KIND_SHIPPED || kind == UM_KIND_LEARNED || kind == UM_KIND_PARTIAL;
}

/* Whether the pool takes a text of length units after used units: the
** text and its 0 unit must stay below the section's end. */
static bool UMDict_Pte_PoolTakes(const _UM_DICT *d, u64 used, u32 length) {
  return (used + length + 1) * sizeof(u16) < d->nPoolBytes;
}

/* The index has room for one more slot; additions use at most 1199. */
static bool UMDict_Pte_IndexTakes(u32 slots) { return ((u64)slots + 1) * sizeof(_UM_DICT_ITEM) < UM_DICT_INDEX_BYTES; }

/* Sorts positions [0, n) of the scratch by the pool offset of their items. */
static int UMDict_Pte_ByOffset(void *pContext, const void *pFirst, const void *pSecond) {
  const _UM_DICT_ITEM *index = (const _UM_DICT_ITEM *)pContext;
  u32 a = index[*(const u16 *)pFirst].nOffset, b = index[*(const u16 *)pSecond].nOffset;
  return a < b ? -1 : a > b ? 1 : 0;
}

static void UMDict_Pte_SortByOffset(const _UM_DICT_ITEM *index, u16 n, u16 *scratch) {
  for (u16 i = 0; i < n; i++) scratch[i] = i;
  KQGnuQsort_s(scratch, n, sizeof(u16), UMDict_Pte_ByOffset, const_cast<_UM_DICT_ITEM *>(index));
}

/* ---- Opening ---- */

u32 UMDict_GetInstanceSize(void) { return UM_DICT_INSTANCE_SIZE; }

/* Opens the block into *pOut; the view's reason. */
static u32 UMDict_Pte_Open(const _KQ_BLOCK *pBlock, _UM_DICT *pOut) {
  static const _KQ_BLOCK_FORMAT s_stFormat = {UM_DICT_MAGIC, 8, UM_DICT_VERSION, UM_DICT_DATA_AT, 0};
  _KQ_BLOCK_VIEW v;
  memset(pOut, 0, sizeof *pOut);
  if (!KQBlockView_Open(&v, pBlock, &s_stFormat)) return KQBlockView_Reason(&v);
  /* Too small for header, index and one text: the pool would underflow. */
  if (v.nSize < UM_DICT_MIN_SIZE) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_SHORT);
  if (KQBlockView_U32(&v, 12) != UM_DICT_TABLE_AT || KQBlockView_U32(&v, 16) != UM_DICT_DATA_AT ||
      KQBlockView_U32(&v, 32) != 2)
    return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);
  _KQ_BLOCK_SECTION index, pool;
  KQBlockView_TableSection(&v, UM_DICT_TABLE_AT, UM_DICT_DATA_AT, 0, 0, 4, &index);
  KQBlockView_TableSection(&v, UM_DICT_TABLE_AT, UM_DICT_DATA_AT, 1, 1, 2, &pool);
  if (KQBlockView_Reason(&v)) return KQBlockView_Reason(&v);
  /* The index is fixed: the trim's scratch and the kernel's lists are 1200. */
  if (index.nSize != UM_DICT_INDEX_BYTES) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);
  const u16 slots = KQBlockView_U16(&v, 36), live = KQBlockView_U16(&v, 38);
  const u32 used = KQBlockView_U32(&v, 40);
  KQBlockView_Count(&v, slots, UM_DICT_SLOTS);
  KQBlockView_Count(&v, live, slots);
  KQBlockView_Count(&v, used, KQBlockView_Capacity(&pool, sizeof(u16)));
  if (KQBlockView_Reason(&v)) return KQBlockView_Reason(&v);

  /* Every slot once: a known kind, a text with its 0 unit inside the pool
  ** in use, and no two texts sharing units (a trim moves them in offset
  ** order and must never write past what it keeps). */
  const _UM_DICT_ITEM *items = (const _UM_DICT_ITEM *)index.pData;
  for (u16 i = 0; i < slots; i++) {
    if (!UMDict_Pte_IsKind(items[i].nKind)) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_KIND);
    if (items[i].nLength == 0) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LENGTH);
    if ((u64)items[i].nOffset + items[i].nLength + 1 > used) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_OFFSET);
  }
  u16 order[UM_DICT_SLOTS];
  UMDict_Pte_SortByOffset(items, slots, order);
  for (u16 k = 1; k < slots; k++) {
    const _UM_DICT_ITEM &a = items[order[k - 1]], &b = items[order[k]];
    if ((u64)a.nOffset + a.nLength + 1 > b.nOffset) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_OFFSET);
  }

  u8 *base = pBlock->pAddress;
  pOut->pSlots = (u16 *)(base + 36);
  pOut->pLive = (u16 *)(base + 38);
  pOut->pPoolUsed = (u32 *)(base + 40);
  pOut->pIndex = (_UM_DICT_ITEM *)index.pData;
  pOut->pPool = (u16 *)pool.pData;
  pOut->nPoolBytes = pool.nSize;
  return KQ_BLOCK_OK;
}

/* Writes an empty block over the caller's real length. */
static bool UMDict_Pte_Format(const _KQ_BLOCK *pBlock) {
  if (!pBlock || !pBlock->pAddress || ((uintptr_t)pBlock->pAddress & 3u)) return false;
  const u32 size = pBlock->nSize;
  if (size == KQ_BLOCK_SIZE_UNKNOWN || size < UM_DICT_MIN_SIZE) return false;
  u8 *p = pBlock->pAddress;
  memset(p, 0, size);
  const u32 header[] = {UM_DICT_MAGIC, size, UM_DICT_VERSION, UM_DICT_TABLE_AT, UM_DICT_DATA_AT, 0, 0, 0, 2};
  memcpy(p, header, sizeof header);
  const u32 table[] = {0, 0, UM_DICT_INDEX_BYTES, 1, UM_DICT_INDEX_BYTES, size - UM_DICT_DATA_AT - UM_DICT_INDEX_BYTES};
  memcpy(p + UM_DICT_TABLE_AT, table, sizeof table);
  return true;
}

u32 UMDict_CheckBlock(const _KQ_BLOCK *pBlock) {
  _UM_DICT d;
  return UMDict_Pte_Open(pBlock, &d);
}

u32 UMDict_IsValidBlock(const _KQ_BLOCK *pBlock) { return UMDict_CheckBlock(pBlock) == KQ_BLOCK_OK; }

_UM_DICT *UMDict_Initialize(_UM_DICT *pDict, const _KQ_BLOCK *pBlock, u32 create) {
  if (!pDict) return nullptr;
  if (create && !UMDict_Pte_Format(pBlock)) {
    memset(pDict, 0, sizeof *pDict);
    return nullptr;
  }
  return UMDict_Pte_Open(pBlock, pDict) == KQ_BLOCK_OK ? pDict : nullptr;
}

u32 UMDict_Attach(void *pState, const _KQ_BLOCK *pBlock) {
  return UMDict_Initialize((_UM_DICT *)pState, pBlock, 0) != nullptr;
}

void UMDict_Terminate(_UM_DICT *) {}

void UMDict_EraseAll(_UM_DICT *pDict) {
  if (pDict) memset(pDict, 0, sizeof *pDict);
}

static bool UMDict_Pte_IsOpen(const _UM_DICT *d) { return d && d->pIndex && d->pPool && d->pLive; }

/* ---- Reading ---- */

u16 UMDict_GetItemTotal(const _UM_DICT *pDict) { return UMDict_Pte_IsOpen(pDict) ? UMDict_Pte_Slots(pDict) : 0; }

u16 UMDict_GetLiveTotal(const _UM_DICT *pDict) { return UMDict_Pte_IsOpen(pDict) ? UMDict_Pte_Live(pDict) : 0; }

const u16 *UMDict_GetItemStringPtr(const _UM_DICT *pDict, u16 index) {
  return index < UMDict_GetLiveTotal(pDict) ? UMDict_Pte_Text(pDict, index) : nullptr;
}

u16 UMDict_GetItemStringLen(const _UM_DICT *pDict, u16 index) {
  return index < UMDict_GetLiveTotal(pDict) ? pDict->pIndex[index].nLength : 0;
}

u16 UMDict_GetItemKind(const _UM_DICT *pDict, u16 index) {
  return index < UMDict_GetLiveTotal(pDict) ? pDict->pIndex[index].nKind : 0;
}

u32 UMDict_SetItemKind(_UM_DICT *pDict, u16 index, u16 kind) {
  if (index >= UMDict_GetLiveTotal(pDict) || !UMDict_Pte_IsKind(kind)) return 0;
  pDict->pIndex[index].nKind = kind;
  return 1;
}

u16 UMDict_GetItem(const _UM_DICT *pDict, u16 index, u16 *out, u32 max) {
  const u16 n = UMDict_GetItemStringLen(pDict, index);
  if (n == 0 || !out || n > max) return 0;
  memcpy(out, UMDict_Pte_Text(pDict, index), n * sizeof(u16));
  return n;
}

u16 UMDict_GetItemNodeId(const _UM_DICT *pDict, const u16 *text, u16 length) {
  if (!text || length == 0) return UM_DICT_NONE;
  const u16 live = UMDict_GetLiveTotal(pDict);
  for (u16 i = 0; i < live; i++) {
    if (pDict->pIndex[i].nLength == length && memcmp(UMDict_Pte_Text(pDict, i), text, length * sizeof(u16)) == 0)
      return i;
  }
  return UM_DICT_NONE;
}

/* ---- Editing ---- */

static void UMDict_Pte_PutText(_UM_DICT *d, u32 offset, const u16 *text, u16 length) {
  memmove(d->pPool + offset, text, length * sizeof(u16));
  d->pPool[offset + length] = 0;
}

/* The end of the live text that lies furthest in the pool, leaving out one
** index (UM_DICT_NONE: none). */
static u32 UMDict_Pte_LiveEnd(const _UM_DICT *d, u16 without) {
  u32 end = 0;
  for (u16 i = 0; i < UMDict_Pte_Live(d); i++) {
    if (i == without) continue;
    const u32 e = d->pIndex[i].nOffset + d->pIndex[i].nLength + 1;
    if (e > end) end = e;
  }
  return end;
}

u32 UMDict_Trim(_UM_DICT *pDict, u16 *pScratch) {
  if (!UMDict_Pte_IsOpen(pDict) || !pScratch) return 0;
  const u16 live = UMDict_Pte_Live(pDict);
  const u16 keep = (u16)(live * 3u / 4u);
  UMDict_Pte_SortByOffset(pDict->pIndex, live, pScratch);
  /* In offset order every kept text moves down or stays, never over a text
  ** still to be moved. */
  u32 at = 0;
  for (u16 k = 0; k < live; k++) {
    _UM_DICT_ITEM *it = &pDict->pIndex[pScratch[k]];
    if (pScratch[k] >= keep) continue;
    UMDict_Pte_PutText(pDict, at, pDict->pPool + it->nOffset, it->nLength);
    it->nOffset = at;
    at += it->nLength + 1u;
  }
  *pDict->pPoolUsed = at;
  *pDict->pLive = keep;
  *pDict->pSlots = keep;
  return 1;
}

u32 UMDict_AddItem(_UM_DICT *pDict, const u16 *text, u16 length, u16 kind, u16 *pScratch, u16 *pNewIndex) {
  if (!UMDict_Pte_IsOpen(pDict) || !text || length == 0 || !pScratch || !UMDict_Pte_IsKind(kind)) return 0;
  /* A text no trim can make room for fails before anything is dropped. */
  if (!UMDict_Pte_PoolTakes(pDict, 0, length)) return 0;
  /* Trim a full index first. */
  if (UMDict_Pte_Live(pDict) >= UM_DICT_SLOTS) UMDict_Trim(pDict, pScratch);
  u16 live = UMDict_Pte_Live(pDict), slots = UMDict_Pte_Slots(pDict);
  /* The last parked item long enough for the text. */
  if (live < slots) {
    u16 found = UM_DICT_NONE;
    for (u16 p = live; p < slots; p++) {
      if (pDict->pIndex[p].nLength >= length) found = p;
    }
    if (found != UM_DICT_NONE) {
      _UM_DICT_ITEM reused = pDict->pIndex[found];
      pDict->pIndex[found] = pDict->pIndex[live];
      reused.nLength = length;
      reused.nKind = kind;
      pDict->pIndex[live] = reused;
      UMDict_Pte_PutText(pDict, reused.nOffset, text, length);
      *pDict->pLive = (u16)(live + 1);
      if (pNewIndex) *pNewIndex = live;
      return 1;
    }
    /* None is: the parked items are given up. */
    *pDict->pSlots = slots = live;
    *pDict->pPoolUsed = UMDict_Pte_LiveEnd(pDict, UM_DICT_NONE);
  }
  /* Trim when the pool or the index has no room. */
  if (!UMDict_Pte_PoolTakes(pDict, *pDict->pPoolUsed, length) || !UMDict_Pte_IndexTakes(slots)) {
    UMDict_Trim(pDict, pScratch);
    live = UMDict_Pte_Live(pDict);
    slots = UMDict_Pte_Slots(pDict);
  }
  /* Still no room: nothing is added. */
  if (live > UM_DICT_SLOTS - 1 || !UMDict_Pte_PoolTakes(pDict, *pDict->pPoolUsed, length) ||
      !UMDict_Pte_IndexTakes(slots))
    return 0;
  /* The new item at the end. */
  _UM_DICT_ITEM *it = &pDict->pIndex[slots];
  it->nOffset = *pDict->pPoolUsed;
  it->nLength = length;
  it->nKind = kind;
  UMDict_Pte_PutText(pDict, it->nOffset, text, length);
  *pDict->pPoolUsed += length + 1u;
  *pDict->pSlots = (u16)(slots + 1);
  *pDict->pLive = (u16)(live + 1);
  if (pNewIndex) *pNewIndex = slots;
  return 1;
}

u32 UMDict_DelItem(_UM_DICT *pDict, u16 index) {
  const u16 live = UMDict_GetLiveTotal(pDict);
  if (index >= live) return 0;
  const _UM_DICT_ITEM parked = pDict->pIndex[index];
  memmove(&pDict->pIndex[index], &pDict->pIndex[index + 1], (size_t)(live - index - 1) * sizeof(_UM_DICT_ITEM));
  pDict->pIndex[live - 1] = parked;
  *pDict->pLive = (u16)(live - 1);
  return 1;
}

u32 UMDict_MoveItem(_UM_DICT *pDict, u16 target, u16 source) {
  const u16 live = UMDict_GetLiveTotal(pDict);
  if (target >= live || source >= live) return 0;
  const _UM_DICT_ITEM moved = pDict->pIndex[source];
  if (target < source) {
    memmove(&pDict->pIndex[target + 1], &pDict->pIndex[target], (size_t)(source - target) * sizeof(_UM_DICT_ITEM));
  } else {
    memmove(&pDict->pIndex[source], &pDict->pIndex[source + 1], (size_t)(target - source) * sizeof(_UM_DICT_ITEM));
  }
  pDict->pIndex[target] = moved;
  return 1;
}

/* Whether an addition of a text of length units finds room once the item
** at index is parked, following the addition's steps without changing
** anything: a parked item to reuse, the pool end after giving the parked
** ones up, or what a trim would keep. */
static bool UMDict_Pte_CanReplace(const _UM_DICT *d, u16 index, u16 length) {
  const u16 live = UMDict_Pte_Live(d), slots = UMDict_Pte_Slots(d);
  for (u16 p = live; p < slots; p++) {
    if (d->pIndex[p].nLength >= length) return true;
  }
  if (UMDict_Pte_PoolTakes(d, UMDict_Pte_LiveEnd(d, index), length) && UMDict_Pte_IndexTakes(live - 1u))
    return true;
  /* A trim keeps the most recent three quarters of the other live items. */
  const u16 keep = (u16)((live - 1u) * 3u / 4u);
  u64 kept = 0;
  for (u16 i = 0, n = 0; i < live && n < keep; i++) {
    if (i == index) continue;
    kept += d->pIndex[i].nLength + 1u;
    n++;
  }
  return UMDict_Pte_PoolTakes(d, kept, length);
}

u32 UMDict_SetItem(_UM_DICT *pDict, u16 index, const u16 *text, u32 length, u16 *pScratch) {
  if (index >= UMDict_GetLiveTotal(pDict) || !text || length == 0 || length > 0xFFFFu || !pScratch) return 0;
  _UM_DICT_ITEM *it = &pDict->pIndex[index];
  if (length <= it->nLength) {
    UMDict_Pte_PutText(pDict, it->nOffset, text, (u16)length);
    it->nLength = (u16)length;
    return 1;
  }
  /* Decided before the item is parked: a refused text leaves it as it was,
  ** and the item itself is never what a trim drops. */
  if (!UMDict_Pte_PoolTakes(pDict, 0, length) || !UMDict_Pte_CanReplace(pDict, index, (u16)length)) return 0;
  const u16 kind = it->nKind;
  UMDict_DelItem(pDict, index);
  u16 added = UM_DICT_NONE;
  if (!UMDict_AddItem(pDict, text, (u16)length, kind, pScratch, &added)) return 0;
  const u16 live = UMDict_Pte_Live(pDict);
  UMDict_MoveItem(pDict, index < live ? index : (u16)(live - 1), added);
  return 1;
}

u32 UMDict_ClearUserItems(_UM_DICT *pDict) {
  if (!UMDict_Pte_IsOpen(pDict)) return 0;
  const u16 live = UMDict_Pte_Live(pDict) < UM_DICT_SLOTS ? UMDict_Pte_Live(pDict) : (u16)UM_DICT_SLOTS;
  u16 order[UM_DICT_SLOTS];
  UMDict_Pte_SortByOffset(pDict->pIndex, live, order);
  u32 at = 0;
  for (u16 k = 0; k < live; k++) {
    _UM_DICT_ITEM *it = &pDict->pIndex[order[k]];
    if (it->nKind != UM_KIND_SHIPPED) continue;
    UMDict_Pte_PutText(pDict, at, pDict->pPool + it->nOffset, it->nLength);
    it->nOffset = at;
    at += it->nLength + 1u;
  }
  u16 kept = 0;
  for (u16 i = 0; i < live; i++) {
    if (pDict->pIndex[i].nKind == UM_KIND_SHIPPED) pDict->pIndex[kept++] = pDict->pIndex[i];
  }
  *pDict->pLive = kept;
  *pDict->pSlots = kept;
  *pDict->pPoolUsed = at;
  return 1;
}

/* ---- Merging ---- */

/* Whether the live item i of mine was used or changed since base: not live
** there, or further back, or of another kind. */
static bool UMDict_Pte_LearnedSince(const _UM_DICT *base, const _UM_DICT *mine, u16 i) {
  if (!base) return mine->pIndex[i].nKind != UM_KIND_SHIPPED;
  const u16 was = UMDict_GetItemNodeId(base, UMDict_Pte_Text(mine, i), mine->pIndex[i].nLength);
  return was == UM_DICT_NONE || i < was || base->pIndex[was].nKind != mine->pIndex[i].nKind;
}

u32 UMDict_MergeLearned(const _KQ_BLOCK *pBase, const _KQ_BLOCK *pMine, const _KQ_BLOCK *pTheirs) {
  _UM_DICT base, mine, theirs;
  if (!UMDict_Initialize(&mine, pMine, 0) || !UMDict_Initialize(&theirs, pTheirs, 0)) return 0;
  const _UM_DICT *b = pBase && UMDict_Initialize(&base, pBase, 0) ? &base : nullptr;
  u16 scratch[UM_DICT_SLOTS];
  /* Oldest first, each to the front: mine's recent order ends on top. */
  for (u16 i = UMDict_Pte_Live(&mine); i-- > 0;) {
    if (!UMDict_Pte_LearnedSince(b, &mine, i)) continue;
    const u16 *text = UMDict_Pte_Text(&mine, i);
    const u16 length = mine.pIndex[i].nLength, kind = mine.pIndex[i].nKind;
    u16 at = UMDict_GetItemNodeId(&theirs, text, length);
    if (at == UM_DICT_NONE && !UMDict_AddItem(&theirs, text, length, kind, scratch, &at)) continue;
    UMDict_SetItemKind(&theirs, at, kind);
    UMDict_MoveItem(&theirs, 0, at);
  }
  return 1;
}
