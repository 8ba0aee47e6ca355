/*
** Context, completion and component searches: the phrases the ranking
** places around the plain search's.
**
** Context items follow the phrase the user committed last: its successors
** in the base bigrams, the core phrases that begin with it (found through
** the core start groups, the lead letters of a phrase's first two
** characters) and the user's stored phrase pairs. Each must convert all the
** keys still to be converted, so it is matched in reverse at the end node
** and must begin at the converted end.
**
** Completions are longer phrases whose first characters the keys spell:
** the user dictionary's (length, first syllable) lists and the core start
** groups are read from the syllables that begin at the converted end, and a
** phrase is taken when a forward match (or, for letter phrases, a letter
** match) ends its matched characters exactly at the end node. The lengths
** read follow how many syllables the keys hold:
**
**   syllables k    1    2    3    4    5     6     7     8
**   core       {2,3} {3,4} {4,6} {5,8} {6,8} {7,8} {8,8}   -
**   user       {2,3} {3,4} {4,6} {5,16} {6,16} {7,32} {8,32} {9,32}
**
** Component items are spellings of a character by its components, from the
** component dictionary, matched like base phrases.
**
** Every search here is one-shot: its cursors start afresh at each call
** (those of user completions live in the context, the others in the call).
** User lists are walked with the container's cursor, which cuts a loop where
** it closes. A context search that only reads single characters keeps two
** of them only when the first is far ahead: a gap of a factor of ten in
** probability (1 - 0.9996^(w2 - w1) >= 0.9 on the cost scale), computed on
** the difference so that large costs cannot underflow to a zero divisor.
*/
#include <math.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "PYCandSearchInt.h"
#include "PYEncode.h"
#include "PYMerge.h"

/* Length rules {fewest, most} by syllable count (index 0 unused). */
struct _PY_PTE_LENGTH_RULE {
  u8 nFewest;
  u8 nMost;
};
static const _PY_PTE_LENGTH_RULE s_aCoreRule[8] = {{0, 0}, {2, 3}, {3, 4}, {4, 6}, {5, 8}, {6, 8}, {7, 8}, {8, 8}};
static const _PY_PTE_LENGTH_RULE s_aUserRule[9] = {{0, 0}, {2, 3}, {3, 4},  {4, 6},  {5, 16},
                                                    {6, 16}, {7, 32}, {8, 32}, {9, 32}};

#define PY_PTE_COMPLETION_MATCHED_MAX 7u
#define PY_PTE_ASN_LISTS 256u          /* non-empty user completion lists a search notes */
#define PY_PTE_WORD_LINKS 512u

/* ---- Shared helpers ---- */

/* The list entry's state when valid: the user lists are walked with the
** container's cursor, which may cut a loop in the image. */
static _PY_DICT_STATE *PYCandSearch_Pte_MutableState(const _PY_CAND_SEARCH_CONTEXT *c, u8 slot) {
  if (!c || !c->pList || slot >= c->nListCount) return nullptr;
  _PY_DICT_STATE *s = c->pList[slot].pState;
  return PYDict_IsValidDict(s) ? s : nullptr;
}

/* The rest of a context phrase converts the keys from the converted end to
** the end node, with or without corrected syllables as asked. */
static bool PYCandSearch_Pte_ContextFits(const _PY_CAND_SEARCH_CONTEXT *c, u8 endNode, const u16 *ids, u32 n,
                                         u32 corrected, _PY_MATCH_RANGE *pRange) {
  if (!ids || n == 0 || n > 255) return false;
  _PY_MATCH_RANGE r;
  if (!PYSplit_ReverseMatch(c->pSplit, endNode, ids, (u8)n, &r, nullptr, nullptr) || !r.nAnchored) return false;
  if (corrected ? r.nCortCount == 0 : r.nCortCount != 0) return false;
  *pRange = r;
  return true;
}

static bool PYCandSearch_Pte_Ready(const _PY_CAND_SEARCH_CONTEXT *c, u8 endNode) {
  return c && c->pSplit && c->pSplit->pNode && endNode < c->pSplit->nNodeCount &&
         endNode >= c->pSplit->nConvertedEnd;
}

/* Phrase lengths of continuations: the previous length plus the syllables
** the keys may hold; false when the end node is unreachable. */
static bool PYCandSearch_Pte_ContinuationLengths(const _PY_CAND_SEARCH_CONTEXT *c, u8 endNode, u8 prevLength,
                                                 u32 classes, u32 *pLo, u32 *pHi) {
  u8 mn, mx;
  if (!PYSplit_GetPhraseLenRange(c->pSplit, endNode, &mn, &mx)) return false;
  u32 lo = (u32)prevLength + mn, hi = (u32)prevLength + mx;
  if (hi > classes) hi = classes;
  *pLo = lo;
  *pHi = hi;
  return lo <= hi;
}

static void PYCandSearch_Pte_WriteContext(const _PY_PHRASE_REF *refs, const _PY_MATCH_RANGE *ranges, u32 n,
                                          _PY_PHRASE_REF *pRefs, _PY_MATCH_RANGE *pRanges) {
  for (u32 i = 0; i < n; i++) {
    if (pRefs) pRefs[i] = refs[i];
    if (pRanges) pRanges[i] = ranges[i];
  }
}

/* ---- Base bigram context ---- */

