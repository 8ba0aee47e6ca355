/*
** The syllable lattice: nodes, path costs, incremental re-split and chosen
** syllables.
**
** A call of PYSplit_Process gets the whole key string again. It keeps the
** nodes before the first changed key, splits the new ones (PYSplitVariant.cpp)
** and then settles the lattice from the lowest node any input touched: the
** key before the first change, the old or new converted end, the first
** chosen syllable that differs, or, for corrected syllables, the old or new
** caret. Settling walks the nodes in key order; each node is validated (its
** path cost, the on-path marks of the syllables ending there, its back
** links) or, inside a chosen syllable, fixed, and its corrected syllables
** are computed once its own cost is known. Last, the fore index (what
** continues from each node, read by the forward matcher) is derived from
** the on-path marks of the settled nodes.
**
** Every quantity a node holds is a function of the nodes before it, its own
** split data, the split data of the next node and the call's inputs; the
** walk computes them in that order. Nothing depends on the order in which
** earlier calls arrived, so typing, Backspace, caret moves and edits give
** the lattice a single call would build (tests check it).
**
** Costs: 0 per full or partial syllable, 1 per initial-only syllable, 256
** per key no syllable covers; a separator costs nothing. Corrected
** syllables never enter the cost, and neither do the node-type bits for
** corrections and self-standing keys: a cost depends only on split data,
** so corrections can be computed from settled costs without a cycle.
*/
#include "PYSplit.h"

#include <string.h>

#include "KQInstSize.h"
#include "PYSplitInt.h"

/* ---- Layout ---- */

/* Bytes of a node buffer of n nodes; GetInstanceSize and Initialize both
** size the buffer through this, so they agree. */
static u64 PYSplit_Pte_Layout(u32 nodes) { return KQ_Align8((u64)nodes * sizeof(_PY_SPLIT_NODE)); }

u32 PYSplit_GetInstanceSize(u32 level) {
  u32 nodes = KQInstSize_GetInputMaxLen(level);
  if (nodes > PY_SPLIT_KEY_MAX) nodes = PY_SPLIT_KEY_MAX;
  return (u32)PYSplit_Pte_Layout(nodes);
}

/* ---- Lifecycle ---- */

static void PYSplit_Pte_SetStrategies(_PY_SPLIT_CONTEXT *c) {
  const _PY_KEYMAP_SCHEME *s = PYPinyin_GetScheme(c->pPinyin);
  c->nSchemeId = s ? s->nId : 0;
  c->nStrategyA = c->nSchemeId == PY_SCHEME_FULL_PINYIN;
  c->nStrategyB = c->nSchemeId == PY_SCHEME_NINE_KEY;
}

u32 PYSplit_Initialize(_PY_SPLIT_CONTEXT *pCtx, _PY_PINYIN *pPinyin, const _KQ_ENGINE_OPTION *pOption,
                       void *pNodeBuffer, u32 nBufferSize) {
  if (!pCtx || !pPinyin || !pPinyin->pData || !pOption || !pNodeBuffer) return 0;
  if ((uintptr_t)pNodeBuffer % alignof(_PY_SPLIT_NODE)) return 0;
  u32 capacity = 0;
  while (capacity < PY_SPLIT_KEY_MAX && PYSplit_Pte_Layout(capacity + 1) <= nBufferSize) capacity++;
  if (capacity == 0) return 0;
  memset(pCtx, 0, sizeof *pCtx);
  pCtx->pPinyin = pPinyin;
  pCtx->pOption = pOption;
  pCtx->pNode = (_PY_SPLIT_NODE *)pNodeBuffer;
  pCtx->nNodeCapacity = (u8)capacity;
  /* Nodes are cleared link by link through their masks from then on. */
  memset(pNodeBuffer, 0, (size_t)capacity * sizeof(_PY_SPLIT_NODE));
  pCtx->nCortCaret = PY_SPLIT_NODE_NONE;
  _PY_KEYMAP_SCHEME full = {};
  full.nId = PY_SCHEME_FULL_PINYIN;
  PYSplit_SetScheme(pCtx, &full);
  PYSplit_SetCortPinMaxNum(pCtx, pOption->nCorrection, pOption->nPlatformMode);
  return 1;
}

u32 PYSplit_SetScheme(_PY_SPLIT_CONTEXT *pCtx, const _PY_KEYMAP_SCHEME *pScheme) {
  if (!pCtx || !pCtx->pPinyin) return 0;
  u32 r = PYPinyin_SetScheme(pCtx->pPinyin, pScheme);
  /* A refused record leaves full Pinyin current: follow what is current. */
  PYSplit_Pte_SetStrategies(pCtx);
  return r;
}

void PYSplit_SetStrategy(_PY_SPLIT_CONTEXT *pCtx, u32 strategy) {
  if (!pCtx) return;
  if (strategy == 2) {
    pCtx->nStrategyA = 0;
    pCtx->nStrategyB = 0;
  } else if (strategy == 1) {
    pCtx->nStrategyA = 1;
    pCtx->nStrategyB = 0;
  } else if (strategy == 0) {
    pCtx->nStrategyA = 0;
    pCtx->nStrategyB = 1;
  }
}

