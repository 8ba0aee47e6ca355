/*
** Context search and sort.
**
** The sort takes the median of the first, middle and last elements as its
** pivot, parks the pivot next to the end and partitions with two scans that
** both stop on elements equal to the pivot, which keeps runs of equal keys
** balanced. The smaller part is sorted next and the larger one pushed, so
** the stack never holds more than log2(count) ranges.
*/
#include "KQSort.h"

void *KQGnuBsearch_s(const void *pKey, const void *pBase, u32 nCount, u32 nSize,
                     KQ_COMPARE_FN pfnCompare, void *pContext) {
  if (!pBase || !pfnCompare) return nullptr;
  const u8 *base = (const u8 *)pBase;
  u32 lo = 0, hi = nCount;
  while (lo < hi) {
    u32 mid = lo + (hi - lo) / 2;
    const u8 *elem = base + (u64)mid * nSize;
    int c = pfnCompare(pContext, pKey, elem);
    if (c == 0) return const_cast<u8 *>(elem);
    if (c < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

static void KQSort_Pte_Swap(u8 *a, u8 *b, u64 size) {
  if (a == b) return;
  while (size--) {
    u8 t = *a;
    *a++ = *b;
    *b++ = t;
  }
}

void KQGnuQsort_s(void *pBase, u64 nCount, u64 nSize, KQ_COMPARE_FN pfnCompare, void *pContext) {
  if (!pBase || !pfnCompare || nCount < 2 || nSize == 0) return;
  u8 *base = (u8 *)pBase;
  struct Range {
    u64 lo, hi; /* inclusive */
  } stack[64];
  int depth = 0;
  u64 lo = 0, hi = nCount - 1;
#define AT(i) (base + (i) * nSize)
#define LESS(i, j) (pfnCompare(pContext, AT(i), AT(j)) < 0)
  for (;;) {
    if (hi > lo) {
      u64 mid = lo + (hi - lo) / 2;
      if (LESS(mid, lo)) KQSort_Pte_Swap(AT(mid), AT(lo), nSize);
      if (LESS(hi, mid)) {
        KQSort_Pte_Swap(AT(hi), AT(mid), nSize);
        if (LESS(mid, lo)) KQSort_Pte_Swap(AT(mid), AT(lo), nSize);
      }
      if (hi - lo < 3) {
        /* Two or three elements are in order now. */
        hi = lo;
        continue;
      }
      /* lo <= pivot <= hi: both ends act as sentinels for the scans. */
      u64 pivot = hi - 1;
      KQSort_Pte_Swap(AT(mid), AT(pivot), nSize);
      u64 i = lo, j = pivot;
      for (;;) {
        while (LESS(++i, pivot)) {
        }
        while (LESS(pivot, --j)) {
        }
        if (i >= j) break;
        KQSort_Pte_Swap(AT(i), AT(j), nSize);
      }
      KQSort_Pte_Swap(AT(i), AT(pivot), nSize);
      /* [lo, i-1] <= pivot <= [i+1, hi] */
      u64 leftLo = lo, leftHi = i - 1, rightLo = i + 1, rightHi = hi;
      if (leftHi - leftLo < rightHi - rightLo) {
        stack[depth++] = {rightLo, rightHi};
        lo = leftLo;
        hi = leftHi;
      } else {
        stack[depth++] = {leftLo, leftHi};
        lo = rightLo;
        hi = rightHi;
      }
      continue;
    }
    if (depth == 0) break;
    depth--;
    lo = stack[depth].lo;
    hi = stack[depth].hi;
  }
#undef LESS
#undef AT
}
