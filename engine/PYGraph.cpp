/*
** The sentence graph: filling nodes, the dynamic programme and the
** sentences.
**
** Filling node k offers the key itself, then runs the phrase search in graph
** mode; the callback (PYGraph_Pte_PhraseMatched) applies the node's quotas,
** which also bound the search's work: a full node stops it, a full length
** class stops that length in every dictionary, and the corrected,
** restricted and partial quotas close the groups that can only give such
** phrases.
** Accepting a phrase links it to the items at the node before it: the
** cheapest plain predecessor for its plain path and the cheapest corrected
** one for its corrected path (a phrase with corrected syllables starts its
** corrected path from a plain predecessor). Only a strictly lower cost
** replaces a predecessor, so the earlier item wins a tie.
**
** A sentence has at least two segments: phrases that begin at the start
** never end one, so input covered by one phrase makes no sentence (the
** ranking lists that phrase itself).
**
** Each item keeps only its best plain predecessor, so the second plain
** sentence is looked for among the paths that leave the best one once:
** every path but the best that ends in the best path's own last phrases
** enters them from one other item, and the cheapest such path takes that
** item's best history. Over paths this is the exact second best; because
** other cuts of the best text are passed over, it is the cheapest other
** text among those paths.
*/
#include "PYGraph.h"

#include <string.h>

#include "KQInstSize.h"
#include "PYPinyin.h"

/* Share of the depth per length class, in percent. Single characters take
** the most: a node is where every syllable ending at its key meets (an,
** shuan, the partial readings of shua...), and a frequent syllable alone
** has more common characters than a small share holds (几 is the
** fifteenth ji), so with 30 % the character a sentence needs often never
** reached the node. */
static const u8 s_aClassShare[PY_GRAPH_CLASSES] = {0, 60, 20, 10, 10};

/* The sentence end, as the second of a pair. */
static const _PY_PHRASE_REF s_stEos = {PY_PHRASE_ID_EOS, PY_SEARCH_SLOT_NONE};

/* ---- Lifecycle ---- */

static u32 PYGraph_Pte_NodeBytes(u32 depth) { return depth * (u32)sizeof(_PY_GRAPH_ITEM) + 32u; }

/* The buffer's layout: node records, then every node's items. */
static u32 PYGraph_Pte_Layout(u32 depth, u32 size, u64 *pItemOffset) {
  u32 capacity = depth ? size / PYGraph_Pte_NodeBytes(depth) : 0;
  if (capacity > PY_SPLIT_KEY_MAX) capacity = PY_SPLIT_KEY_MAX;
  *pItemOffset = KQ_Align8((u64)capacity * sizeof(_PY_GRAPH_NODE));
  return capacity;
}

u32 PYGraph_GetInstanceSize(u32 level) {
  return KQInstSize_GetInputMaxLen(level) * PYGraph_Pte_NodeBytes(KQInstSize_GetSentDepthMaxNum(level));
}

u32 PYGraph_Initialize(_PY_GRAPH_CONTEXT *pGraph, _PY_SPLIT_CONTEXT *pSplit, _PY_CAND_SEARCH_CONTEXT *pSearch,
                       u32 level, void *pBuffer, u32 nBufferSize) {
  if (!pGraph) return 0;
  memset(pGraph, 0, sizeof *pGraph);
  pGraph->pSplit = pSplit;
  pGraph->pSearch = pSearch;
  if (!pBuffer || ((uintptr_t)pBuffer & 7u)) return 0;
  u32 depth = KQInstSize_GetSentDepthMaxNum(level);
  u64 itemOffset;
  u32 capacity = PYGraph_Pte_Layout(depth, nBufferSize, &itemOffset);
  pGraph->nDepth = (u8)depth;
  pGraph->nNodeCapacity = (u8)capacity;
  pGraph->pNodes = (_PY_GRAPH_NODE *)pBuffer;
  _PY_GRAPH_ITEM *items = (_PY_GRAPH_ITEM *)((u8 *)pBuffer + itemOffset);
  for (u32 k = 0; k < capacity; k++) {
    memset(&pGraph->pNodes[k], 0, sizeof pGraph->pNodes[k]);
    pGraph->pNodes[k].pItem = items + (size_t)k * depth;
  }
  /* Quotas from the depth: the classes' shares, none above what one class
  ** may hold, and what is left of the depth to the longest class. */
  u32 sum = 0;
  for (u32 c = 0; c < PY_GRAPH_CLASSES; c++) {
    u32 q = s_aClassShare[c] * depth / 100;
    pGraph->aQuota[c] = (u8)(q > PY_GRAPH_DEPTH_MAX ? PY_GRAPH_DEPTH_MAX : q);
    sum += pGraph->aQuota[c];
  }
  u32 last = pGraph->aQuota[PY_GRAPH_CLASSES - 1] + (depth > sum ? depth - sum : 0);
  pGraph->aQuota[PY_GRAPH_CLASSES - 1] = (u8)(last > PY_GRAPH_DEPTH_MAX ? PY_GRAPH_DEPTH_MAX : last);
  return pSplit && pSearch && capacity ? 1 : 0;
}

void PYGraph_Reset(_PY_GRAPH_CONTEXT *pGraph) {
  if (!pGraph) return;
  pGraph->nNextNode = 0;
  memset(pGraph->aSourceCount, 0, sizeof pGraph->aSourceCount);
  memset(pGraph->aOrderReady, 0, sizeof pGraph->aOrderReady);
}

void PYGraph_Terminate(_PY_GRAPH_CONTEXT *) {}

/* The first phrase's cost depends on whether a phrase precedes: a change
** refills the nodes. */
void PYGraph_SetPrePhrase(_PY_GRAPH_CONTEXT *pGraph, u64 prePhrase, u32 present) {
  if (!pGraph) return;
  u8 has = present != 0 && prePhrase != 0;
  if (has != pGraph->nHasPrePhrase && pGraph->nNextNode > pGraph->nStart) pGraph->nNextNode = pGraph->nStart;
  pGraph->nHasPrePhrase = has;
}

/* A start that moves back (Backspace over a selection) leaves nodes behind
** the old start unfilled, and one that moves forward changes which phrases
** begin at it: either way the nodes are refilled from the lower start. */
void PYGraph_Build(_PY_GRAPH_CONTEXT *pGraph, u8 start, u8 end) {
  if (!pGraph || !pGraph->pSplit) return;
  u8 next = pGraph->nNextNode;
  if (start != pGraph->nStart) {
    if (start < next) next = start;
    if (pGraph->nStart < next) next = pGraph->nStart;
  }
  if (pGraph->pSplit->nFirstChangedNode < next) next = pGraph->pSplit->nFirstChangedNode;
  pGraph->nNextNode = next;
  pGraph->nStart = start;
  pGraph->nEnd = end;
}

/* ---- Filling a node ---- */

static bool PYGraph_Pte_Upper(u16 key) { return key >= 'A' && key <= 'Z'; }

