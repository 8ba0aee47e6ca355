/*
** Stroke candidates: generation by a k-way merge over the input's groups,
** the sort and the fixed placements, paging, the filter, the accessors
** and what the list feeds back into the user dictionary. See BHCandPri.h.
*/
#include "BHCandPri.h"

#include <string.h>

#include "KQSort.h"

/* ---- Dictionaries ---- */

_BH_DICT *BHCandPri_FindDict(_KQ_DICT_REGISTRY *pReg, u32 dictId) {
  // A null registry and an unlisted dictionary both give null, which the rest of the code treats
  // as a dictionary that is absent.
  _KQ_DICT_ITEM *item = pReg ? KQDict_FindDictInfoPtr(pReg, dictId) : nullptr;
  return item ? (_BH_DICT *)item->pState : nullptr;
}

static _BH_DICT *BHCandPri_Pte_DictAt(const _BH_CAND_STATE *st, u32 index) {
  return index == BH_DICT_INDEX_USER ? st->pUser : index == BH_DICT_INDEX_SYSTEM ? st->pSystem : nullptr;
}

/* The dictionary at *pIndex or the next present one, the index moved to
** it; null after the system dictionary. */
static _BH_DICT *_BHCandPri_GetNextDictPtr(const _BH_CAND_STATE *st, u8 *pIndex) {
  // As the index stops on the dictionary returned, Generate steps it in its loop and Prepare steps
  // nPrepareDict once that dictionary is used up.
  for (; *pIndex <= BH_DICT_INDEX_SYSTEM; (*pIndex)++) {
    _BH_DICT *d = BHCandPri_Pte_DictAt(st, *pIndex);
    if (d) return d;
  }
  return nullptr;
}

static const u16 *_BHCandPri_GetPhraseDataPtr(const _BH_CAND_STATE *st, const _BH_CAND_ITEM *item) {
  const _BH_DICT *d = BHCandPri_Pte_DictAt(st, item->nDictIndex);
  return d ? BHDict_GetPhraseData(d, item->nPhraseId) : nullptr;
}

static u32 BHCandPri_Pte_SameText(const _BH_CAND_STATE *st, const _BH_CAND_ITEM *a, const _BH_CAND_ITEM *b) {
  const u32 len = a->nPhraseId >> 24;
  if (len != b->nPhraseId >> 24) return 0;
  // Equal ids settle it only within one dictionary. The same text can have different ids in the
  // user and system dictionaries, so those are compared by their Han ids.
  if (a->nDictIndex == b->nDictIndex && a->nPhraseId == b->nPhraseId) return 1;
  const u16 *pa = _BHCandPri_GetPhraseDataPtr(st, a), *pb = _BHCandPri_GetPhraseDataPtr(st, b);
  return pa && pb && !memcmp(pa, pb, len * sizeof(u16));
}

static u32 BHCandPri_Pte_IsDeleted(const _BH_CAND_STATE *st, const _BH_CAND_ITEM *item) {
  // Deletions are recorded in the user dictionary, for system phrases too, and are looked up by
  // text. Without that dictionary no phrase counts as deleted.
  if (!st->pUser) return 0;
  const u16 *p = _BHCandPri_GetPhraseDataPtr(st, item);
  return p && BHDict_IsDeleted(st->pUser, p, (u8)(item->nPhraseId >> 24));
}

/* 0 when the phrase is deleted or the list holds its text, else 1. */
static u32 _BHCandPri_IsNeededCand(const _BH_CAND_STATE *st, const _BH_CAND_ITEM *item,
                                   const _BH_CAND_ITEM *pList, u16 count) {
  if (BHCandPri_Pte_IsDeleted(st, item)) return 0;
  for (u16 i = 0; i < count; i++)
    if (BHCandPri_Pte_SameText(st, item, pList + i)) return 0;
  return 1;
}

/* The mark of an item's text; BH_CAND_TEXT_MARKS for a text that cannot
** be read. */
static u32 BHCandPri_Pte_TextMark(const _BH_CAND_STATE *st, const _BH_CAND_ITEM *item) {
  const u16 *p = _BHCandPri_GetPhraseDataPtr(st, item);
  if (!p) return BH_CAND_TEXT_MARKS;
  // A 32-bit FNV-1a hash taken over whole Han ids instead of bytes; the unsigned products wrap.
  // The high half is folded into the low one before masking, and the mask covers the full table
  // only if BH_CAND_TEXT_MARKS is a power of two.
  u32 h = 2166136261u;
  for (u32 k = 0; k < item->nPhraseId >> 24; k++) h = (h ^ p[k]) * 16777619u;
  return (h ^ h >> 16) & (BH_CAND_TEXT_MARKS - 1);
}

