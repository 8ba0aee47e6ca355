/*
** The personal phrase dictionary: opening, building, lookups and edits.
*/
#include "PPDict.h"

#include <string.h>

#include "KQBlockView.h"
#include "KQSort.h"

static_assert(sizeof(_PP_DICT) == 24, "three pointers, a registry item's state");

/* ---- Helpers ---- */

static _PP_DICT_ENTRY *PPDict_Pte_At(const _PP_DICT *d, u32 i) { return &d->pIndex[i]; }

static const u16 *PPDict_Pte_Key(const _PP_DICT *d, const _PP_DICT_ENTRY *e) { return d->pPool + e->nKeyOffset; }

static const u16 *PPDict_Pte_Value(const _PP_DICT *d, const _PP_DICT_ENTRY *e) {
  return d->pPool + e->nKeyOffset + e->nKeyLen + 1;
}

/* Code-unit order over explicit lengths, a prefix first: the order of
** terminated texts, without trusting a terminator. */
static int PPDict_Pte_CompareText(const u16 *a, u32 aLen, const u16 *b, u32 bLen) {
  u32 n = aLen < bLen ? aLen : bLen;
  for (u32 i = 0; i < n; i++) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return aLen < bLen ? -1 : aLen > bLen ? 1 : 0;
}

static bool PPDict_Pte_SameText(const u16 *a, u32 aLen, const u16 *b, u32 bLen) {
  return aLen == bLen && (aLen == 0 || memcmp(a, b, (size_t)aLen * sizeof(u16)) == 0);
}

static bool PPDict_Pte_HasKey(const _PP_DICT *d, u32 i, const u16 *key, u32 keyLen) {
  const _PP_DICT_ENTRY *e = PPDict_Pte_At(d, i);
  return PPDict_Pte_SameText(PPDict_Pte_Key(d, e), e->nKeyLen, key, keyLen);
}

static bool PPDict_Pte_HasValue(const _PP_DICT *d, u32 i, const u16 *value, u32 valueLen) {
  const _PP_DICT_ENTRY *e = PPDict_Pte_At(d, i);
  return PPDict_Pte_SameText(PPDict_Pte_Value(d, e), e->nValueLen, value, valueLen);
}

