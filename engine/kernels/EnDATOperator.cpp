/*
** English trie search: exact lookups and the depth-first walk over
** alternative lists into the result heap.
*/
#include "EnDATOperator.h"

#include <string.h>

#include "EnDict.h"

static_assert(EN_WALK_DEPTH == EN_DICT_WORD_STEPS, "node strings reach as deep as the walk");

/* Completions in mode 0 pay this much on top of their share of the length. */
#define EN_COMPLETION_COST 20u

/* One level of the walk: the node reached after d characters and the
** candidate of position d being looked at. */
struct _EN_WALK_LEVEL {
  u32 nNode; /* trie node after d characters */
  u32 nCost; /* path cost up to it */
  u32 nNext; /* index of the candidate in hand */
  u32 bBack; /* 1: the walk went down into that candidate and is back */
};

static u32 EnDATOperator_Pte_Add(u32 a, u32 b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

/* ---- Lifecycle ---- */

u32 EnDATOperator_GetInstanceSize(void) { return EN_DAT_OPERATOR_SIZE; }

_EN_DAT_OPERATOR *EnDATOperator_Initialize(void *pMemory, void *pOwner) {
  if (!pMemory) return nullptr;
  _EN_DAT_OPERATOR *op = (_EN_DAT_OPERATOR *)pMemory;
  memset(op, 0, sizeof *op);
  op->pOwner = pOwner;
  return op;
}

void EnDATOperator_AddSystemDictData(_EN_DAT_OPERATOR *pOp, const _EN_DAT_NODE *pNodes, u32 count) {
  if (!pOp) return;
  const bool ok = pNodes && count > EN_SYSTEM_ROOT;
  pOp->pNodes = ok ? pNodes : nullptr;
  pOp->nNodes = ok ? count : 0;
}

void EnDATOperator_ResetResuiltHeap(_EN_DAT_OPERATOR *pOp, _EN_HEAP *pHeap) {
  if (!pOp) return;
  pOp->pHeap = pHeap;
  EnHeap_Reset(pHeap);
}

int EnDATOperator_CompareResult(const void *a, const void *b, const void *) {
  const u32 x = ((const _EN_RESULT *)a)->nCost, y = ((const _EN_RESULT *)b)->nCost;
  return x > y ? 1 : x < y ? -1 : 0;
}

void EnDATOperator_InitResultHeap(_EN_HEAP *pHeap, _EN_RESULT *pItems, u32 capacity) {
  EnHeap_Initialize(pHeap, pItems, capacity, sizeof(_EN_RESULT), EnDATOperator_CompareResult, nullptr);
}

/* ---- Exact lookups ---- */

u32 EnDATOperator_DAT_FindNode(const _EN_DAT_OPERATOR *pOp, const u8 *word, u8 length) {
  return pOp ? EnDict_Nodes_Find(pOp->pNodes, pOp->nNodes, word, length) : 0;
}

u8 EnDATOperator_Search_ExactString(const _EN_DAT_OPERATOR *pOp, const u8 *word, u8 length) {
  const u32 node = EnDATOperator_DAT_FindNode(pOp, word, length);
  return node ? pOp->pNodes[node].nCost : 0;
}

u8 EnDATOperator_DAT_GetNodeString(const _EN_DAT_OPERATOR *pOp, u32 node, u8 *pOut, u8 max) {
  return pOp ? EnDict_Nodes_GetString(pOp->pNodes, pOp->nNodes, node, pOut, max) : 0;
}

u8 EnDATOperator_DAT_GetDecode(u32 code) { return EnLayout_Char(code); }

/* ---- The walk ---- */

/* The cost of a word the walk reached at level d (its d + 1 characters
** cover the typed positions) and the typed position it ends at. */
static u32 EnDATOperator_Pte_WordCost(u32 mode, u32 path, u32 w, u32 d, u32 wholeEnd, u32 tag, u32 endAdjust,
                                      u8 *pEnd) {
  if (mode == EN_SEARCH_MODE_SPLIT) {
    *pEnd = (u8)(d + tag + endAdjust + 1);
    return EnDATOperator_Pte_Add(path, w);
  }
  *pEnd = (u8)wholeEnd;
  u32 cost = EnDATOperator_Pte_Add(path, w);
  if (mode == EN_SEARCH_MODE_WORD && d >= wholeEnd) {
    /* A completion: its share grows with the characters past the typed
    ** string. An end of 0 (an adjustment that wraps) counts as 1. */
    const u32 end = wholeEnd ? wholeEnd : 1;
    cost = EnDATOperator_Pte_Add(cost, w * (d + 1) / (5 * end) + EN_COMPLETION_COST);
  }
  return cost;
}

static u32 EnDATOperator_Pte_RootCost(const _EN_HEAP *h) { return ((const _EN_RESULT *)h->pItems)->nCost; }

u32 EnDATOperator_Search_StartItem(_EN_DAT_OPERATOR *pOp, u32 mode, u8 tag, u32 endAdjust, u8 minDepth,
                                   const _EN_SEARCH_INPUT *pInput) {
  if (!pOp || !pOp->pNodes || !pOp->pHeap || !pInput) return 0;
  _EN_HEAP *heap = pOp->pHeap;
  if (heap->nCapacity == 0 || heap->nItemSize != sizeof(_EN_RESULT)) return 0;
  if (pInput->nLength == 0 || pInput->nLength > EN_WALK_DEPTH || !pInput->pCounts || !pInput->ppItems)
    return 0;
  const u32 length = (u32)pInput->nLength;
  for (u32 i = 0; i < length; i++)
    if (pInput->pCounts[i] && !pInput->ppItems[i]) return 0;
  const _EN_DAT_NODE *nodes = pOp->pNodes;
  const u32 count = pOp->nNodes;
  const bool split = mode == EN_SEARCH_MODE_SPLIT;
  const u32 wholeEnd = (tag + endAdjust + length) & 0xFFu;

  _EN_WALK_LEVEL level[EN_WALK_DEPTH];
  level[0] = {EN_SYSTEM_ROOT, 0, 0, 0};
  u32 steps = 0, d = 0;
  for (;;) {
    _EN_WALK_LEVEL *lv = &level[d];
    /* Past the typed string every character completes the word. */
    const u32 candidates = d < length ? pInput->pCounts[d] : EN_CODE_COUNT;
    bool down = false;
    while (lv->nNext < candidates) {
      u32 code = lv->nNext, extra = 0;
      if (d < length) {
        code = pInput->ppItems[d][lv->nNext].nCode;
        extra = pInput->ppItems[d][lv->nNext].nCost;
      }
      const bool back = lv->bBack != 0;
      lv->bBack = 0;
      if (!back) steps = EnDATOperator_AddSteps(steps, 1);
      const u32 child = EnLayout_Child(nodes, count, lv->nNode, code);
      if (!child) {
        lv->nNext++;
        continue;
      }
      const _EN_DAT_NODE *c = &nodes[child];
      const u32 w = split ? c->nCost2 : c->nCost;
      const u32 best = split ? c->nMinCost2 : c->nMinCost;
      const u32 path = EnDATOperator_Pte_Add(lv->nCost, extra);
      if (!back) {
        /* Nothing below can enter: no word of the mode, or none cheap
        ** enough for a full heap. The cheapest word below costs at least
        ** what the subtree's lowest word cost would cost here (the share of
        ** a completion only grows with depth), and a word enters only
        ** below the root, which never rises: passing over the subtree
        ** loses nothing. */
        u8 unused;
        if ((best == EN_NO_WORD_BELOW && w == 0) ||
            (EnHeap_IsFull(heap) &&
             EnDATOperator_Pte_WordCost(mode, path, best, d, wholeEnd, tag, endAdjust, &unused) >=
                 EnDATOperator_Pte_RootCost(heap))) {
          lv->nNext++;
          continue;
        }
        /* Children first; the word itself on the way back. The deepest
        ** level takes no children: no word is longer than the stack. */
        if (c->nBase != 0 && d + 1 < EN_WALK_DEPTH) {
          lv->bBack = 1;
          level[d + 1] = {child, path, 0, 0};
          d++;
          down = true;
          break;
        }
      }
      if (w != 0 && (d + 1 >= length || (split && d >= minDepth))) {
        u8 end = 0;
        const u32 cost = EnDATOperator_Pte_WordCost(mode, path, w, d, wholeEnd, tag, endAdjust, &end);
        /* Against the root by the cost the word would be kept at: a
        ** completion's extra share must not let it push out a cheaper
        ** result. */
        if (!EnHeap_IsFull(heap) || cost < EnDATOperator_Pte_RootCost(heap)) {
          _EN_RESULT *r = (_EN_RESULT *)EnHeap_GetEndPoint(heap);
          r->nCost = cost;
          r->nNode = child;
          r->nTag = tag;
          r->nEnd = end;
          r->aReserved[0] = r->aReserved[1] = 0;
          EnHeap_ExtendItem(heap);
        }
      }
      lv->nNext++;
    }
    if (down) continue;
    if (d == 0) break;
    d--;
  }
  return steps;
}