static void BHCandPri_Pte_MarkText(_BH_CAND_STATE *st, const _BH_CAND_ITEM *item) {
  const u32 m = BHCandPri_Pte_TextMark(st, item);
  if (m < BH_CAND_TEXT_MARKS) st->aTextMark[m] = 1;
}

/* Every item this generation listed (main list, early and whole-input
** lists, paging) has its text marked, so a text without a mark needs no
** walk over the lists; a marked one may be another text of the same hash
** and is compared. */
static u32 BHCandPri_Pte_Needed(const _BH_CAND_STATE *st, const _BH_CAND_ITEM *item,
                                const _BH_CAND_ITEM *pSide, u16 sideCount) {
  // An unreadable text gets a mark outside the table, so the bound is tested before aTextMark is
  // read and such an item goes on to the full comparison. pSide is the list still held apart from
  // the main one: the early characters or the whole-input phrases.
  const u32 m = BHCandPri_Pte_TextMark(st, item);
  if (m < BH_CAND_TEXT_MARKS && !st->aTextMark[m]) return !BHCandPri_Pte_IsDeleted(st, item);
  return _BHCandPri_IsNeededCand(st, item, st->aMain, st->stMain.nCount) &&
         _BHCandPri_IsNeededCand(st, item, pSide, sideCount);
}

/* ---- Lifecycle ---- */

u32 BHCandPri_Initialize(_BH_CAND_STATE *st, _BH_ENCODE_STATE *pEncode, _KQ_DICT_REGISTRY *pReg,
                         const u32 *pOption) {
  if (!st) return 0;
  memset(st, 0, sizeof *st);
  st->pEncode = pEncode;
  st->pOption = pOption;
  KQCand_Initialize(&st->stMain, st->aMain, sizeof st->aMain, sizeof(_BH_CAND_ITEM));
  // One past the last dictionary means there is nothing to page, so Prepare appends nothing until
  // Generate sets it back to the user dictionary.
  st->nPrepareDict = BH_DICT_INDEX_SYSTEM + 1;
  BHCandPri_UpdateDict(st, pReg);
  return 1;
}

u32 BHCandPri_UpdateDict(_BH_CAND_STATE *st, _KQ_DICT_REGISTRY *pReg) {
  if (!st) return 0;
  st->pSystem = BHCandPri_FindDict(pReg, KQ_DICT_ID_BH_SYSTEM);
  st->pUser = BHCandPri_FindDict(pReg, KQ_DICT_ID_BH_USER);
  /* Listed ids name phrases of the images that went. */
  BHCandPri_Reset(st);
  return 1;
}

void BHCandPri_Reset(_BH_CAND_STATE *st) {
  if (!st) return;
  KQCand_Reset(&st->stMain);
  st->nTopCount = st->nWholeCount = st->nEarlyCount = 0;
  st->nPaged = 0;
  st->nPrepareDict = BH_DICT_INDEX_SYSTEM + 1;
  // Generate does not touch the filter, so a filter once set holds for later inputs until this
  // reset.
  st->nFilter = BH_FILTER_ALL;
}

void BHCandPri_Terminate(_BH_CAND_STATE *) {}

/* ---- Generation ---- */

static void BHCandPri_Pte_ClearCursors(_BH_CAND_STATE *st) {
  // A kept match describes the entry under its group's cursor, so the two arrays are cleared
  // together.
  memset(st->aCursor, 0, sizeof st->aCursor);
  memset(st->aMatch, 0, sizeof st->aMatch);
}

static void BHCandPri_Pte_PassOver(_BH_CAND_STATE *st, u16 gi) {
  // Every move of a cursor must go through here or ClearCursors. If the old match stayed behind,
  // the next entry would be judged by its predecessor's result.
  st->aCursor[gi]++;
  memset(&st->aMatch[gi], 0, sizeof st->aMatch[gi]);
}

static u32 BHCandPri_Pte_OneLeft(const _BH_ENCODE_STATE *e) { return e->nSegCount - e->nCurrent == 1; }