u16 PYCandSearch_SearchSysBigContextItem(_PY_CAND_SEARCH_CONTEXT *pCtx, u8 endNode, const u16 *prev,
                                         u8 prevLength, _PY_PHRASE_REF *pRefs, _PY_MATCH_RANGE *pRanges,
                                         u16 max, u32 corrected) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (!PYCandSearch_Pte_Ready(c, endNode) || !prev || prevLength == 0 || max == 0) return 0;
  _PY_DICT_STATE *base = PYCandSearch_Pte_MutableState(c, c->nBaseSlot);
  if (!base) return 0;
  /* The phrases that follow the previous one in the bigram. */
  u32 prevId = PYDict_FindPhraseIdByData(base, prev, prevLength);
  const u32 *next;
  u32 n;
  if (prevId == PY_PHRASE_ID_NONE || !PYDict_GetBigramPhrase(base, prevId, &next, &n)) return 0;
  /* Those that fit the keys. */
  _PY_PHRASE_REF refs[PY_SEARCH_BIGRAM_CONTEXT_MAX];
  _PY_MATCH_RANGE ranges[PY_SEARCH_BIGRAM_CONTEXT_MAX];
  u32 weights[PY_SEARCH_BIGRAM_CONTEXT_MAX];
  u32 kept = 0, longest = 0;
  for (u32 i = 0; i < n && kept < PY_SEARCH_BIGRAM_CONTEXT_MAX; i++) {
    u32 id = next[i];
    if ((id >> 24) == 0xFFu) continue;
    u32 len = PY_PHRASE_LEN(id);
    if (!PYCandSearch_Pte_ContextFits(c, endNode, PYDict_GetPhraseData(base, id), len, corrected, &ranges[kept]))
      continue;
    refs[kept] = {id, c->nBaseSlot};
    weights[kept] = PYDict_GetBigramWeight(base, prevId, id);
    if (len > longest) longest = len;
    kept++;
  }
  /* Pairwise exchange keeps equal weights in list order. */
  for (u32 i = 0; i + 1 < kept; i++) {
    for (u32 j = 0; j + 1 < kept - i; j++) {
      if (weights[j + 1] < weights[j]) {
        u32 w = weights[j];
        weights[j] = weights[j + 1];
        weights[j + 1] = w;
        _PY_PHRASE_REF r = refs[j];
        refs[j] = refs[j + 1];
        refs[j + 1] = r;
        _PY_MATCH_RANGE m = ranges[j];
        ranges[j] = ranges[j + 1];
        ranges[j + 1] = m;
      }
    }
  }
  /* (P1 - P2) / P1 = 1 - 0.9996^(w2 - w1). */
  if (kept >= 2 && longest == 1) {
    float ratio = powf(0.9996f, (float)(weights[1] - weights[0]));
    if (!(1.0f - ratio >= 0.9f)) kept = 0;
  }
  /* Hand out what fits. */
  u32 out = kept < max ? kept : max;
  PYCandSearch_Pte_WriteContext(refs, ranges, out, pRefs, pRanges);
  return (u16)out;
}

/* ---- Core start context ---- */

#define PY_PTE_START_GROUPS 26u

/* A core or user phrase continues the previous phrase when it begins with
** it and its rest converts the keys; the rest's match is kept per list. */
struct _PY_PTE_CONTINUATION {
  const _PY_CAND_SEARCH_CONTEXT *c;
  const _PY_DICT_STATE *s;
  const u16 *prev;
  u8 prevLength;
  u8 endNode;
  u32 corrected;
  u32 lo, hi;      /* phrase lengths (core; the user lists are one length each) */
  u32 threshold;   /* least core frequency */
  _PY_MATCH_RANGE aRange[PY_MERGE_LISTS_MAX];
};

/* The continuation test over s, with the phrase lengths the keys allow;
** false when they allow none. */
static bool PYCandSearch_Pte_BeginContinuation(_PY_PTE_CONTINUATION *o, const _PY_CAND_SEARCH_CONTEXT *c,
                                               const _PY_DICT_STATE *s, u8 endNode, const u16 *prev,
                                               u8 prevLength, u32 corrected) {
  o->c = c;
  o->s = s;
  o->prev = prev;
  o->prevLength = prevLength;
  o->endNode = endNode;
  o->corrected = corrected;
  return PYCandSearch_Pte_ContinuationLengths(c, endNode, prevLength, PYDict_GetClassCount(s), &o->lo, &o->hi);
}

static u32 PYCandSearch_Pte_Continues(_PY_PTE_CONTINUATION *o, u32 list, u32 id) {
  u32 len = PY_PHRASE_LEN(id);
  const u16 *data = PYDict_GetPhraseData(o->s, id);
  if (!data || len <= o->prevLength || memcmp(data, o->prev, (size_t)o->prevLength * 2) != 0) return PY_MERGE_SKIP;
  return PYCandSearch_Pte_ContextFits(o->c, o->endNode, data + o->prevLength, len - o->prevLength, o->corrected,
                                      &o->aRange[list])
             ? PY_MERGE_OFFER
             : PY_MERGE_SKIP;
}