void PYSplit_SetCortPinMaxNum(_PY_SPLIT_CONTEXT *pCtx, u32 correction, u32 moreCorrections) {
  if (!pCtx) return;
  static const u8 more[4] = {1, 1, 2, 2};
  for (u32 n = 0; n < PY_SPLIT_KEY_MAX; n++) {
    if (!correction) {
      pCtx->aCortLimit[n] = 0;
    } else if (moreCorrections) {
      pCtx->aCortLimit[n] = n < 4 ? more[n] : 3;
    } else {
      pCtx->aCortLimit[n] = 1;
    }
  }
}

void PYSplit_Reset(_PY_SPLIT_CONTEXT *pCtx) {
  if (pCtx) pCtx->nNodeCount = 0;
}

void PYSplit_Terminate(_PY_SPLIT_CONTEXT *) {}

/* ---- Nodes ---- */

static void PYSplit_Pte_ClearNode(_PY_SPLIT_CONTEXT *c, u32 i) {
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
  for (u32 w = 0; w < PY_SPLIT_LINK_WORDS; w++) {
    u64 m = n->aMatchMask[w] | n->aForeMask[w];
    while (m) {
      u32 id = w * 64 + (u32)__builtin_ctzll(m);
      m &= m - 1;
      memset(&n->aLink[id], 0, sizeof n->aLink[id]);
    }
    n->aMatchMask[w] = 0;
    n->aForeMask[w] = 0;
  }
  n->nKeyStringCount = 0;
  n->nNodeType = 0;
  n->nPathType = 0;
  n->nPathCost = PY_SPLIT_COST_NONE;
  memset(n->aLengthHit, 0, sizeof n->aLengthHit);
  n->nBackLinkCount = 0;
  n->nSuperJianpinCount = 0;
  n->nSyllableMin = 255;
  n->nSyllableMax = 0;
}

static u32 PYSplit_Pte_IsSeparator(const _PY_SPLIT_CONTEXT *c, u32 i) {
  return c->pNode[i].nNodeType == PY_SPLIT_TYPE_SEPARATOR;
}

/* Nearest node at or before i that is no separator; 255 when none. */
static u8 PYSplit_Pte_SkipSplitNodes(const _PY_SPLIT_CONTEXT *c, int i) {
  while (i >= 0 && PYSplit_Pte_IsSeparator(c, (u32)i)) i--;
  return i < 0 ? (u8)PY_SPLIT_NODE_NONE : (u8)i;
}

/* Nearest node at or after i that is no separator; the node count when none. */
static u8 PYSplit_Pte_ForeSkipSplitNodes(const _PY_SPLIT_CONTEXT *c, u32 i) {
  while (i < c->nNodeCount && PYSplit_Pte_IsSeparator(c, i)) i++;
  return (u8)(i < c->nNodeCount ? i : c->nNodeCount);
}

/* ---- Costs ---- */

/* 1 when the partial match of a syllable ending at i with start b counts:
** it does not when the next key continues its spelling, nor, without
** strategy A, when a syllable ends at the next node. */
static u32 PYSplit_Pte_PartialCounts(const _PY_SPLIT_CONTEXT *c, u32 i, int b) {
  if (i + 1 >= c->nNodeCount) return 1;
  const _PY_SPLIT_NODE *next = &c->pNode[i + 1];
  u32 len = (u32)((int)i + 1 - b);
  for (u32 k = 0; k < next->nKeyStringCount; k++) {
    if (strnlen(next->aKeyString[k], PY_SPLIT_KEY_STRING_LEN) == len) return 0;
  }
  return c->nStrategyA || !(next->nNodeType & PY_SPLIT_TYPE_SYLLABLE);
}

/* No full, initial-only or partial syllable ends at the next node. */
static u32 PYSplit_Pte_OpenEnd(const _PY_SPLIT_CONTEXT *c, u32 i) {
  return i + 1 >= c->nNodeCount || !(c->pNode[i + 1].nNodeType & PY_SPLIT_TYPE_SYLLABLE);
}

static u32 PYSplit_Pte_UncoveredCost(const _PY_SPLIT_CONTEXT *c, u32 i) {
  if (i <= c->nConvertedEnd) return PY_SPLIT_COST_UNMATCHED;
  u32 v = c->pNode[i - 1].nPathCost + PY_SPLIT_COST_UNMATCHED;
  return v > 0xFFFE ? 0xFFFE : v;
}

