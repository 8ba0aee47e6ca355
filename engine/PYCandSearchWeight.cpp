/*
** Phrase weights, attributes and the user dictionary wrappers.
**
** One cost scale for every dictionary: the base image stores costs (lower is
** better, about 2499.5 x ln(1/p)) and its cost curve C, the cost at each per
** mille of its phrases, best first. Every other value is placed on that
** curve by its rank:
**
**   base phrase        its stored cost
**   user phrase        C[400 + 600 x r / 1000], r = 600 - 600 w / wmax
**                      (wmax the largest learned weight): C[400] .. C[760]
**   core phrase        C[100 + 900 x (p Nc / Nb) / 1000] while p Nc / 1000 <= Nb,
**                      p the phrase's per mille in the core's own table,
**                      Nc and Nb the phrase counts; the default cost beyond
**   category, contacts C[500 + 500 p / 1000]
**   anything else      the default cost (base parameter 1)
**
** so learning shows in the candidate order but hardly moves sentences, which
** rest on base costs and bigrams. Indexes never leave the curve: a weight
** above the stored largest one, a largest weight of 0 and a core mapping
** past the last per mille are clamped (64-bit arithmetic, at most 999).
**
** Bigram: between base phrases (or the sentence sentinels) with a stored
** pair b, 0.2 w + 0.8 b; otherwise 0.8 w + 0.2 B with the back-off cost B
** (base parameter 3). Everything here is computed on demand.
*/
#include <string.h>

#include "KQSort.h"
#include "PYCandSearchInt.h"
#include "PYEncode.h"

/* ---- Base parameters and the curve ---- */

u32 PYCandSearch_Pte_Param(const _PY_CAND_SEARCH_CONTEXT *c, u32 index) {
  u32 words;
  const u32 *p = PYDict_GetFixedBlock(PYCandSearch_Pte_Base(c), PY_BLOCK_PARAMS, &words);
  if (p && index < words) return p[index];
  /* Without parameters nothing is common and everything costs the most. */
  return index == PY_PARAM_COMMON || index == PY_PARAM_CONTEXT ? 0xFFFFFFFFu : PY_COST_FALLBACK;
}

static u32 PYCandSearch_Pte_Default(const _PY_CAND_SEARCH_CONTEXT *c) {
  return PYCandSearch_Pte_Param(c, PY_PARAM_DEFAULT);
}

/* C[index] of the base curve, or the default cost without one. */
static u32 PYCandSearch_Pte_Curve(const _PY_CAND_SEARCH_CONTEXT *c, u64 index) {
  u32 words;
  const u32 *curve = PYDict_GetFixedBlock(PYCandSearch_Pte_Base(c), PY_BLOCK_CURVE, &words);
  if (!curve) return PYCandSearch_Pte_Default(c);
  return curve[index >= words ? words - 1 : index];
}

int PYCandSearch_UniformCompare(void *pContext, const void *pKey, const void *pEntry) {
  _PY_SEARCH_PERMILLE *t = (_PY_SEARCH_PERMILLE *)pContext;
  u32 f = *(const u32 *)pKey;
  const u32 *e = (const u32 *)pEntry;
  u32 k = (u32)(e - t->pTable);
  if (*e > f) return 1; /* still more frequent than the phrase: look further on */
  if (k > 0 && e[-1] <= f) return -1;
  t->nFound = k;
  return 0;
}

/* Per mille of a frequency in a dictionary's own descending table (0 most
** frequent, 999 at most); 1000 when the dictionary has no table. */
static u32 PYCandSearch_Pte_PerMille(const _PY_DICT_STATE *s, u32 frequency) {
  u32 words;
  const u32 *table = PYDict_GetFixedBlock(s, PY_BLOCK_CURVE, &words);
  if (!table) return 1000;
  _PY_SEARCH_PERMILLE t = {table, words, words - 1};
  if (!KQGnuBsearch_s(&frequency, table, words, 4, PYCandSearch_UniformCompare, &t)) return words - 1;
  return t.nFound;
}

/* ---- Weights ---- */

static bool PYCandSearch_Pte_IsSentinel(u32 id) { return id == PY_PHRASE_ID_BOS || id == PY_PHRASE_ID_EOS; }