/* The first of the first n entries not below (key) or, by position, not
** below (key, pos); n when there is none. The n entries must be sorted. */
static u32 PPDict_Pte_LowerBound(const _PP_DICT *d, u32 n, const u16 *key, u32 keyLen, bool byPos, u16 pos) {
  u32 lo = 0, hi = n;
  while (lo < hi) {
    u32 mid = lo + (hi - lo) / 2;
    const _PP_DICT_ENTRY *e = PPDict_Pte_At(d, mid);
    int c = PPDict_Pte_CompareText(PPDict_Pte_Key(d, e), e->nKeyLen, key, keyLen);
    if (c == 0 && byPos) c = e->nPos < pos ? -1 : e->nPos > pos ? 1 : 0;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

static bool PPDict_Pte_Lengths(const u16 *key, u32 keyLen, const u16 *value, u32 valueLen, u16 pos, u16 maxPos) {
  return key && value && keyLen >= 1 && keyLen <= PP_DICT_KEY_MAX && valueLen >= 1 &&
         valueLen <= PP_DICT_VALUE_MAX && pos >= 1 && pos <= maxPos;
}

/* Whether the pool takes key, value and their two terminators. */
static bool PPDict_Pte_PoolTakes(const _PP_DICT *d, u32 keyLen, u32 valueLen) {
  const _PP_DICT_HEADER *h = d->pHeader;
  return ((u64)h->nPoolUsed + keyLen + valueLen + 2) * sizeof(u16) <= h->aSection[1].nSize;
}

/* ---- Opening ---- */

u32 PPDict_GetInstanceSize(void) { return sizeof(_PP_DICT); }

/* Opens the block into *pOut; the view's reason. */
static u32 PPDict_Pte_Open(const _KQ_BLOCK *pBlock, _PP_DICT *pOut) {
  static const _KQ_BLOCK_FORMAT s_stFormat = {PP_DICT_MAGIC, 8, PP_DICT_VERSION, PP_DICT_DATA_AT, 0};
  _KQ_BLOCK_VIEW v;
  memset(pOut, 0, sizeof *pOut);
  if (!KQBlockView_Open(&v, pBlock, &s_stFormat)) return KQBlockView_Reason(&v);
  const _PP_DICT_HEADER *h = (const _PP_DICT_HEADER *)pBlock->pAddress;
  if (h->nTableAt != PP_DICT_TABLE_AT || h->nDataAt != PP_DICT_DATA_AT || h->nSections != 2)
    return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);
  _KQ_BLOCK_SECTION index, pool;
  KQBlockView_TableSection(&v, PP_DICT_TABLE_AT, PP_DICT_DATA_AT, 0, 0, 4, &index);
  KQBlockView_TableSection(&v, PP_DICT_TABLE_AT, PP_DICT_DATA_AT, 1, 1, 2, &pool);
  /* The capacity's index must fit the block; the count its index section. */
  KQBlockView_Count(&v, h->nCapacity, (v.nSize - PP_DICT_DATA_AT) / PP_DICT_ENTRY_SIZE);
  KQBlockView_Count(&v, h->nCount, h->nCapacity);
  KQBlockView_Count(&v, h->nCount, KQBlockView_Capacity(&index, PP_DICT_ENTRY_SIZE));
  KQBlockView_Count(&v, h->nPoolUsed, KQBlockView_Capacity(&pool, sizeof(u16)));
  if (KQBlockView_Reason(&v)) return KQBlockView_Reason(&v);

  /* Every entry in use, once: lengths in range and both texts with their
  ** terminators inside the pool in use. */
  const _PP_DICT_ENTRY *e = (const _PP_DICT_ENTRY *)index.pData;
  for (u32 i = 0; i < h->nCount; i++, e++) {
    if (e->nKeyLen < 1 || e->nKeyLen > PP_DICT_KEY_MAX || e->nValueLen < 1 || e->nValueLen > PP_DICT_VALUE_MAX)
      return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LENGTH);
    if ((u64)e->nKeyOffset + e->nKeyLen + e->nValueLen + 2 > h->nPoolUsed)
      return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_OFFSET);
  }
  pOut->pHeader = (_PP_DICT_HEADER *)pBlock->pAddress;
  pOut->pIndex = (_PP_DICT_ENTRY *)index.pData;
  pOut->pPool = (u16 *)pool.pData;
  return KQ_BLOCK_OK;
}

u32 PPDict_CheckBlock(const _KQ_BLOCK *pBlock) {
  _PP_DICT d;
  return PPDict_Pte_Open(pBlock, &d);
}

u32 PPDict_IsValid(const _KQ_BLOCK *pBlock) { return PPDict_CheckBlock(pBlock) == KQ_BLOCK_OK; }

_PP_DICT *PPDict_Initialize(_PP_DICT *pDict, const _KQ_BLOCK *pBlock) {
  if (!pDict) return nullptr;
  return PPDict_Pte_Open(pBlock, pDict) == KQ_BLOCK_OK ? pDict : nullptr;
}

u32 PPDict_Attach(void *pState, const _KQ_BLOCK *pBlock) {
  return PPDict_Initialize((_PP_DICT *)pState, pBlock) != nullptr;
}

u32 PPDict_IsValidDict(const _PP_DICT *pDict) {
  return pDict && pDict->pHeader && pDict->pIndex && pDict->pPool && pDict->pHeader->nMagic == PP_DICT_MAGIC &&
         pDict->pHeader->nVersion == PP_DICT_VERSION;
}

/* ---- Building ---- */

u32 PPDict_GetDictSize(u32 poolBytes, u32 count) {
  u64 n = (u64)poolBytes + (u64)count * PP_DICT_ENTRY_SIZE + PP_DICT_DATA_AT;
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)n;
}