static bool PYGraph_Pte_IsKey(const _PY_GRAPH_ITEM *it) {
  return it->nPhraseId == PY_GRAPH_KEY_ITEM && it->nSlot == PY_SEARCH_SLOT_NONE;
}

static _PY_PHRASE_REF PYGraph_Pte_Ref(const _PY_GRAPH_ITEM *it) { return {it->nPhraseId, it->nSlot}; }

/* The UTF-16 text of an item (the key code for a key item); its length. */
static u32 PYGraph_Pte_Text(const _PY_GRAPH_CONTEXT *g, u8 node, const _PY_PHRASE_REF *ref, u16 *out,
                            u32 max) {
  if (ref->nPhraseId == PY_GRAPH_KEY_ITEM && ref->nSlot == PY_SEARCH_SLOT_NONE) {
    out[0] = g->pSplit->aKey[node];
    return 1;
  }
  u8 n;
  const u16 *ids = PYCandSearch_GetPhraseText(g->pSearch, ref, &n);
  if (!ids) return 0;
  return PYPinyin_GetUnicodeString(g->pSplit->pPinyin, ids, n, out, (u8)(max > 255 ? 255 : max));
}

static u32 PYGraph_Pte_Digest(const u16 *text, u32 length) {
  u32 h = 2166136261u;
  for (u32 i = 0; i < length; i++) h = (h ^ text[i]) * 16777619u;
  return h;
}

/* 1 when an item at node k already has the same text (digest: the text's). */
static bool PYGraph_Pte_FindPhrase(const _PY_GRAPH_CONTEXT *g, u8 k, const u16 *text, u32 length, u32 digest) {
  const _PY_GRAPH_NODE *n = &g->pNodes[k];
  /* Items with a kept digest are passed over on it in a loop of their own. */
  u32 kept = k < PY_SPLIT_KEY_MAX ? (n->nItemCount < PY_GRAPH_DEPTH_MAX ? n->nItemCount : PY_GRAPH_DEPTH_MAX) : 0;
  for (u32 i = 0; i < n->nItemCount; i++) {
    if (i < kept) {
      const u32 *digests = g->aTextDigest[k];
      const u8 *lengths = g->aTextLength[k];
      while (i < kept && (digests[i] != digest || lengths[i] != length)) i++;
      if (i >= n->nItemCount) break;
    }
    _PY_PHRASE_REF r = PYGraph_Pte_Ref(&n->pItem[i]);
    u32 len = PYGraph_Pte_IsKey(&n->pItem[i]) ? 1 : PYCandSearch_GetPhraseLen(g->pSearch, &r);
    if (len != length) continue;
    u16 other[PY_GRAPH_SEGMENT_MAX];
    if (PYGraph_Pte_Text(g, k, &r, other, PY_GRAPH_SEGMENT_MAX) == length &&
        memcmp(other, text, length * 2) == 0)
      return true;
  }
  return false;
}

/* The syllable of a phrase's last character, or PY_ENCODE_NONE when it is
** no Han character. */
static u16 PYGraph_Pte_LastSyllable(const _PY_GRAPH_CONTEXT *g, const _PY_GRAPH_ITEM *it) {
  if (PYGraph_Pte_IsKey(it)) return PY_ENCODE_NONE;
  _PY_PHRASE_REF r = PYGraph_Pte_Ref(it);
  u8 n;
  const u16 *ids = PYCandSearch_GetPhraseText(g->pSearch, &r, &n);
  if (!ids || n == 0 || !PYPinyin_IsHan(g->pSplit->pPinyin, ids[n - 1])) return PY_ENCODE_NONE;
  return PYEncode_GetPinyinIdByEncodeId(&g->pSplit->pPinyin->stEncode, ids[n - 1]);
}

/* Item i of node b as a predecessor of pairs, looked up on first use (the
** items of deeper levels each time, into *pSpare). */
static const _PY_BIGRAM_SOURCE *PYGraph_Pte_Source(_PY_GRAPH_CONTEXT *g, u8 b, u32 i, _PY_BIGRAM_SOURCE *pSpare) {
  if (b >= PY_SPLIT_KEY_MAX || i >= PY_GRAPH_DEPTH_MAX) {
    _PY_PHRASE_REF r = PYGraph_Pte_Ref(&g->pNodes[b].pItem[i]);
    PYCandSearch_GetBigramSource(g->pSearch, &r, pSpare);
    return pSpare;
  }
  while (g->aSourceCount[b] <= i) {
    u8 n = g->aSourceCount[b]++;
    _PY_PHRASE_REF r = PYGraph_Pte_Ref(&g->pNodes[b].pItem[n]);
    PYCandSearch_GetBigramSource(g->pSearch, &r, &g->aSource[b][n]);
  }
  return &g->aSource[b][i];
}

/* Node b's items by plain (0) or corrected (1) path cost, cheapest first,
** the earlier item first on a tie. */
static const u8 *PYGraph_Pte_Order(_PY_GRAPH_CONTEXT *g, u8 b, u32 which) {
  if (!g->aOrderReady[b]) {
    const _PY_GRAPH_NODE *n = &g->pNodes[b];
    for (u32 w = 0; w < 2; w++) {
      u8 *o = g->aOrder[b][w];
      for (u32 i = 0; i < n->nItemCount; i++) {
        u32 cost = w ? n->pItem[i].nCortCost : n->pItem[i].nPlainCost;
        u32 j = i;
        for (; j > 0 && (w ? n->pItem[o[j - 1]].nCortCost : n->pItem[o[j - 1]].nPlainCost) > cost; j--)
          o[j] = o[j - 1];
        o[j] = (u8)i;
      }
    }
    g->aOrderReady[b] = 1;
  }
  return g->aOrder[b][which];
}

/* PYCandSearch_AddCost of two costs that are not PY_COST_NONE. */
static inline u32 PYGraph_Pte_Sum(u32 a, u32 b) {
  u64 s = (u64)a + b;
  return s >= PY_COST_NONE ? PY_COST_NONE - 1 : (u32)s;
}

