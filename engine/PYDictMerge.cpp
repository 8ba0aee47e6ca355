/*
** Pinyin user dictionary merging: what one program learned carried into the
** image another program saved meanwhile.
**
** Two programs on one data folder (two logins, the terminal session beside
** the input method) each hold the image they loaded and learn into it. The
** one that saves second must not replace the other's learning with its own,
** so before it writes it reloads the file and re-applies to it what it
** learned since its load: the difference between the image it loaded (base)
** and the one it holds (mine), applied to the file's image (theirs).
**
** What counts as learned, phrase by phrase, is read off the two images:
**   - a phrase of mine absent from base, or with a larger weight or input
**     count there: inserted into theirs with mine's weight (a larger weight
**     of theirs stays) and theirs' input count raised by what mine added;
**   - a deleted text of mine that base did not list: deleted in theirs;
**   - a context pair of mine that base lacks or held further back: stored
**     again in theirs, least used first, its ids translated through the
**     phrases' texts (ids are slots, which differ between images).
** Evictions and the oldest deleted texts a full list dropped are not user
** choices, so what mine lost that way theirs keeps. The last-insertion
** record of theirs is cleared: a rollback must not undo a merged phrase.
**
** All three images are caller memory; theirs is edited in place and must be
** a user image that validates. Nothing is allocated; the states live on the
** stack.
*/
#include "PYDict.h"
#include "PYDictInt.h"

struct _PY_MERGE_SIDE {
  alignas(8) u8 aState[KQ_DICT_STATE_SIZE];
  _PY_DICT_STATE *s() { return (_PY_DICT_STATE *)(void *)aState; }
};

static u32 PYDictMerge_Pte_Open(_PY_MERGE_SIDE *side, const _KQ_BLOCK *pBlock) {
  if (!pBlock || !pBlock->pAddress || !PYDict_Initialize(side->aState, pBlock)) return 0;
  _PY_DICT_STATE *s = side->s();
  return PYDict_GetHeaderDictId(s) == KQ_DICT_ID_PY_USER && s->apBlock[PY_BLOCK_USER_RW_NODE] &&
         s->apBlock[PY_BLOCK_USER_GROUP_NODE] && s->apBlock[PY_BLOCK_DELETED_CLASS] && s->apBlock[PY_BLOCK_WEIGHT] &&
         s->apBlock[PY_BLOCK_FREQUENCY];
}

static u32 PYDictMerge_Pte_Value(const _PY_DICT_STATE *s, u32 blockId, u32 phraseId) {
  u32 v = 0;
  return PYDict_GetPhraseValue(s, blockId, phraseId, &v) ? v : 0;
}

/* The id of the phrase with mine's text at phraseId in s: the same slot
** when it holds that text (the common case: images loaded from one file),
** else a look-up. */
static u32 PYDictMerge_Pte_Find(_PY_DICT_STATE *s, u32 phraseId, const u16 *ids, u8 length) {
  const u16 *same = PYDict_GetPhraseData(s, phraseId);
  if (same && PYDict_Pte_SameText(same, ids, length)) return phraseId;
  return PYDict_FindPhraseIdByData(s, ids, length);
}

/* ---- Phrases ---- */

static void PYDictMerge_Pte_Phrase(_PY_DICT_STATE *base, _PY_DICT_STATE *mine, _PY_DICT_STATE *theirs, u32 id,
                                   const u16 *ids, u8 length) {
  u32 weight = PYDictMerge_Pte_Value(mine, PY_BLOCK_WEIGHT, id);
  u32 count = PYDictMerge_Pte_Value(mine, PY_BLOCK_FREQUENCY, id);
  u32 baseWeight = 0, baseCount = 0;
  u32 was = base ? PYDictMerge_Pte_Find(base, id, ids, length) : PY_PHRASE_ID_NONE;
  if (was != PY_PHRASE_ID_NONE) {
    baseWeight = PYDictMerge_Pte_Value(base, PY_BLOCK_WEIGHT, was);
    baseCount = PYDictMerge_Pte_Value(base, PY_BLOCK_FREQUENCY, was);
    if (weight <= baseWeight && count <= baseCount) return;
  }
  u32 added = count > baseCount ? count - baseCount : 0;
  u32 there = PYDictMerge_Pte_Find(theirs, id, ids, length);
  u32 theirCount = there == PY_PHRASE_ID_NONE ? 0 : PYDictMerge_Pte_Value(theirs, PY_BLOCK_FREQUENCY, there);
  /* A phrase only imported (never typed) stays an import. */
  u32 import = added == 0 && (PYDictMerge_Pte_Value(mine, PY_BLOCK_FLAGS, id) & PY_PHRASE_FLAG_IMPORT);
  if (PYDict_InsertByEncodeString(theirs, 0, ids, length, weight, import) != PY_DICT_OK) return;
  if (import) return;
  u32 now = PYDictMerge_Pte_Find(theirs, id, ids, length);
  u32 pos = PYDict_GetPhrasePos(theirs, now);
  if (pos == PY_PHRASE_ID_NONE) return;
  u32 total = theirCount + added;
  if (total < theirCount) total = 0xFFFFFFFFu;
  PYDict_Pte_Words(theirs, PY_BLOCK_FREQUENCY)[pos] = total;
  u32 *maxCount = PYDict_Pte_Words(theirs, PY_BLOCK_MAX_COUNT);
  if (maxCount && total > *maxCount) *maxCount = total;
}