/* One segment that holds a wildcard: its groups above the first layer
** would be every pair, so they are skipped. */
static u32 BHCandPri_Pte_SingleWildcard(const _BH_ENCODE_STATE *e) {
  return e->nSegCount == 1 && (e->aSegFlags[e->aSegFirstWord[0]] & BH_SEGMENT_WILDCARD);
}

/* The waiting entry's match, made once while it waits. */
static const _BH_MATCH_STATE *BHCandPri_Pte_Match(_BH_CAND_STATE *st, const _BH_DICT *d, u16 gi, u32 id,
                                                  const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount) {
  _BH_MATCH_STATE *ms = &st->aMatch[gi];
  // An entry may wait through many passes while heavier ones are taken, and this spares matching
  // it again each time. The match keeps the chosen components it was made with.
  if (ms->nEvaluated) return ms;
  const u16 *p = BHDict_GetPhraseData(d, id);
  if (!p) {
    // Zero matched characters fit none of the callers' conditions, so an unreadable entry is
    // passed over.
    memset(ms, 0, sizeof *ms);
    return ms;
  }
  BHEncode_Match(st->pEncode, p, (u8)(id >> 24), ms, pChosen, chosenCount, BHDict_GetPhraseMask(d, id));
  return ms;
}

static void BHCandPri_Pte_Fill(_BH_CAND_ITEM *item, u32 id, u32 w, u32 kind, u32 dictIndex, u16 end,
                               u16 group, u16 exact, u16 firstLayer) {
  item->nPhraseId = id;
  item->nWeight = w;
  item->nKind = kind;
  item->nDictIndex = dictIndex;
  item->nEnd = end;
  item->nGroup = group;
  item->nExact = exact;
  item->nFirstLayer = firstLayer;
}

/* One pass's best offers. */
struct _BH_CAND_PASS {
  _BH_CAND_ITEM stChar, stPhrase;
  u16 nCharGroup, nPhraseGroup; /* group list indexes; 0xFFFF: none */
};

static void BHCandPri_Pte_OfferTop(_BH_CAND_STATE *st, const _BH_CAND_ITEM *offer) {
  if (BHCandPri_Pte_IsDeleted(st, offer)) return;
  if (st->nTopCount && BHCandPri_Pte_SameText(st, offer, &st->stTop)) return;
  // There is one top place. A user phrase displaces a system one whatever the weights, and a
  // lighter user one; a system phrase gets in only while the place is empty. With a user phrase of
  // weight 5 held, a user offer of 9 replaces it and a system offer of 100 does not.
  if (!st->nTopCount ||
      (offer->nDictIndex == BH_DICT_INDEX_USER &&
       (st->stTop.nDictIndex == BH_DICT_INDEX_SYSTEM || st->stTop.nWeight < offer->nWeight))) {
    st->stTop = *offer;
    st->nTopCount = 1;
  }
}

