/*
** The bounded heap: adding with its two replace modes, dropping the root,
** and sorting in place.
*/
#include "EnHeap.h"

#include <string.h>

static u8 *EnHeap_Pte_At(const _EN_HEAP *h, u32 i) { return h->pItems + (size_t)i * h->nItemSize; }

/* The slot behind the end point: the item on the move while holes shift. */
static u8 *EnHeap_Pte_Spare(const _EN_HEAP *h) { return EnHeap_Pte_At(h, h->nCapacity + 1); }

void EnHeap_Initialize(_EN_HEAP *pHeap, void *pItems, u32 capacity, u32 itemSize, EN_HEAP_COMPARE compare,
                       const void *pContext) {
  if (!pHeap) return;
  pHeap->nCapacity = pItems && itemSize && compare ? capacity : 0;
  pHeap->nCount = 0;
  pHeap->pItems = (u8 *)pItems;
  pHeap->pContext = pContext;
  pHeap->nItemSize = itemSize;
  pHeap->nTracked = 0;
  pHeap->pfnCompare = compare;
}

void EnHeap_Reset(_EN_HEAP *pHeap) {
  if (!pHeap) return;
  pHeap->nCount = 0;
  pHeap->nTracked = 0;
}

bool EnHeap_IsFull(const _EN_HEAP *pHeap) { return !pHeap || pHeap->nCount >= pHeap->nCapacity; }

void *EnHeap_GetItem(const _EN_HEAP *pHeap, u32 i) {
  return pHeap && i < pHeap->nCount ? EnHeap_Pte_At(pHeap, i) : nullptr;
}

void *EnHeap_GetEndPoint(const _EN_HEAP *pHeap) {
  return pHeap && pHeap->pItems ? EnHeap_Pte_At(pHeap, pHeap->nCount) : nullptr;
}

/* The spare item rises from slot i while its parent compares below it. */
static void EnHeap_Pte_Rise(_EN_HEAP *h, u32 i) {
  const u8 *item = EnHeap_Pte_Spare(h);
  while (i > 0) {
    const u32 parent = (i - 1) / 2;
    if (h->pfnCompare(EnHeap_Pte_At(h, parent), item, h->pContext) >= 0) break;
    memcpy(EnHeap_Pte_At(h, i), EnHeap_Pte_At(h, parent), h->nItemSize);
    i = parent;
  }
  memcpy(EnHeap_Pte_At(h, i), item, h->nItemSize);
}

u32 EnHeap_ExtendItemBase(_EN_HEAP *pHeap, u32 replaceMode) {
  if (!pHeap || pHeap->nCapacity == 0) return 0;
  _EN_HEAP *h = pHeap;
  /* The new item leaves the end point first: dropping the root moves the
  ** last item, never the end point, but the rise below writes there. */
  memcpy(EnHeap_Pte_Spare(h), EnHeap_Pte_At(h, h->nCount), h->nItemSize);
  if (h->nCount >= h->nCapacity) {
    if (replaceMode == EN_HEAP_REPLACE_TRACKED) {
      if (h->nTracked >= h->nCount) return h->nCount;
      if (h->pfnCompare(EnHeap_Pte_Spare(h), EnHeap_Pte_At(h, h->nTracked), h->pContext) < 0)
        return h->nCount;
      /* Not below the item it replaces: rising restores the order. */
      EnHeap_Pte_Rise(h, h->nTracked);
      return h->nCount;
    }
    EnHeap_PopItem(h);
  }
  EnHeap_Pte_Rise(h, h->nCount);
  return ++h->nCount;
}

u32 EnHeap_ExtendItem(_EN_HEAP *pHeap) { return EnHeap_ExtendItemBase(pHeap, EN_HEAP_REPLACE_ROOT); }

void EnHeap_PopItem(_EN_HEAP *pHeap) {
  if (!pHeap || pHeap->nCount == 0) return;
  _EN_HEAP *h = pHeap;
  const u32 n = --h->nCount;
  if (n == 0) return;
  /* The hole sinks towards the child nearer the root (the left one unless
  ** the right one compares above it) until the last item may stand in it.
  ** The last item's slot n is never a child below n, so it stays put. */
  const u8 *last = EnHeap_Pte_At(h, n);
  u32 hole = 0;
  for (;;) {
    u32 child = 2 * hole + 1;
    if (child >= n) break;
    if (child + 1 < n && h->pfnCompare(EnHeap_Pte_At(h, child + 1), EnHeap_Pte_At(h, child), h->pContext) > 0)
      child++;
    if (h->pfnCompare(last, EnHeap_Pte_At(h, child), h->pContext) >= 0) break;
    memcpy(EnHeap_Pte_At(h, hole), EnHeap_Pte_At(h, child), h->nItemSize);
    hole = child;
  }
  memcpy(EnHeap_Pte_At(h, hole), last, h->nItemSize);
}

u32 EnHeap_SortItems(_EN_HEAP *pHeap) {
  if (!pHeap || pHeap->nCapacity == 0) return 0;
  const u32 n = pHeap->nCount;
  /* Each root goes to the slot the shrinking heap gives up. */
  while (pHeap->nCount > 0) {
    memcpy(EnHeap_Pte_Spare(pHeap), EnHeap_Pte_At(pHeap, 0), pHeap->nItemSize);
    EnHeap_PopItem(pHeap);
    memcpy(EnHeap_Pte_At(pHeap, pHeap->nCount), EnHeap_Pte_Spare(pHeap), pHeap->nItemSize);
  }
  pHeap->nTracked = 0;
  return n;
}