u32 PYCandSearch_GetPhraseWeight(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef) {
  const _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (!c || !pRef) return PY_COST_FALLBACK;
  if (pRef->nPhraseId == PY_PHRASE_ID_EOS) return PYCandSearch_Pte_Param(c, PY_PARAM_END);
  const _PY_DICT_STATE *s = PYCandSearch_Pte_State(c, pRef->nSlot);
  u32 v;
  switch (PYCandSearch_Pte_Kind(c, pRef->nSlot)) {
    case PY_SEARCH_KIND_BASE:
      return PYDict_GetPhraseValue(s, PY_BLOCK_COST, pRef->nPhraseId, &v) ? v : PYCandSearch_Pte_Default(c);
    case PY_SEARCH_KIND_USER: {
      if (!PYDict_GetPhraseValue(s, PY_BLOCK_WEIGHT, pRef->nPhraseId, &v)) return PYCandSearch_Pte_Default(c);
      const u32 *top = PYDict_GetFixedBlock(s, PY_BLOCK_MAX_WEIGHT, nullptr);
      u32 wmax = top ? top[0] : 0;
      /* A weight at or above the largest one ranks first; a largest weight
      ** of 0 (a damaged or foreign image) gives nothing to scale by. */
      u32 r = wmax == 0 || v >= wmax ? 0 : 600 - (u32)(600.0 * (double)v / (double)wmax);
      if (r > 600) r = 600;
      return PYCandSearch_Pte_Curve(c, (u64)r * 600 / 1000 + 400);
    }
    case PY_SEARCH_KIND_FREQ: {
      if (!PYDict_GetPhraseValue(s, PY_BLOCK_FREQUENCY, pRef->nPhraseId, &v))
        return PYCandSearch_Pte_Default(c);
      u32 p = PYCandSearch_Pte_PerMille(s, v);
      if (p >= 1000) return PYCandSearch_Pte_Default(c);
      if (PYCandSearch_GetDictId(c, pRef->nSlot) != KQ_DICT_ID_PY_CORE)
        return PYCandSearch_Pte_Curve(c, (u64)p * 500 / 1000 + 500);
      u64 nc = PYDict_GetPhraseTotal(s);
      const _PY_DICT_STATE *base = PYCandSearch_Pte_Base(c);
      u64 nb = base ? PYDict_GetPhraseTotal(base) : 0;
      if (nb == 0 || (u64)p * nc / 1000 > nb) return PYCandSearch_Pte_Default(c);
      u64 index = ((u64)p * nc / nb) * 900 / 1000 + 100;
      return PYCandSearch_Pte_Curve(c, index > 999 ? 999 : index);
    }
    default:
      return PYCandSearch_Pte_Default(c);
  }
}

/* The id a base phrase keeps its bigrams under: its alias (block 41) when
** set; sentinels are their own. 0 when the ref is neither. */
static u32 PYCandSearch_Pte_BigramId(const _PY_CAND_SEARCH_CONTEXT *c, const _PY_PHRASE_REF *r) {
  if (PYCandSearch_Pte_IsSentinel(r->nPhraseId)) return r->nPhraseId;
  if (r->nSlot != c->nBaseSlot) return 0;
  const _PY_DICT_STATE *base = PYCandSearch_Pte_Base(c);
  if (PYDict_GetPhrasePos(base, r->nPhraseId) == PY_PHRASE_ID_NONE) return 0;
  u32 alias;
  if (PYDict_GetPhraseValue(base, PY_BLOCK_NOTE_KEY, r->nPhraseId, &alias) && alias != 0) return alias;
  return r->nPhraseId;
}

void PYCandSearch_GetBigramSource(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pPrev,
                                  _PY_BIGRAM_SOURCE *pSource) {
  pSource->pSecond = nullptr;
  pSource->pWeight = nullptr;
  pSource->nCount = 0;
  /* Nothing follows the sentence end. */
  if (!pCtx || !pPrev || pPrev->nPhraseId == PY_PHRASE_ID_EOS) return;
  const _PY_DICT_STATE *base = PYCandSearch_Pte_Base(pCtx);
  u32 a = PYCandSearch_Pte_BigramId(pCtx, pPrev);
  if (!base || a == 0) return;
  PYDict_GetBigramPairs(base, a, &pSource->pSecond, &pSource->pWeight, &pSource->nCount);
}

