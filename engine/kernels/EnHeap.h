/*
** A bounded binary heap of fixed-size items in caller memory, for the
** English search's results (the cheapest words kept, the dearest at the
** root so that it can be pruned against and dropped) and the English
** splitter's sentences (the best first).
**
** The order is the caller's comparison: compare(a, b, context) > 0 when a
** belongs nearer the root than b, 0 when either may stand there. Nothing
** else is known of an item.
**
** Items: an array of nCapacity + 2 items of nItemSize bytes. Slots 0 ..
** nCount - 1 hold the heap; slot nCount (EnHeap_GetEndPoint, at most
** slot nCapacity) is where the caller builds the next item before it adds
** it; slot nCapacity + 1 is the heap's own room for the item on the move.
** So adding to a full heap may drop the root first without losing the new
** item.
**
** Owns nothing, allocates nothing; one thread per heap.
*/
#ifndef ENHEAP_H
#define ENHEAP_H

#include "KQTypes.h"

/* > 0: a nearer the root than b; < 0: b nearer; 0: either. */
typedef int (*EN_HEAP_COMPARE)(const void *a, const void *b, const void *pContext);

#define EN_HEAP_REPLACE_ROOT 0u    /* a full heap drops its root for the new item */
#define EN_HEAP_REPLACE_TRACKED 1u /* a full heap overwrites the tracked item */

struct _EN_HEAP {
  u32 nCapacity;              /* items the heap keeps */
  u32 nCount;                 /* 0 .. nCapacity */
  u8 *pItems;                 /* nCapacity + 2 items, the caller's */
  const void *pContext;       /* handed to every comparison */
  u32 nItemSize;              /* bytes per item, above 0 */
  u32 nTracked;               /* the item replace mode 1 overwrites; the caller sets it */
  EN_HEAP_COMPARE pfnCompare; /* the order */
};
static_assert(sizeof(_EN_HEAP) == 40, "heap record");

/* Binds the items (room for capacity + 2) and the order; empty. */
void EnHeap_Initialize(_EN_HEAP *pHeap, void *pItems, u32 capacity, u32 itemSize, EN_HEAP_COMPARE compare,
                       const void *pContext);
/* Empty again; the tracked index back to 0. */
void EnHeap_Reset(_EN_HEAP *pHeap);
bool EnHeap_IsFull(const _EN_HEAP *pHeap);
/* Item i of the heap's array (the root is item 0); null beyond the count. */
void *EnHeap_GetItem(const _EN_HEAP *pHeap, u32 i);
/* The slot after the last item, where the next item is built. */
void *EnHeap_GetEndPoint(const _EN_HEAP *pHeap);

/* Adds the item built at the end point; a full heap first drops its root.
** Returns the count. */
u32 EnHeap_ExtendItem(_EN_HEAP *pHeap);
/* The same with a replace mode for a full heap: EN_HEAP_REPLACE_ROOT as
** above; EN_HEAP_REPLACE_TRACKED overwrites the tracked item when the new
** one does not compare below it (and then lets it rise), else drops the
** new item. A heap of capacity 0 keeps nothing. */
u32 EnHeap_ExtendItemBase(_EN_HEAP *pHeap, u32 replaceMode);
/* Removes the root; nothing when empty. */
void EnHeap_PopItem(_EN_HEAP *pHeap);
/* Takes the heap apart into sorted order: afterwards items 0 .. n - 1 of
** the array run from the one farthest from the root to the root (for the
** result heap, cheapest first) and the heap is empty. Returns n. */
u32 EnHeap_SortItems(_EN_HEAP *pHeap);

#endif