/* Walks group gi from its cursor until an entry waits there as this
** pass's offer or the group ends. */
static void BHCandPri_Pte_Walk(_BH_CAND_STATE *st, const _BH_DICT *d, u32 dictIndex, u16 gi,
                               const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount, _BH_CAND_PASS *pass) {
  const _BH_ENCODE_STATE *e = st->pEncode;
  const u16 group = st->aGroup[gi];
  const u32 oneLeft = BHCandPri_Pte_OneLeft(e);
  const u32 threshold = BHDict_GetThreshold(d);
  u32 n = 0;
  const u32 *entries = BHDict_GetGroupEntries(d, group, &n);
  while (st->aCursor[gi] < n) {
    const u32 id = entries[st->aCursor[gi]];
    const u32 len = id >> 24;
    // Under the single-character filter phrases are unwanted. With one segment left, a full
    // whole-input list and a top item, a phrase has no place to go. Both cases are skipped before
    // the costly match.
    if (len >= 2 && (st->nFilter == BH_FILTER_SINGLE ||
                     (oneLeft && st->nWholeCount >= BH_CAND_WHOLE_MAX && st->nTopCount))) {
      BHCandPri_Pte_PassOver(st, gi);
      continue;
    }
    const _BH_MATCH_STATE *ms = BHCandPri_Pte_Match(st, d, gi, id, pChosen, chosenCount);
    const u32 m = ms->nMatched, end = ms->nEnd;
    /* Most entries are passed over: the weight only for the ones that are not. */
    const u32 w = (m >= 2 && end == e->nKeyLen) || (len == 1 && m == 1) ? BHDict_GetPhraseWeight(d, id) : 0;
    // m is the number of characters matched and end the key position they reach. A phrase of 2
    // with m = 2 at the input's end belongs here; a phrase of 4 with m = 2 at the same end is a
    // candidate for the top place.
    if (m >= 2 && end == e->nKeyLen && m == len) {
      /* Covers the input exactly. */
      if (!oneLeft || st->nWholeCount < BH_CAND_WHOLE_MAX) {
        // The offer is unset until its group index is, hence the order of the tests. On equal
        // weights the earlier group keeps the offer.
        if (pass->nPhraseGroup == 0xFFFF || w > pass->stPhrase.nWeight) {
          BHCandPri_Pte_Fill(&pass->stPhrase, id, w, BH_KIND_PHRASE, dictIndex, (u16)end, group,
                             (u16)(ms->nExact == m ? m : 0), st->aFirstLayer[gi]);
          pass->nPhraseGroup = gi;
        }
        // Returning without moving the cursor leaves the entry waiting, even if another group beat
        // it in this pass. Take steps over the winner alone.
        st->aMatch[gi].nEvaluated = 1;
        return;
      }
    } else if (m >= 2 && end == e->nKeyLen) {
      /* Longer than the input and begins with all of it. */
      _BH_CAND_ITEM top;
      BHCandPri_Pte_Fill(&top, id, w, BH_KIND_TOP, dictIndex, (u16)end, group, 0, st->aFirstLayer[gi]);
      // The top offer is kept aside, so the walk goes on past this entry instead of waiting on it.
      BHCandPri_Pte_OfferTop(st, &top);
    } else if (len == 1 && m == 1) {
      // A weight equal to the threshold still counts as rare.
      const u32 common = w > threshold;
      const u32 kind = ms->nExact ? (common ? BH_KIND_EXACT : BH_KIND_EXACT_RARE)
                                  : (common ? BH_KIND_PARTIAL : BH_KIND_PARTIAL_RARE);
      // Exact characters are not limited in number. Partial ones are, and past the limit they are
      // stepped over like entries that do not match.
      if (ms->nExact || st->nPartialCount < BH_CAND_PARTIAL_MAX) {
        if (pass->nCharGroup == 0xFFFF || w > pass->stChar.nWeight) {
          BHCandPri_Pte_Fill(&pass->stChar, id, w, kind, dictIndex, (u16)end, group, 0, st->aFirstLayer[gi]);
          pass->nCharGroup = gi;
        }
        st->aMatch[gi].nEvaluated = 1;
        return;
      }
    }
    BHCandPri_Pte_PassOver(st, gi);
  }
}

/* Appends to the main list; 0 once it is full (the top item keeps its
** place). */
static u32 BHCandPri_Pte_Append(_BH_CAND_STATE *st, const _BH_CAND_ITEM *item) {
  // A top item held back takes one of the BH_CAND_MAX places, so the main list must stop one short
  // of it. The result is also 0 when this item was appended and took the last place.
  if ((u32)st->nTopCount + st->stMain.nCount >= BH_CAND_MAX) return 0;
  KQCand_AppendItem(&st->stMain, item, sizeof *item);
  return (u32)st->nTopCount + st->stMain.nCount < BH_CAND_MAX;
}