static u32 PYCandSearch_Pte_StoredPair(const _PY_BIGRAM_SOURCE *pSource, u32 secondId) {
  if (!pSource->pSecond || secondId == 0) return PY_BIGRAM_NONE;
  return PYDict_FindBigramPair(pSource->pSecond, pSource->pWeight, pSource->nCount, secondId);
}

/* One stored pair into the table of least weights. */
static inline void PYCandSearch_Pte_TakePair(u16 *least, const u32 *first, const u32 *capacity, u32 id,
                                             u16 weight) {
  u32 n = PY_PHRASE_LEN(id), index = PY_PHRASE_INDEX(id);
  if (index >= capacity[n]) return; /* a sentinel, no stored phrase or beyond the table */
  u32 pos = first[n] + index;
  /* 0xFFFF stays "none": a heavier pair is bounded by 0xFFFE. */
  u16 v = weight < 0xFFFEu ? weight : (u16)0xFFFEu;
  if (v < least[pos]) least[pos] = v;
}

void PYCandSearch_PrepareLeastPairs(_PY_CAND_SEARCH_CONTEXT *pCtx) {
  const _PY_DICT_STATE *base = pCtx ? PYCandSearch_Pte_Base(pCtx) : nullptr;
  if (!base || (pCtx->pLeastPairBase == base && pCtx->pLeastPairHead == base->pHead &&
                pCtx->pLeastPairBigram == base->pBigramHead))
    return;
  const u32 *seconds;
  const u16 *weights;
  u32 count;
  memset(pCtx->aLeastPair, 0xFF, sizeof pCtx->aLeastPair);
  if (PYDict_GetAllBigramPairs(base, &seconds, &weights, &count)) {
    /* Positions as PYDict_GetPhrasePos gives them, its classes read once:
    ** the table is made from every pair of the image. */
    u32 first[256], capacity[256];
    u32 classes = PYDict_GetClassCount(base);
    for (u32 n = 0; n < 256; n++) {
      const _PY_DICT_CLASS *cls = n >= 1 && n <= classes ? PYDict_GetClass(base, n) : nullptr;
      first[n] = cls ? cls->nFirstPos : 0;
      capacity[n] = cls ? cls->nCapacity : 0;
      /* Positions the table lacks are passed over with the rest. */
      if (first[n] >= PY_SEARCH_LEAST_PAIRS)
        capacity[n] = 0;
      else if (capacity[n] > PY_SEARCH_LEAST_PAIRS - first[n])
        capacity[n] = PY_SEARCH_LEAST_PAIRS - first[n];
    }
    /* Four pairs a round: the loop's own test is a fifth of its work. */
    u16 *least = pCtx->aLeastPair;
    u32 i = 0;
    for (; i + 4 <= count; i += 4) {
      PYCandSearch_Pte_TakePair(least, first, capacity, seconds[i], weights[i]);
      PYCandSearch_Pte_TakePair(least, first, capacity, seconds[i + 1], weights[i + 1]);
      PYCandSearch_Pte_TakePair(least, first, capacity, seconds[i + 2], weights[i + 2]);
      PYCandSearch_Pte_TakePair(least, first, capacity, seconds[i + 3], weights[i + 3]);
    }
    for (; i < count; i++) PYCandSearch_Pte_TakePair(least, first, capacity, seconds[i], weights[i]);
  }
  pCtx->pLeastPairBase = base;
  pCtx->pLeastPairHead = base->pHead;
  pCtx->pLeastPairBigram = base->pBigramHead;
}

/* The least stored weight of a pair into a bigram id: 0 when the table is
** not made for this base or lacks the position (nothing is known). */
static u32 PYCandSearch_Pte_LeastPair(const _PY_CAND_SEARCH_CONTEXT *c, u32 bigramId) {
  if (bigramId == 0 || PYCandSearch_Pte_IsSentinel(bigramId)) return 0;
  const _PY_DICT_STATE *base = PYCandSearch_Pte_Base(c);
  if (!base || c->pLeastPairBase != base) return 0;
  u32 pos = PYDict_GetPhrasePos(base, bigramId);
  if (pos >= PY_SEARCH_LEAST_PAIRS) return 0;
  u16 v = c->aLeastPair[pos];
  return v == 0xFFFFu ? PY_BIGRAM_NONE : v;
}

