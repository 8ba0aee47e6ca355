/*
** Binary search and quicksort that pass a context to the comparator, so
** that tables of offsets can be searched and sorted relative to a pool
** without global state. Neither allocates; the sort uses an explicit stack
** of pending ranges instead of recursion.
*/
#ifndef KQSORT_H
#define KQSORT_H

#include "KQTypes.h"

/* Returns < 0 when the first argument sorts before the second. */
typedef int (*KQ_COMPARE_FN)(void *pContext, const void *pFirst, const void *pSecond);

/* Some element comparing equal to the key (not necessarily the first of a
** run of equals), or null. Zero elements: null without calling compare. */
void *KQGnuBsearch_s(const void *pKey, const void *pBase, u32 nCount, u32 nSize,
                     KQ_COMPARE_FN pfnCompare, void *pContext);

/* Sorts in place; not stable. */
void KQGnuQsort_s(void *pBase, u64 nCount, u64 nSize, KQ_COMPARE_FN pfnCompare, void *pContext);

#endif