/* Takes one pass's offers into the lists; 0 when generation must end. */
static u32 BHCandPri_Pte_Take(_BH_CAND_STATE *st, _BH_CAND_PASS *pass) {
  const _BH_ENCODE_STATE *e = st->pEncode;
  u32 go = 1;
  if (pass->nCharGroup != 0xFFFF) {
    const _BH_CAND_ITEM *c = &pass->stChar;
    // A group waits on one entry at a time, so the pass's character and phrase come from different
    // groups and each can be stepped over without disturbing the other.
    if (BHCandPri_Pte_Needed(st, c, st->aEarly, st->nEarlyCount)) {
      BHCandPri_Pte_MarkText(st, c);
      // The first common partial characters go to the early list, which is placed forward after
      // the sort; later ones go to the main list and sort by kind. Both count towards the partial
      // limit that Walk checks.
      if (c->nKind == BH_KIND_PARTIAL && st->nEarlyCount < BH_CAND_EARLY_MAX) {
        st->aEarly[st->nEarlyCount++] = *c;
        st->nPartialCount++;
      } else {
        go = BHCandPri_Pte_Append(st, c);
        if (c->nKind >= BH_KIND_PARTIAL) st->nPartialCount++;
      }
      st->nTaken++;
      // Only characters raise nTaken, so this cap on a lone wildcard segment counts characters,
      // not phrases.
      if (BHCandPri_Pte_SingleWildcard(e) && st->nTaken >= BH_CAND_WILDCARD_MAX) go = 0;
    }
    // Done for a deleted or repeated text too, since the entry would otherwise be offered again in
    // every pass.
    BHCandPri_Pte_PassOver(st, pass->nCharGroup);
  }
  if (pass->nPhraseGroup != 0xFFFF) {
    const _BH_CAND_ITEM *p = &pass->stPhrase;
    // Once the character has ended generation the phrase is dropped.
    if (go && BHCandPri_Pte_Needed(st, p, st->aWhole, st->nWholeCount)) {
      BHCandPri_Pte_MarkText(st, p);
      // With one segment left, phrases covering the input are held apart for a fixed place in the
      // list; with more segments they go straight into the main list and sort to their kind's
      // place.
      if (BHCandPri_Pte_OneLeft(e)) {
        if (st->nWholeCount < BH_CAND_WHOLE_MAX) st->aWhole[st->nWholeCount++] = *p;
      } else {
        go = BHCandPri_Pte_Append(st, p);
      }
    }
    BHCandPri_Pte_PassOver(st, pass->nPhraseGroup);
  }
  return go;
}

/* The kept lists into the sorted main list. */
static void _BHEncode_ResetCandPosition(_BH_CAND_STATE *st, u32 withEarly) {
  _KQ_CAND *c = &st->stMain;
  int atA = -1, atB = -1;
  if (withEarly && st->nEarlyCount) {
    u16 at = 0, i;
    const _BH_CAND_ITEM *it = st->aMain;
    // This relies on the list being sorted by kind. The early characters go right behind the last
    // common exact one; if there is none, before the first item of kind BH_KIND_EXACT_RARE or
    // later; if there is none of those either, at the front.
    for (i = c->nCount; i > 0 && it[i - 1].nKind != BH_KIND_EXACT; i--) {
    }
    if (i > 0) {
      at = i;
    } else {
      for (at = 0; at < c->nCount && it[at].nKind < BH_KIND_EXACT_RARE; at++) {
      }
      if (at == c->nCount) at = 0;
    }
    for (u16 k = 0; k < st->nEarlyCount; k++)
      KQCand_InsertItem(c, (u16)(at + k), &st->aEarly[k], sizeof st->aEarly[k]);
    atA = at;
  }
  if (st->nWholeCount) {
    // The place is counted with the early characters already inserted, so the order of these steps
    // decides the final positions. A shorter list gets the phrases at its end.
    const u16 at = c->nCount < BH_CAND_WHOLE_AT ? c->nCount : BH_CAND_WHOLE_AT;
    for (u16 k = 0; k < st->nWholeCount; k++)
      KQCand_InsertItem(c, (u16)(at + k), &st->aWhole[k], sizeof st->aWhole[k]);
    atB = at;
  }
  if (st->nTopCount) {
    int at;
    if (!BHCandPri_Pte_OneLeft(st->pEncode)) {
      // With several segments left the top item follows the leading run of phrases; a list of
      // nothing but phrases gets it at the front.
      for (at = 0; at < c->nCount && st->aMain[at].nKind == BH_KIND_PHRASE; at++) {
      }
      if (at == c->nCount) at = atB >= 0 ? atB : atA >= 0 ? atA : 0;
    } else {
      // Right behind the whole-input phrases: with atB = 2 and 3 of them, position 5, unless the
      // limits below lower it. Without them it goes before the early characters, or to the front.
      at = st->nWholeCount ? atB + st->nWholeCount : atA >= 0 ? atA : 0;
    }
    if (at > BH_CAND_TOP_AT_MAX) at = BH_CAND_TOP_AT_MAX;
    if (at > c->nCount) at = c->nCount;
    KQCand_InsertItem(c, (u16)at, &st->stTop, sizeof st->stTop);
  }
}