/* The target of a stored base phrase, its position read once: the graph
** weighs one for every phrase it takes. False when the phrase is none. */
static bool PYCandSearch_Pte_BaseTarget(const _PY_CAND_SEARCH_CONTEXT *c, const _PY_PHRASE_REF *r,
                                        _PY_BIGRAM_TARGET *pTarget) {
  if (r->nSlot != c->nBaseSlot || PYCandSearch_Pte_IsSentinel(r->nPhraseId) ||
      PYCandSearch_Pte_Kind(c, r->nSlot) != PY_SEARCH_KIND_BASE)
    return false;
  const _PY_DICT_VIEW *v = PYCandSearch_Pte_View(c, r->nSlot);
  const _PY_DICT_STATE *base = PYCandSearch_Pte_Base(c);
  u32 pos = v && base ? PYDict_ViewPos(v, r->nPhraseId) : PY_PHRASE_ID_NONE;
  if (pos == PY_PHRASE_ID_NONE || !v->pCost) return false;
  pTarget->nUnigram = v->pCost[pos];
  u32 alias;
  bool aliased = PYDict_GetPhraseValue(base, PY_BLOCK_NOTE_KEY, r->nPhraseId, &alias) && alias != 0;
  pTarget->nBigramId = aliased ? alias : r->nPhraseId;
  if (aliased) {
    pTarget->nLeastPair = PYCandSearch_Pte_LeastPair(c, alias);
  } else if (c->pLeastPairBase != base || pos >= PY_SEARCH_LEAST_PAIRS) {
    pTarget->nLeastPair = 0;
  } else {
    u16 least = c->aLeastPair[pos];
    pTarget->nLeastPair = least == 0xFFFFu ? PY_BIGRAM_NONE : least;
  }
  return true;
}

void PYCandSearch_GetBigramTarget(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef,
                                  _PY_BIGRAM_TARGET *pTarget) {
  pTarget->nBackoff = PYCandSearch_Pte_Param(pCtx, PY_PARAM_BACKOFF);
  if (!pCtx || !pRef || !PYCandSearch_Pte_BaseTarget(pCtx, pRef, pTarget)) {
    pTarget->nUnigram = PYCandSearch_GetPhraseWeight(pCtx, pRef);
    /* Nothing follows into the sentence begin. */
    pTarget->nBigramId =
        pCtx && pRef && pRef->nPhraseId != PY_PHRASE_ID_BOS ? PYCandSearch_Pte_BigramId(pCtx, pRef) : 0;
    pTarget->nLeastPair = pCtx ? PYCandSearch_Pte_LeastPair(pCtx, pTarget->nBigramId) : 0;
  }
  double v = 0.8 * pTarget->nUnigram + 0.2 * pTarget->nBackoff;
  pTarget->nUnpaired = v >= (double)(PY_COST_NONE - 1) ? PY_COST_NONE - 1 : (u32)v;
}

u32 PYCandSearch_GetBigramWeightTo(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pPrev,
                                   const _PY_BIGRAM_TARGET *pTarget) {
  _PY_BIGRAM_SOURCE src;
  PYCandSearch_GetBigramSource(pCtx, pPrev, &src);
  return PYCandSearch_GetBigramWeightFrom(pCtx, &src, pTarget);
}

u32 PYCandSearch_GetBigramWeight(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pPrev,
                                 const _PY_PHRASE_REF *pRef) {
  if (!pCtx || !pRef) return PY_COST_FALLBACK;
  _PY_BIGRAM_TARGET t;
  PYCandSearch_GetBigramTarget(pCtx, pRef, &t);
  return PYCandSearch_GetBigramWeightTo(pCtx, pPrev, &t);
}

u32 PYCandSearch_HasBigramWeight(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pPrev,
                                 const _PY_PHRASE_REF *pRef) {
  if (!pCtx || !pPrev || !pRef) return 0;
  _PY_BIGRAM_SOURCE src;
  _PY_BIGRAM_TARGET t;
  PYCandSearch_GetBigramSource(pCtx, pPrev, &src);
  PYCandSearch_GetBigramTarget(pCtx, pRef, &t);
  return PYCandSearch_Pte_StoredPair(&src, t.nBigramId) != PY_BIGRAM_NONE ? 1 : 0;
}

