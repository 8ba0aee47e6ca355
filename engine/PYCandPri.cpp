/*
** Candidate ranking: the new input, the prefetch of a page, the best-first
** hand-out over active nodes, the special candidates and the adjustments.
**
** Best first. Pass 0 has one active node, the last key; its phrases convert
** every key. Each later pass moves every node back to where its last
** syllables begin, so pass p lists the conversions one syllable shorter than
** pass p - 1 (for "zhongguoren": 中国人, then 中国, then 中). Every active
** node holds one pending phrase; the best pending one (by the comparator)
** is listed and its node fetches the next. Pass 0 reads the search at the
** last key; later passes read a per-key cache of pass-0 phrases (filled the
** first time a node is visited, kept across keys until the lattice changes
** there) and then the single characters of the search. While prefetching
** only one pass runs and corrected phrases are held back for the corrected
** adjustment.
**
** The comparator orders by type, pass, dictionary slot and then cost on the
** cost scale: 5755 per initial-only syllable, 17265 per corrected one,
** 5755 for a free final initial, less the phrase's stored value (a learned
** weight or a frequency, higher being better). Stored values are u32, so
** the cost is taken in 64 bits and its sign never flips.
**
** The search context is shared with the graph: a search of another node or
** mode in between makes the next fetch start that node's search again,
** which delivers phrases already listed once more; the filter refuses them
** as repeats, so restarting costs time, never a duplicate.
*/
#include <string.h>

#include "KQInstSize.h"
#include "PYCandPriInt.h"
#include "PYCandSearchInt.h"
#include "PYPinyin.h"

/* ---- Lifecycle ---- */

/* The defaults serve a context bound without an option copy; made once,
** read-only afterwards. */
static _KQ_ENGINE_OPTION PYCandPri_Pte_Defaults(void) {
  _KQ_ENGINE_OPTION o;
  KQOption_SetDefault(&o);
  return o;
}

const _KQ_ENGINE_OPTION *PYCandPri_Pte_Option(const _PY_CAND_PRI_CONTEXT *c) {
  static const _KQ_ENGINE_OPTION defaults = PYCandPri_Pte_Defaults();
  return c && c->pOption ? c->pOption : &defaults;
}

u32 PYCandPri_GetInstanceSize(u32 level) {
  return (u32)KQ_Align8((u64)KQInstSize_GetCandMaxNum(level) * sizeof(_PY_CAND_PRI_ITEM));
}

u32 PYCandPri_Initialize(_PY_CAND_PRI_CONTEXT *pCtx, _PY_SPLIT_CONTEXT *pSplit, _PY_GRAPH_CONTEXT *pGraph,
                         _PY_CAND_SEARCH_CONTEXT *pSearch, const _KQ_ENGINE_OPTION *pOption, void *pBuffer,
                         u32 nBufferSize) {
  if (!pCtx) return 0;
  memset(pCtx, 0, sizeof *pCtx);
  pCtx->pSplit = pSplit;
  pCtx->pGraph = pGraph;
  pCtx->pSearch = pSearch;
  pCtx->pOption = pOption;
  if (pBuffer) KQCand_Initialize(&pCtx->stItems, pBuffer, nBufferSize, sizeof(_PY_CAND_PRI_ITEM));
  KQSimpToTradLeadLengths(KQ_GetSimpToTradData(), pCtx->aTradLead);
  PYCandPri_Reset(pCtx);
  return pSplit && pGraph && pSearch ? 1 : 0;
}

/* Empties the list and what belongs to it; the prefix and caches stay. */
static void PYCandPri_Pte_ClearList(_PY_CAND_PRI_CONTEXT *c) {
  c->stItems.nCount = 0;
  if (c->nBitmapUsed > PY_CANDPRI_BITMAP_USED) {
    memset(c->aBitmap, 0, sizeof c->aBitmap);
  } else {
    for (u32 i = 0; i < c->nBitmapUsed; i++) c->aBitmap[c->aBitmapUsed[i]] = 0;
  }
  c->nBitmapUsed = 0;
  c->bBitmapTrad = 1;
  c->nHandOut = c->nSjCount = c->nSingleCount = 0;
  c->nFirstFuzzy = PY_CANDPRI_INDEX_NONE;
  c->nCortCount = c->nDeferCount = 0;
  c->bKeyItems = c->bContextFirst = c->bStarted = c->bPass0Listed = 0;
  c->bCapitalRaw = c->bAttrRaw = 0;
  c->nInputRawPass = 0;
  c->nPass = c->nActiveCount = c->nCurActive = 0;
}

void PYCandPri_Reset(_PY_CAND_PRI_CONTEXT *pCtx) {
  if (!pCtx) return;
  PYCandPri_Pte_ClearList(pCtx);
  memset(&pCtx->stPrefix, 0, sizeof pCtx->stPrefix);
  pCtx->bValid = pCtx->bPrefetching = 0;
  pCtx->nStart = pCtx->nEnd = pCtx->nCaret = pCtx->nMatchBegin = 0;
  pCtx->pLeft = nullptr;
  pCtx->nLeftLength = 0;
  pCtx->nFilter = pCtx->nLettersMode = 0;
  pCtx->nCapitals = pCtx->nAttrKeys = 0;
  pCtx->nLastStart = pCtx->nLastEnd = pCtx->nLastCaret = 0;
  pCtx->nLastCount = 0;
  pCtx->nLastSignature = 0;
  pCtx->bCacheValid = 0;
}

void PYCandPri_Terminate(_PY_CAND_PRI_CONTEXT *) {}

/* ---- Small helpers ---- */

static u16 PYCandPri_Pte_PageSize(const _PY_CAND_PRI_CONTEXT *c) {
  u16 p = PYCandPri_Pte_Option(c)->nPageSize;
  return p < 1 ? 1 : (p > 10 ? 10 : p);
}

/* The node pass 0 ends at: the last key that is not a separator. */
static u8 PYCandPri_Pte_LastNode(const _PY_CAND_PRI_CONTEXT *c) {
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  if (c->nEnd == 0 || c->nEnd > sp->nNodeCount) return PY_SPLIT_NODE_NONE;
  return sp->pNode[c->nEnd - 1].nBackSkip;
}

static u8 PYCandPri_Pte_SyllableMax(const _PY_CAND_PRI_CONTEXT *c, u8 node) {
  u8 mn = 0, mx = 0;
  if (node == PY_SPLIT_NODE_NONE || !PYSplit_GetPhraseLenRange(c->pSplit, node, &mn, &mx)) return 0;
  return mx;
}

static bool PYCandPri_Pte_Shuangpin(const _PY_CAND_PRI_CONTEXT *c) {
  return c->pSplit->pPinyin->nKeyboardType == PY_KEYBOARD_SHUANGPIN;
}

static bool PYCandPri_Pte_NineKey(const _PY_CAND_PRI_CONTEXT *c) {
  return c->pSplit->nSchemeId == PY_SCHEME_NINE_KEY;
}

static u32 PYCandPri_Pte_Length(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it) {
  u16 ids[PY_CANDPRI_TEXT_MAX];
  return PYCandPri_Pte_ItemData(c, it, ids, PY_CANDPRI_TEXT_MAX);
}

static bool PYCandPri_Pte_IsLetters(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it) {
  u16 ids[PY_CANDPRI_TEXT_MAX];
  u8 n = PYCandPri_Pte_ItemData(c, it, ids, PY_CANDPRI_TEXT_MAX);
  return PYPinyin_IsAlphaString(c->pSplit->pPinyin, ids, n) != 0;
}

/* ---- Listing ---- */