int BHCandPri_Compare(void *, const void *pFirst, const void *pSecond) {
  const _BH_CAND_ITEM *a = (const _BH_CAND_ITEM *)pFirst, *b = (const _BH_CAND_ITEM *)pSecond;
  // Kind decides first, then for phrases the exact match, then the dictionary, and only then the
  // weight: within a kind, a user item of weight 3 precedes a system item of weight 900 if the
  // exact counts agree. Group and id break the remaining ties, so the order does not depend on how
  // the sort treats equal items.
  if (a->nKind != b->nKind) return a->nKind < b->nKind ? -1 : 1;
  if (a->nKind == BH_KIND_PHRASE && a->nExact != b->nExact) return a->nExact > b->nExact ? -1 : 1;
  if (a->nDictIndex != b->nDictIndex) return a->nDictIndex < b->nDictIndex ? -1 : 1;
  if (a->nWeight != b->nWeight) return a->nWeight > b->nWeight ? -1 : 1;
  if (a->nGroup != b->nGroup) return a->nGroup < b->nGroup ? -1 : 1;
  if (a->nPhraseId != b->nPhraseId) return a->nPhraseId < b->nPhraseId ? -1 : 1;
  return 0;
}

u16 BHCandPri_Generate(_BH_CAND_STATE *st, const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount) {
  if (!st) return 0;
  KQCand_Reset(&st->stMain);
  st->nPartialCount = st->nWholeCount = st->nTopCount = st->nEarlyCount = st->nTaken = 0;
  st->nPaged = 0;
  // Paging starts over from the user dictionary. The group count is cleared before the early
  // return below, so a generation without encoder data leaves Prepare no groups to walk.
  st->nPrepareDict = BH_DICT_INDEX_USER;
  st->nGroupCount = 0;
  memset(st->aTextMark, 0, sizeof st->aTextMark);
  if (!st->pEncode || !st->pEncode->pData) return 0;
  st->nGroupCount = BHEncode_GetBihuaIdListByEncode(st->pEncode, st->aGroup, st->aFirstLayer, BH_GROUP_TOTAL);
  BHCandPri_Pte_ClearCursors(st);
  const u32 wildcard = BHCandPri_Pte_SingleWildcard(st->pEncode);
  u32 go = 1;
  for (u8 index = BH_DICT_INDEX_USER; go; index++) {
    const _BH_DICT *d = _BHCandPri_GetNextDictPtr(st, &index);
    if (!d) break;
    for (;;) {
      _BH_CAND_PASS pass;
      pass.nCharGroup = pass.nPhraseGroup = 0xFFFF;
      // Each group brings its cursor to an entry that can be offered, and the heaviest character
      // and heaviest phrase among them are this pass's offers. The lists thus grow by weight as
      // far as each group is itself ordered by weight.
      for (u16 gi = 0; gi < st->nGroupCount; gi++) {
        if (wildcard && st->aGroup[gi] > BH_GROUP_FIRST_LAYER) continue;
        BHCandPri_Pte_Walk(st, d, index, gi, pChosen, chosenCount, &pass);
      }
      if (pass.nCharGroup == 0xFFFF && pass.nPhraseGroup == 0xFFFF) break;
      if (!(go = BHCandPri_Pte_Take(st, &pass))) break;
    }
    BHCandPri_Pte_ClearCursors(st);
  }
  // Placement searches for boundaries between kinds, so the sort has to come first. The early,
  // whole-input and top items are not in the list yet and escape the sort.
  if (st->stMain.nCount)
    KQGnuQsort_s(st->aMain, st->stMain.nCount, sizeof(_BH_CAND_ITEM), BHCandPri_Compare, st);
  _BHEncode_ResetCandPosition(st, 1);
  // Paging walks the groups again from their start; the text marks keep it from listing what is
  // already there.
  BHCandPri_Pte_ClearCursors(st);
  return st->stMain.nCount;
}

/* ---- Paging ---- */