_PP_DICT *PPDict_BuildByCount(_PP_DICT *pDict, const _KQ_BLOCK *pBlock, u32 dictId, u32 capacity) {
  if (!pDict || !pBlock || !pBlock->pAddress || ((uintptr_t)pBlock->pAddress & 3u)) return nullptr;
  /* An unknown length cannot be formatted. */
  const u32 size = pBlock->nSize;
  const u64 indexBytes = (u64)capacity * PP_DICT_ENTRY_SIZE;
  if (size == KQ_BLOCK_SIZE_UNKNOWN || size <= PP_DICT_DATA_AT || PP_DICT_DATA_AT + indexBytes > size)
    return nullptr;
  memset(pBlock->pAddress, 0, size);
  _PP_DICT_HEADER *h = (_PP_DICT_HEADER *)pBlock->pAddress;
  h->nMagic = PP_DICT_MAGIC;
  h->nSize = size;
  h->nVersion = PP_DICT_VERSION;
  h->nTableAt = PP_DICT_TABLE_AT;
  h->nDataAt = PP_DICT_DATA_AT;
  h->nSections = 2;
  h->nDictId = dictId;
  h->nCapacity = capacity;
  h->aSection[0] = {0, 0, (u32)indexBytes};
  h->aSection[1] = {1, (u32)indexBytes, (u32)(size - PP_DICT_DATA_AT - indexBytes)};
  pDict->pHeader = h;
  pDict->pIndex = (_PP_DICT_ENTRY *)(pBlock->pAddress + PP_DICT_DATA_AT);
  pDict->pPool = (u16 *)(pBlock->pAddress + PP_DICT_DATA_AT + indexBytes);
  return pDict;
}

_PP_DICT *PPDict_Build(_PP_DICT *pDict, const _KQ_BLOCK *pBlock, u32 dictId, float averageValueLen) {
  if (!pBlock || pBlock->nSize <= PP_DICT_DATA_AT || pBlock->nSize == KQ_BLOCK_SIZE_UNKNOWN) return nullptr;
  float capacity = (float)(pBlock->nSize - 32u) / (2.0f * averageValueLen + 12.0f);
  /* A negative or NaN average must not reach the conversion. */
  if (!(capacity >= 0.0f) || capacity >= 4294967296.0f) return nullptr;
  return PPDict_BuildByCount(pDict, pBlock, dictId, (u32)capacity);
}

void PPDict_Terminate(_PP_DICT *) {}

void PPDict_EraseAll(_PP_DICT *pDict) {
  if (!PPDict_IsValidDict(pDict)) return;
  _PP_DICT_HEADER *h = pDict->pHeader;
  memset(pDict->pIndex, 0, h->aSection[0].nSize);
  h->nPoolUsed = 0;
  h->nAdditions = 0;
  h->nCount = 0;
}

/* ---- Reading ---- */

u32 PPDict_GetItemTotal(const _PP_DICT *pDict) { return pDict && pDict->pHeader ? pDict->pHeader->nCount : 0; }

static const _PP_DICT_ENTRY *PPDict_Pte_Entry(const _PP_DICT *d, u32 index) {
  return index < PPDict_GetItemTotal(d) ? PPDict_Pte_At(d, index) : nullptr;
}

const u16 *PPDict_GetItemKeyPtr(const _PP_DICT *pDict, u32 index) {
  const _PP_DICT_ENTRY *e = PPDict_Pte_Entry(pDict, index);
  return e ? PPDict_Pte_Key(pDict, e) : nullptr;
}

u16 PPDict_GetItemKeyLen(const _PP_DICT *pDict, u32 index) {
  const _PP_DICT_ENTRY *e = PPDict_Pte_Entry(pDict, index);
  return e ? e->nKeyLen : 0;
}

const u16 *PPDict_GetItemValuePtr(const _PP_DICT *pDict, u32 index) {
  const _PP_DICT_ENTRY *e = PPDict_Pte_Entry(pDict, index);
  return e ? PPDict_Pte_Value(pDict, e) : nullptr;
}

u16 PPDict_GetItemValueLen(const _PP_DICT *pDict, u32 index) {
  const _PP_DICT_ENTRY *e = PPDict_Pte_Entry(pDict, index);
  return e ? e->nValueLen : 0;
}

u16 PPDict_GetItemValuePos(const _PP_DICT *pDict, u32 index) {
  const _PP_DICT_ENTRY *e = PPDict_Pte_Entry(pDict, index);
  return e ? e->nPos : 0;
}

u16 PPDict_GetItemFlags(const _PP_DICT *pDict, u32 index) {
  const _PP_DICT_ENTRY *e = PPDict_Pte_Entry(pDict, index);
  return e ? e->nFlags : 0;
}