/* The cheapest way into the phrase from the items at node b, as the items
** taken in order and a strictly lower total replacing the choice would
** give (so the earlier item wins a tie): *pPlain and *pCort with their
** predecessors. Predecessors are weighed cheapest first, and a weighing
** stops once a predecessor's own cost plus the least any pair can add
** reaches the best total, since no later one can go below it. */
static void PYGraph_Pte_BestPrev(_PY_GRAPH_CONTEXT *g, u8 k, u8 b, const _PY_PHRASE_REF *ref, bool corrected,
                                 bool restricted, u32 *pPlain, u8 *pPlainPrev, u32 *pCort, u8 *pCortPrev) {
  const _PY_SPLIT_CONTEXT *sp = g->pSplit;
  const _PY_GRAPH_NODE *pn = &g->pNodes[b];
  /* A break before a key with an attribute ends a sentence there. */
  bool breaks = sp->aKeyAttr[k] && !sp->aKeyAttr[b];
  /* This phrase's side of the pairs is the same after every predecessor. */
  _PY_BIGRAM_TARGET self, end;
  PYCandSearch_GetBigramTarget(g->pSearch, ref, &self);
  if (breaks) PYCandSearch_GetBigramTarget(g->pSearch, &s_stEos, &end);
  /* No predecessor's pair costs less than the lightest stored pair into
  ** the phrase (the back-off mix when none leads to it), and a break or a
  ** partial syllable only adds to it. */
  u32 least = PYCandSearch_GetLeastBigramWeight(&self);
  u32 n = pn->nItemCount < PY_GRAPH_DEPTH_MAX ? pn->nItemCount : PY_GRAPH_DEPTH_MAX;
  u32 step[PY_GRAPH_DEPTH_MAX];
  u64 known = 0, refused = 0;
  auto stepOf = [&](u32 i, u32 *pStep) -> bool {
    if (refused >> i & 1) return false;
    if (known >> i & 1) {
      *pStep = step[i];
      return true;
    }
    const _PY_GRAPH_ITEM *p = &pn->pItem[i];
    if (restricted && !PYGraph_Pte_IsKey(p)) {
      u16 syllable = PYGraph_Pte_LastSyllable(g, p);
      if (syllable != PY_ENCODE_NONE && !PYSplit_MatchCortPin(sp, b, syllable)) {
        refused |= (u64)1 << i;
        return false;
      }
    }
    /* The caller keeps b and the items within the kept sources. */
    while (g->aSourceCount[b] <= i) {
      u8 m = g->aSourceCount[b]++;
      _PY_PHRASE_REF r = PYGraph_Pte_Ref(&pn->pItem[m]);
      PYCandSearch_GetBigramSource(g->pSearch, &r, &g->aSource[b][m]);
    }
    const _PY_BIGRAM_SOURCE *src = &g->aSource[b][i];
    u32 x = breaks ? PYCandSearch_GetBigramWeightFrom(g->pSearch, src, &end) : 0;
    step[i] = PYCandSearch_AddCost(x, PYCandSearch_GetBigramWeightFrom(g->pSearch, src, &self));
    /* Only adds, so the bound above still holds. */
    if (g->nWholeSpelling && (p->nPartialCount & PY_GRAPH_PARTIAL_LAST))
      step[i] = PYCandSearch_AddCost(step[i], PY_GRAPH_COST_INNER_PARTIAL);
    known |= (u64)1 << i;
    *pStep = step[i];
    return true;
  };
  /* Plain predecessors lead to the plain total, or to the corrected one of
  ** a corrected phrase; corrected predecessors to the corrected total of a
  ** phrase without corrections. */
  for (u32 which = 0; which < 2; which++) {
    if (which == 1 && corrected) break;
    u32 best = PY_COST_NONE;
    u8 bestPrev = PY_GRAPH_ITEM_NONE;
    const u8 *order = PYGraph_Pte_Order(g, b, which);
    for (u32 r = 0; r < n; r++) {
      u32 i = order[r];
      const _PY_GRAPH_ITEM *p = &pn->pItem[i];
      u32 cost = which ? p->nCortCost : p->nPlainCost;
      if (cost == PY_COST_NONE) break; /* the rest have none either */
      if (which == 0 && p->nCortCount) continue;
      /* cost, least and every step are below PY_COST_NONE. */
      u32 bound = PYGraph_Pte_Sum(cost, least);
      if (bound > best) break;
      if (bound == best && i > bestPrev) continue;
      u32 s;
      if (!stepOf(i, &s)) continue;
      u32 v = PYGraph_Pte_Sum(cost, s);
      if (v < best || (v == best && i < bestPrev)) best = v, bestPrev = (u8)i;
    }
    if (which == 0 && !corrected) {
      *pPlain = best;
      *pPlainPrev = bestPrev;
    } else {
      *pCort = best;
      *pCortPrev = bestPrev;
    }
  }
}