/* Appends (at PY_CANDPRI_INDEX_NONE) or inserts an item that passed its
** filter, and counts it. */
static bool PYCandPri_Pte_List(_PY_CAND_PRI_CONTEXT *c, _PY_CAND_PRI_ITEM it, u16 at) {
  if ((it.nType == PY_CAND_TYPE_CONTEXT || it.nType == PY_CAND_TYPE_COMPLETION ||
       it.nType == PY_CAND_TYPE_PHRASE) &&
      it.nPass == 0 && c->nStart == 0) {
    u16 ids[PY_CANDPRI_TEXT_MAX];
    u8 n = PYCandPri_Pte_ItemData(c, &it, ids, PY_CANDPRI_TEXT_MAX);
    if (PYCandSearch_IsContactPhrase(c->pSearch, ids, n)) it.nFlags |= PY_CAND_FLAG_CONTACT;
  }
  u16 count = PYCandPri_Pte_Count(c);
  if (at > count) at = count;
  bool ok = at == count ? KQCand_AppendItem(&c->stItems, &it, sizeof it) != 0
                        : KQCand_InsertItem(&c->stItems, at, &it, sizeof it) != 0;
  if (!ok) return false;
  /* An insertion moves the first fuzzy item down, or off a full list. */
  if (at < count && c->nFirstFuzzy != PY_CANDPRI_INDEX_NONE && at <= c->nFirstFuzzy) {
    c->nFirstFuzzy++;
    if (c->nFirstFuzzy >= PYCandPri_Pte_Count(c)) c->nFirstFuzzy = PY_CANDPRI_INDEX_NONE;
  }
  PYCandPri_Pte_MarkText(c, &it);
  if (it.nFlags & PY_MATCH_RANGE_SUPER_JIANPIN) c->nSjCount++;
  if ((it.nFlags & PY_MATCH_RANGE_FUZZY) && (c->nFirstFuzzy == PY_CANDPRI_INDEX_NONE || at < c->nFirstFuzzy))
    c->nFirstFuzzy = at;
  if (PYCandPri_Pte_Length(c, &it) == 1) c->nSingleCount++;
  return true;
}

static bool PYCandPri_Pte_Add(_PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM &it, u16 at) {
  return PYCandPri_Pte_IsRequiredItem(c, &it) && PYCandPri_Pte_List(c, it, at);
}

static _PY_CAND_PRI_ITEM PYCandPri_Pte_Make(u32 ref, u8 type, u8 slot, u8 pass, u8 endNode) {
  _PY_CAND_PRI_ITEM it;
  memset(&it, 0, sizeof it);
  it.nRef = ref;
  it.nType = type;
  it.nSlot = slot;
  it.nPass = pass;
  it.nEndNode = endNode;
  return it;
}

static void PYCandPri_Pte_FromMatch(_PY_CAND_PRI_ITEM *it, const _PY_MATCH_RANGE *m) {
  it->nEndNode = m->nEndNode;
  it->nInitialCount = m->nInitialCount;
  it->nCortCount = m->nCortCount;
  it->nFlags = m->nFlags;
}

/* ---- Comparators ---- */

static i64 PYCandPri_Pte_Cost(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it) {
  _PY_PHRASE_REF r = {it->nRef, it->nSlot};
  i64 cost = (i64)PY_COST_INITIAL * it->nInitialCount + (i64)PY_COST_CORRECTED * it->nCortCount +
             ((it->nFlags & PY_MATCH_RANGE_FREE_INITIAL) ? (i64)PY_COST_FREE_INITIAL : 0);
  return cost - (i64)PYCandSearch_GetPhraseOriginalWeight(c->pSearch, &r);
}