u32 PPDict_GetItem(const _PP_DICT *pDict, u32 index, u16 *key, u16 *pKeyLen, u16 *value, u16 *pValueLen,
                   u16 *pPos) {
  const _PP_DICT_ENTRY *e = PPDict_Pte_Entry(pDict, index);
  if (!e) return 0;
  /* Lengths were checked at opening, so the buffers' 64 and 4000 hold. */
  if (key) memcpy(key, PPDict_Pte_Key(pDict, e), (size_t)e->nKeyLen * sizeof(u16));
  if (value) memcpy(value, PPDict_Pte_Value(pDict, e), (size_t)e->nValueLen * sizeof(u16));
  if (pKeyLen) *pKeyLen = e->nKeyLen;
  if (pValueLen) *pValueLen = e->nValueLen;
  if (pPos) *pPos = e->nPos;
  return 1;
}

u32 PPDict_GetItemId(const _PP_DICT *pDict, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen, u16 pos) {
  if (!key || !value) return PP_DICT_NONE;
  const u32 n = PPDict_GetItemTotal(pDict);
  for (u32 i = 0; i < n; i++) {
    if (PPDict_Pte_At(pDict, i)->nPos == pos && PPDict_Pte_HasKey(pDict, i, key, keyLen) &&
        PPDict_Pte_HasValue(pDict, i, value, valueLen))
      return i;
  }
  return PP_DICT_NONE;
}

u32 PPDict_FindItem(const _PP_DICT *pDict, const u16 *key, u32 keyLen, u16 pos) {
  if (!key || keyLen < 1 || keyLen > PP_DICT_KEY_MAX) return PP_DICT_NONE;
  const u32 n = PPDict_GetItemTotal(pDict);
  u32 i = PPDict_Pte_LowerBound(pDict, n, key, keyLen, true, pos);
  if (i < n && PPDict_Pte_At(pDict, i)->nPos == pos && PPDict_Pte_HasKey(pDict, i, key, keyLen)) return i;
  return PP_DICT_NONE;
}

u32 PPDict_FindFirstKey(const _PP_DICT *pDict, const u16 *key, u32 keyLen) {
  if (!key || keyLen < 1 || keyLen > PP_DICT_KEY_MAX) return PP_DICT_NONE;
  const u32 n = PPDict_GetItemTotal(pDict);
  u32 i = PPDict_Pte_LowerBound(pDict, n, key, keyLen, false, 0);
  return i < n && PPDict_Pte_HasKey(pDict, i, key, keyLen) ? i : PP_DICT_NONE;
}

/* ---- Editing ---- */

u32 PPDict_DelItem(_PP_DICT *pDict, u32 index) {
  const u32 n = PPDict_GetItemTotal(pDict);
  if (index >= n) return PP_DICT_BAD_INDEX;
  _PP_DICT_ENTRY removed = *PPDict_Pte_At(pDict, index);
  memmove(PPDict_Pte_At(pDict, index), PPDict_Pte_At(pDict, index + 1),
          (size_t)(n - index - 1) * sizeof(_PP_DICT_ENTRY));
  /* The record stays just past the count, where an edit can take it back. */
  *PPDict_Pte_At(pDict, n - 1) = removed;
  pDict->pHeader->nCount = n - 1;
  return PP_DICT_OK;
}