static u32 PYGraph_Pte_PhraseMatched(void *pContext, u8 k, const _PY_SEARCH_FOUND *pFound) {
  _PY_GRAPH_CONTEXT *g = (_PY_GRAPH_CONTEXT *)pContext;
  const _PY_SPLIT_CONTEXT *sp = g->pSplit;
  _PY_GRAPH_NODE *node = &g->pNodes[k];
  const _PY_PHRASE_REF *ref = pFound->pPhrase;
  const _PY_MATCH_RANGE *m = pFound->pMatch;
  bool isKey = ref->nPhraseId == PY_GRAPH_KEY_ITEM && ref->nSlot == PY_SEARCH_SLOT_NONE;
  u8 stored = 1;
  const u16 *ids = isKey ? nullptr : PYCandSearch_GetPhraseText(g->pSearch, ref, &stored);
  u32 n = stored;
  if ((!isKey && !ids) || n == 0 || m->nKeyCount == 0 || m->nKeyCount > (u32)k + 1) return PY_SEARCH_REFUSE;
  u32 c = n < 4 ? n : 4;
  u8 quota = g->aQuota[c];
  /* The node's quotas. */
  if (node->nItemCount >= g->nDepth) return PY_SEARCH_STOP;
  if (node->aClassCount[c] >= quota) return PY_SEARCH_LENGTH_FULL;
  bool restricted = (m->nPredMask & ~(PY_PRED_SELF | PY_PRED_CORRECTED)) == 0;
  if (restricted && node->aRestrictedCount[c] >= quota / 3)
    return c <= 2 ? PY_SEARCH_QUOTA_B : PY_SEARCH_REFUSE;
  if (m->nCortCount && node->aCortCount[c] >= quota / 2) return c <= 2 ? PY_SEARCH_QUOTA_A : PY_SEARCH_REFUSE;
  /* Readings through a partial syllable of keys spelt whole (zheng'jie for
  ** zhejie) take at most half a class: they come first in their
  ** dictionary's groups and would leave no room for another dictionary's
  ** whole readings (这届 in the core). */
  bool partial = g->nWholeSpelling && m->nPartialCount;
  if (partial && node->aPartialCount[c] >= quota / 2) return PY_SEARCH_QUOTA_P;
  /* Capitals convert only into capitals. */
  u32 first = (u32)k + 1 - m->nKeyCount;
  if (PYGraph_Pte_Upper(sp->aKey[k])) {
    for (u32 j = first; j < k; j++) {
      if (!PYGraph_Pte_Upper(sp->aKey[j])) return PY_SEARCH_REFUSE;
    }
  }
  /* Letter phrases. */
  bool letters = !isKey && PYPinyin_IsAlphaString(sp->pPinyin, ids, (u8)n);
  if (letters) {
    u8 before = first == 0 ? (u8)PY_SPLIT_NODE_NONE : (u8)(first - 1);
    if (!PYSplit_IsValidAlphaSplit(sp, 0, before)) return PY_SEARCH_REFUSE;
    if (first > 0 && PYGraph_Pte_Upper(sp->aKey[first]) && PYGraph_Pte_Upper(sp->aKey[first - 1]))
      return PY_SEARCH_REFUSE;
  }
  /* The phrase's text, and its digest. */
  u16 text[PY_GRAPH_SEGMENT_MAX];
  u32 textLength = PYGraph_Pte_Text(g, k, ref, text, PY_GRAPH_SEGMENT_MAX);
  if (textLength != n) return PY_SEARCH_REFUSE;
  u32 digest = PYGraph_Pte_Digest(text, n);
  if (PYGraph_Pte_FindPhrase(g, k, text, n, digest)) return PY_SEARCH_DUPLICATE;

  /* The best paths into the phrase's first node, plain and corrected. */
  u8 b = first == 0 ? (u8)PY_SPLIT_NODE_NONE : sp->pNode[first - 1].nBackSkip;
  int begin = b == PY_SPLIT_NODE_NONE ? 0 : (int)b + 1;
  bool corrected = m->nCortCount != 0;
  u32 plain = PY_COST_NONE, cort = PY_COST_NONE;
  u8 plainPrev = PY_GRAPH_ITEM_NONE, cortPrev = PY_GRAPH_ITEM_NONE;
  if (begin <= (int)g->nStart) {
    static const _PY_PHRASE_REF bos = {PY_PHRASE_ID_BOS, PY_SEARCH_SLOT_NONE};
    u32 w0 = g->nHasPrePhrase ? PYCandSearch_GetPhraseWeight(g->pSearch, ref)
                              : PYCandSearch_GetBigramWeight(g->pSearch, &bos, ref);
    (corrected ? cort : plain) = w0;
  } else if (g->pNodes[b].nItemCount <= PY_GRAPH_DEPTH_MAX && b < PY_SPLIT_KEY_MAX) {
    PYGraph_Pte_BestPrev(g, k, b, ref, corrected, restricted, &plain, &plainPrev, &cort, &cortPrev);
  } else {
    const _PY_GRAPH_NODE *pn = &g->pNodes[b];
    bool breaks = sp->aKeyAttr[k] && !sp->aKeyAttr[b];
    for (u32 i = 0; i < pn->nItemCount; i++) {
      const _PY_GRAPH_ITEM *p = &pn->pItem[i];
      if (restricted && !PYGraph_Pte_IsKey(p)) {
        u16 syllable = PYGraph_Pte_LastSyllable(g, p);
        if (syllable != PY_ENCODE_NONE && !PYSplit_MatchCortPin(sp, b, syllable)) continue;
      }
      bool plainUsable = p->nCortCount == 0 && p->nPlainCost != PY_COST_NONE;
      bool cortUsable = !corrected && p->nCortCost != PY_COST_NONE;
      if (!plainUsable && !cortUsable) continue;
      _PY_PHRASE_REF pr = PYGraph_Pte_Ref(p);
      u32 x = breaks ? PYCandSearch_GetBigramWeight(g->pSearch, &pr, &s_stEos) : 0;
      u32 bw = PYCandSearch_GetBigramWeight(g->pSearch, &pr, ref);
      u32 step = PYCandSearch_AddCost(x, bw);
      if (g->nWholeSpelling && (p->nPartialCount & PY_GRAPH_PARTIAL_LAST))
        step = PYCandSearch_AddCost(step, PY_GRAPH_COST_INNER_PARTIAL);
      if (plainUsable) {
        u32 v = PYCandSearch_AddCost(p->nPlainCost, step);
        if (corrected) {
          if (v < cort) cort = v, cortPrev = (u8)i;
        } else if (v < plain) {
          plain = v, plainPrev = (u8)i;
        }
      }
      if (cortUsable) {
        u32 v = PYCandSearch_AddCost(p->nCortCost, step);
        if (v < cort) cort = v, cortPrev = (u8)i;
      }
    }
  }

  /* Penalties. */
  bool shuangpin = sp->pPinyin && sp->pPinyin->nKeyboardType == PY_KEYBOARD_SHUANGPIN;
  bool lastPartial = (m->nFlags & PY_MATCH_RANGE_LAST_PARTIAL) != 0;
  u32 inner = g->nWholeSpelling && m->nPartialCount > (u32)lastPartial ? m->nPartialCount - lastPartial : 0;
  u64 pen = (letters ? PY_GRAPH_COST_LETTER : 0) + (u64)inner * PY_GRAPH_COST_INNER_PARTIAL +
            (u64)m->nInitialCount * (shuangpin ? PY_GRAPH_COST_INITIAL_SP : PY_COST_INITIAL) +
            (u64)m->nPartialCount * PY_COST_PARTIAL +
            ((m->nFlags & PY_MATCH_RANGE_FREE_INITIAL) ? PY_COST_FREE_INITIAL : 0);
  u32 penalty = pen >= PY_COST_NONE ? PY_COST_NONE - 1 : (u32)pen;
  plain = PYCandSearch_AddCost(plain, penalty);
  cort = PYCandSearch_AddCost(PYCandSearch_AddCost(cort, penalty), m->nCortCount * PY_COST_CORRECTED);
  if (letters && n >= 5) {
    u32 off = PY_GRAPH_COST_LONG_LETTER * n;
    if (plain != PY_COST_NONE) plain = plain > off ? plain - off : 0;
    if (cort != PY_COST_NONE) cort = cort > off ? cort - off : 0;
  }

  /* Remember the text of the node's item. */
  if (k < PY_SPLIT_KEY_MAX && node->nItemCount < PY_GRAPH_DEPTH_MAX) {
    g->aTextDigest[k][node->nItemCount] = digest;
    g->aTextLength[k][node->nItemCount] = (u8)n;
  }
  _PY_GRAPH_ITEM *it = &node->pItem[node->nItemCount++];
  it->nPhraseId = ref->nPhraseId;
  it->nPlainCost = plain;
  it->nCortCost = cort;
  it->nPrevNode = b;
  it->nPlainPrev = plainPrev;
  it->nCortPrevNode = b;
  it->nCortPrev = cortPrev;
  it->nSlot = ref->nSlot;
  it->nInitialCount = m->nInitialCount;
  it->nCortCount = m->nCortCount;
  /* The count itself is never read back: only the two flags. */
  it->nPartialCount = (u8)((m->nPartialCount & 0x3Fu) | (lastPartial ? PY_GRAPH_PARTIAL_LAST : 0) |
                           (restricted ? PY_GRAPH_RESTRICTED : 0));
  node->aClassCount[c]++;
  /* The ordinary mask 0x37 carries both bits: every item counts here. */
  if (m->nPredMask & (PY_PRED_SELF | PY_PRED_CORRECTED)) node->aRestrictedCount[c]++;
  if (corrected) node->aCortCount[c]++;
  if (partial) node->aPartialCount[c]++;
  if (letters) PYSplit_SetNodeAlphaType(g->pSplit, k);
  return PY_SEARCH_ACCEPT;
}