static u32 PYCandSearch_Pte_CoreContinues(void *p, u32 list, u32 id) {
  _PY_PTE_CONTINUATION *o = (_PY_PTE_CONTINUATION *)p;
  u32 f = 0;
  PYDict_GetPhraseValue(o->s, PY_BLOCK_FREQUENCY, id, &f);
  if (f < o->threshold) return PY_MERGE_END; /* the group is stored most frequent first */
  u32 len = PY_PHRASE_LEN(id);
  if (len < o->lo || len > o->hi) return PY_MERGE_SKIP;
  return PYCandSearch_Pte_Continues(o, list, id);
}

u16 PYCandSearch_SearchSysUniContextItem(_PY_CAND_SEARCH_CONTEXT *pCtx, u8 endNode, const u16 *prev,
                                         u8 prevLength, _PY_PHRASE_REF *pRefs, _PY_MATCH_RANGE *pRanges,
                                         u32 *pFound, u16 max, u32 corrected) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (pFound) *pFound = 0;
  if (!PYCandSearch_Pte_Ready(c, endNode) || !prev || prevLength == 0 || max == 0) return 0;
  const _PY_DICT_STATE *core = PYCandSearch_Pte_State(c, c->nCoreSlot);
  if (!core || !PYDict_HasBlock(core, PY_BLOCK_RW2_START) || !PYDict_HasBlock(core, PY_BLOCK_FREQUENCY)) return 0;
  /* The groups the previous phrase starts. */
  u16 groups[PY_PTE_START_GROUPS];
  u16 ng = PYDict_GetRW2PinyinGroupIdList(&core->stEncode, prev, prevLength, groups, PY_PTE_START_GROUPS);
  /* The continuation over those groups. */
  _PY_PTE_CONTINUATION o;
  if (ng == 0 || !PYCandSearch_Pte_BeginContinuation(&o, c, core, endNode, prev, prevLength, corrected)) return 0;
  o.threshold = PYCandSearch_Pte_Param(c, PY_PARAM_CONTEXT);
  /* Each group offers its first fitting phrase; the most frequent
  ** offer is taken and its group walks on. */
  _PY_MERGE_RW2 merge;
  PYMerge_RW2Begin(&merge, core, groups, ng);
  _PY_PHRASE_REF refs[PY_SEARCH_UNI_CONTEXT_MAX];
  _PY_MATCH_RANGE ranges[PY_SEARCH_UNI_CONTEXT_MAX];
  u32 freqs[PY_SEARCH_UNI_CONTEXT_MAX];
  u32 taken = 0;
  while (taken < PY_SEARCH_UNI_CONTEXT_MAX) {
    u32 f = 0, g = 0;
    u32 id = PYMerge_RW2Next(&merge, PYCandSearch_Pte_CoreContinues, &o, &f, &g);
    if (id == PY_PHRASE_ID_NONE) break;
    refs[taken] = {id, c->nCoreSlot};
    ranges[taken] = o.aRange[g];
    freqs[taken] = f;
    taken++;
  }
  /* Two close offers of one length give nothing. */
  if (taken && pFound) *pFound = 1;
  if (taken == 2 && o.hi == (u32)prevLength + 1) {
    /* A zero first frequency (threshold 0) gives nothing to compare by. */
    if (freqs[0] == 0 || (float)(freqs[0] - freqs[1]) / (float)freqs[0] < 0.9f) taken = 0;
  }
  /* Hand out what fits. */
  u32 out = taken < max ? taken : max;
  PYCandSearch_Pte_WriteContext(refs, ranges, out, pRefs, pRanges);
  return (u16)out;
}

/* ---- User pairs and user starts ---- */

u16 PYCandSearch_SearchUsrBigContextItem(_PY_CAND_SEARCH_CONTEXT *pCtx, u8 endNode, const u16 *prev,
                                         u8 prevLength, _PY_PHRASE_REF *pRefs, _PY_MATCH_RANGE *pRanges,
                                         u16 max, u32 corrected) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (!PYCandSearch_Pte_Ready(c, endNode) || !prev || prevLength == 0 || max == 0) return 0;
  _PY_DICT_STATE *user = PYCandSearch_Pte_MutableState(c, c->nUserSlot);
  const u32 *pairs;
  u32 n;
  if (!user || !PYDict_GetUserContextPairs(user, &pairs, &n)) return 0;
  u32 prevId = PYDict_FindPhraseIdByData(user, prev, prevLength);
  if (prevId == PY_PHRASE_ID_NONE) return 0;
  u16 out = 0;
  for (u32 i = 0; i < n && out < max; i++) {
    if (pairs[2 * i] != prevId) continue;
    u32 id = pairs[2 * i + 1];
    _PY_MATCH_RANGE r;
    if (!PYCandSearch_Pte_ContextFits(c, endNode, PYDict_GetPhraseData(user, id), PY_PHRASE_LEN(id), corrected,
                                      &r))
      continue;
    if (pRefs) pRefs[out] = {id, c->nUserSlot};
    if (pRanges) pRanges[out] = r;
    out++;
  }
  return out;
}

static u32 PYCandSearch_Pte_UserContinues(void *p, u32 list, u32 id) {
  _PY_PTE_CONTINUATION *o = (_PY_PTE_CONTINUATION *)p;
  if (PY_PHRASE_LEN(id) != o->lo + list) return PY_MERGE_SKIP;
  return PYCandSearch_Pte_Continues(o, list, id);
}