/* The duplicate and position check over the first *pN sorted entries.
**   - the same key and value: PP_DICT_EXISTS (a user entry makes a system
**     one its own);
**   - the same key and position, and the new entry is a system entry:
**     PP_DICT_EXISTS, the user keeps the slot;
**   - the same key and position, the new entry a user entry: it takes the
**     slot and that key's later entries move down one position; those at
**     the maximum are deleted, lowering *pN. */
static u32 PPDict_Pte_CheckNew(_PP_DICT *d, u32 *pN, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen,
                               u16 pos, u16 maxPos, u32 system, u32 *pFound) {
  u32 n = *pN;
  /* The same key and value stored already. */
  for (u32 i = PPDict_Pte_LowerBound(d, n, key, keyLen, false, 0); i < n && PPDict_Pte_HasKey(d, i, key, keyLen);
       i++) {
    if (!PPDict_Pte_HasValue(d, i, value, valueLen)) continue;
    if (pFound) *pFound = i;
    if (!system) PPDict_Pte_At(d, i)->nFlags &= (u16)~PP_DICT_FLAG_SYSTEM;
    return PP_DICT_EXISTS;
  }
  u32 i = PPDict_Pte_LowerBound(d, n, key, keyLen, true, pos);
  if (i >= n || PPDict_Pte_At(d, i)->nPos != pos || !PPDict_Pte_HasKey(d, i, key, keyLen)) return PP_DICT_OK;
  /* A system entry is never replaced. */
  if (system) {
    if (pFound) *pFound = i;
    return PP_DICT_EXISTS;
  }
  /* Entries of the key at or beyond the last position go. */
  while (i < n && PPDict_Pte_HasKey(d, i, key, keyLen)) {
    _PP_DICT_ENTRY *e = PPDict_Pte_At(d, i);
    if (e->nPos >= maxPos) {
      PPDict_DelItem(d, i);
      n--;
      continue;
    }
    const u16 moved = (u16)(e->nPos + 1);
    e->nPos = moved;
    i++;
    if (i >= n || !PPDict_Pte_HasKey(d, i, key, keyLen) || PPDict_Pte_At(d, i)->nPos > moved) break;
  }
  *pN = n;
  return PP_DICT_OK;
}

u32 PPDict_AddItemWithoutSort(_PP_DICT *pDict, u32 *pSorted, const u16 *key, u32 keyLen, const u16 *value,
                              u32 valueLen, u16 pos, u16 maxPos, u32 system, u32 *pFound) {
  /* Lengths and positions in range, a valid dictionary. */
  if (!PPDict_Pte_Lengths(key, keyLen, value, valueLen, pos, maxPos)) return PP_DICT_BAD_LENGTH;
  if (!PPDict_IsValidDict(pDict)) return PP_DICT_NO_ROOM;
  /* Room for the entry and its texts. */
  _PP_DICT_HEADER *h = pDict->pHeader;
  if (h->nCount >= h->nCapacity || ((u64)h->nCount + 1) * PP_DICT_ENTRY_SIZE > h->aSection[0].nSize ||
      !PPDict_Pte_PoolTakes(pDict, keyLen, valueLen))
    return PP_DICT_NO_ROOM;
  /* No duplicate in the sorted part. */
  if (pSorted && *pSorted) {
    u32 n = *pSorted < h->nCount ? *pSorted : h->nCount;
    u32 r = PPDict_Pte_CheckNew(pDict, &n, key, keyLen, value, valueLen, pos, maxPos, system, pFound);
    *pSorted = n;
    if (r != PP_DICT_OK) return r;
  }
  /* Write the entry. */
  _PP_DICT_ENTRY *e = PPDict_Pte_At(pDict, h->nCount);
  e->nKeyOffset = h->nPoolUsed;
  e->nKeyLen = (u16)keyLen;
  e->nValueLen = (u16)valueLen;
  e->nPos = pos;
  e->nFlags = system ? PP_DICT_FLAG_SYSTEM : 0;
  u16 *at = pDict->pPool + h->nPoolUsed;
  memcpy(at, key, (size_t)keyLen * sizeof(u16));
  at[keyLen] = 0;
  memcpy(at + keyLen + 1, value, (size_t)valueLen * sizeof(u16));
  at[keyLen + 1 + valueLen] = 0;
  h->nPoolUsed += keyLen + valueLen + 2;
  h->nAdditions++;
  h->nCount++;
  return PP_DICT_OK;
}

u32 PPDict_AddItem(_PP_DICT *pDict, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen, u16 pos,
                   u16 maxPos, u32 system, u32 *pFound) {
  u32 sorted = PPDict_GetItemTotal(pDict);
  u32 r = PPDict_AddItemWithoutSort(pDict, &sorted, key, keyLen, value, valueLen, pos, maxPos, system, pFound);
  if (r == PP_DICT_OK) PPDict_Sort(pDict, maxPos);
  return r;
}