static void PYSplit_Pte_SetNodeMinJianpinNum(_PY_SPLIT_CONTEXT *c, u32 i) {
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
  if (PYSplit_Pte_IsSeparator(c, i)) {
    n->nPathCost = (u16)(i <= c->nConvertedEnd ? 0 : c->pNode[i - 1].nPathCost);
    return;
  }
  u32 best = 0xFFFFFFFFu;
  if (n->nNodeType & PY_SPLIT_TYPE_SYLLABLE) {
    int m = c->nMatchBegin;
    /* Strategy B: an initial that ends the input (or is followed by no
    ** syllable) is free. */
    u32 initial = (c->nStrategyB && PYSplit_Pte_OpenEnd(c, i)) ? 0 : 1;
    PYSplit_Pte_EachId(n->aMatchMask, PYSplit_Pte_PinyinTotal(c), [&](u32 id) {
      const _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
      if (l->nMatchFlags & PY_MATCH_FULL) {
        int b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_FULL]);
        if (b + 1 >= m && PYSplit_Pte_Cost(c, b) < best) best = PYSplit_Pte_Cost(c, b);
      }
      if (l->nMatchFlags & PY_MATCH_INITIAL) {
        int b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_INITIAL]);
        if (b + 1 >= m && PYSplit_Pte_Cost(c, b) + initial < best) best = PYSplit_Pte_Cost(c, b) + initial;
      }
      if (l->nMatchFlags & PY_MATCH_PARTIAL) {
        int b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_PARTIAL]);
        if (b + 1 >= m && PYSplit_Pte_PartialCounts(c, i, b) && PYSplit_Pte_Cost(c, b) < best)
          best = PYSplit_Pte_Cost(c, b);
      }
    });
  }
  if (best == 0xFFFFFFFFu) best = PYSplit_Pte_UncoveredCost(c, i);
  n->nPathCost = (u16)(best > 0xFFFE ? 0xFFFE : best);
}

static u8 PYSplit_Pte_Inc(u8 v) { return v >= 254 ? (u8)255 : (u8)(v + 1); }

static void PYSplit_Pte_SetPhraseLenRange(_PY_SPLIT_CONTEXT *c, u32 i) {
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
  u32 e = c->nConvertedEnd;
  n->nSyllableMin = 255;
  n->nSyllableMax = 0;
  if (i < e) return;
  u32 sep = PYSplit_Pte_IsSeparator(c, i);
  if (i == e) {
    n->nSyllableMin = n->nSyllableMax = sep ? 0 : 1;
    return;
  }
  const _PY_SPLIT_NODE *prev = &c->pNode[i - 1];
  if (sep) {
    n->nSyllableMin = prev->nSyllableMin;
    n->nSyllableMax = prev->nSyllableMax;
    return;
  }
  u32 any = 0;
  for (u32 k = 1; k <= 7 && k <= i + 1; k++) {
    if (!n->aLengthHit[k]) continue;
    u32 first = i - k + 1;
    if (first < e) continue;
    any = 1;
    if (first == e) {
      n->nSyllableMin = 1;
      if (n->nSyllableMax < 1) n->nSyllableMax = 1;
    } else {
      const _PY_SPLIT_NODE *b = &c->pNode[first - 1];
      u8 lo = PYSplit_Pte_Inc(b->nSyllableMin), hi = b->nSyllableMax == 255 ? 255 : (u8)(b->nSyllableMax + 1);
      if (lo < n->nSyllableMin) n->nSyllableMin = lo;
      if (hi > n->nSyllableMax) n->nSyllableMax = hi;
    }
  }
  if (!any) {
    n->nSyllableMin = PYSplit_Pte_Inc(prev->nSyllableMin);
    n->nSyllableMax = prev->nSyllableMax == 255 ? 255 : (u8)(prev->nSyllableMax + 1);
  }
}

/* A full list takes no more: further distinct links are dropped. */
static void PYSplit_Pte_AppendBackLink(_PY_SPLIT_NODE *n, u8 lead, u8 type, int b, u8 mask) {
  _PY_SPLIT_BACK_LINK l = {lead, type, b < 0 ? (u8)PY_SPLIT_NODE_NONE : (u8)b, mask};
  for (u32 k = 0; k < n->nBackLinkCount; k++) {
    if (memcmp(&n->aBackLink[k], &l, sizeof l) == 0) return;
  }
  if (n->nBackLinkCount < PY_SPLIT_BACK_LINK_MAX) n->aBackLink[n->nBackLinkCount++] = l;
}

/* ---- Path validation ---- */

static void PYSplit_Pte_MarkSelf(_PY_SPLIT_CONTEXT *c, u32 i) {
  if (c->nSchemeId == PY_SCHEME_NINE_KEY && !PYSplit_Pte_IsSeparator(c, i)) {
    c->pNode[i].nNodeType |= PY_SPLIT_TYPE_SELF;
    c->pNode[i].nPathType |= PY_SPLIT_TYPE_SELF;
  }
}