u16 PYCandSearch_SearchUsrUniContextItem(_PY_CAND_SEARCH_CONTEXT *pCtx, u8 endNode, const u16 *prev,
                                         u8 prevLength, _PY_PHRASE_REF *pRefs, _PY_MATCH_RANGE *pRanges,
                                         u16 max, u32 corrected) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (!PYCandSearch_Pte_Ready(c, endNode) || !prev || prevLength == 0 || max == 0) return 0;
  _PY_DICT_STATE *user = PYCandSearch_Pte_MutableState(c, c->nUserSlot);
  if (!user) return 0;
  u16 rw = PYDict_GetRWPinyinGroupIndex(&user->stEncode, prev, prevLength);
  _PY_PTE_CONTINUATION o;
  if (rw == 0 || !PYCandSearch_Pte_BeginContinuation(&o, c, user, endNode, prev, prevLength, corrected)) return 0;
  _PY_MERGE_USER_RW merge;
  if (!PYMerge_UserRWBegin(&merge, user, rw, o.lo, o.hi)) return 0;
  u16 out = 0;
  while (out < max) {
    u32 list = 0;
    u32 id = PYMerge_UserRWNext(&merge, PYCandSearch_Pte_UserContinues, &o, nullptr, &list);
    if (id == PY_PHRASE_ID_NONE) break;
    if (pRefs) pRefs[out] = {id, c->nUserSlot};
    if (pRanges) pRanges[out] = o.aRange[list];
    out++;
  }
  return out;
}

/* ---- Completion groups ---- */

u32 PYCandSearch_IsNeedAddRwPinyinId(const _PY_SEARCH_ASN_GROUP *pGroups, u16 count, u16 group) {
  if (!pGroups) return 1;
  for (u16 i = 0; i < count; i++) {
    if (pGroups[i].nGroup == group) return 0;
  }
  return 1;
}

/* Groups listed so far, one bit each: a list of two-letter groups runs to
** hundreds, too many to search for each new one. */
struct _PY_PTE_ASN_SEEN {
  u64 aBit[(PY_DICT_RW2_GROUPS + 63) / 64];
};

static void PYCandSearch_Pte_AddGroup(_PY_SEARCH_ASN_GROUP *pGroups, u16 *pCount, u16 max, u32 group,
                                      u32 limit, _PY_PTE_ASN_SEEN *pSeen) {
  if (group == 0 || group >= limit || *pCount >= max) return;
  u64 bit = (u64)1 << (group % 64);
  if (pSeen->aBit[group / 64] & bit) return;
  pSeen->aBit[group / 64] |= bit;
  pGroups[(*pCount)++] = {(u16)group, 0};
}

/* The first unconverted key that is not a separator, or the node count. */
static u8 PYCandSearch_Pte_FirstKey(const _PY_SPLIT_CONTEXT *sp) {
  if (sp->nConvertedEnd >= sp->nNodeCount) return sp->nNodeCount;
  return sp->pNode[sp->nConvertedEnd].nForeSkip;
}

static u16 PYCandSearch_Pte_Letters(const _PY_SPLIT_CONTEXT *sp, u8 node, u8 *values) {
  u16 letters[8];
  u8 n = node < sp->nNodeCount ? PYSplit_GetNodeKeymapList(sp, node, letters, 8, 1) : 0;
  u16 out = 0;
  for (u8 i = 0; i < n; i++) {
    u8 v = PYDict_GetPyGroupSubIndex(letters[i]);
    if (v != 255) values[out++] = v;
  }
  return out;
}

u16 PYCandSearch_GetRwSearchItems(_PY_CAND_SEARCH_CONTEXT *pCtx, _PY_SEARCH_ASN_GROUP *pGroups, u16 max,
                                  u32 letters) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (!c || !c->pSplit || !c->pSplit->pNode || !pGroups) return 0;
  if (max > PY_SEARCH_ASN_MAX) max = PY_SEARCH_ASN_MAX;
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  u8 first = PYCandSearch_Pte_FirstKey(sp);
  if (first >= sp->nNodeCount) return 0;
  u16 count = 0;
  _PY_PTE_ASN_SEEN seen;
  memset(&seen, 0, sizeof seen);
  u8 values[8];
  u16 nv = PYCandSearch_Pte_Letters(sp, first, values);
  for (u16 i = 0; i < nv; i++)
    PYCandSearch_Pte_AddGroup(pGroups, &count, max, PY_DICT_RW_LETTER_BASE + values[i], PY_DICT_RW_GROUPS,
                              &seen);
  if (!letters) {
    _PY_SPLIT_WORD_LINK links[PY_PTE_WORD_LINKS];
    u16 nl = PYSplit_GetWordLinks(sp, links, PY_PTE_WORD_LINKS);
    for (u16 i = 0; i < nl; i++) {
      if (links[i].nPinyinId >= 2 && links[i].nPinyinId <= PY_DICT_RW_LETTER_BASE)
        PYCandSearch_Pte_AddGroup(pGroups, &count, max, links[i].nPinyinId, PY_DICT_RW_GROUPS, &seen);
    }
  }
  return count;
}