/* The stored value of a phrase in its own dictionary and whether higher is
** better there. */
static bool PYCandSearch_Pte_Original(const _PY_CAND_SEARCH_CONTEXT *c, const _PY_PHRASE_REF *r, u32 *pValue,
                                      bool *pHigher) {
  const _PY_DICT_STATE *s = PYCandSearch_Pte_State(c, r->nSlot);
  *pHigher = true;
  switch (PYCandSearch_Pte_Kind(c, r->nSlot)) {
    case PY_SEARCH_KIND_BASE:
      *pHigher = false;
      return PYDict_GetPhraseValue(s, PY_BLOCK_COST, r->nPhraseId, pValue);
    case PY_SEARCH_KIND_USER:
      return PYDict_GetPhraseValue(s, PY_BLOCK_WEIGHT, r->nPhraseId, pValue);
    case PY_SEARCH_KIND_FREQ:
      return PYDict_GetPhraseValue(s, PY_BLOCK_FREQUENCY, r->nPhraseId, pValue);
    default:
      return false;
  }
}

u32 PYCandSearch_GetPhraseOriginalWeight(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef) {
  u32 v;
  bool higher;
  if (!pCtx || !pRef || !PYCandSearch_Pte_Original(pCtx, pRef, &v, &higher)) return 0;
  return v;
}

i32 PYCandSearch_DictPhraseCompare(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pA,
                                   const _PY_PHRASE_REF *pB) {
  if (!pCtx || !pA || !pB || pA->nSlot != pB->nSlot) return 0;
  u32 a = 0, b = 0;
  bool higher;
  PYCandSearch_Pte_Original(pCtx, pA, &a, &higher);
  PYCandSearch_Pte_Original(pCtx, pB, &b, &higher);
  /* Values are u32: the difference is taken wide and kept in range. */
  i64 d = higher ? (i64)b - (i64)a : (i64)a - (i64)b;
  return d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : (i32)d);
}

u32 PYCandSearch_GetUserWeight(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef) {
  u32 v;
  if (!pCtx || !pRef || pRef->nSlot != pCtx->nUserSlot) return 0;
  return PYDict_GetPhraseValue(PYCandSearch_Pte_User(pCtx), PY_BLOCK_WEIGHT, pRef->nPhraseId, &v) ? v : 0;
}

u32 PYCandSearch_GetPhraseInputFreq(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef) {
  u32 v;
  if (!pCtx || !pRef || pRef->nSlot != pCtx->nUserSlot) return 0xFFFFFFFFu;
  return PYDict_GetPhraseValue(PYCandSearch_Pte_User(pCtx), PY_BLOCK_FREQUENCY, pRef->nPhraseId, &v)
             ? v
             : 0xFFFFFFFFu;
}

/* ---- Phrase accessors ---- */

/* The text of a dictionary phrase, or null for other slots and ids. */
static const u16 *PYCandSearch_Pte_Text(const _PY_CAND_SEARCH_CONTEXT *c, const _PY_PHRASE_REF *r) {
  if (!c || !r || PYCandSearch_Pte_Kind(c, r->nSlot) == PY_SEARCH_KIND_NONE) return nullptr;
  const _PY_DICT_VIEW *v = PYCandSearch_Pte_View(c, r->nSlot);
  if (v) return PYDict_ViewData(v, r->nPhraseId);
  const _PY_DICT_STATE *s = PYCandSearch_Pte_State(c, r->nSlot);
  return s ? PYDict_GetPhraseData(s, r->nPhraseId) : nullptr;
}

u8 PYCandSearch_GetPhraseLen(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef) {
  return PYCandSearch_Pte_Text(pCtx, pRef) ? (u8)PY_PHRASE_LEN(pRef->nPhraseId) : 0;
}

const u16 *PYCandSearch_GetPhraseDataPtr(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef) {
  return PYCandSearch_Pte_Text(pCtx, pRef);
}

const u16 *PYCandSearch_GetPhraseText(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef,
                                      u8 *pLength) {
  const u16 *text = PYCandSearch_Pte_Text(pCtx, pRef);
  *pLength = text ? (u8)PY_PHRASE_LEN(pRef->nPhraseId) : 0;
  return text;
}