/* The path marks of node i. Returns 1 when an on-path bit changed; *pCort
** is set when the node's corrected syllables changed. */
static u32 PYSplit_Pte_ValidateNodePath(_PY_SPLIT_CONTEXT *c, u32 i, u32 *pCort) {
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
  const _PY_PINYIN *p = c->pPinyin;
  /* The key as typed, nothing fixed. */
  c->aEffectiveKey[i] = c->aKey[i];
  c->aFixedMark[i] = 0;
  c->aFixedBegin[i] = PY_SPLIT_NODE_NONE;
  n->nPathType = 0;
  n->nBackLinkCount = 0;
  memset(n->aLengthHit, 0, sizeof n->aLengthHit);
  /* The node's path cost, then the corrections, which need it. */
  PYSplit_Pte_SetNodeMinJianpinNum(c, i);
  if (PYSplit_Pte_SetNodeCortData(c, i) && pCort) *pCort = 1;
  /* A key that spells no syllable matches only itself. */
  u32 total = PYSplit_Pte_PinyinTotal(c), changed = 0;
  if (!(n->nNodeType & (PY_SPLIT_TYPE_SYLLABLE | PY_SPLIT_TYPE_CORRECTED))) {
    PYSplit_Pte_SetPhraseLenRange(c, i);
    PYSplit_Pte_MarkSelf(c, i);
    return 0;
  }
  /* The reach of the node and its path cost. */
  u32 openEnd = PYSplit_Pte_OpenEnd(c, i);
  u32 cost = n->nPathCost, shuangpin = PYSplit_Pte_IsShuangpin(c);
  int m = c->nMatchBegin;
  /* The links of every syllable that ends here. */
  _PY_SPLIT_BACK_LINK aRestricted[PY_SPLIT_BACK_LINK_MAX * 2];
  u32 nRestricted = 0;
  PYSplit_Pte_EachId(n->aMatchMask, total, [&](u32 id) {
    _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
    u16 f = l->nMatchFlags, was = f;
    u8 lead = PYPinyin_GetLeadChar(p, (u16)id);
    if (f & PY_MATCH_FULL) {
      int b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_FULL]);
      u32 on = b + 1 >= m && PYSplit_Pte_Cost(c, b) == cost;
      f = on ? (u16)(f | PY_MATCH_PATH_FULL) : (u16)(f & ~PY_MATCH_PATH_FULL);
      if (on) {
        n->aLengthHit[i - b] = 1;
        n->nPathType |= PY_SPLIT_TYPE_FULL;
        PYSplit_Pte_AppendBackLink(n, lead, PY_LINK_FULL, b, PY_PRED_ANY);
      } else if (b >= 0 && b + 1 >= m && nRestricted + 2 <= PY_SPLIT_BACK_LINK_MAX * 2) {
        /* Restricted: reachable only through a self-standing or corrected
        ** key. They go behind the on-path links, so that a full list (every
        ** nine-key node stands for itself) drops them first. */
        if (b + 1 > m && (c->pNode[b].nNodeType & PY_SPLIT_TYPE_SELF))
          aRestricted[nRestricted++] = {lead, PY_LINK_FULL, (u8)b, PY_PRED_SELF};
        if (c->pNode[b].nNodeType & PY_SPLIT_TYPE_CORRECTED)
          aRestricted[nRestricted++] = {lead, PY_LINK_FULL, (u8)b, PY_PRED_CORRECTED};
      }
    }
    if (f & PY_MATCH_INITIAL) {
      int b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_INITIAL]);
      u32 on = 0, free = 0;
      if (b + 1 >= m) {
        u32 before = PYSplit_Pte_Cost(c, b);
        if (before + 1 == cost) {
          on = 1;
        } else if (c->nStrategyB && openEnd && before == cost) {
          on = free = 1;
        } else if (!shuangpin && b >= 0 && PYSplit_Pte_Lower(c->aEffectiveKey[i]) == 'h') {
          u16 k = PYSplit_Pte_Lower(c->aEffectiveKey[b]);
          if ((k == 'c' || k == 's' || k == 'z') && (b == 0 || PYSplit_Pte_Cost(c, b - 1) != 0)) on = 1;
        }
      }
      f &= (u16) ~(PY_MATCH_PATH_INITIAL | PY_MATCH_FREE_INITIAL);
      if (on) {
        f |= PY_MATCH_PATH_INITIAL | (free ? PY_MATCH_FREE_INITIAL : 0);
        n->aLengthHit[i - b] = 1;
        n->nPathType |= PY_SPLIT_TYPE_INITIAL;
        PYSplit_Pte_AppendBackLink(n, lead, PY_LINK_INITIAL, b, PY_PRED_ANY);
      }
    }
    if (f & PY_MATCH_PARTIAL) {
      int b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_PARTIAL]);
      u32 on = b + 1 >= m && PYSplit_Pte_PartialCounts(c, i, b) && (openEnd || c->nStrategyA) &&
               PYSplit_Pte_Cost(c, b) == cost;
      f = on ? (u16)(f | PY_MATCH_PATH_PARTIAL) : (u16)(f & ~PY_MATCH_PATH_PARTIAL);
      if (on) {
        n->aLengthHit[i - b] = 1;
        n->nPathType |= PY_SPLIT_TYPE_PARTIAL;
        PYSplit_Pte_AppendBackLink(n, lead, PY_LINK_PARTIAL, b, PY_PRED_ANY);
      }
    }
    if (f & PY_MATCH_CORRECTED) {
      int b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_CORRECTED]);
      if (b + 1 >= m) {
        n->nPathType |= PY_SPLIT_TYPE_CORRECTED;
        PYSplit_Pte_AppendBackLink(n, lead, PY_LINK_CORRECTED, b, PY_PRED_ANY);
      }
    }
    l->nMatchFlags = f;
    if ((was ^ f) &
        (PY_MATCH_PATH_FULL | PY_MATCH_PATH_INITIAL | PY_MATCH_PATH_PARTIAL | PY_MATCH_FREE_INITIAL))
      changed = 1;
  });
  for (u32 k = 0; k < nRestricted; k++) {
    const _PY_SPLIT_BACK_LINK &r = aRestricted[k];
    PYSplit_Pte_AppendBackLink(n, r.nLead, r.nType, r.nBegin, r.nPredMask);
  }
  /* The phrase lengths and the node's own mark. */
  PYSplit_Pte_SetPhraseLenRange(c, i);
  PYSplit_Pte_MarkSelf(c, i);
  return changed;
}