int PYCandPri_Pte_PinyinItemCompare(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *a,
                                    const _PY_CAND_PRI_ITEM *b) {
  if (a->nType != PY_CAND_TYPE_PHRASE || b->nType != PY_CAND_TYPE_PHRASE)
    return (int)a->nType - (int)b->nType;
  if (a->nPass != b->nPass) return (int)a->nPass - (int)b->nPass;
  /* A reading through a syllable the keys spell whole goes behind every
  ** full reading, learned ones included. */
  if ((a->nFlags ^ b->nFlags) & PY_MATCH_RANGE_INNER_PARTIAL)
    return (a->nFlags & PY_MATCH_RANGE_INNER_PARTIAL) ? 1 : -1;
  if (a->nSlot != b->nSlot) return (int)a->nSlot - (int)b->nSlot;
  i64 ca = PYCandPri_Pte_Cost(c, a), cb = PYCandPri_Pte_Cost(c, b);
  return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

/* ---- Active nodes ---- */

static u32 PYCandPri_Pte_PhraseMatched(void *pContext, u8, const _PY_SEARCH_FOUND *pFound);

/* Single characters of a later pass at a node the keys spell whole up to:
** a reading through a partial syllable there (bai for the ba of
** bashaohedianjiu) would push the syllable's own characters off the pages,
** and the keys after it show the user meant the syllable itself. */
static u32 PYCandPri_Pte_WordMatched(void *pContext, u8 endNode, const _PY_SEARCH_FOUND *pFound) {
  _PY_CAND_PRI_CONTEXT *c = (_PY_CAND_PRI_CONTEXT *)pContext;
  if (pFound->pMatch->nPartialCount && PYSplit_IsQuanpinPath(c->pSplit, endNode)) return PY_SEARCH_REFUSE;
  return PYCandPri_Pte_PhraseMatched(pContext, endNode, pFound);
}

static u32 PYCandPri_Pte_PhraseMatched(void *pContext, u8, const _PY_SEARCH_FOUND *pFound) {
  _PY_CAND_PRI_CONTEXT *c = (_PY_CAND_PRI_CONTEXT *)pContext;
  _PY_CANDPRI_ACTIVE *a = &c->aActive[c->nCurActive];
  if ((c->nFilter & PY_CANDPRI_FILTER_SINGLE) && PY_PHRASE_LEN(pFound->pPhrase->nPhraseId) != 1)
    return PY_SEARCH_LENGTH_FULL;
  a->stItem = PYCandPri_Pte_Make(pFound->pPhrase->nPhraseId, PY_CAND_TYPE_PHRASE, pFound->pPhrase->nSlot,
                                 c->nPass, a->nNode);
  PYCandPri_Pte_FromMatch(&a->stItem, pFound->pMatch);
  a->bHasItem = 1;
  return PY_SEARCH_ACCEPT;
}

struct _PY_PTE_CACHE_FILL {
  _PY_CAND_PRI_CONTEXT *c;
  _PY_CANDPRI_CACHE *pCache;
  u8 nLimit;
};

static u32 PYCandPri_Pte_CacheMatched(void *pContext, u8 endNode, const _PY_SEARCH_FOUND *pFound) {
  _PY_PTE_CACHE_FILL *f = (_PY_PTE_CACHE_FILL *)pContext;
  if (f->pCache->nCount >= f->nLimit) return PY_SEARCH_STOP;
  if (pFound->pMatch->nCortCount) return PY_SEARCH_REFUSE;
  _PY_CAND_PRI_ITEM it =
      PYCandPri_Pte_Make(pFound->pPhrase->nPhraseId, PY_CAND_TYPE_PHRASE, pFound->pPhrase->nSlot, 0, endNode);
  PYCandPri_Pte_FromMatch(&it, pFound->pMatch);
  if (f->c->nLettersMode && !PYCandPri_Pte_IsLetters(f->c, &it)) return PY_SEARCH_REFUSE;
  f->pCache->aItem[f->pCache->nCount++] = it;
  return PY_SEARCH_ACCEPT;
}

static void PYCandPri_Pte_CacheStore(_PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it) {
  if (it->nEndNode >= PY_SPLIT_KEY_MAX) return;
  _PY_CANDPRI_CACHE *k = &c->aCache[it->nEndNode];
  u32 limit =
      PYCandPri_Pte_PageSize(c) < PY_CANDPRI_CACHE_MAX ? PYCandPri_Pte_PageSize(c) : PY_CANDPRI_CACHE_MAX;
  if (k->nCount >= limit) return;
  for (u32 i = 0; i < k->nCount; i++) {
    if (k->aItem[i].nRef == it->nRef && k->aItem[i].nSlot == it->nSlot)
      return; /* delivered again after a restart */
  }
  k->aItem[k->nCount] = *it;
  k->aItem[k->nCount].nPass = 0;
  k->nCount++;
}

/* Fetches the next phrase of active node i. */
static void PYCandPri_Pte_GetActiveNodeItem(_PY_CAND_PRI_CONTEXT *c, u32 i) {
  _PY_CANDPRI_ACTIVE *a = &c->aActive[i];
  c->nCurActive = (u8)i;
  if (c->nPass == 0) {
    if (!PYCandSearch_Search(c->pSearch, PY_SEARCH_MODE_CAND, 1, a->nNode, 0, PYCandPri_Pte_PhraseMatched, c))
      a->nState = PY_CANDPRI_STATE_DONE;
    return;
  }
  _PY_CANDPRI_CACHE *k = &c->aCache[a->nNode];
  if (!k->bSearched) {
    k->nCount = 0;
    k->bSearched = 1;
    _PY_PTE_CACHE_FILL f = {c, k,
                            (u8)(PYCandPri_Pte_PageSize(c) < PY_CANDPRI_CACHE_MAX ? PYCandPri_Pte_PageSize(c)
                                                                                  : PY_CANDPRI_CACHE_MAX)};
    PYCandSearch_Search(c->pSearch, PY_SEARCH_MODE_CAND, PYCandPri_Pte_PageSize(c), a->nNode, 0,
                        PYCandPri_Pte_CacheMatched, &f);
  }
  while (a->nState == PY_CANDPRI_STATE_CACHE) {
    if (a->nNextCache >= k->nCount) {
      a->nState = PY_CANDPRI_STATE_DICT;
      break;
    }
    _PY_CAND_PRI_ITEM it = k->aItem[a->nNextCache++];
    _PY_PHRASE_REF r = {it.nRef, it.nSlot};
    u8 n;
    const u16 *ids = PYCandSearch_GetPhraseText(c->pSearch, &r, &n);
    _PY_MATCH_RANGE m;
    if (!ids || !PYSplit_ReverseMatch(c->pSplit, a->nNode, ids, n, &m, nullptr, nullptr) || !m.nAnchored)
      continue;
    if (!a->nAllow && m.nInitialCount) continue;
    if ((c->nFilter & PY_CANDPRI_FILTER_SINGLE) && n != 1) continue;
    /* Keys spelt whole up to here and beyond: a phrase read through a
    ** partial syllable (白芍 for bashao) is no shorter conversion of them. */
    if (it.nFlags & PY_MATCH_RANGE_INNER_PARTIAL) continue;
    it.nPass = c->nPass;
    PYCandPri_Pte_FromMatch(&it, &m);
    a->stItem = it;
    a->bHasItem = 1;
    return;
  }
  if (a->nState == PY_CANDPRI_STATE_DICT && PYSplit_IsWordNode(c->pSplit, a->nNode) &&
      PYCandSearch_Search(c->pSearch, PY_SEARCH_MODE_WORD, 1, a->nNode, 0, PYCandPri_Pte_WordMatched, c))
    return;
  a->nState = PY_CANDPRI_STATE_DONE;
}

static bool PYCandPri_Pte_AnyLive(const _PY_CAND_PRI_CONTEXT *c) {
  for (u32 i = 0; i < c->nActiveCount; i++) {
    if (c->aActive[i].nState != PY_CANDPRI_STATE_DONE || c->aActive[i].bHasItem) return true;
  }
  return false;
}

static void PYCandPri_Pte_SetActive(_PY_CAND_PRI_CONTEXT *c, const u8 *nodes, const u8 *allow, u32 n) {
  c->nActiveCount = 0;
  for (u32 i = 0; i < n && i < PY_CANDPRI_ACTIVE_MAX; i++) {
    _PY_CANDPRI_ACTIVE *a = &c->aActive[c->nActiveCount++];
    memset(a, 0, sizeof *a);
    a->nNode = nodes[i];
    a->nAllow = allow[i];
    a->nState = PY_CANDPRI_STATE_CACHE;
  }
}

/* The next pass: every allowed node moves back to where its syllables
** begin; nodes are kept from the last key down. */
static void PYCandPri_Pte_UpdateActiveNode(_PY_CAND_PRI_CONTEXT *c) {
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  u8 nodes[PY_CANDPRI_ACTIVE_MAX], allow[PY_CANDPRI_ACTIVE_MAX];
  if (!c->bStarted) {
    c->bStarted = 1;
    c->nPass = 0;
    u8 last = PYCandPri_Pte_LastNode(c);
    nodes[0] = last;
    allow[0] = 1;
    PYCandPri_Pte_SetActive(c, nodes, allow, last != PY_SPLIT_NODE_NONE && last >= sp->nConvertedEnd ? 1 : 0);
    return;
  }
  u64 collected = 0;
  u32 oldLow = PY_SPLIT_KEY_MAX;
  for (u32 i = 0; i < c->nActiveCount; i++) {
    const _PY_CANDPRI_ACTIVE *a = &c->aActive[i];
    if (a->nNode < oldLow) oldLow = a->nNode;
    if (!a->nAllow || a->nNode >= sp->nNodeCount) continue;
    const _PY_SPLIT_NODE *n = &sp->pNode[a->nNode];
    const _PY_SPLIT_BACK_LINK *links = PYSplit_GetNodeBackLinkList(sp, a->nNode);
    u8 nl = PYSplit_GetNodeBackLinkTotal(sp, a->nNode);
    if ((n->nNodeType & PY_SPLIT_TYPE_SYLLABLE) && links && nl) {
      for (u8 j = 0; j < nl; j++) {
        const _PY_SPLIT_BACK_LINK &l = links[j];
        if (l.nType == PY_LINK_CORRECTED || l.nPredMask == PY_PRED_SELF || l.nPredMask == PY_PRED_CORRECTED)
          continue;
        if (l.nBegin == PY_SPLIT_NODE_NONE || l.nBegin >= sp->nNodeCount) continue;
        u8 b = sp->pNode[l.nBegin].nBackSkip;
        if (b != PY_SPLIT_NODE_NONE) collected |= (u64)1 << b;
      }
    } else if (a->nNode > 0) {
      u8 b = sp->pNode[a->nNode - 1].nBackSkip;
      if (b != PY_SPLIT_NODE_NONE) collected |= (u64)1 << b;
    }
  }
  c->nPass++;
  /* Only the nodes from the highest collected one (or, under nine-key
  ** digits, the one below the old lowest) down to the lowest can be active. */
  if (sp->nConvertedEnd >= PY_SPLIT_KEY_MAX) collected = 0;
  else collected &= ~(u64)0 << sp->nConvertedEnd;
  u32 count = 0;
  if (collected) {
    bool nine = PYCandPri_Pte_NineKey(c);
    u32 low = (u32)__builtin_ctzll(collected), top = 63u - (u32)__builtin_clzll(collected);
    if (nine && oldLow > top + 1) top = oldLow - 1;
    for (int k = (int)top; k >= (int)low && count < PY_CANDPRI_ACTIVE_MAX; k--) {
      bool in = (collected >> k) & 1;
      /* Under nine-key digits the nodes between stay active, not allowed. */
      bool between = nine && !in && (u32)k > low && (u32)k < oldLow;
      if (!in && !between) continue;
      nodes[count] = (u8)k;
      allow[count] = in ? 1 : 0;
      count++;
    }
  }
  PYCandPri_Pte_SetActive(c, nodes, allow, count);
}

/* ---- Special items ---- */

static void PYCandPri_Pte_AddRaw(_PY_CAND_PRI_CONTEXT *c, u8 endNode, u8 pass) {
  _PY_CAND_PRI_ITEM it =
      PYCandPri_Pte_Make(PY_CANDPRI_REF_NONE, PY_CAND_TYPE_RAW, PY_SEARCH_SLOT_NONE, pass, endNode);
  PYCandPri_Pte_Add(c, it, PY_CANDPRI_INDEX_NONE);
}

/* Leading capitals (and leading attributed keys) as a raw candidate at the
** pass whose node ends on the last of them. */
static void PYCandPri_Pte_GetSpecicalItemForActiveNode(_PY_CAND_PRI_CONTEXT *c) {
  u32 begin = PYCandPri_Pte_Begin(c), keys = c->nEnd - begin;
  for (u32 i = 0; i < c->nActiveCount; i++) {
    u8 node = c->aActive[i].nNode;
    if (c->nCapitals && !c->bCapitalRaw && node == begin + c->nCapitals - 1 &&
        (c->nCapitals < keys || c->nCapitals == 1)) {
      c->bCapitalRaw = 1;
      PYCandPri_Pte_AddRaw(c, node, c->nPass);
    }
    if (c->nAttrKeys && !c->bAttrRaw && node == begin + c->nAttrKeys - 1 &&
        (c->nAttrKeys < keys || c->nAttrKeys == 1)) {
      c->bAttrRaw = 1;
      PYCandPri_Pte_AddRaw(c, node, c->nPass);
    }
  }
}

static bool PYCandPri_Pte_IsDigitKey(u16 k) { return k >= '0' && k <= '9'; }

/* Raw items of a finished pass: all keys in letters mode (and for a phone
** number under nine-key), shorter ones under nine-key in later passes. */
static void PYCandPri_Pte_GetInputItem(_PY_CAND_PRI_CONTEXT *c) {
  if (c->nInputRawPass == c->nPass + 1u) return;
  c->nInputRawPass = (u8)(c->nPass + 1u);
  u32 begin = PYCandPri_Pte_Begin(c);
  bool nine = PYCandPri_Pte_NineKey(c);
  bool phone = false;
  if (nine && c->nPass == 0 && c->nEnd - begin == 11 && c->pSplit->aKey[begin] == '1') {
    phone = true;
    for (u32 k = begin; k < c->nEnd; k++) phone = phone && PYCandPri_Pte_IsDigitKey(c->pSplit->aKey[k]);
  }
  if (!c->nLettersMode && !phone) return;
  if (c->nPass == 0) {
    PYCandPri_Pte_AddRaw(c, (u8)(c->nEnd - 1), 0);
    return;
  }
  if (!nine) return;
  for (u32 i = 0; i < c->nActiveCount; i++) {
    u32 len = (u32)c->aActive[i].nNode + 1 - begin;
    if (len >= 2 && len <= 4) PYCandPri_Pte_AddRaw(c, c->aActive[i].nNode, c->nPass);
  }
}

/* The letters the first unconverted key stands for, and their capitals. */
static void PYCandPri_Pte_GetKeyItem(_PY_CAND_PRI_CONTEXT *c) {
  c->bKeyItems = 1;
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  u8 node = sp->nConvertedEnd < sp->nNodeCount ? sp->pNode[sp->nConvertedEnd].nForeSkip : sp->nNodeCount;
  if (node >= sp->nNodeCount || node >= c->nEnd) return;
  u16 letters[8];
  u8 n = PYSplit_GetNodeKeymapList(sp, node, letters, 8, 1);
  u8 pass = (u8)(c->nEnd - 1 - node);
  for (u8 i = 0; i < n; i++) {
    PYCandPri_Pte_Add(c, PYCandPri_Pte_Make(letters[i], PY_CAND_TYPE_KEY, PY_SEARCH_SLOT_NONE, pass, node),
                      PY_CANDPRI_INDEX_NONE);
    if (letters[i] >= 'a' && letters[i] <= 'z')
      PYCandPri_Pte_Add(
          c, PYCandPri_Pte_Make((u32)(letters[i] - 32), PY_CAND_TYPE_KEY, PY_SEARCH_SLOT_NONE, pass, node),
          PY_CANDPRI_INDEX_NONE);
  }
}

/* ---- The best-first hand-out ---- */

/* Whether a phrase waits for the shorter conversions, once the best
** conversion of every key is listed: one read through a syllable the keys
** spell whole (擂台 lei'tai for leta, 您好 nin'hao for nihao), or a rare
** word no pair of its characters supports (县宰 for xianzai; 晴了, whose
** characters the model pairs, stays). It comes back behind the characters
** of the syllables typed that its dictionary weighs more, so a user who
** meant the syllables finds their characters first. */
static bool PYCandPri_Pte_Defer(_PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it) {
  if (it->nType != PY_CAND_TYPE_PHRASE || c->nLettersMode || c->nDeferCount >= PY_CANDPRI_DEFER_MAX)
    return false;
  if (c->nPass == 0 && !c->bPass0Listed) return false;
  /* The base's costs rank the other way; it lists no candidates anyway. */
  if (it->nSlot == c->pSearch->nBaseSlot) return false;
  _PY_PHRASE_REF r = {it->nRef, it->nSlot};
  if (!(it->nFlags & PY_MATCH_RANGE_INNER_PARTIAL) && !PYCandSearch_IsUnsupportedRareWord(c->pSearch, &r))
    return false;
  c->aDefer[c->nDeferCount++] = *it;
  return true;
}

/* An item's stored value, an eighth of it when read through a partial
** syllable (as the search scores it). */
static u64 PYCandPri_Pte_Score(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it) {
  _PY_PHRASE_REF r = {it->nRef, it->nSlot};
  u64 v = PYCandSearch_GetPhraseOriginalWeight(c->pSearch, &r);
  return (it->nFlags & PY_MATCH_RANGE_INNER_PARTIAL) ? v >> 3 : v;
}

/* Lists the held phrases that go before `next`, the phrase about to be
** listed (of an earlier dictionary, or of its own scoring at least as
** much), in the order they were held; all of them when next is null:
** every pass is done. */
static void PYCandPri_Pte_ListDeferred(_PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *next) {
  if (next && (next->nType != PY_CAND_TYPE_PHRASE || next->nSlot == c->pSearch->nBaseSlot)) return;
  u64 bar = next ? PYCandPri_Pte_Score(c, next) : 0;
  u8 kept = 0;
  for (u8 i = 0; i < c->nDeferCount; i++) {
    _PY_CAND_PRI_ITEM it = c->aDefer[i];
    if (next && (it.nSlot > next->nSlot || (it.nSlot == next->nSlot && PYCandPri_Pte_Score(c, &it) < bar))) {
      c->aDefer[kept++] = it;
      continue;
    }
    if (PYCandPri_Pte_Add(c, it, PY_CANDPRI_INDEX_NONE) && it.nPass == 0) PYCandPri_Pte_CacheStore(c, &it);
  }
  c->nDeferCount = kept;
}

/* Lists the best pending phrase of all active nodes; false when every
** node is exhausted. */
static bool PYCandPri_Pte_TakeBest(_PY_CAND_PRI_CONTEXT *c) {
  const _KQ_ENGINE_OPTION *o = PYCandPri_Pte_Option(c);
  for (u32 i = 0; i < c->nActiveCount; i++) {
    if (!c->aActive[i].bHasItem && c->aActive[i].nState != PY_CANDPRI_STATE_DONE)
      PYCandPri_Pte_GetActiveNodeItem(c, i);
  }
  u32 best = PY_CANDPRI_ACTIVE_MAX;
  for (u32 i = 0; i < c->nActiveCount; i++) {
    if (!c->aActive[i].bHasItem) continue;
    if (best == PY_CANDPRI_ACTIVE_MAX ||
        PYCandPri_Pte_PinyinItemCompare(c, &c->aActive[i].stItem, &c->aActive[best].stItem) < 0)
      best = i;
  }
  if (best == PY_CANDPRI_ACTIVE_MAX) return false;
  _PY_CAND_PRI_ITEM it = c->aActive[best].stItem;
  c->aActive[best].bHasItem = 0;
  if (o->nPlatformMode && !c->nLettersMode && !c->bKeyItems && c->nSingleCount >= 64)
    PYCandPri_Pte_GetKeyItem(c);
  if (it.nCortCount == 0) {
    if (PYCandPri_Pte_Defer(c, &it)) return true;
    if (c->nPass > 0 && c->nDeferCount) PYCandPri_Pte_ListDeferred(c, &it);
    if (PYCandPri_Pte_Add(c, it, PY_CANDPRI_INDEX_NONE) && it.nPass == 0 && it.nType == PY_CAND_TYPE_PHRASE)
      c->bPass0Listed = 1;
    if (it.nPass == 0) PYCandPri_Pte_CacheStore(c, &it);
  } else if (it.nPass == 0 && c->bPrefetching && c->nCortCount < PY_CANDPRI_CORT_MAX) {
    c->aCort[c->nCortCount++] = it;
  }
  return true;
}

/* Lists phrases until the list holds target items or the passes end. */
static void PYCandPri_Pte_Fill(_PY_CAND_PRI_CONTEXT *c, u32 target) {
  while (PYCandPri_Pte_Count(c) < target && PYCandPri_Pte_Count(c) < c->stItems.nCapacity) {
    if (!PYCandPri_Pte_AnyLive(c)) {
      if (c->bStarted) PYCandPri_Pte_GetInputItem(c);
      if (c->bStarted && c->bPrefetching) break;
      if (c->bStarted && c->nActiveCount == 0) {
        if (!c->nDeferCount) break;
        PYCandPri_Pte_ListDeferred(c, nullptr);
        continue;
      }
      PYCandPri_Pte_UpdateActiveNode(c);
      if (c->nActiveCount == 0) {
        PYCandPri_Pte_ListDeferred(c, nullptr);
        if (PYCandPri_Pte_Count(c) >= target) break;
        continue;
      }
      PYCandPri_Pte_GetSpecicalItemForActiveNode(c);
      continue;
    }
    PYCandPri_Pte_TakeBest(c);
  }
}

u16 PYCandPri_PrepareItems(_PY_CAND_PRI_CONTEXT *pCtx, u16 n) {
  _PY_CAND_PRI_CONTEXT *c = pCtx;
  if (!c) return 0;
  u32 target = (u32)c->nHandOut + n;
  if (c->bValid && c->nStart < c->nEnd && PYCandPri_Pte_Begin(c) < c->nEnd) {
    PYCandPri_Pte_Fill(c, target);
    if (PYCandPri_Pte_Count(c) < target && !c->bPrefetching && PYCandPri_Pte_Option(c)->nPlatformMode &&
        !c->bKeyItems)
      PYCandPri_Pte_GetKeyItem(c);
  }
  u32 left = PYCandPri_Pte_Count(c) > c->nHandOut ? PYCandPri_Pte_Count(c) - c->nHandOut : 0;
  u16 give = (u16)(n < left ? n : left);
  c->nHandOut = (u16)(c->nHandOut + give);
  return give;
}

void PYCandPri_ResetCand(_PY_CAND_PRI_CONTEXT *pCtx) {
  if (pCtx) pCtx->nHandOut = 0;
}

u16 PYCandPri_GetItemTotal(const _PY_CAND_PRI_CONTEXT *pCtx) { return pCtx ? pCtx->nHandOut : 0; }

const _PY_CAND_PRI_ITEM *PYCandPri_GetItem(const _PY_CAND_PRI_CONTEXT *pCtx, u16 i) {
  return pCtx ? PYCandPri_Pte_At(pCtx, i) : nullptr;
}

/* ---- Context candidates ---- */

static u16 PYCandPri_Pte_AddContext(_PY_CAND_PRI_CONTEXT *c, const _PY_PHRASE_REF *refs,
                                    const _PY_MATCH_RANGE *ranges, u16 n, u8 extra) {
  for (u16 i = 0; i < n; i++) {
    _PY_CAND_PRI_ITEM it = PYCandPri_Pte_Make(refs[i].nPhraseId, PY_CAND_TYPE_CONTEXT, refs[i].nSlot, 0, 0);
    PYCandPri_Pte_FromMatch(&it, &ranges[i]);
    it.nExtra = extra;
    PYCandPri_Pte_Add(c, it, PY_CANDPRI_INDEX_NONE);
  }
  return n;
}

static void PYCandPri_Pte_GetContextItem(_PY_CAND_PRI_CONTEXT *c) {
  u8 last = PYCandPri_Pte_LastNode(c);
  if (last == PY_SPLIT_NODE_NONE || !c->pLeft || c->nLeftLength == 0 ||
      PYSplit_IsJianpinPath(c->pSplit, last))
    return;
  _PY_PHRASE_REF refs[PY_SEARCH_BIGRAM_CONTEXT_MAX];
  _PY_MATCH_RANGE ranges[PY_SEARCH_BIGRAM_CONTEXT_MAX];
  _PY_CAND_SEARCH_CONTEXT *s = c->pSearch;
  u32 found = 0;
  u16 got = PYCandPri_Pte_AddContext(
      c, refs, ranges,
      PYCandSearch_SearchUsrBigContextItem(s, last, c->pLeft, c->nLeftLength, refs, ranges, 2, 0), 0);
  u16 uni =
      PYCandSearch_SearchSysUniContextItem(s, last, c->pLeft, c->nLeftLength, refs, ranges, &found, 1, 0);
  got = (u16)(got + PYCandPri_Pte_AddContext(c, refs, ranges, uni, c->nLeftLength));
  if (uni == 0 && !found)
    got = (u16)(got + PYCandPri_Pte_AddContext(c, refs, ranges,
                                               PYCandSearch_SearchSysBigContextItem(
                                                   s, last, c->pLeft, c->nLeftLength, refs, ranges, 1, 0),
                                               0));
  if (got == 0 && !PYSplit_IsQuanpinPath(c->pSplit, last))
    PYCandPri_Pte_AddContext(
        c, refs, ranges,
        PYCandSearch_SearchUsrBigContextItem(s, last, c->pLeft, c->nLeftLength, refs, ranges, 1, 1), 0);
}

/* ---- Completions, sentences and components ---- */

static int PYCandPri_Pte_EnglishItemCompare(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *a,
                                            const _PY_CAND_PRI_ITEM *b) {
  if (a->nPass != b->nPass) return (int)a->nPass - (int)b->nPass;
  bool as = a->nType < PY_CAND_TYPE_COMPLETION, bs = b->nType < PY_CAND_TYPE_COMPLETION;
  if (as != bs) return as ? -1 : 1;
  bool ac = a->nCortCount != 0, bc = b->nCortCount != 0;
  if (ac != bc) return ac ? 1 : -1;
  if (a->nSlot != b->nSlot) return (int)a->nSlot - (int)b->nSlot;
  _PY_PHRASE_REF ra = {a->nRef, a->nSlot}, rb = {b->nRef, b->nSlot};
  return PYCandSearch_DictPhraseCompare(c->pSearch, &ra, &rb);
}

static _PY_CAND_PRI_ITEM PYCandPri_Pte_AsnItem(const _PY_CAND_PRI_CONTEXT *c, const _PY_SEARCH_ASN_ITEM *a,
                                               u8 type, u8 last) {
  _PY_CAND_PRI_ITEM it = PYCandPri_Pte_Make(a->stRef.nPhraseId, type, a->stRef.nSlot, 0, last);
  it.nFlags = a->nFlags;
  it.nExtra = a->nMatched;
  if (type == PY_CAND_TYPE_COMPLETION) it.nFlags |= PY_MATCH_RANGE_CONTINUES;
  (void)c;
  return it;
}

static void PYCandPri_Pte_GetEnglishAssnItems(_PY_CAND_PRI_CONTEXT *c) {
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  u8 last = PYCandPri_Pte_LastNode(c);
  if (!PYCandPri_Pte_Option(c)->nEnglishAsn || last == PY_SPLIT_NODE_NONE) return;
  u32 e = sp->nConvertedEnd;
  for (u32 k = e; k < c->nEnd; k++) {
    if (sp->pNode[k].nNodeType == PY_SPLIT_TYPE_SEPARATOR) return;
  }
  u32 typed = c->nEnd - e;
  _PY_SEARCH_ASN_ITEM items[16];
  u8 first = e < sp->nNodeCount ? sp->pNode[e].nForeSkip : sp->nNodeCount;
  if (!PYSplit_IsValidPinyinNode(sp, first)) {
    u16 n = PYCandSearch_SearchWordAsn(c->pSearch, 16, last, items, 1);
    for (u16 i = 0; i < n; i++) {
      u8 type =
          PY_PHRASE_LEN(items[i].stRef.nPhraseId) == typed ? PY_CAND_TYPE_PHRASE : PY_CAND_TYPE_COMPLETION;
      PYCandPri_Pte_Add(c, PYCandPri_Pte_AsnItem(c, &items[i], type, last), PY_CANDPRI_INDEX_NONE);
    }
    return;
  }
  if (typed < 3) return;
  for (u16 i = 0; i < PYCandPri_Pte_Count(c); i++) {
    const _PY_CAND_PRI_ITEM *it = PYCandPri_Pte_At(c, i);
    if (it->nPass == 0 && PYCandPri_Pte_IsLetters(c, it)) return;
  }
  if (!PYCandSearch_SearchWordAsn(c->pSearch, 1, last, items, 1)) return;
  u8 type = PY_PHRASE_LEN(items[0].stRef.nPhraseId) == typed ? PY_CAND_TYPE_PHRASE : PY_CAND_TYPE_COMPLETION;
  _PY_CAND_PRI_ITEM it = PYCandPri_Pte_AsnItem(c, &items[0], type, last);
  u16 at = 0;
  while (at < PYCandPri_Pte_Count(c)) {
    const _PY_CAND_PRI_ITEM *o = PYCandPri_Pte_At(c, at);
    if (o->nPass != 0 || PYCandPri_Pte_EnglishItemCompare(c, &it, o) < 0) break;
    at++;
  }
  PYCandPri_Pte_Add(c, it, at);
}

static void PYCandPri_Pte_GetSentences(_PY_CAND_PRI_CONTEXT *c) {
  u8 last = PYCandPri_Pte_LastNode(c);
  bool pass0 = false, letters = true;
  for (u16 i = 0; i < PYCandPri_Pte_Count(c); i++) {
    const _PY_CAND_PRI_ITEM *it = PYCandPri_Pte_At(c, i);
    if (it->nPass != 0) continue;
    pass0 = true;
    letters = letters && PYCandPri_Pte_IsLetters(c, it);
  }
  if (pass0 && !(letters && last != PY_SPLIT_NODE_NONE && PYSplit_IsQuanpinPath(c->pSplit, last))) return;
  u8 n = PYGraph_Generate(c->pGraph);
  u16 at = 0;
  for (u8 s = 0; s < n; s++) {
    _PY_CAND_PRI_ITEM it =
        PYCandPri_Pte_Make(PY_CANDPRI_REF_NONE, PY_CAND_TYPE_SENTENCE, PY_SEARCH_SLOT_NONE, 0, last);
    it.nExtra = s;
    it.nCortCount = PYGraph_GetSentenceCortpinNum(c->pGraph, s);
    it.nInitialCount = c->pGraph->aSentence[s].nInitialCount;
    if (it.nCortCount == 0) {
      if (PYCandPri_Pte_Add(c, it, at)) at++;
    } else if (PYGraph_GetSentenceLen(c->pGraph, s) < 17 && c->nCortCount == 0) {
      c->aCort[c->nCortCount++] = it;
    }
  }
}

static void PYCandPri_Pte_GetPhraseAssnItems(_PY_CAND_PRI_CONTEXT *c) {
  const _KQ_ENGINE_OPTION *o = PYCandPri_Pte_Option(c);
  u8 last = PYCandPri_Pte_LastNode(c);
  u16 max = o->nPhraseAsnCount < 16 ? o->nPhraseAsnCount : 16;
  if (last == PY_SPLIT_NODE_NONE || max == 0) return;
  _PY_SEARCH_ASN_ITEM items[16];
  u16 n = PYCandSearch_SearchWordAsn(c->pSearch, max, last, items, 0);
  u16 pos = o->nPhraseAsnPos ? (u16)(o->nPhraseAsnPos - 1) : 0;
  u16 at = PYCandPri_Pte_Count(c) < pos ? PYCandPri_Pte_Count(c) : pos;
  for (u16 i = 0; i < n; i++) {
    if (PYCandPri_Pte_Add(c, PYCandPri_Pte_AsnItem(c, &items[i], PY_CAND_TYPE_COMPLETION, last), at)) at++;
  }
}

static void PYCandPri_Pte_GetChaiziItem(_PY_CAND_PRI_CONTEXT *c) {
  u8 last = PYCandPri_Pte_LastNode(c);
  if (last == PY_SPLIT_NODE_NONE) return;
  _PY_PHRASE_REF refs[8];
  u16 n = PYCandSearch_SearchChaizi(c->pSearch, 8, last, refs);
  u16 pos = (u16)(PYCandPri_Pte_PageSize(c) - 1);
  u16 at = PYCandPri_Pte_Count(c) < pos ? PYCandPri_Pte_Count(c) : pos;
  for (u16 i = 0; i < n; i++) {
    _PY_CAND_PRI_ITEM it =
        PYCandPri_Pte_Make(refs[i].nPhraseId, PY_CAND_TYPE_CHAIZI, PY_SEARCH_SLOT_NONE, 0, last);
    if (PYCandPri_Pte_Add(c, it, at)) at++;
  }
}

/* ---- Adjustments ---- */

static bool PYCandPri_Pte_ReliableSentence(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it) {
  return it->nType == PY_CAND_TYPE_SENTENCE && PYGraph_IsReliableSentence(c->pGraph, it->nExtra);
}

/* Negative when the corrected item a goes before the listed item b. */
static int PYCandPri_Pte_CorrectItemCompare(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *a,
                                            const _PY_CAND_PRI_ITEM *b) {
  if (a->nPass != b->nPass) return (int)a->nPass - (int)b->nPass;
  bool as = a->nType == PY_CAND_TYPE_SENTENCE, bs = b->nType == PY_CAND_TYPE_SENTENCE;
  if (as != bs) {
    /* A phrase goes behind a reliable sentence and before any other. */
    if (bs) return PYCandPri_Pte_ReliableSentence(c, b) ? 1 : -1;
    return PYCandPri_Pte_ReliableSentence(c, a) ? -1 : 1;
  }
  if (a->nType == b->nType && a->nSlot == b->nSlot) {
    if (as) return (int)a->nExtra - (int)b->nExtra;
    _PY_PHRASE_REF ra = {a->nRef, a->nSlot}, rb = {b->nRef, b->nSlot};
    return PYCandSearch_DictPhraseCompare(c->pSearch, &ra, &rb);
  }
  if (a->nSlot != b->nSlot) return (int)a->nSlot - (int)b->nSlot;
  return (int)a->nType - (int)b->nType;
}

static void PYCandPri_Pte_AdjustCortItem(_PY_CAND_PRI_CONTEXT *c) {
  const _KQ_ENGINE_OPTION *o = PYCandPri_Pte_Option(c);
  u32 n = c->nCortCount;
  if (n == 0) return;
  /* Sort the held items with the comparator (insertion sort, stable). */
  for (u32 i = 1; i < n; i++) {
    _PY_CAND_PRI_ITEM x = c->aCort[i];
    u32 j = i;
    while (j > 0 && PYCandPri_Pte_PinyinItemCompare(c, &x, &c->aCort[j - 1]) < 0) {
      c->aCort[j] = c->aCort[j - 1];
      j--;
    }
    c->aCort[j] = x;
  }
  u8 last = PYCandPri_Pte_LastNode(c);
  bool quanpin = last != PY_SPLIT_NODE_NONE && PYSplit_IsQuanpinPath(c->pSplit, last);
  u32 m = n < (o->nPlatformMode ? 4u : 1u) ? n : (o->nPlatformMode ? 4u : 1u);
  if (quanpin && !o->nPlatformMode) m = 0;
  bool deleteSentence = false;
  const _PY_CAND_PRI_ITEM *first = PYCandPri_Pte_Count(c) ? PYCandPri_Pte_At(c, 0) : nullptr;
  _PY_PHRASE_REF held = {c->aCort[0].nRef, c->aCort[0].nSlot};
  if (first && first->nPass == 0) {
    _PY_PHRASE_REF r0 = {first->nRef, first->nSlot};
    if (first->nType == PY_CAND_TYPE_SENTENCE) {
      if (o->nPlatformMode) {
        if (!PYCandPri_Pte_ReliableSentence(c, first) && PYCandSearch_IsCommonPhrase(c->pSearch, &held))
          deleteSentence = true;
        else if (m > 2)
          m = 2;
      }
    } else if (first->nType == PY_CAND_TYPE_COMPLETION || first->nType == PY_CAND_TYPE_PHRASE) {
      if (!PYCandSearch_CorrectPhraseVisible(c->pSearch, &r0, &held))
        m = 0;
      else if (o->nPlatformMode && m > 2)
        m = 2;
    } else {
      m = 0;
    }
  }
  u16 p = 0;
  if (first && ((last != PY_SPLIT_NODE_NONE && (quanpin || PYSplit_IsJianpinPath(c->pSplit, last) ||
                                                PYSplit_IsEndJianpinPath(c->pSplit, last))) ||
                (first->nType == PY_CAND_TYPE_PHRASE && PYCandPri_Pte_IsLetters(c, first)) ||
                ((c->aCort[0].nFlags & PY_MATCH_RANGE_CORT_LENGTH) &&
                 c->aCort[0].nType == PY_CAND_TYPE_PHRASE && first->nType == PY_CAND_TYPE_PHRASE)))
    p = 1;
  bool inserted = false;
  for (u32 j = 0; j < m; j++) {
    const _PY_CAND_PRI_ITEM *x = &c->aCort[j];
    if (p <= j) {
      while (p < PYCandPri_Pte_Count(c)) {
        const _PY_CAND_PRI_ITEM *y = PYCandPri_Pte_At(c, p);
        if (y->nPass != 0 || PYCandPri_Pte_CorrectItemCompare(c, x, y) < 0) break;
        p++;
      }
    }
    if (PYCandPri_Pte_Add(c, *x, p)) {
      inserted = true;
      p++;
    }
  }
  /* The best plain sentence goes, and a second plain one with it unless
  ** that one is reliable itself. */
  if (inserted && deleteSentence) {
    bool best = true;
    for (u16 i = 0; i < PYCandPri_Pte_Count(c);) {
      const _PY_CAND_PRI_ITEM *it = PYCandPri_Pte_At(c, i);
      if (it->nType != PY_CAND_TYPE_SENTENCE || it->nCortCount != 0 ||
          (!best && PYCandPri_Pte_ReliableSentence(c, it))) {
        i++;
        continue;
      }
      if (it->nFlags & PY_MATCH_RANGE_FUZZY) c->nFirstFuzzy = PY_CANDPRI_INDEX_NONE;
      KQCand_DeleteItem(&c->stItems, i);
      if (c->nFirstFuzzy != PY_CANDPRI_INDEX_NONE && c->nFirstFuzzy > i) c->nFirstFuzzy--;
      if (!best) break;
      best = false;
    }
  }
}

/* Moves item `from` to the front. */
static void PYCandPri_Pte_ToFront(_PY_CAND_PRI_CONTEXT *c, u16 from) {
  if (from == 0 || !KQCand_MoveItem(&c->stItems, from, 0)) return;
  if (c->nFirstFuzzy == from)
    c->nFirstFuzzy = 0;
  else if (c->nFirstFuzzy != PY_CANDPRI_INDEX_NONE && c->nFirstFuzzy < from)
    c->nFirstFuzzy++;
}

static void PYCandPri_Pte_AdjustContextItem(_PY_CAND_PRI_CONTEXT *c) {
  if (!c->bContextFirst || !PYCandPri_Pte_Count(c)) return;
  const _PY_CAND_PRI_ITEM *first = PYCandPri_Pte_At(c, 0);
  if (first->nType != PY_CAND_TYPE_CONTEXT) return;
  for (u16 i = 1; i < PYCandPri_Pte_Count(c); i++) {
    const _PY_CAND_PRI_ITEM *it = PYCandPri_Pte_At(c, i);
    if (it->nType != PY_CAND_TYPE_PHRASE) continue;
    _PY_PHRASE_REF r = {it->nRef, it->nSlot}, r0 = {first->nRef, first->nSlot};
    u32 freq = PYCandSearch_GetPhraseInputFreq(c->pSearch, &r);
    bool user = it->nSlot == c->pSearch->nUserSlot && it->nSlot != PY_SEARCH_SLOT_NONE;
    if (!user || freq == 0xFFFFFFFFu || freq == 0) return;
    if (first->nSlot == c->pSearch->nUserSlot && PYCandSearch_DictPhraseCompare(c->pSearch, &r0, &r) <= 0)
      return;
    PYCandPri_Pte_ToFront(c, i);
    return;
  }
}

static void PYCandPri_Pte_AdjustSuperJianpinItem(_PY_CAND_PRI_CONTEXT *c) {
  if (!PYCandPri_Pte_Count(c) || !(PYCandPri_Pte_At(c, 0)->nFlags & PY_MATCH_RANGE_SUPER_JIANPIN)) return;
  for (u16 i = 1; i < PYCandPri_Pte_Count(c); i++) {
    const _PY_CAND_PRI_ITEM *it = PYCandPri_Pte_At(c, i);
    if (it->nType == PY_CAND_TYPE_PHRASE && it->nInitialCount == 0 &&
        !(it->nFlags & PY_MATCH_RANGE_SUPER_JIANPIN) && !PYCandPri_Pte_IsLetters(c, it)) {
      PYCandPri_Pte_ToFront(c, i);
      return;
    }
  }
}

static void PYCandPri_Pte_AdjustCandItem(_PY_CAND_PRI_CONTEXT *c) {
  const _KQ_ENGINE_OPTION *o = PYCandPri_Pte_Option(c);
  if (c->nLettersMode) return;
  if (o->nCorrection) PYCandPri_Pte_AdjustCortItem(c);
  if (o->nContextItem) PYCandPri_Pte_AdjustContextItem(c);
  if (o->nSuperJianpin && PYCandPri_Pte_Shuangpin(c)) PYCandPri_Pte_AdjustSuperJianpinItem(c);
}

/* ---- The prefetch ---- */

static void PYCandPri_Pte_Prefetch(_PY_CAND_PRI_CONTEXT *c, u16 page) {
  const _KQ_ENGINE_OPTION *o = PYCandPri_Pte_Option(c);
  bool kept = PYCandPri_Pte_HasKeptPart(c) != 0;
  bool single = (c->nFilter & PY_CANDPRI_FILTER_SINGLE) != 0;
  u8 last = PYCandPri_Pte_LastNode(c);
  c->bPrefetching = 1;
  /* The context item first, when it came from another dictionary than the user's. */
  if (o->nContextItem && o->nLearn && !kept && !c->nLettersMode) {
    PYCandPri_Pte_GetContextItem(c);
    const _PY_CAND_PRI_ITEM *first = PYCandPri_Pte_Count(c) ? PYCandPri_Pte_At(c, 0) : nullptr;
    if (first && first->nType == PY_CAND_TYPE_CONTEXT && first->nSlot != c->pSearch->nUserSlot)
      c->bContextFirst = 1;
  }
  /* Fill the page from the kernel's lists. */
  PYCandPri_Pte_Fill(c, (u32)c->nHandOut + page);
  /* English associations and sentences. */
  if (!single) PYCandPri_Pte_GetEnglishAssnItems(c);
  if (!c->nLettersMode && !kept && !single) PYCandPri_Pte_GetSentences(c);
  /* The adjustments of the listed items. */
  PYCandPri_Pte_AdjustCandItem(c);
  /* Phrase associations on the first page of a long enough input. */
  if (!single && !c->nLettersMode && o->nPhraseAsn && c->nStart == 0 &&
      PYCandPri_Pte_SyllableMax(c, last) >= o->nPhraseAsnMinSyllable)
    PYCandPri_Pte_GetPhraseAssnItems(c);
  /* The component candidate of a full-Pinyin path. */
  if (last != PY_SPLIT_NODE_NONE && PYSplit_IsQuanpinPath(c->pSplit, last) &&
      PYCandPri_Pte_SyllableMax(c, last) >= 2 && !(PYCandPri_Pte_Shuangpin(c) && o->nSPAssist))
    PYCandPri_Pte_GetChaiziItem(c);
  /* Everything listed is handed out. */
  c->nHandOut = PYCandPri_Pte_Count(c);
  c->bPrefetching = 0;
}

/* ---- A new input ---- */

static bool PYCandPri_Pte_IsValidInput(const _PY_CAND_PRI_CONTEXT *c, u8 start, u8 end) {
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  if (end > sp->nNodeCount) return false;
  bool separators = true, binary = true;
  for (u32 k = start; k < end; k++) {
    const _PY_SPLIT_NODE *n = &sp->pNode[k];
    if (!n->nValidKey) return false;
    if (n->nNodeType != PY_SPLIT_TYPE_SEPARATOR) separators = false;
    if (sp->aKey[k] != '0' && sp->aKey[k] != '1') binary = false;
  }
  if (start < end && separators) return false;
  if (start < end && binary && PYCandPri_Pte_NineKey(c)) return false;
  return true;
}

/* FNV-1a over the keys up to end and the chosen syllables: what must stay
** the same for a kept prefix to stay valid. */
static u32 PYCandPri_Pte_InputSignature(const _PY_SPLIT_CONTEXT *sp, u8 end) {
  u32 h = 2166136261u;
  for (u32 k = 0; k < end && k < sp->nNodeCount; k++) h = (h ^ sp->aKey[k]) * 16777619u;
  u32 n = sp->nFixedCount < PY_SPLIT_FIXED_MAX ? sp->nFixedCount : PY_SPLIT_FIXED_MAX;
  h = (h ^ n) * 16777619u;
  const u8 *b = (const u8 *)(const void *)sp->aFixedItem;
  for (u32 i = 0; i < n * sizeof(_PY_SPLIT_FIXED_ITEM); i++) h = (h ^ b[i]) * 16777619u;
  return h;
}

/* Captures item 0 as the kept prefix. */
static void PYCandPri_Pte_CapturePrefix(_PY_CAND_PRI_CONTEXT *c) {
  _PY_CANDPRI_PREFIX *p = &c->stPrefix;
  memset(p, 0, sizeof *p);
  const _PY_CAND_PRI_ITEM *it = PYCandPri_Pte_At(c, 0);
  if (!it || (PYCandPri_Pte_ItemInfo(c, it) &
              (KQ_CAND_INFO_FULL | KQ_CAND_INFO_COMPLETION | KQ_CAND_INFO_ALPHA)) != KQ_CAND_INFO_FULL)
    return;
  u8 n = PYCandPri_Pte_ItemData(c, it, p->aData, PY_CANDPRI_PREFIX_MAX);
  u8 t = PYCandPri_Pte_ItemText(c, it, p->aText, PY_CANDPRI_PREFIX_MAX, 1, 0);
  u8 r = PYCandPri_Pte_ItemRanges(c, it, nullptr, p->aRange);
  p->nDisplayLength = (u8)PYCandPri_Pte_ItemDisplay(c, it, 0, p->aDisplay, PY_CANDPRI_DISPLAY_MAX);
  if (n == 0 || n != r || n != t) {
    memset(p, 0, sizeof *p);
    return;
  }
  p->nLength = n;
}

void PYCandPri_Search(_PY_CAND_PRI_CONTEXT *pCtx, u8 start, u8 end, u8 caret, const u16 *left, u8 leftLength,
                      u32 filter, u32 lettersMode) {
  _PY_CAND_PRI_CONTEXT *c = pCtx;
  if (!c || !c->pSplit || !c->pSearch || !c->pGraph || !c->pSplit->pNode) return;
  _PY_SPLIT_CONTEXT *sp = c->pSplit;
  const _KQ_ENGINE_OPTION *o = PYCandPri_Pte_Option(c);
  if (end > sp->nNodeCount) end = sp->nNodeCount;
  if (start > end) start = end;
  /* Whether the keys between start and end can be listed. */
  bool valid = PYCandPri_Pte_IsValidInput(c, start, end);
  /* Remember the range and the caret. */
  u16 listed = PYCandPri_Pte_Count(c);
  bool caretMoved = caret != c->nLastCaret;
  c->bValid = valid;
  c->nStart = start;
  c->nEnd = end;
  c->nCaret = caret;
  c->nFilter = filter;
  c->pLeft = left;
  c->nLeftLength = left ? leftLength : 0;
  c->nLettersMode = lettersMode;
  /* Unchanged keys keep the list. */
  u8 last = end ? sp->pNode[end - 1].nBackSkip : (u8)PY_SPLIT_NODE_NONE;
  /* The splitter's own change flag also reports the match begin this
  ** module moved for a kept part, so the keys and chosen syllables are
  ** compared by their signature instead. */
  u32 signature = PYCandPri_Pte_InputSignature(sp, end);
  bool keep = o->nKeepPrefix && valid && start < caret && last != PY_SPLIT_NODE_NONE && caret <= last &&
              !lettersMode && start == c->nLastStart && end == c->nLastEnd && c->nLastCount && listed &&
              signature == c->nLastSignature;
  c->nLastSignature = signature;
  _PY_CANDPRI_PREFIX *p = &c->stPrefix;
  if (keep) {
    if (caretMoved && p->nLength == 0) PYCandPri_Pte_CapturePrefix(c);
    p->nKept = 0;
    while (p->nKept < p->nLength &&
           (u32)p->aRange[p->nKept].nFirstKey + p->aRange[p->nKept].nKeyCount <= caret)
      p->nKept++;
    PYCandPri_Pte_SetEditItemPrefixDisplayLen(p);
  } else {
    memset(p, 0, sizeof *p);
  }
  c->nMatchBegin = start;
  /* Clear the list and the search. */
  PYCandPri_Pte_ClearList(c);
  PYCandSearch_Reset(c->pSearch);
  /* Start the new search. */
  if (start < end) {
    if (valid) {
      if (!PYCandPri_Pte_HasKeptPart(c)) {
        PYGraph_SetPrePhrase(c->pGraph, (u64)(uintptr_t)c->pLeft, c->nLeftLength);
        PYGraph_Build(c->pGraph, start, end);
      } else {
        c->nMatchBegin = p->aRange[p->nKept].nFirstKey;
        PYSplit_SetMatchBeginNodeId(sp, c->nMatchBegin);
        _PY_CAND_PRI_ITEM it =
            PYCandPri_Pte_Make(PY_CANDPRI_REF_NONE, PY_CAND_TYPE_KEPT, PY_SEARCH_SLOT_NONE, 0, last);
        _PY_MATCH_RANGE m;
        if (PYSplit_ReverseMatch(sp, last, p->aData + p->nKept, (u8)(p->nLength - p->nKept), &m, nullptr,
                                 nullptr)) {
          it.nFlags = m.nFlags;
          it.nInitialCount = m.nInitialCount;
          it.nCortCount = m.nCortCount;
        }
        PYCandPri_Pte_List(c, it, PY_CANDPRI_INDEX_NONE);
      }
      /* The leading capitals and attributed keys from the first key ranked. */
      c->nCapitals = c->nAttrKeys = 0;
      for (u32 k = c->nMatchBegin; k < end && sp->aKey[k] >= 'A' && sp->aKey[k] <= 'Z'; k++) c->nCapitals++;
      for (u32 k = c->nMatchBegin; k < end && sp->aKeyAttr[k]; k++) c->nAttrKeys++;
      /* Node caches hold pass-0 phrases per end node while the lattice
      ** stays the same there. */
      if (!c->bCacheValid || c->nCacheConvertedEnd != sp->nConvertedEnd || c->nCacheStart != start ||
          c->nCacheLetters != lettersMode || sp->nFixedChanged) {
        memset(c->aCache, 0, sizeof c->aCache);
      } else {
        for (u32 k = sp->nFirstChangedNode; k < PY_SPLIT_KEY_MAX; k++)
          memset(&c->aCache[k], 0, sizeof c->aCache[k]);
      }
      c->bCacheValid = 1;
      c->nCacheConvertedEnd = sp->nConvertedEnd;
      c->nCacheStart = start;
      c->nCacheLetters = lettersMode;
      if (last != PY_SPLIT_NODE_NONE) {
        memset(&c->aCache[last], 0, sizeof c->aCache[last]);
        c->aCache[last].bSearched = 1;
      }
      u16 page = PYCandPri_Pte_PageSize(c);
      PYCandPri_Pte_Prefetch(c, page);
      if (PYCandPri_Pte_Count(c) < page) PYCandPri_PrepareItems(c, (u16)(page - PYCandPri_Pte_Count(c)));
    } else if (o->nRawInputItem) {
      PYCandPri_Pte_List(
          c, PYCandPri_Pte_Make(PY_CANDPRI_REF_NONE, PY_CAND_TYPE_RAW, PY_SEARCH_SLOT_NONE, 0, (u8)(end - 1)),
          PY_CANDPRI_INDEX_NONE);
    }
  }
  c->nHandOut = 0;
  c->nLastStart = start;
  c->nLastEnd = end;
  c->nLastCaret = caret;
  c->nLastCount = PYCandPri_Pte_Count(c);
}