u16 PYCandSearch_GetRw2SearchItems(_PY_CAND_SEARCH_CONTEXT *pCtx, _PY_SEARCH_ASN_GROUP *pGroups, u16 max,
                                   u32 letters) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (!c || !c->pSplit || !c->pSplit->pNode || !pGroups) return 0;
  if (max > PY_SEARCH_ASN_MAX) max = PY_SEARCH_ASN_MAX;
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  u8 first = PYCandSearch_Pte_FirstKey(sp);
  if (first >= sp->nNodeCount) return 0;
  static const u8 kAll[26] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                              14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
  u16 count = 0;
  _PY_PTE_ASN_SEEN seen;
  memset(&seen, 0, sizeof seen);
  u8 v1[8], v2[8];
  u16 n1 = PYCandSearch_Pte_Letters(sp, first, v1);
  u8 second = first + 1u < sp->nNodeCount ? sp->pNode[first + 1].nForeSkip : sp->nNodeCount;
  u16 n2 = second < sp->nNodeCount ? PYCandSearch_Pte_Letters(sp, second, v2) : 0;
  const u8 *l2 = second < sp->nNodeCount ? v2 : kAll;
  if (second >= sp->nNodeCount) n2 = 26;
  for (u16 i = 0; i < n1; i++) {
    for (u16 j = 0; j < n2; j++)
      PYCandSearch_Pte_AddGroup(pGroups, &count, max, (PY_DICT_RW_LETTER_BASE + v1[i]) * (u32)l2[j],
                                PY_DICT_RW2_GROUPS, &seen);
  }
  if (!letters) {
    _PY_SPLIT_WORD_LINK links[PY_PTE_WORD_LINKS];
    u16 nl = PYSplit_GetWordLinks(sp, links, PY_PTE_WORD_LINKS);
    for (u16 i = 0; i < nl; i++) {
      u32 s = links[i].nPinyinId;
      if (s < 2 || s > PY_DICT_RW_LETTER_BASE) continue;
      u8 at = links[i].nNext < sp->nNodeCount ? sp->pNode[links[i].nNext].nForeSkip : sp->nNodeCount;
      if (at >= sp->nNodeCount) {
        /* Nothing typed after the syllable: any second character. */
        for (u32 j = 0; j < 26; j++)
          PYCandSearch_Pte_AddGroup(pGroups, &count, max, s * kAll[j], PY_DICT_RW2_GROUPS, &seen);
        continue;
      }
      const _PY_SPLIT_BACK_LINK *sj = PYSplit_GetNodeSuperJianpinLinkList(sp, at);
      u8 ns = PYSplit_GetNodeSuperJianpinLinkTotal(sp, at);
      for (u8 j = 0; sj && j < ns; j++) {
        u8 v = PYDict_GetPyGroupSubIndex(sj[j].nLead);
        if (v != 255) PYCandSearch_Pte_AddGroup(pGroups, &count, max, s * v, PY_DICT_RW2_GROUPS, &seen);
      }
      if (!sj || ns == 0) {
        u8 values[8];
        u16 nv = PYCandSearch_Pte_Letters(sp, at, values);
        for (u16 j = 0; j < nv; j++)
          PYCandSearch_Pte_AddGroup(pGroups, &count, max, s * values[j], PY_DICT_RW2_GROUPS, &seen);
      }
    }
  }
  return count;
}

/* ---- Completions ---- */

/* The phrase lengths a completion may have; false when none. */
static bool PYCandSearch_Pte_AsnLengths(const _PY_CAND_SEARCH_CONTEXT *c, u8 endNode, u32 letters, bool core,
                                        u32 classes, u32 *pLo, u32 *pHi) {
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  u32 lo, hi;
  if (letters) {
    lo = (u32)endNode + 1 - sp->nConvertedEnd;
    hi = PY_SEARCH_ASN_LENGTHS;
  } else {
    u8 mn, mx;
    if (!PYSplit_GetPhraseLenRange(sp, endNode, &mn, &mx)) return false;
    u32 opt = c->pOption ? c->pOption->nPhraseAsnMinSyllable : 4;
    u32 top = core ? 7u : 8u;
    if (mn > top || mx < opt) return false;
    u32 k = mn > opt ? mn : opt;
    if (k > top) return false;
    lo = core ? s_aCoreRule[k].nFewest : s_aUserRule[k].nFewest;
    hi = mx <= top ? (core ? s_aCoreRule[mx].nMost : s_aUserRule[mx].nMost)
                   : (core ? s_aCoreRule[k].nMost : s_aUserRule[k].nMost);
  }
  if (hi > classes) hi = classes;
  if (hi > PY_SEARCH_ASN_LENGTHS) hi = PY_SEARCH_ASN_LENGTHS;
  *pLo = lo;
  *pHi = hi;
  return lo >= 1 && lo <= hi;
}