/* ---- Chosen syllables ---- */

/* Length of a chosen syllable's text in 8-bit letters; 0 when a unit does
** not fit a byte (such a text cannot name a split node). */
static u32 PYSplit_Pte_FixedText(const _PY_SPLIT_FIXED_ITEM *it, char *out) {
  u32 n = 0;
  while (n < PY_SPLIT_FIXED_TEXT_MAX && it->szText[n]) {
    if (it->szText[n] > 0xFF) return 0;
    out[n] = (char)PYSplit_Pte_Lower(it->szText[n]);
    n++;
  }
  out[n] = 0;
  return n;
}

static u32 PYSplit_Pte_TextLen(const _PY_SPLIT_FIXED_ITEM *it) {
  u32 n = 0;
  while (n < PY_SPLIT_FIXED_TEXT_MAX && it->szText[n]) n++;
  return n;
}

/* 1 when the item changes the lattice: its letters cover keys without
** attributes, all inside the lattice. */
static u32 PYSplit_Pte_FixedApplies(const _PY_SPLIT_CONTEXT *c, const _PY_SPLIT_FIXED_ITEM *it) {
  u32 n = PYSplit_Pte_TextLen(it);
  if (n == 0 || (u32)it->nFirstKey + n > c->nNodeCount) return 0;
  for (u32 k = it->nFirstKey; k < (u32)it->nFirstKey + n; k++) {
    if (c->aKeyAttr[k]) return 0;
  }
  return 1;
}

/* Marks the readings of one split node that the link at e already has. */
static void PYSplit_Pte_PinyinNodeFixed(_PY_SPLIT_CONTEXT *c, u16 splitNode, u32 s, u32 e) {
  const _PY_PINYIN *p = c->pPinyin;
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, e);
  u32 total = PYSplit_Pte_PinyinTotal(c);
  for (u16 d = PYPinyin_GetNodeDataIdBegin(p, splitNode); d < PYPinyin_GetNodeDataIdEnd(p, splitNode); d++) {
    u16 t = PYPinyin_GetNodeDataType(p, d), id = PYPinyin_GetNodeDataPinyinId(p, d);
    if (id >= total || (t != PY_NODE_TYPE_FULL && t != PY_NODE_TYPE_INITIAL && t != PY_NODE_TYPE_PARTIAL))
      continue;
    _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
    if (!(l->nMatchFlags & t)) continue;
    l->nMatchFlags |= (u16)(t << 8);
    n->nPathType |= (u8)t;
    PYSplit_Pte_AppendBackLink(n, PYPinyin_GetLeadChar(p, id), (u8)t, (int)s - 1, PY_PRED_ANY);
  }
}

static void PYSplit_Pte_FixNodePath(_PY_SPLIT_CONTEXT *c, const _PY_SPLIT_FIXED_ITEM *it, u32 *pCort) {
  /* The caller has checked that the item applies (PYSplit_Pte_FixedApplies). */
  char text[PY_SPLIT_FIXED_TEXT_MAX + 1];
  u32 n = PYSplit_Pte_TextLen(it), s = it->nFirstKey, e = s + n - 1;
  u32 letters = PYSplit_Pte_FixedText(it, text);
  /* The chosen letters replace the keys they cover. */
  for (u32 k = s; k <= e; k++) {
    _PY_SPLIT_NODE *node = PYSplit_Pte_Node(c, k);
    c->aEffectiveKey[k] = it->szText[k - s];
    c->aFixedMark[k] = 1;
    c->aFixedBegin[k] = (u8)s;
    node->nPathType = 0;
    node->nBackLinkCount = 0;
    node->nPathCost = (u16)PYSplit_Pte_UncoveredCost(c, k);
    node->nSyllableMin = 255;
    node->nSyllableMax = 0;
    memset(node->aLengthHit, 0, sizeof node->aLengthHit);
    PYSplit_Pte_EachId(node->aMatchMask, PYSplit_Pte_PinyinTotal(c), [&](u32 id) {
      node->aLink[id].nMatchFlags &=
          (u16) ~(PY_MATCH_PATH_FULL | PY_MATCH_PATH_INITIAL | PY_MATCH_PATH_PARTIAL | PY_MATCH_FREE_INITIAL);
    });
  }
  /* The nodes of the chosen text. */
  _PY_SPLIT_NODE *last = PYSplit_Pte_Node(c, e);
  if (letters == n) {
    u16 nodes[16];
    u32 count = PYSplit_Pte_FixedTextNodes(c, text, n, nodes, 16);
    for (u32 k = 0; k < count; k++) PYSplit_Pte_PinyinNodeFixed(c, nodes[k], s, e);
  }
  /* The cost of the path through it. */
  if (last->nPathType) {
    u32 v = PYSplit_Pte_Cost(c, (int)s - 1) + (last->nPathType == PY_SPLIT_TYPE_INITIAL ? 1 : 0);
    last->nPathCost = (u16)(v > 0xFFFE ? 0xFFFE : v);
    if (n < 8) last->aLengthHit[n] = 1;
  } else {
    last->nPathCost = (u16)PYSplit_Pte_UncoveredCost(c, e);
  }
  /* The phrase lengths, and the corrected syllables of the span once its costs stand. */
  PYSplit_Pte_SetPhraseLenRange(c, e);
  for (u32 k = s; k <= e; k++) {
    if (PYSplit_Pte_SetNodeCortData(c, k) && pCort) *pCort = 1;
  }
  u32 end = (u32)it->nFirstKey + it->nKeyCount;
  for (u32 k = e + 1; k < end && k < c->nNodeCount; k++) PYSplit_Pte_ValidateNodePath(c, k, pCort);
}