static void PYGraph_Pte_SearchNodePhrases(_PY_GRAPH_CONTEXT *g, u8 k) {
  _PY_GRAPH_NODE *node = &g->pNodes[k];
  node->nItemCount = 0;
  if (k < PY_SPLIT_KEY_MAX) g->aSourceCount[k] = g->aOrderReady[k] = 0;
  memset(node->aClassCount, 0, sizeof node->aClassCount);
  memset(node->aRestrictedCount, 0, sizeof node->aRestrictedCount);
  memset(node->aCortCount, 0, sizeof node->aCortCount);
  memset(node->aPartialCount, 0, sizeof node->aPartialCount);
  const _PY_SPLIT_CONTEXT *sp = g->pSplit;
  /* Nodes before the start are never a predecessor. */
  if (k >= sp->nNodeCount || k < g->nStart || sp->pNode[k].nNodeType == PY_SPLIT_TYPE_SEPARATOR) return;
  g->nWholeSpelling = PYSplit_IsQuanpinPath(sp, k) ? 1 : 0;
  _PY_PHRASE_REF key = {PY_GRAPH_KEY_ITEM, PY_SEARCH_SLOT_NONE};
  _PY_MATCH_RANGE m = {};
  m.nEndNode = k;
  m.nKeyCount = 1;
  m.nAnchored = k == sp->nConvertedEnd;
  m.nPredMask = PY_PRED_ANY;
  _PY_SEARCH_FOUND found = {&key, &m};
  PYGraph_Pte_PhraseMatched(g, k, &found);
  /* Every fill is a new search: the same node was often the last one the
  ** previous generation searched, and resuming that search would give
  ** nothing. */
  PYCandSearch_ResetSearch(g->pSearch);
  PYCandSearch_Search(g->pSearch, PY_SEARCH_MODE_GRAPH, g->nDepth, k, 0, PYGraph_Pte_PhraseMatched, g);
}

/* ---- Sentences ---- */

/* The total of a sentence ending with item i of node e: its path cost,
** the last partial syllable's and the sentence end; PY_COST_NONE when it
** cannot end one. *pWhole caches the lattice walk the partial cost needs
** (-1: not asked yet). */
static u32 PYGraph_Pte_EndTotal(_PY_GRAPH_CONTEXT *g, u8 e, u32 i, u32 corrected, const _PY_BIGRAM_TARGET *end,
                                u32 bestTotal, int *pWhole) {
  const _PY_GRAPH_ITEM *it = &g->pNodes[e].pItem[i];
  int begin = it->nPrevNode == PY_SPLIT_NODE_NONE ? 0 : (int)it->nPrevNode + 1;
  if (begin <= (int)g->nStart) return PY_COST_NONE; /* a sentence has two segments at least */
  if (!corrected && it->nCortCount) return PY_COST_NONE;
  u32 cost = corrected ? it->nCortCost : it->nPlainCost;
  /* Keys spelt whole that end in a complete syllable: reading it as the
  ** start of a longer one (ba as ban, di as ding) costs more, but less than
  ** inside, since the user may still be typing (henha for 很好); keys that
  ** end in no syllable (zhon) are a prefix whatever is read. */
  if ((it->nPartialCount & PY_GRAPH_PARTIAL_LAST) && cost < bestTotal) {
    if (*pWhole < 0)
      *pWhole = (g->pSplit->pNode[e].nPathType & PY_SPLIT_TYPE_FULL) && PYSplit_IsQuanpinPath(g->pSplit, e) ? 1 : 0;
    if (*pWhole) cost = PYCandSearch_AddCost(cost, PY_GRAPH_COST_LAST_PARTIAL);
  }
  /* The end only adds, and only a lower total wins. */
  if (cost == PY_COST_NONE || cost >= bestTotal) return PY_COST_NONE;
  _PY_BIGRAM_SOURCE spare;
  const _PY_BIGRAM_SOURCE *src = PYGraph_Pte_Source(g, e, i, &spare);
  return PYCandSearch_AddCost(cost, PYCandSearch_GetBigramWeightFrom(g->pSearch, src, end));
}

/* Appends the plain (0) or corrected (1) history of item index at node at to
** s, last segment first; false when it does not lead back to the start. */
static bool PYGraph_Pte_Trace(const _PY_GRAPH_CONTEXT *g, u8 at, u8 index, u32 corrected, _PY_SENTENCE *s) {
  bool viaCorrected = corrected != 0;
  u8 before = PY_SPLIT_NODE_NONE;
  for (;;) {
    const _PY_GRAPH_ITEM *it = &g->pNodes[at].pItem[index];
    if (s->nSegCount >= PY_GRAPH_SEGMENT_MAX) return false;
    s->aNode[s->nSegCount] = at;
    s->aItem[s->nSegCount] = index;
    s->nSegCount++;
    _PY_PHRASE_REF r = PYGraph_Pte_Ref(it);
    u32 len = PYGraph_Pte_IsKey(it) ? 1 : PYCandSearch_GetPhraseLen(g->pSearch, &r);
    s->nLength = (u8)(s->nLength + len);
    s->nInitialCount = (u8)(s->nInitialCount + it->nInitialCount);
    s->nCortCount = (u8)(s->nCortCount + it->nCortCount);
    before = it->nPrevNode;
    u8 next = viaCorrected ? it->nCortPrev : it->nPlainPrev;
    u8 nextNode = viaCorrected ? it->nCortPrevNode : it->nPrevNode;
    if (it->nCortCount) viaCorrected = false; /* the corrected phrase is passed */
    if (corrected && PYGraph_Pte_IsKey(it)) break;
    int nextBegin = nextNode == PY_SPLIT_NODE_NONE ? 0 : (int)nextNode + 1;
    if (nextBegin <= (int)g->nStart || next == PY_GRAPH_ITEM_NONE || nextNode >= g->nNodeCapacity) break;
    if (next >= g->pNodes[nextNode].nItemCount) return false;
    at = nextNode;
    index = next;
  }
  u8 startSkip = g->nStart == 0 ? (u8)PY_SPLIT_NODE_NONE : g->pSplit->pNode[g->nStart - 1].nBackSkip;
  return before == startSkip;
}

/* Plain (0) or corrected (1) best sentence ending at node e into s. With
** pEnds, each item's total as weighed and the bound it was weighed under
** (a total of PY_COST_NONE is at least that bound). */
static bool PYGraph_Pte_GetBestSentence(_PY_GRAPH_CONTEXT *g, u8 e, u32 corrected, _PY_SENTENCE *s,
                                        u32 (*pEnds)[2]) {
  const _PY_GRAPH_NODE *node = &g->pNodes[e];
  u32 best = PY_GRAPH_ITEM_NONE, bestTotal = PY_COST_NONE;
  _PY_BIGRAM_TARGET end;
  PYCandSearch_GetBigramTarget(g->pSearch, &s_stEos, &end);
  int whole = -1; /* asked for at the first such item: it walks the lattice */
  for (u32 i = 0; i < node->nItemCount; i++) {
    u32 total = PYGraph_Pte_EndTotal(g, e, i, corrected, &end, bestTotal, &whole);
    if (pEnds) pEnds[i][0] = total, pEnds[i][1] = bestTotal;
    if (total < bestTotal) best = i, bestTotal = total;
  }
  if (best == PY_GRAPH_ITEM_NONE) return false;
  memset(s, 0, sizeof *s);
  s->nCost = bestTotal;
  return PYGraph_Pte_Trace(g, e, (u8)best, corrected, s);
}