/* Whether a phrase is a completion of the keys up to endNode; its match
** flags and matched count go to the item. */
static bool PYCandSearch_Pte_AsnAccept(const _PY_CAND_SEARCH_CONTEXT *c, const _PY_DICT_STATE *s, u8 endNode,
                                       u32 id, u32 letters, u8 *pMatched, u8 *pFlags) {
  const u16 *data = id ? PYDict_GetPhraseData(s, id) : nullptr;
  u32 len = PY_PHRASE_LEN(id);
  if (!data || len == 0) return false;
  u32 flags = PYCandSearch_Pte_PhraseFlags(s, id, data);
  if (flags & PY_PHRASE_FLAG_DELETED) return false;
  if (letters ? (flags & PY_PHRASE_FLAG_HAN) != 0 : (flags & PY_PHRASE_FLAG_HAN) == 0) return false;
  if (PYCandSearch_Pte_IsDeletedText(c, data, (u8)len)) return false;
  _PY_MATCH_RANGE r;
  if (letters) {
    if (!PYSplit_EnglishMatch(c->pSplit, endNode, data, (u8)len, &r, nullptr) || !r.nAnchored) return false;
  } else {
    if (!PYSplit_ForwardMatch(c->pSplit, endNode, data, (u8)len, &r, nullptr, nullptr) || !r.nAnchored)
      return false;
    u32 opt = c->pOption ? c->pOption->nPhraseAsnMinSyllable : 4;
    if (r.nMatched < opt || r.nMatched > PY_PTE_COMPLETION_MATCHED_MAX) return false;
    if (len < s_aUserRule[r.nMatched].nFewest || len > s_aUserRule[r.nMatched].nMost) return false;
  }
  *pMatched = r.nMatched;
  *pFlags = r.nFlags;
  return true;
}

u16 PYCandSearch_SearchUserWordAsn(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 max, u8 endNode,
                                   const _PY_SEARCH_ASN_GROUP *pGroups, u16 groupCount,
                                   _PY_SEARCH_ASN_ITEM *pItems, u32 letters) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (!PYCandSearch_Pte_Ready(c, endNode) || !pGroups || !pItems || max == 0) return 0;
  _PY_DICT_STATE *user = PYCandSearch_Pte_MutableState(c, c->nUserSlot);
  u32 capacity;
  _PY_DICT_NODE *nodes = user ? PYDict_GetUserRWNodes(user, &capacity) : nullptr;
  u32 lo, hi;
  if (!nodes || !PYDict_HasBlock(user, PY_BLOCK_WEIGHT) ||
      !PYCandSearch_Pte_AsnLengths(c, endNode, letters, false, PYDict_GetClassCount(user), &lo, &hi))
    return 0;
  /* Every cursor of this search starts unset. Most (group,
  ** length) lists are empty; the others are noted, in walk order, so that
  ** the rounds visit only them (all of them when there are too many). */
  struct {
    u16 nGroup;
    u8 nLength;
  } lists[PY_PTE_ASN_LISTS];
  u32 listCount = 0;
  bool noted = true;
  for (u16 g = 0; g < groupCount && noted; g++) {
    u16 group = pGroups[g].nGroup;
    if (group >= PY_DICT_RW_GROUPS) continue;
    for (u32 len = lo; len <= hi && noted; len++) {
      if (PYDict_GetUserRWHead(user, len, group) == PY_DICT_NODE_NONE) continue;
      if (listCount < PY_PTE_ASN_LISTS)
        lists[listCount++] = {group, (u8)len};
      else
        noted = false;
    }
  }
  for (u32 i = 0; noted && i < listCount; i++)
    PYDict_ListBegin(&c->aAsnCursor[lists[i].nLength - 1][lists[i].nGroup], PY_SEARCH_CURSOR_UNSET);
  for (u16 g = 0; !noted && g < groupCount; g++) {
    if (pGroups[g].nGroup >= PY_DICT_RW_GROUPS) continue;
    for (u32 len = lo; len <= hi; len++)
      PYDict_ListBegin(&c->aAsnCursor[len - 1][pGroups[g].nGroup], PY_SEARCH_CURSOR_UNSET);
  }
  /* A cursor rests on its list's offer until the offer is
  ** taken; the checked bit says it was found. */
  u8 checked[PY_SEARCH_ASN_LENGTHS][(PY_DICT_RW_GROUPS + 7) / 8];
  memset(checked, 0, sizeof checked);
  u32 total = noted ? listCount : (u32)groupCount * (hi - lo + 1);
  u16 out = 0;
  while (out < max) {
    u32 bestWeight = 0, bestLen = 0;
    u16 bestGroup = PY_DICT_RW_GROUPS;
    for (u32 i = 0; i < total; i++) {
      u16 group = noted ? lists[i].nGroup : pGroups[i / (hi - lo + 1)].nGroup;
      u32 len = noted ? lists[i].nLength : lo + i % (hi - lo + 1);
      if (group >= PY_DICT_RW_GROUPS) continue;
      {
        _PY_DICT_LIST_CURSOR *cur = &c->aAsnCursor[len - 1][group];
        u8 *bit = &checked[len - 1][group >> 3];
        u8 mask = (u8)(1u << (group & 7)), matched, flags;
        u32 head = PYDict_GetUserRWHead(user, len, group);
        if (cur->nNode == PY_SEARCH_CURSOR_UNSET) PYDict_ListBegin(cur, head);
        while (!(*bit & mask) && cur->nNode != PY_DICT_NODE_NONE && cur->nNode < capacity) {
          if (PYCandSearch_Pte_AsnAccept(c, user, endNode, nodes[cur->nNode].nPhraseId, letters, &matched, &flags)) {
            *bit |= mask;
            break;
          }
          PYDict_ListNext(nodes, capacity, head, cur);
        }
        if (!(*bit & mask)) continue;
        u32 w = 0;
        PYDict_GetPhraseValue(user, PY_BLOCK_WEIGHT, nodes[cur->nNode].nPhraseId, &w);
        if (bestGroup == PY_DICT_RW_GROUPS || w > bestWeight) bestGroup = group, bestLen = len, bestWeight = w;
      }
    }
    if (bestGroup == PY_DICT_RW_GROUPS) break;
    _PY_DICT_LIST_CURSOR *best = &c->aAsnCursor[bestLen - 1][bestGroup];
    u32 id = nodes[best->nNode].nPhraseId;
    u8 matched = 0, flags = 0;
    PYCandSearch_Pte_AsnAccept(c, user, endNode, id, letters, &matched, &flags);
    pItems[out++] = {{id, c->nUserSlot}, matched, flags};
    checked[bestLen - 1][bestGroup >> 3] &= (u8)~(1u << (bestGroup & 7));
    PYDict_ListNext(nodes, capacity, PYDict_GetUserRWHead(user, bestLen, bestGroup), best);
  }
  return out;
}