static int PPDict_Pte_CompareEntries(void *pContext, const void *pFirst, const void *pSecond) {
  const u16 *pool = (const u16 *)pContext;
  const _PP_DICT_ENTRY *a = (const _PP_DICT_ENTRY *)pFirst, *b = (const _PP_DICT_ENTRY *)pSecond;
  int c = PPDict_Pte_CompareText(pool + a->nKeyOffset, a->nKeyLen, pool + b->nKeyOffset, b->nKeyLen);
  if (c) return c;
  if (a->nPos != b->nPos) return a->nPos < b->nPos ? -1 : 1;
  return a->nKeyOffset < b->nKeyOffset ? -1 : a->nKeyOffset > b->nKeyOffset ? 1 : 0;
}

/* Each entry in turn heads a run: the following entries of its key whose
** position is not above the head's are numbered on from it, and dropped
** once the number would pass the maximum. The next head is the last
** renumbered entry, so a run that pushed its followers is followed. */
static void PPDict_Pte_Repair(_PP_DICT *d, u16 maxPos) {
  u32 head = 0;
  while (head + 1 < d->pHeader->nCount) {
    const _PP_DICT_ENTRY *h = PPDict_Pte_At(d, head);
    const u16 top = h->nPos;
    u32 next = top, j = head + 1, last = PP_DICT_NONE;
    while (j < d->pHeader->nCount && PPDict_Pte_At(d, j)->nPos <= top &&
           PPDict_Pte_HasKey(d, j, PPDict_Pte_Key(d, h), h->nKeyLen)) {
      if (next + 1 > maxPos) {
        PPDict_DelItem(d, j);
        continue;
      }
      PPDict_Pte_At(d, j)->nPos = (u16)++next;
      last = j++;
    }
    head = last != PP_DICT_NONE ? last : head + 1;
  }
}

u32 PPDict_Sort(_PP_DICT *pDict, u16 maxPos) {
  if (!PPDict_IsValidDict(pDict) || pDict->pHeader->nCount < 2) return 1;
  KQGnuQsort_s(pDict->pIndex, pDict->pHeader->nCount, sizeof(_PP_DICT_ENTRY), PPDict_Pte_CompareEntries,
               pDict->pPool);
  PPDict_Pte_Repair(pDict, maxPos);
  return 1;
}

u32 PPDict_SetItem(_PP_DICT *pDict, u32 index, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen,
                   u16 pos, u16 maxPos, u32 *pFound) {
  /* An index of the dictionary. */
  const u32 n = PPDict_GetItemTotal(pDict);
  if (index >= n) return PP_DICT_BAD_INDEX;
  /* Lengths and positions in range. */
  if (!PPDict_Pte_Lengths(key, keyLen, value, valueLen, pos, maxPos)) return PP_DICT_BAD_LENGTH;
  /* Lengths are explicit here as everywhere else. */
  _PP_DICT_ENTRY *e = PPDict_Pte_At(pDict, index);
  if (e->nPos == pos && PPDict_Pte_HasKey(pDict, index, key, keyLen) &&
      PPDict_Pte_HasValue(pDict, index, value, valueLen)) {
    e->nFlags &= (u16)~PP_DICT_FLAG_SYSTEM;
    return PP_DICT_UNCHANGED;
  }
  /* No other entry with the same key and value. */
  for (u32 i = 0; i < n; i++) {
    if (i != index && PPDict_Pte_HasKey(pDict, i, key, keyLen) && PPDict_Pte_HasValue(pDict, i, value, valueLen)) {
      if (pFound) *pFound = i;
      return PP_DICT_EXISTS;
    }
  }
  /* A failed re-add must not lose the entry: it goes back to its
  ** old index. */
  if (!PPDict_Pte_PoolTakes(pDict, keyLen, valueLen)) return PP_DICT_NO_ROOM;
  const _PP_DICT_ENTRY old = *e;
  PPDict_DelItem(pDict, index);
  u32 r = PPDict_AddItem(pDict, key, keyLen, value, valueLen, pos, maxPos, 0, nullptr);
  if (r != PP_DICT_OK) {
    _PP_DICT_HEADER *h = pDict->pHeader;
    memmove(PPDict_Pte_At(pDict, index + 1), PPDict_Pte_At(pDict, index),
            (size_t)(h->nCount - index) * sizeof(_PP_DICT_ENTRY));
    *PPDict_Pte_At(pDict, index) = old;
    h->nCount++;
  }
  return r;
}