/* ---- Fore index ---- */

static void PYSplit_Pte_SetFore(_PY_SPLIT_CONTEXT *c, u32 f, u32 id, u32 slot, u32 fuzzy, u32 free,
                                u32 next) {
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, f);
  _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
  u16 keep = (u16) ~(PY_FORE_CONTINUES(slot) | PY_FORE_FUZZY(slot) | PY_FORE_PATH(slot));
  if (slot == PY_SPLIT_SLOT_INITIAL) keep &= (u16)~PY_FORE_FREE_INITIAL;
  l->nForeFlags = (u16)((l->nForeFlags & keep) | PY_FORE_CONTINUES(slot) | PY_FORE_PATH(slot) |
                        (fuzzy ? PY_FORE_FUZZY(slot) : 0) | (free ? PY_FORE_FREE_INITIAL : 0));
  l->aNext[slot] = (u8)next;
  PYSplit_Pte_MarkFore(n, id);
}

/* What continues from every node from `from` on: for each syllable and
** match type, the on-path match that begins there and ends furthest, read
** from the settled end nodes. Ends before `from` cannot begin at or after it. */
static void PYSplit_Pte_ConvertBackPathToForePath(_PY_SPLIT_CONTEXT *c, u32 from) {
  u32 total = PYSplit_Pte_PinyinTotal(c);
  for (u32 f = from; f < c->nNodeCount; f++) {
    _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, f);
    PYSplit_Pte_EachId(n->aForeMask, total, [&](u32 id) {
      n->aLink[id].nForeFlags = 0;
      memset(n->aLink[id].aNext, 0, sizeof n->aLink[id].aNext);
    });
    memset(n->aForeMask, 0, sizeof n->aForeMask);
  }
  static const u16 kPath[3] = {PY_MATCH_PATH_FULL, PY_MATCH_PATH_INITIAL, PY_MATCH_PATH_PARTIAL};
  static const u16 kFuzzy[3] = {PY_MATCH_FUZZY_FULL, PY_MATCH_FUZZY_INITIAL, PY_MATCH_FUZZY_PARTIAL};
  for (u32 i = from; i < c->nNodeCount; i++) {
    const _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
    u32 fixed = c->aFixedMark[i];
    PYSplit_Pte_EachId(n->aMatchMask, total, [&](u32 id) {
      const _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
      u16 mf = l->nMatchFlags;
      for (u32 t = 0; t < 3; t++) {
        if (!(mf & kPath[t])) continue;
        /* A chosen syllable continues from its own first key. */
        int f = fixed ? (int)c->aFixedBegin[i] : PYSplit_Pte_Pos(l->aBegin[t]) + 1;
        if (f < (int)from || f > (int)i) continue;
        PYSplit_Pte_SetFore(c, (u32)f, id, t, (mf & kFuzzy[t]) != 0,
                            t == PY_SPLIT_SLOT_INITIAL && (mf & PY_MATCH_FREE_INITIAL), i + 1);
      }
      if (mf & PY_MATCH_CORRECTED) {
        int f = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_CORRECTED]) + 1;
        if (f >= (int)from && f <= (int)i) {
          _PY_SPLIT_PINYIN_LINK *fl = &PYSplit_Pte_Node(c, (u32)f)->aLink[id];
          fl->nForeFlags |= PY_FORE_CONTINUES(3) | PY_FORE_PATH(3);
          fl->aNext[PY_SPLIT_SLOT_CORRECTED] = (u8)(i + 1);
          PYSplit_Pte_MarkFore(PYSplit_Pte_Node(c, (u32)f), id);
        }
      }
    });
  }
}

/* ---- Settling ---- */

static u32 PYSplit_Pte_ItemEnd(const _PY_SPLIT_FIXED_ITEM *it) {
  u32 a = (u32)it->nFirstKey + it->nKeyCount, b = (u32)it->nFirstKey + PYSplit_Pte_TextLen(it);
  return a > b ? a : b;
}