/* The phrase y (item yi of node k) as a successor of the items at node b:
** its side of the pairs and what the fill of node k added to a step. */
struct _PY_GRAPH_INTO {
  _PY_BIGRAM_TARGET stSelf;
  _PY_BIGRAM_TARGET stEnd; /* the sentence end, when a break comes before k */
  u8 nBreaks;
  i8 nWholeSpelling; /* -1 until a predecessor ending in a partial syllable asks */
  u8 nRestricted;
};

static void PYGraph_Pte_Into(_PY_GRAPH_CONTEXT *g, u8 b, u8 k, u32 yi, _PY_GRAPH_INTO *pInto) {
  const _PY_SPLIT_CONTEXT *sp = g->pSplit;
  const _PY_GRAPH_ITEM *y = &g->pNodes[k].pItem[yi];
  _PY_PHRASE_REF ref = PYGraph_Pte_Ref(y);
  PYCandSearch_GetBigramTarget(g->pSearch, &ref, &pInto->stSelf);
  pInto->nBreaks = sp->aKeyAttr[k] && !sp->aKeyAttr[b];
  if (pInto->nBreaks) PYCandSearch_GetBigramTarget(g->pSearch, &s_stEos, &pInto->stEnd);
  pInto->nWholeSpelling = -1;
  pInto->nRestricted = (y->nPartialCount & PY_GRAPH_RESTRICTED) != 0;
}

/* The step from item i of node b into that phrase as filling its node
** weighs it: the pair, the break and an inner partial syllable;
** PY_COST_NONE when the phrase refuses the predecessor. */
static u32 PYGraph_Pte_StepInto(_PY_GRAPH_CONTEXT *g, u8 b, u32 i, u8 k, _PY_GRAPH_INTO *into) {
  const _PY_GRAPH_ITEM *p = &g->pNodes[b].pItem[i];
  if (into->nRestricted && !PYGraph_Pte_IsKey(p)) {
    u16 syllable = PYGraph_Pte_LastSyllable(g, p);
    if (syllable != PY_ENCODE_NONE && !PYSplit_MatchCortPin(g->pSplit, b, syllable)) return PY_COST_NONE;
  }
  _PY_BIGRAM_SOURCE spare;
  const _PY_BIGRAM_SOURCE *src = PYGraph_Pte_Source(g, b, i, &spare);
  u32 x = into->nBreaks ? PYCandSearch_GetBigramWeightFrom(g->pSearch, src, &into->stEnd) : 0;
  u32 step = PYCandSearch_AddCost(x, PYCandSearch_GetBigramWeightFrom(g->pSearch, src, &into->stSelf));
  if (p->nPartialCount & PY_GRAPH_PARTIAL_LAST) {
    if (into->nWholeSpelling < 0) into->nWholeSpelling = PYSplit_IsQuanpinPath(g->pSplit, k) ? 1 : 0;
    if (into->nWholeSpelling) step = PYCandSearch_AddCost(step, PY_GRAPH_COST_INNER_PARTIAL);
  }
  return step;
}

static u32 PYGraph_Pte_ItemLength(const _PY_GRAPH_CONTEXT *g, const _PY_GRAPH_ITEM *it) {
  _PY_PHRASE_REF r = PYGraph_Pte_Ref(it);
  return PYGraph_Pte_IsKey(it) ? 1 : PYCandSearch_GetPhraseLen(g->pSearch, &r);
}

/* Forms: 1 encode ids, 2 text, 3 text with "'" between segments. */
static u8 PYGraph_Pte_SentenceText(const _PY_GRAPH_CONTEXT *g, const _PY_SENTENCE *s, u32 form, u16 *out, u8 max);

/* Sentence slot's ids and text for the readers; too long to keep: made
** at each read. */
static void PYGraph_Pte_Keep(_PY_GRAPH_CONTEXT *g, u32 slot) {
  const _PY_SENTENCE *s = &g->aSentence[slot];
  u8 n = PYGraph_Pte_SentenceText(g, s, 1, g->aKeptData[slot], PY_GRAPH_TEXT_KEPT);
  g->aKeptDataLength[slot] = n < PY_GRAPH_TEXT_KEPT ? n : (u8)PY_GRAPH_TEXT_NONE;
  n = PYGraph_Pte_SentenceText(g, s, 2, g->aKeptText[slot], PY_GRAPH_TEXT_KEPT);
  g->aKeptTextLength[slot] = n < PY_GRAPH_TEXT_KEPT ? n : (u8)PY_GRAPH_TEXT_NONE;
}