static void PYDictMerge_Pte_Phrases(_PY_DICT_STATE *base, _PY_DICT_STATE *mine, _PY_DICT_STATE *theirs) {
  u32 classes = PYDict_GetClassCount(mine);
  for (u32 length = 1; length <= classes; length++) {
    const _PY_DICT_CLASS *cls = PYDict_GetClass(mine, length);
    if (!cls) continue;
    for (u32 i = 0; i < cls->nCapacity; i++) {
      u32 id = PY_PHRASE_MAKE(length, i);
      const u16 *ids = PYDict_GetPhraseData(mine, id);
      if (!ids || ids[0] == 0) continue; /* a free slot */
      PYDictMerge_Pte_Phrase(base, mine, theirs, id, ids, (u8)length);
    }
  }
}

/* ---- Deleted texts ---- */

static void PYDictMerge_Pte_Deleted(_PY_DICT_STATE *base, _PY_DICT_STATE *mine, _PY_DICT_STATE *theirs) {
  u32 classes = PYDict_GetClassCount(mine);
  for (u32 length = 1; length <= classes; length++) {
    const u32 *rec = PYDict_Pte_Words(mine, PY_BLOCK_DELETED_CLASS) + 3u * (length - 1u);
    const u16 *list = PYDict_Pte_Units(mine, PY_BLOCK_DELETED_TEXT) + rec[0];
    u32 n = rec[2] < rec[1] ? rec[2] : rec[1];
    /* Oldest first, as they were deleted. */
    for (u32 i = 0; i < n; i++) {
      const u16 *ids = list + (u64)i * length;
      if (base && PYDict_Pte_FindDeleted(base, ids, (u8)length) != 0xFFFFFFFFu) continue;
      PYDict_DeleteByEncodeString(theirs, ids, (u8)length);
    }
  }
}

/* ---- Context pairs ---- */

/* The id in s of the phrase mine stores as phraseId; none when mine does not
** store it or s lacks it. */
static u32 PYDictMerge_Pte_Translate(_PY_DICT_STATE *mine, _PY_DICT_STATE *s, u32 phraseId) {
  const u16 *ids = PYDict_GetPhraseData(mine, phraseId);
  if (!ids || ids[0] == 0) return PY_PHRASE_ID_NONE;
  return PYDictMerge_Pte_Find(s, phraseId, ids, (u8)PY_PHRASE_LEN(phraseId));
}

static void PYDictMerge_Pte_Pairs(_PY_DICT_STATE *base, _PY_DICT_STATE *mine, _PY_DICT_STATE *theirs) {
  const u32 *pairs;
  u32 n;
  if (!PYDict_GetUserContextPairs(mine, &pairs, &n)) return;
  const u32 *basePairs = nullptr;
  u32 baseN = 0;
  if (base && !PYDict_GetUserContextPairs(base, &basePairs, &baseN)) baseN = 0;
  for (u32 i = n; i-- > 0;) {
    u32 first = pairs[2 * i], second = pairs[2 * i + 1];
    if (base) {
      u32 bf = PYDictMerge_Pte_Translate(mine, base, first), bs = PYDictMerge_Pte_Translate(mine, base, second);
      u32 at = 0xFFFFFFFFu;
      for (u32 j = 0; j < baseN && bf != PY_PHRASE_ID_NONE && bs != PY_PHRASE_ID_NONE; j++) {
        if (basePairs[2 * j] == bf && basePairs[2 * j + 1] == bs) {
          at = j;
          break;
        }
      }
      if (at != 0xFFFFFFFFu && at <= i) continue; /* not used since the load */
    }
    u32 tf = PYDictMerge_Pte_Translate(mine, theirs, first), ts = PYDictMerge_Pte_Translate(mine, theirs, second);
    if (tf != PY_PHRASE_ID_NONE && ts != PY_PHRASE_ID_NONE) PYDict_InsertUserContext(theirs, tf, ts);
  }
}

u32 PYDict_MergeLearned(const _KQ_BLOCK *pBase, const _KQ_BLOCK *pMine, const _KQ_BLOCK *pTheirs) {
  _PY_MERGE_SIDE base, mine, theirs;
  if (!PYDictMerge_Pte_Open(&mine, pMine) || !PYDictMerge_Pte_Open(&theirs, pTheirs)) return 0;
  _PY_DICT_STATE *b = PYDictMerge_Pte_Open(&base, pBase) ? base.s() : nullptr;
  PYDictMerge_Pte_Phrases(b, mine.s(), theirs.s());
  PYDictMerge_Pte_Deleted(b, mine.s(), theirs.s());
  PYDictMerge_Pte_Pairs(b, mine.s(), theirs.s());
  if (_PY_DICT_INSERT_RECORD *r = (_PY_DICT_INSERT_RECORD *)(void *)theirs.s()->apBlock[PY_BLOCK_LAST_INSERT]) {
    memset(r, 0, sizeof *r);
    r->nPhraseId = PY_PHRASE_ID_NONE;
  }
  return 1;
}