/* Validates or fixes every node from v on, in key order; returns the lowest
** node whose on-path marks or corrected syllables changed (the node count
** when none did). */
static u32 PYSplit_Pte_Settle(_PY_SPLIT_CONTEXT *c, u32 v) {
  u32 lowest = c->nNodeCount, j = 0;
  while (j < c->nFixedCount && c->aFixedItem[j].nFirstKey < v) j++;
  u32 i = v;
  while (i < c->nNodeCount) {
    u32 cort = 0, at = i;
    /* An item overlapping one applied before it is passed over. */
    while (j < c->nFixedCount && c->aFixedItem[j].nFirstKey < i) j++;
    const _PY_SPLIT_FIXED_ITEM *it = j < c->nFixedCount ? &c->aFixedItem[j] : nullptr;
    if (it && it->nFirstKey == i) {
      j++;
      /* An item that changes nothing leaves node i to be validated. */
      if (PYSplit_Pte_FixedApplies(c, it)) {
        PYSplit_Pte_FixNodePath(c, it, &cort);
        if (cort && at < lowest) lowest = at;
        i = PYSplit_Pte_ItemEnd(it);
      }
      continue;
    }
    u32 changed = PYSplit_Pte_ValidateNodePath(c, i, &cort);
    if ((changed || cort) && i < lowest) lowest = i;
    i++;
  }
  return lowest;
}

static u32 PYSplit_Pte_SameItem(const _PY_SPLIT_FIXED_ITEM *a, const _PY_SPLIT_FIXED_ITEM *b) {
  return a->nFirstKey == b->nFirstKey && a->nKeyCount == b->nKeyCount &&
         memcmp(a->szText, b->szText, sizeof a->szText) == 0;
}

/* Match begin for a converted end: behind the last applied item when that
** lies further on, never beyond the keys. */
static u8 PYSplit_Pte_MatchBegin(const _PY_SPLIT_CONTEXT *c, u32 e) {
  u32 m = e;
  if (c->nFixedCount) {
    const _PY_SPLIT_FIXED_ITEM *it = &c->aFixedItem[c->nFixedCount - 1];
    u32 end = (u32)it->nFirstKey + it->nKeyCount;
    if (end > m) m = end;
  }
  return (u8)(m > c->nNodeCount ? c->nNodeCount : m);
}

/* Caret as the corrected syllables read it: only a caret strictly inside
** the keys narrows a window. */
static u8 PYSplit_Pte_CortCaret(const _PY_SPLIT_CONTEXT *c) {
  return (c->nCaret > 0 && c->nCaret < c->nNodeCount) ? c->nCaret : (u8)PY_SPLIT_NODE_NONE;
}

static u32 PYSplit_Pte_ForeFrom(const _PY_SPLIT_CONTEXT *c, u32 v) {
  u32 w = PYSplit_Pte_MaxSpell(c) + 1;
  return v + 1 > w ? v + 1 - w : 0;
}

/* ---- Splitting ---- */