/* Items without text (other kinds) have length 0 and repeat nothing. */
u32 PYCandSearch_IsRepeatPhrase(const _PY_CAND_SEARCH_CONTEXT *pCtx, const void *pItems, u16 count,
                                u32 itemSize, const _PY_PHRASE_REF *pRef) {
  const u16 *text = PYCandSearch_Pte_Text(pCtx, pRef);
  if (!text || !pItems || itemSize < sizeof(_PY_PHRASE_REF)) return 0;
  u8 length = (u8)PY_PHRASE_LEN(pRef->nPhraseId);
  for (u16 i = 0; i < count; i++) {
    _PY_PHRASE_REF item;
    memcpy(&item, (const u8 *)pItems + (size_t)i * itemSize, sizeof item);
    if (PYCandSearch_GetPhraseLen(pCtx, &item) != length) continue;
    if (memcmp(PYCandSearch_Pte_Text(pCtx, &item), text, (size_t)length * 2) == 0) return 1;
  }
  return 0;
}

u32 PYCandSearch_IsContactPhrase(const _PY_CAND_SEARCH_CONTEXT *pCtx, const u16 *ids, u8 length) {
  if (!pCtx || !pCtx->pContactsEntry || !ids || length == 0) return 0;
  _PY_DICT_STATE *s = (_PY_DICT_STATE *)pCtx->pContactsEntry->pState;
  return PYDict_FindPhraseIdByData(s, ids, length) != PY_PHRASE_ID_NONE ? 1 : 0;
}

u32 PYCandSearch_IsCommonPhrase(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef) {
  if (!pCtx || !pRef) return 0;
  if (pRef->nSlot == pCtx->nUserSlot && PYCandSearch_Pte_Text(pCtx, pRef)) return 1;
  u32 f;
  if (pRef->nSlot != pCtx->nCoreSlot || !PYDict_GetPhraseValue(PYCandSearch_Pte_State(pCtx, pRef->nSlot),
                                                               PY_BLOCK_FREQUENCY, pRef->nPhraseId, &f))
    return 0;
  return f > PYCandSearch_Pte_Param(pCtx, PY_PARAM_COMMON) ? 1 : 0;
}

u32 PYCandSearch_IsUnsupportedRareWord(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef) {
  u32 f;
  if (!pCtx || !pRef || pRef->nSlot != pCtx->nCoreSlot || PY_PHRASE_LEN(pRef->nPhraseId) != 2 ||
      pCtx->nBaseSlot >= pCtx->nListCount)
    return 0;
  const _PY_DICT_STATE *core = PYCandSearch_Pte_State(pCtx, pRef->nSlot);
  if (!PYDict_GetPhraseValue(core, PY_BLOCK_FREQUENCY, pRef->nPhraseId, &f) ||
      f > PYCandSearch_Pte_Param(pCtx, PY_PARAM_COMMON))
    return 0;
  const u16 *data = PYCandSearch_Pte_Text(pCtx, pRef);
  _PY_DICT_STATE *base = pCtx->pList[pCtx->nBaseSlot].pState;
  if (!data || !base) return 0;
  /* A character the base lacks has no pair either. */
  _PY_PHRASE_REF a = {PYDict_FindPhraseIdByData(base, data, 1), pCtx->nBaseSlot};
  _PY_PHRASE_REF b = {PYDict_FindPhraseIdByData(base, data + 1, 1), pCtx->nBaseSlot};
  if (a.nPhraseId == PY_PHRASE_ID_NONE || b.nPhraseId == PY_PHRASE_ID_NONE) return 1;
  _PY_BIGRAM_SOURCE src;
  _PY_BIGRAM_TARGET t;
  PYCandSearch_GetBigramSource(pCtx, &a, &src);
  PYCandSearch_GetBigramTarget(pCtx, &b, &t);
  u32 stored = PYCandSearch_Pte_StoredPair(&src, t.nBigramId);
  return stored == PY_BIGRAM_NONE || stored >= PY_SEARCH_WEAK_PAIR ? 1 : 0;
}

u32 PYCandSearch_CorrectPhraseVisible(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pA,
                                      const _PY_PHRASE_REF *pB) {
  return !PYCandSearch_IsCommonPhrase(pCtx, pA) && PYCandSearch_IsCommonPhrase(pCtx, pB) ? 1 : 0;
}