/* The first position from at on whose phrase has lo to hi characters
** (1 <= lo <= hi < 256), or count. Most phrases of a completion group are
** refused by their length alone, so the ids are compared four at a time
** where the machine can. */
static u32 PYCandSearch_Pte_NextOfLength(const u32 *ids, u32 at, u32 count, u32 lo, u32 hi) {
  u32 base = lo << 24, span = (hi - lo + 1) << 24;
#if defined(__SSE2__)
  const __m128i bias = _mm_set1_epi32((int)0x80000000u);
  const __m128i from = _mm_set1_epi32((int)base), below = _mm_set1_epi32((int)(span ^ 0x80000000u));
  for (; at + 4 <= count; at += 4) {
    __m128i v = _mm_loadu_si128((const __m128i *)(const void *)(ids + at));
    __m128i d = _mm_xor_si128(_mm_sub_epi32(v, from), bias);
    int hit = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(d, below)));
    if (hit) return at + (u32)__builtin_ctz((u32)hit);
  }
#endif
  while (at < count && ids[at] - base >= span) at++;
  return at;
}

u16 PYCandSearch_SearchPhraseWordAsn(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 max, u8 endNode,
                                     const _PY_SEARCH_ASN_GROUP *pGroups, u16 groupCount,
                                     _PY_SEARCH_ASN_ITEM *pItems, u16 first, u32 letters) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (!PYCandSearch_Pte_Ready(c, endNode) || !pGroups || !pItems || first >= max) return first;
  const _PY_DICT_STATE *core = PYCandSearch_Pte_State(c, c->nCoreSlot);
  u32 lo, hi;
  if (!core || !PYDict_HasBlock(core, PY_BLOCK_RW2_START) ||
      !PYCandSearch_Pte_AsnLengths(c, endNode, letters, true, PYDict_GetClassCount(core), &lo, &hi))
    return first;
  if (groupCount > PY_SEARCH_ASN_MAX) groupCount = PY_SEARCH_ASN_MAX;
  /* The group cursors are cleared at the start; a cursor rests on its
  ** group's offer until the offer is taken. */
  u8 checked[(PY_SEARCH_ASN_MAX + 7) / 8];
  memset(checked, 0, sizeof checked);
  for (u16 g = 0; g < groupCount; g++) c->aCoreAsnCursor[g] = 0;
  /* A group whose offer was not found by the end of its list has none for
  ** the rest of the search; the others are read once. */
  u8 done[(PY_SEARCH_ASN_MAX + 7) / 8];
  memset(done, 0, sizeof done);
  u16 out = first;
  while (out < max) {
    u32 best = PY_SEARCH_ASN_MAX, bestFreq = 0;
    for (u16 g = 0; g < groupCount; g++) {
      if (done[g >> 3] & (1u << (g & 7))) continue;
      const u32 *ids;
      u32 count;
      if (!PYDict_GetRW2GroupPhrases(core, pGroups[g].nGroup, &ids, &count)) {
        done[g >> 3] |= (u8)(1u << (g & 7));
        continue;
      }
      u8 mask = (u8)(1u << (g & 7)), matched, flags;
      u32 *cur = &c->aCoreAsnCursor[g];
      if (!(checked[g >> 3] & mask)) {
        u32 at = *cur;
        for (; (at = PYCandSearch_Pte_NextOfLength(ids, at, count, lo, hi)) < count; at++) {
          if (PYCandSearch_Pte_AsnAccept(c, core, endNode, ids[at], letters, &matched, &flags)) {
            checked[g >> 3] |= mask;
            break;
          }
        }
        *cur = at;
      }
      if (!(checked[g >> 3] & mask)) {
        done[g >> 3] |= mask;
        continue;
      }
      u32 f = 0;
      PYDict_GetPhraseValue(core, PY_BLOCK_FREQUENCY, ids[*cur], &f);
      if (best == PY_SEARCH_ASN_MAX || f > bestFreq) best = g, bestFreq = f;
    }
    if (best == PY_SEARCH_ASN_MAX) break;
    const u32 *ids;
    u32 count;
    PYDict_GetRW2GroupPhrases(core, pGroups[best].nGroup, &ids, &count);
    u32 id = ids[c->aCoreAsnCursor[best]];
    u8 matched = 0, flags = 0;
    PYCandSearch_Pte_AsnAccept(c, core, endNode, id, letters, &matched, &flags);
    pItems[out] = {{id, c->nCoreSlot}, matched, flags};
    /* An item that repeats an earlier one (a user completion) is written
    ** over by the next. */
    if (!PYCandSearch_IsRepeatPhrase(c, pItems, out, sizeof(_PY_SEARCH_ASN_ITEM), &pItems[out].stRef)) out++;
    checked[best >> 3] &= (u8)~(1u << (best & 7));
    c->aCoreAsnCursor[best]++;
  }
  return out;
}