void PYSplit_Process(_PY_SPLIT_CONTEXT *pCtx, const u16 *keys, const u16 *attributes, u8 count, u8 caret,
                     u8 commitEnd, const _PY_SPLIT_FIXED_ITEM *fixedItems, u8 fixedCount) {
  _PY_SPLIT_CONTEXT *c = pCtx;
  if (!c || !c->pNode || !keys || !attributes) return;
  /* Keys beyond the lattice are ignored rather than written past it. */
  if (count > c->nNodeCapacity) count = c->nNodeCapacity;
  if (count > PY_SPLIT_KEY_MAX) count = PY_SPLIT_KEY_MAX;
  if (!fixedItems) fixedCount = 0;
  if (fixedCount > PY_SPLIT_FIXED_MAX) fixedCount = PY_SPLIT_FIXED_MAX;
  if (caret > count) caret = count;

  /* Nodes split under other options or another scheme are split again. */
  _PY_SPLIT_BUILT built = {PYPinyin_GetScheme(c->pPinyin),
                           c->pOption->nFuzzy,
                           c->pOption->nCorrection,
                           c->pOption->nPlatformMode,
                           c->pOption->nCorrectRuleMask,
                           c->nStrategyA,
                           c->nStrategyB};
  if (memcmp(&built, &c->stBuilt, sizeof built) != 0) {
    c->stBuilt = built;
    c->nNodeCount = 0;
  }

  /* The keys that stayed as they were. */
  u32 common = 0, limit = count < c->nNodeCount ? count : c->nNodeCount;
  while (common < limit && keys[common] == c->aKey[common] && attributes[common] == c->aKeyAttr[common])
    common++;
  c->nCaret = caret;
  u32 first = common;
  /* The caret node is recorded only when nothing else changed. */
  u32 keysChanged = !(common == c->nNodeCount && common == count);
  c->nCaretNode = (!keysChanged && caret > 0 && caret < count) ? caret : 0;

  /* New nodes. Links of kept nodes that ran into the
  ** removed ones are dropped when the fore index is derived again. */
  if (keysChanged) {
    c->nNodeCount = (u8)common;
    for (u32 i = common; i < count; i++) {
      c->aKey[i] = keys[i];
      c->aKeyAttr[i] = attributes[i];
      c->aEffectiveKey[i] = keys[i];
      c->aFixedMark[i] = 0;
      c->aFixedBegin[i] = PY_SPLIT_NODE_NONE;
      c->nNodeCount++;
      PYSplit_Pte_ClearNode(c, i);
      _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
      n->nValidKey = attributes[i] || PYPinyin_IsEncodeKey(c->pPinyin, keys[i]);
      PYSplit_Pte_SetNodeSplitData(c, i);
      if (c->nSchemeId == PY_SCHEME_NINE_KEY && n->nNodeType != PY_SPLIT_TYPE_SEPARATOR)
        n->nNodeType |= PY_SPLIT_TYPE_SELF;
    }
  }
  /* The skips over the nodes. */
  for (u32 i = 0; i < c->nNodeCount; i++) {
    c->pNode[i].nBackSkip = PYSplit_Pte_SkipSplitNodes(c, (int)i);
    c->pNode[i].nForeSkip = PYSplit_Pte_ForeSkipSplitNodes(c, i);
  }

  /* The converted end. */
  u32 oldE = c->nConvertedEnd, oldM = c->nMatchBegin;
  u32 e = commitEnd < c->nNodeCount ? c->pNode[commitEnd].nForeSkip : c->nNodeCount;
  /* The chosen syllables that stay as they were. */
  u32 same = 0, oldFixed = c->nFixedCount;
  while (same < oldFixed && same < fixedCount &&
         PYSplit_Pte_SameItem(&fixedItems[same], &c->aFixedItem[same]))
    same++;
  u32 v = c->nNodeCount;
  if (keysChanged) v = common ? common - 1 : 0;
  if (e != oldE) {
    u32 lo = e < oldE ? e : oldE;
    if (lo < v) v = lo;
    if (e < first) first = e;
  }
  u32 lowItem = c->nNodeCount;
  for (u32 k = same; k < oldFixed; k++) {
    if (c->aFixedItem[k].nFirstKey < lowItem) lowItem = c->aFixedItem[k].nFirstKey;
  }
  for (u32 k = same; k < fixedCount; k++) {
    if (fixedItems[k].nFirstKey < lowItem) lowItem = fixedItems[k].nFirstKey;
  }
  c->nConvertedEnd = (u8)e;
  if (fixedCount) memcpy(c->aFixedItem, fixedItems, (size_t)fixedCount * sizeof *fixedItems);
  c->nFixedCount = fixedCount;
  c->nMatchBegin = PYSplit_Pte_MatchBegin(c, e);
  if (c->nMatchBegin < c->nConvertedEnd) c->nMatchBegin = c->nConvertedEnd;
  /* Whether the fixed part changed, and from where. */
  c->nFixedChanged = (same != fixedCount || same != oldFixed || c->nMatchBegin != oldM) ? 1 : 0;
  if (c->nFixedChanged) {
    u32 lo = oldM < c->nMatchBegin ? oldM : c->nMatchBegin;
    if (lowItem < lo) lo = lowItem;
    if (lo < v) v = lo;
    if (lo < first) first = lo;
  }
  /* Corrected syllables follow the caret. */
  u8 cortCaret = PYSplit_Pte_CortCaret(c);
  if (cortCaret != c->nCortCaret) {
    if (PYSplit_Pte_CortActive(c)) {
      u32 lo = cortCaret < c->nCortCaret ? cortCaret : c->nCortCaret;
      if (lo < v) v = lo;
    }
    c->nCortCaret = cortCaret;
  }
  /* A chosen syllable is applied whole: start at its first key. Items out of
  ** key order or overlapping are applied from the start. */
  for (u32 k = 0; k < fixedCount; k++) {
    const _PY_SPLIT_FIXED_ITEM *it = &fixedItems[k];
    if (k && it->nFirstKey < PYSplit_Pte_ItemEnd(&fixedItems[k - 1])) v = 0;
    if (it->nFirstKey < v && v < PYSplit_Pte_ItemEnd(it)) v = it->nFirstKey;
  }
  if (v > c->nNodeCount) v = c->nNodeCount;

  /* Settle and derive what continues. */
  u32 lowest = PYSplit_Pte_Settle(c, v);
  /* With nothing settled, nothing continues differently. */
  if (v < c->nNodeCount) PYSplit_Pte_ConvertBackPathToForePath(c, PYSplit_Pte_ForeFrom(c, v));
  if (lowest < first) first = lowest;
  c->nFirstChangedNode = (u8)(first > c->nNodeCount ? c->nNodeCount : first);
}

void PYSplit_SetMatchBeginNodeId(_PY_SPLIT_CONTEXT *pCtx, u8 node) {
  _PY_SPLIT_CONTEXT *c = pCtx;
  if (!c || node >= c->nNodeCount) return;
  u32 e = c->pNode[node].nForeSkip;
  if (e >= c->nNodeCount || e == c->nConvertedEnd) return;
  u32 oldE = c->nConvertedEnd;
  c->nConvertedEnd = (u8)e;
  c->nMatchBegin = PYSplit_Pte_MatchBegin(c, e);
  if (c->nMatchBegin < c->nConvertedEnd) c->nMatchBegin = c->nConvertedEnd;
  u32 v = e < oldE ? e : oldE;
  for (u32 k = 0; k < c->nFixedCount; k++) {
    const _PY_SPLIT_FIXED_ITEM *it = &c->aFixedItem[k];
    if (it->nFirstKey < v && v < PYSplit_Pte_ItemEnd(it)) v = it->nFirstKey;
  }
  PYSplit_Pte_Settle(c, v);
  PYSplit_Pte_ConvertBackPathToForePath(c, PYSplit_Pte_ForeFrom(c, v));
}