u32 PYCandSearch_Pte_IsDeletedText(const _PY_CAND_SEARCH_CONTEXT *c, const u16 *ids, u8 length) {
  const _PY_DICT_STATE *user = PYCandSearch_Pte_User(c);
  return user && ids && length ? PYDict_IsDeletedPhrase(user, ids, length) : 0;
}

u32 PYCandSearch_IsPhraseDeleted(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef) {
  const u16 *text = PYCandSearch_Pte_Text(pCtx, pRef);
  return text ? PYCandSearch_Pte_IsDeletedText(pCtx, text, (u8)PY_PHRASE_LEN(pRef->nPhraseId)) : 0;
}

u32 PYCandSearch_IsPhraseDeletedByEncode(const _PY_CAND_SEARCH_CONTEXT *pCtx, const u16 *ids, u8 length) {
  return pCtx ? PYCandSearch_Pte_IsDeletedText(pCtx, ids, length) : 0;
}

u32 PYCandSearch_IsPhraseCrtPron(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef,
                                 u32 *pBaseId) {
  if (pBaseId) *pBaseId = 0;
  const u16 *text = PYCandSearch_Pte_Text(pCtx, pRef);
  _PY_DICT_STATE *base =
      pCtx && pCtx->nBaseSlot < pCtx->nListCount ? pCtx->pList[pCtx->nBaseSlot].pState : nullptr;
  if (!text || !PYDict_IsValidDict(base)) return 0;
  u32 id = pRef->nPhraseId;
  if (pRef->nSlot != pCtx->nBaseSlot) id = PYDict_FindPhraseIdByData(base, text, (u8)PY_PHRASE_LEN(id));
  if (id == PY_PHRASE_ID_NONE) return 0;
  if (pBaseId) *pBaseId = id;
  u32 key;
  return PYDict_GetPhraseValue(base, PY_BLOCK_NOTE_KEY, id, &key) ? key : 0;
}

/* The tone-marked vowels: a o e i u ü, tones 1 to 4. */
static const u16 s_aToneVowel[6][4] = {
    {0x0101, 0x00E1, 0x01CE, 0x00E0}, {0x014D, 0x00F3, 0x01D2, 0x00F2}, {0x0113, 0x00E9, 0x011B, 0x00E8},
    {0x012B, 0x00ED, 0x01D0, 0x00EC}, {0x016B, 0x00FA, 0x01D4, 0x00F9}, {0x01D6, 0x01D8, 0x01DA, 0x01DC},
};
static const char s_szVowels[] = "aoeiuv";

/* A syllable with its tone mark: on a or e, on the o of ou, else on the
** last vowel; v is written ü. Returns the units, 0 when it does not fit. */
static u32 PYCandSearch_Pte_ToneSyllable(const char *z, u32 n, u32 tone, u16 *out, u32 room) {
  if (n > room) return 0;
  int mark = -1;
  for (u32 i = 0; i < n && mark < 0; i++) {
    if (z[i] == 'a' || z[i] == 'e') mark = (int)i;
  }
  for (u32 i = 0; i + 1 < n && mark < 0; i++) {
    if (z[i] == 'o' && z[i + 1] == 'u') mark = (int)i;
  }
  for (u32 i = n; i-- > 0 && mark < 0;) {
    if (strchr(s_szVowels, z[i]) && z[i]) mark = (int)i;
  }
  for (u32 i = 0; i < n; i++) {
    const char *v = z[i] ? strchr(s_szVowels, z[i]) : nullptr;
    if ((int)i == mark && v)
      out[i] = s_aToneVowel[v - s_szVowels][tone - 1];
    else
      out[i] = z[i] == 'v' ? 0x00FC : (u16)(u8)z[i];
  }
  return n;
}