u16 BHCandPri_Prepare(_BH_CAND_STATE *st, const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount, u16 n) {
  if (!st || !st->pEncode || st->nFilter == BH_FILTER_SINGLE || !n) return 0;
  const _BH_ENCODE_STATE *e = st->pEncode;
  const u32 wildcard = BHCandPri_Pte_SingleWildcard(e);
  u16 appended = 0;
  while (appended < n) {
    // nPrepareDict and the cursors live on between calls, so the next page resumes where this one
    // stopped.
    const _BH_DICT *d = _BHCandPri_GetNextDictPtr(st, &st->nPrepareDict);
    if (!d) break;
    u16 best = 0xFFFF;
    u32 bestWeight = 0;
    _BH_CAND_ITEM item;
    // For a lone wildcard segment the loop does not run, best stays unset and the dictionaries are
    // used up one after the other, which ends the paging with nothing appended.
    for (u16 gi = 0; gi < st->nGroupCount && !wildcard; gi++) {
      if (st->aGroup[gi] <= BH_GROUP_FIRST_LAYER) continue;
      u32 count = 0;
      const u32 *entries = BHDict_GetGroupEntries(d, st->aGroup[gi], &count);
      while (st->aCursor[gi] < count) {
        const u32 id = entries[st->aCursor[gi]];
        const _BH_MATCH_STATE *ms = BHCandPri_Pte_Match(st, d, gi, id, pChosen, chosenCount);
        // The same condition as for an exact phrase in Walk: two or more characters, all of them
        // matched, ending at the input's end.
        if (ms->nMatched > 1 && ms->nEnd == e->nKeyLen && ms->nMatched == id >> 24) {
          st->aMatch[gi].nEvaluated = 1;
          const u32 w = BHDict_GetPhraseWeight(d, id);
          if (best == 0xFFFF || w > bestWeight) {
            best = gi;
            bestWeight = w;
            BHCandPri_Pte_Fill(&item, id, w, BH_KIND_PHRASE, st->nPrepareDict, ms->nEnd, st->aGroup[gi],
                               (u16)(ms->nExact == ms->nMatched ? ms->nMatched : 0), st->aFirstLayer[gi]);
          }
          break;
        }
        BHCandPri_Pte_PassOver(st, gi);
      }
    }
    if (best == 0xFFFF) {
      // The cursors belong to the dictionary just used up and must be cleared before the next one
      // is read.
      st->nPrepareDict++;
      BHCandPri_Pte_ClearCursors(st);
      continue;
    }
    // No side list is needed, as Generate has already inserted the early and whole-input items
    // into the main list.
    if (BHCandPri_Pte_Needed(st, &item, nullptr, 0)) {
      // Leaving here does not step over the entry, so it is still waiting if Prepare is called
      // again.
      if ((u32)st->nTopCount + st->stMain.nCount >= BH_CAND_MAX) break;
      BHCandPri_Pte_MarkText(st, &item);
      KQCand_AppendItem(&st->stMain, &item, sizeof item);
      appended++;
    }
    BHCandPri_Pte_PassOver(st, best);
  }
  st->nPaged = (u16)(st->nPaged + appended);
  return appended;
}

/* ---- The filter ---- */

u32 BHCandPri_FilterCand(_BH_CAND_STATE *st, const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount) {
  if (!st) return 0;
  if (st->nFilter == BH_FILTER_ALL) {
    /* As a fresh generation and the same paging would make it: re-placing
    ** the kept phrases alone would lose the paged ones, and place them
    ** twice when set twice. */
    const u16 paged = st->nPaged;
    BHCandPri_Generate(st, pChosen, chosenCount);
    BHCandPri_Prepare(st, pChosen, chosenCount, paged);
  } else if (st->nFilter == BH_FILTER_SINGLE) {
    // Going from the end keeps the indexes still to be visited valid while items are deleted.
    // nPaged is left alone, so switching back to BH_FILTER_ALL pages as many phrases again.
    for (u16 i = st->stMain.nCount; i > 0; i--)
      if (st->aMain[i - 1].nPhraseId >> 24 >= 2) KQCand_DeleteItem(&st->stMain, (u16)(i - 1));
  }
  return 1;
}

/* ---- Accessors ---- */

u16 BHCandPri_GetItemTotal(const _BH_CAND_STATE *st) { return st ? st->stMain.nCount : 0; }

const _BH_CAND_ITEM *BHCandPri_GetItem(const _BH_CAND_STATE *st, u16 i) {
  return st && i < st->stMain.nCount ? st->aMain + i : nullptr;
}