/* The second plain sentence into s: the cheapest one of a text other than
** the best's that leaves the best path once, at its end or at one segment
** boundary, where another item ending there comes with its own best
** history. Whatever follows the boundary keeps its costs but the one step
** into the best path's next phrase, which is weighed again; paths that
** only cut the same text otherwise are passed over. Since the texts at a
** node all differ, an item as long as the one it replaces always gives
** another text; only other lengths need the texts compared. */
static bool PYGraph_Pte_GetSecondSentence(_PY_GRAPH_CONTEXT *g, u8 e, const _PY_SENTENCE *best, u32 limit,
                                          const u32 (*pEnds)[2], _PY_SENTENCE *s) {
  u16 text[255], other[255];
  const u16 *bestText = text;
  u8 textLength = 0;
  bool haveText = false, found = false;
  u32 second = limit == PY_COST_NONE ? PY_COST_NONE : limit + 1;
  _PY_SENTENCE t;
  /* Keeps t when its text differs; same: its last new item is as long as
  ** the best path's item it replaces. */
  auto offer = [&](u32 total, bool same) {
    if (!same && t.nLength == best->nLength) {
      if (!haveText) {
        haveText = true;
        textLength = g->aKeptTextLength[0];
        if (best == &g->aSentence[0] && textLength != PY_GRAPH_TEXT_NONE)
          bestText = g->aKeptText[0];
        else
          textLength = PYGraph_Pte_SentenceText(g, best, 2, text, 255), bestText = text;
      }
      u8 n = PYGraph_Pte_SentenceText(g, &t, 2, other, 255);
      if (n == textLength && memcmp(bestText, other, (size_t)n * 2) == 0) return;
    }
    t.nCost = total;
    *s = t;
    second = total;
    found = true;
  };
  /* At the end: another last phrase. */
  _PY_BIGRAM_TARGET end;
  PYCandSearch_GetBigramTarget(g->pSearch, &s_stEos, &end);
  const _PY_GRAPH_NODE *last = &g->pNodes[e];
  u32 lastLength = PYGraph_Pte_ItemLength(g, &last->pItem[best->aItem[0]]);
  int whole = -1;
  for (u32 i = 0; i < last->nItemCount; i++) {
    if (i == best->aItem[0]) continue;
    /* The best's weighing answers unless it was bounded below second. */
    u32 total = pEnds[i][0];
    if (total == PY_COST_NONE) {
      if (pEnds[i][1] >= second) continue;
      total = PYGraph_Pte_EndTotal(g, e, i, 0, &end, second, &whole);
    }
    if (total >= second) continue;
    memset(&t, 0, sizeof t);
    if (PYGraph_Pte_Trace(g, e, (u8)i, 0, &t)) offer(total, PYGraph_Pte_ItemLength(g, &last->pItem[i]) == lastLength);
  }
  /* At the boundary before segment j - 1 (segments last first). */
  u32 suffixLength = 0;
  for (u32 j = 1; j < best->nSegCount; j++) {
    u8 b = best->aNode[j], k = best->aNode[j - 1], bi = best->aItem[j], yi = best->aItem[j - 1];
    suffixLength += PYGraph_Pte_ItemLength(g, &g->pNodes[k].pItem[yi]);
    const _PY_GRAPH_NODE *pn = &g->pNodes[b];
    const _PY_GRAPH_ITEM *bp = &pn->pItem[bi];
    if (b >= PY_SPLIT_KEY_MAX || bp->nPlainCost == PY_COST_NONE) continue;
    _PY_GRAPH_INTO into;
    PYGraph_Pte_Into(g, b, k, yi, &into);
    u32 taken = PYGraph_Pte_StepInto(g, b, bi, k, &into);
    if (taken == PY_COST_NONE) continue;
    /* What the best path costs without its way into segment j - 1. */
    i64 base = (i64)best->nCost - (i64)bp->nPlainCost - (i64)taken;
    u32 least = PYCandSearch_GetLeastBigramWeight(&into.stSelf);
    u32 length = PYGraph_Pte_ItemLength(g, bp);
    bool ordered = pn->nItemCount <= PY_GRAPH_DEPTH_MAX;
    const u8 *order = ordered ? PYGraph_Pte_Order(g, b, 0) : nullptr;
    for (u32 r = 0; r < pn->nItemCount; r++) {
      u32 i = ordered ? order[r] : r;
      const _PY_GRAPH_ITEM *p = &pn->pItem[i];
      if (p->nPlainCost == PY_COST_NONE) {
        if (ordered) break; /* the rest have none either */
        continue;
      }
      /* No step costs less than the lightest pair into the phrase. */
      if (base + (i64)p->nPlainCost + (i64)least >= (i64)second) {
        if (ordered) break;
        continue;
      }
      if (i == bi || p->nCortCount) continue;
      u32 step = PYGraph_Pte_StepInto(g, b, i, k, &into);
      if (step == PY_COST_NONE) continue;
      i64 total = base + (i64)p->nPlainCost + (i64)step;
      if (total < 0) total = 0;
      if (total >= (i64)second) continue;
      memset(&t, 0, sizeof t);
      for (u32 q = 0; q < j; q++) {
        const _PY_GRAPH_ITEM *it = &g->pNodes[best->aNode[q]].pItem[best->aItem[q]];
        t.aNode[q] = best->aNode[q];
        t.aItem[q] = best->aItem[q];
        t.nInitialCount = (u8)(t.nInitialCount + it->nInitialCount);
      }
      t.nSegCount = (u8)j;
      t.nLength = (u8)suffixLength;
      if (PYGraph_Pte_Trace(g, b, (u8)i, 0, &t)) offer((u32)total, PYGraph_Pte_ItemLength(g, p) == length);
    }
  }
  return found;
}

u8 PYGraph_Generate(_PY_GRAPH_CONTEXT *pGraph) {
  _PY_GRAPH_CONTEXT *g = pGraph;
  if (!g || !g->pSplit || !g->pSearch || !g->pNodes) return 0;
  /* Nothing new to search. */
  if (g->nStart >= g->nEnd) return g->nSentenceCount;
  /* Search the phrases of the new nodes. */
  g->nSentenceCount = 0;
  u8 end = g->nEnd > g->nNodeCapacity ? g->nNodeCapacity : g->nEnd;
  if (g->nNextNode < end) PYCandSearch_PrepareLeastPairs(g->pSearch);
  for (u32 k = g->nNextNode; k < end; k++) {
    PYGraph_Pte_SearchNodePhrases(g, (u8)k);
    g->nNextNode = (u8)(k + 1);
  }
  /* The last key's node. */
  const _PY_SPLIT_CONTEXT *sp = g->pSplit;
  if (g->nEnd > end || g->nEnd - 1 >= sp->nNodeCount) return 0;
  u8 e = sp->pNode[g->nEnd - 1].nBackSkip;
  if (e == PY_SPLIT_NODE_NONE) return 0;
  /* The best plain sentence. */
  _PY_SENTENCE *plain = &g->aSentence[0];
  u32 ends[256][2]; /* per item at e (a node holds at most 255) */
  bool havePlain = PYGraph_Pte_GetBestSentence(g, e, 0, plain, ends);
  if (havePlain) g->nSentenceCount = 1, PYGraph_Pte_Keep(g, 0);
  /* The corrected sentence, when correction is on. */
  _PY_SENTENCE *cort = &g->aSentence[g->nSentenceCount];
  if (sp->pOption && sp->pOption->nCorrection && PYGraph_Pte_GetBestSentence(g, e, 1, cort, nullptr)) {
    u32 limit = g->nSentenceCount ? PYCandSearch_AddCost(plain->nCost, PY_GRAPH_CORRECTED_MARGIN)
                                  : PY_GRAPH_CORRECTED_MARGIN - 1;
    g->nSentenceCount++;
    if (cort->nCost > limit || !PYGraph_IsReliableSentence(g, (u8)(g->nSentenceCount - 1))) g->nSentenceCount--;
  }
  /* The second plain sentence takes the slot a corrected one left free. */
  if (g->nSentenceCount == 1 && havePlain &&
      PYGraph_Pte_GetSecondSentence(g, e, plain, PYCandSearch_AddCost(plain->nCost, PY_GRAPH_SECOND_MARGIN), ends,
                                    &g->aSentence[1]))
    g->nSentenceCount = 2;
  for (u32 i = havePlain ? 1 : 0; i < g->nSentenceCount; i++) PYGraph_Pte_Keep(g, i);
  return g->nSentenceCount;
}

/* ---- Readers ---- */

static const _PY_SENTENCE *PYGraph_Pte_Sentence(const _PY_GRAPH_CONTEXT *g, u8 i) {
  return g && i < g->nSentenceCount ? &g->aSentence[i] : nullptr;
}

u8 PYGraph_GetSentenceTotal(const _PY_GRAPH_CONTEXT *pGraph) { return pGraph ? pGraph->nSentenceCount : 0; }

u32 PYGraph_GetSentenceWeight(const _PY_GRAPH_CONTEXT *pGraph, u8 i) {
  const _PY_SENTENCE *s = PYGraph_Pte_Sentence(pGraph, i);
  return s ? s->nCost : PY_COST_NONE;
}