u8 PYCandSearch_GetCrtPronPhraseString(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef,
                                       u16 *out, u8 max) {
  u32 baseId;
  if (!out || max == 0) return 0;
  u32 key = PYCandSearch_IsPhraseCrtPron(pCtx, pRef, &baseId);
  if (key == 0) return 0;
  const _PY_DICT_STATE *base = PYCandSearch_Pte_Base(pCtx);
  const u8 *tones;
  u32 bytes;
  const u16 *ids = PYDict_GetPhraseData(base, baseId);
  if (!ids || !PYDict_GetCrtPronNote(base, key, &tones, &bytes)) return 0;
  const _PY_ENCODE_HANDLE *enc = &base->stEncode;
  u32 length = PY_PHRASE_LEN(baseId), n = 0;
  /* One tone digit per character until the note's 0; characters after it,
  ** or with another digit, are written plain. An item (a character with its
  ** mark) is written whole or not at all. */
  for (u32 i = 0; i < length; i++) {
    u16 ch;
    if (PYEncode_GetUnicodeString(enc, &ids[i], 1, &ch, 1) != 1) break;
    u32 tone = i + 1 < bytes ? tones[i] : 0;
    u16 item[16];
    u32 units = 0;
    item[units++] = ch;
    u16 syllable = PYEncode_GetPinyinIdByEncodeId(enc, ids[i]);
    const char *z = PYEncode_IsHan(enc, ids[i]) ? PYEncode_GetPinyinStringPtr(enc, syllable) : nullptr;
    u32 zn = z ? PYEncode_GetPinyinStringLen(enc, syllable) : 0;
    if (tone >= 1 && tone <= 4 && z && zn) {
      item[units++] = '(';
      u32 w = PYCandSearch_Pte_ToneSyllable(z, zn, tone, item + units, 16 - 2 - units);
      if (w == 0) return 0;
      units += w;
      item[units++] = ')';
    }
    if (n + units > max) break;
    memcpy(out + n, item, units * 2);
    n += units;
  }
  return (u8)n;
}

/* ---- User dictionary ---- */

static _PY_DICT_STATE *PYCandSearch_Pte_UserState(_PY_CAND_SEARCH_CONTEXT *c) {
  if (!c || c->nUserSlot >= c->nListCount) return nullptr;
  _PY_DICT_STATE *s = c->pList[c->nUserSlot].pState;
  return PYDict_IsValidDict(s) ? s : nullptr;
}

static u32 PYCandSearch_Pte_LastInsert(const _PY_DICT_STATE *s) {
  const u32 *rec = PYDict_GetFixedBlock(s, PY_BLOCK_LAST_INSERT, nullptr);
  return rec ? rec[0] : PY_PHRASE_ID_NONE;
}

u32 PYCandSearch_InsertByEncode(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 flags, const u16 *ids, u8 length,
                                u32 weight) {
  _PY_DICT_STATE *s = PYCandSearch_Pte_UserState(pCtx);
  if (!s || PYDict_InsertByEncodeString(s, flags, ids, length, weight, 0) != PY_DICT_OK)
    return PY_PHRASE_ID_NONE;
  return PYCandSearch_Pte_LastInsert(s);
}

u32 PYCandSearch_Insert(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 flags, const u16 *text, u8 length,
                        const u16 *pinyin, u16 pinyinLength, u32 weight) {
  _PY_DICT_STATE *s = PYCandSearch_Pte_UserState(pCtx);
  if (!s || PYDict_Insert(s, flags, text, length, pinyin, pinyinLength, weight, 0) != PY_DICT_OK)
    return PY_PHRASE_ID_NONE;
  return PYCandSearch_Pte_LastInsert(s);
}

u32 PYCandSearch_RollbackLastInsert(_PY_CAND_SEARCH_CONTEXT *pCtx) {
  _PY_DICT_STATE *s = PYCandSearch_Pte_UserState(pCtx);
  return s ? PYDict_RollbackInsert(s) : 0;
}

u32 PYCandSearch_Delete(_PY_CAND_SEARCH_CONTEXT *pCtx, const u16 *text, u8 length, const u16 *pinyin,
                        u16 pinyinLength) {
  _PY_DICT_STATE *s = PYCandSearch_Pte_UserState(pCtx);
  return s && PYDict_Delete(s, text, length, pinyin, pinyinLength) == PY_DICT_OK ? 1 : 0;
}

u32 PYCandSearch_FindUsrPhraseId(_PY_CAND_SEARCH_CONTEXT *pCtx, const u16 *ids, u8 length) {
  _PY_DICT_STATE *s = PYCandSearch_Pte_UserState(pCtx);
  return s ? PYDict_FindPhraseIdByData(s, ids, length) : PY_PHRASE_ID_NONE;
}

u32 PYCandSearch_AddContextPhrase(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 previousId, u32 id) {
  _PY_DICT_STATE *s = PYCandSearch_Pte_UserState(pCtx);
  return s ? PYDict_InsertUserContext(s, previousId, id) : 0;
}