u32 BHCandPri_GetItemInfo(const _BH_CAND_STATE *st, u16 i) {
  const _BH_CAND_ITEM *it = BHCandPri_GetItem(st, i);
  // The item's end is compared with the encoder's present key length, so the answer holds only
  // while the list belongs to the encoder's current input.
  return it && st->pEncode && it->nEnd == st->pEncode->nKeyLen ? BH_CAND_INFO_WHOLE : 0;
}

u16 BHCandPri_GetItemPhrase(const _BH_CAND_STATE *st, u16 i, u16 *pOut, u16 max) {
  const _BH_CAND_ITEM *it = BHCandPri_GetItem(st, i);
  return it ? BHCandPri_GetItemByPhraseId(st, it->nPhraseId, (u8)it->nDictIndex, pOut, max) : 0;
}

u16 BHCandPri_GetItemEncode(const _BH_CAND_STATE *, u16, u16 *, u16) { return 0; }
u16 BHCandPri_GetCompString(const _BH_CAND_STATE *, u16 *, u16) { return 0; }

u16 BHCandPri_GetItemByPhraseId(const _BH_CAND_STATE *st, u32 phraseId, u8 dictIndex, u16 *pOut, u16 max) {
  const _BH_DICT *d = st ? BHCandPri_Pte_DictAt(st, dictIndex) : nullptr;
  return d && pOut ? BHDict_GetUnicodeByPhraseId(d, phraseId, pOut, max) : 0;
}

u16 BHCandPri_GetItemByPhraseData(const _BH_CAND_STATE *st, const u16 *pHanIds, u16 n, u16 *pOut, u16 max) {
  if (!st || !st->pEncode || !pHanIds || !pOut) return 0;
  u16 k = 0;
  // Converted one id at a time through the encoder, so the text need not be a phrase of either
  // dictionary.
  for (; k < n && k < max; k++) pOut[k] = BHEncode_GetUnicode(st->pEncode, pHanIds[k]);
  return k;
}

const u16 *BHCandPri_GetPhraseDataPtr(const _BH_CAND_STATE *st, u8 dictIndex, u32 phraseId) {
  const _BH_DICT *d = st ? BHCandPri_Pte_DictAt(st, dictIndex) : nullptr;
  return d ? BHDict_GetPhraseData(d, phraseId) : nullptr;
}

u16 BHCandPri_GetPhraseLen(const _BH_CAND_STATE *, u8 dictIndex, u32 phraseId) {
  // The length is the top byte of the id: 0x03000012 has 3 characters. The phrase is not looked
  // up, so a length does not prove that it exists.
  return dictIndex == BH_DICT_INDEX_USER || dictIndex == BH_DICT_INDEX_SYSTEM ? (u16)(phraseId >> 24) : 0;
}

/* ---- The user dictionary ---- */

u32 BHCandPri_InsertPhrase(_BH_CAND_STATE *st, const u16 *pHanIds, u8 len, u16 group) {
  return st && st->pUser && BHDict_Insert(st->pUser, pHanIds, len, group) == BH_DICT_OK;
}

void BHCandPri_AddCachePhrase(_BH_CAND_STATE *st, const u16 *pHanIds, u8 len) {
  if (st && st->pUser) BHDict_ProcessInputCache(st->pUser, pHanIds, len);
}

void BHCandPri_ResetContext(_BH_CAND_STATE *st) {
  static const u16 kEnd = BH_DICT_SENTENCE_END;
  // The end of a sentence goes through the same input cache as committed text, as a single unit.
  BHCandPri_AddCachePhrase(st, &kEnd, 1);
}

u32 BHCandPri_DelItem(_BH_CAND_STATE *st, u16 i) {
  const _BH_CAND_ITEM *it = BHCandPri_GetItem(st, i);
  if (!it || !st->pUser) return 0;
  const u16 *p = _BHCandPri_GetPhraseDataPtr(st, it);
  // A system phrase is deleted through the user dictionary as well. The list itself is not changed
  // here: the item stays in it until the list is generated again.
  return p ? BHDict_Delete(st->pUser, p, (u8)(it->nPhraseId >> 24)) : 0;
}

u32 BHCandPri_DelPhrase(_BH_CAND_STATE *st, const u16 *pText, u8 len) {
  if (!st || !st->pUser || !st->pEncode) return 0;
  // The text comes as UTF-16, so the encoder is needed here in addition to the user dictionary.
  return BHDict_DeleteByUnicode(st->pUser, st->pEncode, pText, len);
}