u8 PYGraph_GetSentenceLen(const _PY_GRAPH_CONTEXT *pGraph, u8 i) {
  const _PY_SENTENCE *s = PYGraph_Pte_Sentence(pGraph, i);
  return s ? s->nLength : 0;
}

u8 PYGraph_GetSentenceCortpinNum(const _PY_GRAPH_CONTEXT *pGraph, u8 i) {
  const _PY_SENTENCE *s = PYGraph_Pte_Sentence(pGraph, i);
  return s ? s->nCortCount : 0;
}

u8 PYGraph_GetSentenceSegNum(const _PY_GRAPH_CONTEXT *pGraph, u8 i) {
  const _PY_SENTENCE *s = PYGraph_Pte_Sentence(pGraph, i);
  return s ? s->nSegCount : 0;
}

/* A sentence without segments (none was made) is never reliable, and the
** corrected penalty is taken off without wrapping below 0. */
u32 PYGraph_IsReliableSentence(const _PY_GRAPH_CONTEXT *pGraph, u8 i) {
  const _PY_SENTENCE *s = PYGraph_Pte_Sentence(pGraph, i);
  if (!s || s->nSegCount == 0) return 0;
  if (s->nCortCount == 0) return s->nCost / s->nSegCount < PY_GRAPH_RELIABLE_PLAIN ? 1 : 0;
  u32 cost = s->nCost > PY_COST_CORRECTED ? s->nCost - PY_COST_CORRECTED : 0;
  return cost / s->nSegCount <= PY_GRAPH_RELIABLE_CORRECTED && 3u * s->nLength / s->nSegCount > 3 ? 1 : 0;
}

static u8 PYGraph_Pte_SentenceText(const _PY_GRAPH_CONTEXT *g, const _PY_SENTENCE *s, u32 form, u16 *out, u8 max) {
  if (!s || !out || max == 0) return 0;
  u32 n = 0;
  for (u32 seg = s->nSegCount; seg-- > 0 && n < max;) {
    u8 node = s->aNode[seg];
    const _PY_GRAPH_ITEM *it = &g->pNodes[node].pItem[s->aItem[seg]];
    if (form == 3 && seg + 1 != s->nSegCount) {
      out[n++] = PY_PINYIN_SEPARATOR;
      if (n >= max) break;
    }
    if (PYGraph_Pte_IsKey(it)) {
      u16 key = g->pSplit->aKey[node], firstId, count;
      if (form == 1 && PYPinyin_GetEncodeRange(g->pSplit->pPinyin, key, &firstId, &count) && count)
        out[n++] = firstId;
      else
        out[n++] = key;
      continue;
    }
    _PY_PHRASE_REF r = PYGraph_Pte_Ref(it);
    u8 stored;
    const u16 *ids = PYCandSearch_GetPhraseText(g->pSearch, &r, &stored);
    u32 len = stored;
    if (!ids) continue;
    if (form == 1) {
      u32 w = len < max - n ? len : max - n;
      memcpy(out + n, ids, w * 2);
      n += w;
    } else {
      n += PYPinyin_GetUnicodeString(g->pSplit->pPinyin, ids, (u8)len, out + n, (u8)(max - n));
    }
  }
  return (u8)n;
}

/* Ids and text from what the generation kept when they fit whole. */
static u8 PYGraph_Pte_GetSentence(const _PY_GRAPH_CONTEXT *g, u8 i, u32 form, u16 *out, u8 max) {
  const _PY_SENTENCE *s = PYGraph_Pte_Sentence(g, i);
  if (s && out && (form == 1 || form == 2)) {
    u8 n = form == 1 ? g->aKeptDataLength[i] : g->aKeptTextLength[i];
    if (n != PY_GRAPH_TEXT_NONE && n <= max && max > 0) {
      memcpy(out, form == 1 ? g->aKeptData[i] : g->aKeptText[i], (size_t)n * 2);
      return n;
    }
  }
  return PYGraph_Pte_SentenceText(g, s, form, out, max);
}

u8 PYGraph_GetSentenceData(const _PY_GRAPH_CONTEXT *pGraph, u8 i, u16 *out, u8 max) {
  return PYGraph_Pte_GetSentence(pGraph, i, 1, out, max);
}

u8 PYGraph_GetSentence(const _PY_GRAPH_CONTEXT *pGraph, u8 i, u16 *out, u8 max) {
  return PYGraph_Pte_GetSentence(pGraph, i, 2, out, max);
}

u8 PYGraph_GetSentenceEx(const _PY_GRAPH_CONTEXT *pGraph, u8 i, u16 *out, u8 max) {
  return PYGraph_Pte_GetSentence(pGraph, i, 3, out, max);
}

u8 PYGraph_GetItemMatchRange(const _PY_GRAPH_CONTEXT *pGraph, u8 i, _PY_CHAR_RANGE *pRanges, u8 max) {
  const _PY_SENTENCE *s = PYGraph_Pte_Sentence(pGraph, i);
  if (!s || !pRanges || s->nLength > max) return 0;
  u32 n = 0;
  for (u32 seg = s->nSegCount; seg-- > 0;) {
    u8 node = s->aNode[seg];
    const _PY_GRAPH_ITEM *it = &pGraph->pNodes[node].pItem[s->aItem[seg]];
    if (PYGraph_Pte_IsKey(it)) {
      if (n >= max) return 0;
      pRanges[n++] = {node, 1};
      continue;
    }
    _PY_PHRASE_REF r = PYGraph_Pte_Ref(it);
    u8 len;
    const u16 *ids = PYCandSearch_GetPhraseText(pGraph->pSearch, &r, &len);
    if (!ids || n + len > max || !PYSplit_GetMatchRange(pGraph->pSplit, node, 0, ids, pRanges + n, len))
      return 0;
    n += len;
  }
  return (u8)n;
}

/* Compared wide: a cost near the top must not wrap, and the letter bonus
** never takes a cost below 0. */
i32 PYGraph_SentenceCompare(const _PY_GRAPH_CONTEXT *pGraph, u8 a, u8 b) {
  u64 cost[2] = {PYGraph_GetSentenceWeight(pGraph, a), PYGraph_GetSentenceWeight(pGraph, b)};
  const _PY_SENTENCE *s[2] = {PYGraph_Pte_Sentence(pGraph, a), PYGraph_Pte_Sentence(pGraph, b)};
  if (s[0] && s[1] && s[0]->nCortCount != s[1]->nCortCount) {
    for (u32 k = 0; k < 2; k++) {
      u16 ids[255];
      u8 n = PYGraph_GetSentenceData(pGraph, k ? b : a, ids, 255);
      if (PYPinyin_HasAlphaString(pGraph->pSplit->pPinyin, ids, n))
        cost[k] = cost[k] > PY_GRAPH_COST_LETTER ? cost[k] - PY_GRAPH_COST_LETTER : 0;
    }
  }
  i64 d = (i64)cost[0] - (i64)cost[1];
  return d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : (i32)d);
}
