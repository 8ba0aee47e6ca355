/*
** Reading phrases out of an opened Pinyin image in one of three orders:
** by length class (0 and 3), by Pinyin group (1), and the user
** dictionary's own list order (2). A walk visits phrases one by one; the
** first `start` visited are skipped and the walk ends once n are written.
**
** Order 2 follows the stored lists with the loop-cutting cursor, so a
** list that loops back is read once and the cut stays in the image: the
** one place where the manager writes into a block while reading it.
*/
#include <string.h>

#include "KQDictMgr.h"

namespace {

struct KQDictMgr_Walk {
  const _PY_DICT_STATE *pState;
  u32 nSkip;                 /* still to skip */
  _KQ_DICTMGR_PHRASE *pOut;  /* next record */
  u32 nLeft;                 /* records still to write */
  u32 nWritten;
};

}  // namespace

static bool KQDictMgr_Pte_WalkDone(const KQDictMgr_Walk *w) { return w->nLeft == 0; }

/* Visits one phrase: skipped, or written with its reading. A reading that
** does not fit the 64-unit buffer comes back with pinyin length 0. */
static void KQDictMgr_Pte_Visit(KQDictMgr_Walk *w, u32 phraseId, u32 frequency) {
  if (!PYDict_GetPhraseData(w->pState, phraseId)) return; /* names no stored phrase */
  if (w->nSkip > 0) {
    w->nSkip--;
    return;
  }
  _KQ_DICTMGR_PHRASE *p = w->pOut;
  u8 textLength = KQ_DICTMGR_PHRASE_MAX;
  u16 pinyinLength = KQ_DICTMGR_PHRASE_MAX;
  PYDict_GetUnicodeAndPinyinByPhraseId(w->pState, phraseId, p->pText, &textLength, p->pPinyin, &pinyinLength);
  p->nTextLength = textLength;
  p->nPinyinLength = pinyinLength;
  p->nFrequency = frequency;
  w->pOut++;
  w->nLeft--;
  w->nWritten++;
}

static u32 KQDictMgr_Pte_Frequency(const _PY_DICT_STATE *s, u32 phraseId) {
  u32 v = 0;
  return PYDict_GetPhraseValue(s, PY_BLOCK_FREQUENCY, phraseId, &v) ? v : 0;
}

static void KQDictMgr_Pte_ByClass(KQDictMgr_Walk *w) {
  u32 classes = PYDict_GetClassCount(w->pState);
  for (u32 length = 1; length <= classes && !KQDictMgr_Pte_WalkDone(w); length++) {
    const _PY_DICT_CLASS *cls = PYDict_GetClass(w->pState, length);
    if (!cls) continue;
    for (u32 i = 0; i < cls->nUsed && !KQDictMgr_Pte_WalkDone(w); i++) {
      u32 id = PY_PHRASE_MAKE(length, i);
      KQDictMgr_Pte_Visit(w, id, KQDictMgr_Pte_Frequency(w->pState, id));
    }
  }
}

static void KQDictMgr_Pte_ByGroup(KQDictMgr_Walk *w) {
  for (u32 g = 0; g < PY_DICT_PINYIN_GROUPS && !KQDictMgr_Pte_WalkDone(w); g++) {
    const u32 *ids;
    u32 count;
    if (!PYDict_GetGroupPhrases(w->pState, (u16)g, &ids, &count)) continue;
    for (u32 i = 0; i < count && !KQDictMgr_Pte_WalkDone(w); i++)
      KQDictMgr_Pte_Visit(w, ids[i], KQDictMgr_Pte_Frequency(w->pState, ids[i]));
  }
}

/* Deleted phrases stay in the lists; they are passed over, but count for
** the skip, so that pages of the list keep their places. */
static void KQDictMgr_Pte_ByUserList(KQDictMgr_Walk *w) {
  u32 capacity;
  _PY_DICT_NODE *nodes = PYDict_GetUserGroupNodes(w->pState, &capacity);
  if (!nodes) return;
  for (u32 g = 0; g < PY_DICT_PINYIN_GROUPS && !KQDictMgr_Pte_WalkDone(w); g++) {
    u32 head = PYDict_GetUserGroupHead(w->pState, (u16)g);
    _PY_DICT_LIST_CURSOR c;
    PYDict_ListBegin(&c, head);
    for (u32 k = c.nNode; k != PY_DICT_NODE_NONE && !KQDictMgr_Pte_WalkDone(w);
         k = PYDict_ListNext(nodes, capacity, head, &c)) {
      if (k >= capacity) break;
      u32 id = nodes[k].nPhraseId;
      if (PYDict_IsDeletedPhraseId(w->pState, id)) {
        if (w->nSkip > 0 && PYDict_GetPhraseData(w->pState, id)) w->nSkip--;
        continue;
      }
      KQDictMgr_Pte_Visit(w, id, KQDictMgr_Pte_Frequency(w->pState, id) != 0 ? 2u : 1u);
    }
  }
}

u32 KQDictMgr_PYGetPhrase(_KQ_DICTMGR *pMgr, u32 order, u32 start, _KQ_DICTMGR_PHRASE *pOut, u32 n) {
  if (!pMgr || !pMgr->nOpened || order > KQ_DICTMGR_ORDER_CLASS2 || !pOut) return 0;
  if (pMgr->nDictId != KQ_DICT_ID_PY_USER && pMgr->nDictId != KQ_DICT_ID_CATEGORY &&
      pMgr->nDictId != KQ_DICT_ID_CONTACTS)
    return 0;
  for (u32 i = 0; i < n; i++) {
    if (!pOut[i].pText || !pOut[i].pPinyin) return 0;
  }
  KQDictMgr_Walk w = {(const _PY_DICT_STATE *)pMgr->pObject, start, pOut, n, 0};
  if (!PYDict_IsValidDict(w.pState)) return 0;
  switch (order) {
    case KQ_DICTMGR_ORDER_GROUP: KQDictMgr_Pte_ByGroup(&w); break;
    case KQ_DICTMGR_ORDER_USER: KQDictMgr_Pte_ByUserList(&w); break;
    default: KQDictMgr_Pte_ByClass(&w); break;
  }
  return w.nWritten;
}