u16 PYCandSearch_SearchWordAsn(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 max, u8 endNode, _PY_SEARCH_ASN_ITEM *pItems,
                               u32 letters) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (!PYCandSearch_Pte_Ready(c, endNode) || !pItems || max == 0) return 0;
  c->nAsnGroupCount = PYCandSearch_GetRwSearchItems(c, c->aAsnGroup, PY_SEARCH_ASN_MAX, letters);
  u16 n = PYCandSearch_SearchUserWordAsn(c, max, endNode, c->aAsnGroup, c->nAsnGroupCount, pItems, letters);
  if (n < max) {
    c->nAsnGroupCount = PYCandSearch_GetRw2SearchItems(c, c->aAsnGroup, PY_SEARCH_ASN_MAX, letters);
    n = PYCandSearch_SearchPhraseWordAsn(c, max, endNode, c->aAsnGroup, c->nAsnGroupCount, pItems, n, letters);
  }
  return n;
}

/* ---- Component items ---- */

static const _PY_DICT_STATE *PYCandSearch_Pte_Chaizi(const _PY_CAND_SEARCH_CONTEXT *c) {
  if (!c || !c->pChaiziEntry) return nullptr;
  const _PY_DICT_STATE *s = (const _PY_DICT_STATE *)c->pChaiziEntry->pState;
  return PYDict_IsValidDict(s) ? s : nullptr;
}

u16 PYCandSearch_SearchChaizi(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 max, u8 endNode, _PY_PHRASE_REF *pRefs) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  const _PY_DICT_STATE *s = PYCandSearch_Pte_Chaizi(c);
  if (!s || !pRefs || max == 0 || !PYCandSearch_Pte_Ready(c, endNode)) return 0;
  /* The running search's groups serve when they are this node's; else the
  ** back-link groups are listed, and the next phrase search lists its own. */
  if (!(c->nGroupListBuilt && c->nRunMode == PY_SEARCH_MODE_CAND && c->nRunEndNode == endNode)) {
    c->nGroupListBuilt = 0;
    c->nRunMode = 255;
    c->nRunEndNode = 255;
    c->nGroupCount = PYCandSearch_GetPinyinGroupIdList(c, PY_SEARCH_MODE_CAND, endNode, c->aGroup, 0, PY_GROUP_BACK);
    memset(c->aGroupStream, PY_GROUP_STREAM_ALL, c->nGroupCount);
  }
  u16 out = 0;
  for (u16 g = 0; g < c->nGroupCount && out < max; g++) {
    if (c->aGroup[g].nFlags & PY_GROUP_SJ) continue;
    if (c->aGroupStream[g] == PY_GROUP_STREAM_PARTIAL) continue; /* its twin lists the group */
    const u32 *ids;
    u32 count;
    if (!PYDict_GetGroupPhrases(s, c->aGroup[g].nGroupId, &ids, &count)) continue;
    for (u32 i = 0; i < count && out < max; i++) {
      u32 len = PY_PHRASE_LEN(ids[i]);
      const u16 *data = PYDict_GetPhraseData(s, ids[i]);
      _PY_MATCH_RANGE r;
      if (!data || !PYSplit_ReverseMatch(c->pSplit, endNode, data, (u8)len, &r, nullptr, nullptr)) continue;
      if (!r.nAnchored || r.nCortCount || r.nInitialCount) continue;
      pRefs[out++] = {ids[i], PY_SEARCH_SLOT_NONE};
    }
  }
  return out;
}

u8 PYCandSearch_GetChaiziPhraseLen(const _PY_CAND_SEARCH_CONTEXT *pCtx, u32 phraseId, u8 part) {
  if (!PYCandSearch_GetChaiziPhraseDataPtr(pCtx, phraseId, part)) return 0;
  return part == PY_SEARCH_CHAIZI_PART_CHAR ? 1 : (u8)PY_PHRASE_LEN(phraseId);
}

const u16 *PYCandSearch_GetChaiziPhraseDataPtr(const _PY_CAND_SEARCH_CONTEXT *pCtx, u32 phraseId, u8 part) {
  const _PY_DICT_STATE *s = PYCandSearch_Pte_Chaizi(pCtx);
  if (!s || !PYDict_GetPhraseData(s, phraseId)) return nullptr;
  if (part == PY_SEARCH_CHAIZI_PART_SPELL) return PYDict_GetPhraseData(s, phraseId);
  if (part != PY_SEARCH_CHAIZI_PART_CHAR || !s->apBlock[PY_BLOCK_COMPONENT]) return nullptr;
  u32 pos = PYDict_GetPhrasePos(s, phraseId);
  if (pos == PY_PHRASE_ID_NONE) return nullptr;
  return (const u16 *)(const void *)s->apBlock[PY_BLOCK_COMPONENT] + pos;
}
