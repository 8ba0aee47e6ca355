/*
** Merged walks over stored phrase lists (see PYMerge.h).
*/
#include "PYMerge.h"

#include <string.h>

// Hands out phrases from several stored lists one at a time, each time the best of the phrases the
// lists currently offer. A Begin call fills the record; each Next call first walks the lists
// without an offer until the caller's test offers a phrase or ends the list, then compares the
// offers. Offers that lose stay in place, marked in nOffered, for the next call. The result is in
// descending order only as far as each list is.
#define PY_MERGE_NO_LIST 0xFFFFFFFFu

/* ---- User RW lists ---- */

u32 PYMerge_UserRWBegin(_PY_MERGE_USER_RW *m, _PY_DICT_STATE *s, u16 rwGroup, u32 lo, u32 hi) {
  if (!m) return 0;
  memset(m, 0, sizeof *m);
  u32 classes = PYDict_GetClassCount(s);
  if (hi > classes) hi = classes;
  // The record is already zeroed here, so after a refusal pNodes is null and Next yields nothing.
  // Cutting hi first also refuses a lo above the class count.
  if (lo == 0 || lo > hi || !PYDict_HasBlock(s, PY_BLOCK_WEIGHT)) return 0;
  m->pNodes = PYDict_GetUserRWNodes(s, &m->nCapacity);
  if (!m->pNodes) return 0;
  m->pState = s;
  m->nGroup = rwGroup;
  m->nLo = lo;
  // At most 32 lists, so that each has its own bit in the u32 masks. Lengths 2 to 40 would make 39
  // lists; 32 are kept, lengths 2 to 33.
  m->nCount = hi - lo + 1 < PY_MERGE_LISTS_MAX ? hi - lo + 1 : PY_MERGE_LISTS_MAX;
  for (u32 i = 0; i < m->nCount; i++) PYDict_ListBegin(&m->aCursor[i], PYDict_GetUserRWHead(s, lo + i, rwGroup));
  return 1;
}

u32 PYMerge_UserRWNext(_PY_MERGE_USER_RW *m, PY_MERGE_TEST pfnTest, void *pContext, u32 *pValue, u32 *pList) {
  if (!m || !m->pNodes || !pfnTest) return PY_PHRASE_ID_NONE;
  _PY_DICT_NODE *nodes = m->pNodes;
  u32 best = PY_MERGE_NO_LIST, bestWeight = 0;
  for (u32 i = 0; i < m->nCount; i++) {
    u32 bit = 1u << i;
    if (m->nEnded & bit) continue;
    _PY_DICT_LIST_CURSOR *cur = &m->aCursor[i];
    u32 head = PYDict_GetUserRWHead(m->pState, m->nLo + i, m->nGroup);
    // A list still holding an offer skips this loop, so the test is not asked again about that
    // phrase.
    while (!(m->nOffered & bit)) {
      if (cur->nNode == PY_DICT_NODE_NONE || cur->nNode >= m->nCapacity) {
        m->nEnded |= bit;
        break;
      }
      u32 id = nodes[cur->nNode].nPhraseId; /* 0: a free node */
      u32 r = id ? pfnTest(pContext, i, id) : (u32)PY_MERGE_SKIP;
      if (r == PY_MERGE_OFFER) {
        m->nOffered |= bit;
      } else if (r == PY_MERGE_END) {
        m->nEnded |= bit;
        break;
      } else {
        PYDict_ListNext(nodes, m->nCapacity, head, cur);
      }
    }
    if (!(m->nOffered & bit)) continue;
    u32 w = 0;
    PYDict_GetPhraseValue(m->pState, PY_BLOCK_WEIGHT, nodes[cur->nNode].nPhraseId, &w);
    // The strict comparison keeps the earlier list on equal weights. With lists 50, 30 and 40, the
    // calls give 50, 40, 30.
    if (best == PY_MERGE_NO_LIST || w > bestWeight) best = i, bestWeight = w;
  }
  if (best == PY_MERGE_NO_LIST) return PY_PHRASE_ID_NONE;
  _PY_DICT_LIST_CURSOR *cur = &m->aCursor[best];
  u32 id = nodes[cur->nNode].nPhraseId;
  m->nOffered &= ~(1u << best);
  PYDict_ListNext(nodes, m->nCapacity, PYDict_GetUserRWHead(m->pState, m->nLo + best, m->nGroup), cur);
  if (pValue) *pValue = bestWeight;
  if (pList) *pList = best;
  return id;
}

/* ---- Core RW2 groups ---- */

u32 PYMerge_RW2Begin(_PY_MERGE_RW2 *m, const _PY_DICT_STATE *s, const u16 *groups, u32 count) {
  if (!m) return 0;
  memset(m, 0, sizeof *m);
  if (!groups || !PYDict_HasBlock(s, PY_BLOCK_RW2_START) || !PYDict_HasBlock(s, PY_BLOCK_FREQUENCY)) return 0;
  m->pState = s;
  m->nCount = count < PY_MERGE_LISTS_MAX ? count : PY_MERGE_LISTS_MAX;
  memcpy(m->aGroup, groups, m->nCount * sizeof(u16));
  return 1;
}

u32 PYMerge_RW2Next(_PY_MERGE_RW2 *m, PY_MERGE_TEST pfnTest, void *pContext, u32 *pValue, u32 *pList) {
  if (!m || !m->pState || !pfnTest) return PY_PHRASE_ID_NONE;
  u32 best = PY_MERGE_NO_LIST, bestFreq = 0;
  const u32 *bestIds = nullptr;
  for (u32 g = 0; g < m->nCount; g++) {
    u32 bit = 1u << g;
    if (m->nEnded & bit) continue;
    const u32 *ids;
    u32 count;
    if (!PYDict_GetRW2GroupPhrases(m->pState, m->aGroup[g], &ids, &count)) {
      m->nEnded |= bit;
      continue;
    }
    // The break on an offer skips the increment, so the cursor stays on the offered id; only a
    // skipped phrase moves it.
    for (u32 *cur = &m->aCursor[g]; !(m->nOffered & bit); (*cur)++) {
      u32 r = *cur < count ? pfnTest(pContext, g, ids[*cur]) : (u32)PY_MERGE_END;
      if (r == PY_MERGE_OFFER) {
        m->nOffered |= bit;
        break;
      }
      if (r == PY_MERGE_END) {
        m->nEnded |= bit;
        break;
      }
    }
    if (!(m->nOffered & bit)) continue;
    u32 f = 0;
    PYDict_GetPhraseValue(m->pState, PY_BLOCK_FREQUENCY, ids[m->aCursor[g]], &f);
    if (best == PY_MERGE_NO_LIST || f > bestFreq) best = g, bestFreq = f, bestIds = ids;
  }
  if (best == PY_MERGE_NO_LIST) return PY_PHRASE_ID_NONE;
  u32 id = bestIds[m->aCursor[best]];
  m->nOffered &= ~(1u << best);
  m->aCursor[best]++;
  if (pValue) *pValue = bestFreq;
  if (pList) *pList = best;
  return id;
}
