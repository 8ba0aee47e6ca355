/*
** Stroke association: the continuations of a committed text. See
** BHCandAsn.h.
*/
#include "BHCandAsn.h"

#include <string.h>

/* User first, then system; null past the last. */
static const _BH_DICT *_BHCandAsn_GetNextDictPtr(const _BH_CAND_ASN *asn, u8 *pIndex) {
  // The index is left on the dictionary returned, so the caller must step it on before asking
  // again or it gets the same one. An absent dictionary is stepped over here.
  for (; *pIndex <= BH_DICT_INDEX_SYSTEM; (*pIndex)++) {
    const _BH_DICT *d = *pIndex == BH_DICT_INDEX_USER ? asn->pUser : asn->pSystem;
    if (d) return d;
  }
  return nullptr;
}

static const u16 *_BHCandAsn_GetPhraseDataPtr(const _BH_CAND_ASN *asn, const _BH_CAND_ITEM *item) {
  const _BH_DICT *d = item->nDictIndex == BH_DICT_INDEX_USER     ? asn->pUser
                      : item->nDictIndex == BH_DICT_INDEX_SYSTEM ? asn->pSystem
                                                                 : nullptr;
  return d ? BHDict_GetPhraseData(d, item->nPhraseId) : nullptr;
}

static u16 _BHCandAsn_GetPhraseLen(const _BH_CAND_ITEM *item) { return (u16)(item->nPhraseId >> 24); }

/* 0 when a listed item has the same text. */
static u32 _BHCandAsn_IsNeededCand(const _BH_CAND_ASN *asn, const _BH_CAND_ITEM *item) {
  // Lengths are compared first, so memcmp reads the same number of ids from both texts. An item
  // whose phrase cannot be read counts as not needed and stays off the list.
  const u16 len = _BHCandAsn_GetPhraseLen(item);
  const u16 *p = _BHCandAsn_GetPhraseDataPtr(asn, item);
  if (!p) return 0;
  for (u16 i = 0; i < asn->stList.nCount; i++) {
    const _BH_CAND_ITEM *o = asn->aItem + i;
    if (_BHCandAsn_GetPhraseLen(o) != len) continue;
    const u16 *q = _BHCandAsn_GetPhraseDataPtr(asn, o);
    if (q && !memcmp(p, q, len * sizeof(u16))) return 0;
  }
  return 1;
}

/* Item i's Han ids after the first n, at most max. */
static u16 _BHCandAsn_GetItemByPhraseId(const _BH_CAND_ASN *asn, u16 i, u16 n, u16 *pOut, u16 max) {
  if (!asn || !pOut || i >= asn->stList.nCount) return 0;
  const _BH_CAND_ITEM *it = asn->aItem + i;
  const u16 len = _BHCandAsn_GetPhraseLen(it);
  const u16 *p = _BHCandAsn_GetPhraseDataPtr(asn, it);
  if (!p || len <= n) return 0;
  // With a phrase of 4 ids, n = 1 and max = 2, this copies ids 1 and 2 and returns 2.
  u16 k = 0;
  for (; k < len - n && k < max; k++) pOut[k] = p[n + k];
  return k;
}

/* ---- Lifecycle ---- */

u32 BHCandAsn_Initialize(_BH_CAND_ASN *asn, _BH_ENCODE_STATE *pEncode, _KQ_DICT_REGISTRY *pReg) {
  if (!asn) return 0;
  memset(asn, 0, sizeof *asn);
  asn->pEncode = pEncode;
  KQCand_Initialize(&asn->stList, asn->aItem, sizeof asn->aItem, sizeof(_BH_CAND_ITEM));
  return BHCandAsn_UpdateDict(asn, pReg);
}

u32 BHCandAsn_UpdateDict(_BH_CAND_ASN *asn, _KQ_DICT_REGISTRY *pReg) {
  if (!asn) return 0;
  asn->pSystem = BHCandPri_FindDict(pReg, KQ_DICT_ID_BH_SYSTEM);
  asn->pUser = BHCandPri_FindDict(pReg, KQ_DICT_ID_BH_USER);
  // The listed ids belong to the dictionaries bound before, so they must not be looked up in the
  // new ones.
  BHCandAsn_Reset(asn);
  return 1;
}

void BHCandAsn_Reset(_BH_CAND_ASN *asn) {
  if (!asn) return;
  KQCand_Reset(&asn->stList);
  asn->nCommitted = 0;
}

void BHCandAsn_Terminate(_BH_CAND_ASN *) {}

/* ---- Generation ---- */

u16 _BHCandAsn_GetAsnBhGroupList(_BH_ENCODE_STATE *enc, const u16 *pHanIds, u16 n, u16 *pOut, u16 max) {
  if (!enc || !pHanIds || !pOut || !max || !n) return 0;
  // From two characters on, the text's own groups already take in its second character. A single
  // character needs the second one supplied by the loops below.
  if (n >= 2) return BHEncode_GetBihuaIdList(enc, pHanIds, n, pOut, max);
  u16 own[BH_GROUP_FIRST_LAYER];
  const u16 m = BHEncode_GetBihuaIdList(enc, pHanIds, 1, own, BH_GROUP_FIRST_LAYER);
  u8 seen[BH_GROUP_TOTAL] = {0};
  u16 k = 0;
  for (u16 i = 0; i < m && k < max; i++) {
    // An id above the first layer already covers more than one character, so no second one is
    // added to it.
    if (own[i] > BH_GROUP_FIRST_LAYER) continue;
    /* The second character's first layer a + 5b: b = 0 for a second
    ** character of a single stroke. */
    for (u16 a = 1; a <= 5 && k < max; a++) {
      for (u16 b = 0; b <= 5 && k < max; b++) {
        const u16 g = (u16)(own[i] + 25 * a + 125 * b);
        // The range test comes first because g indexes seen. Different sums can meet: 26 + 25 and
        // 1 + 50 are both 51, and a group listed twice would be walked twice.
        if (g > BH_GROUP_LAST || seen[g]) continue;
        seen[g] = 1;
        pOut[k++] = g;
      }
    }
  }
  return k;
}

u16 BHCandAsn_Generate(_BH_CAND_ASN *asn, const u16 *pHanIds, u16 n) {
  if (!asn) return 0;
  KQCand_Reset(&asn->stList);
  // Kept for GetItemPhrase, which cuts this many characters off the front of an item.
  asn->nCommitted = n;
  asn->nGroupCount = 0;
  if (!pHanIds || !n || !asn->pEncode) return 0;
  asn->nGroupCount = _BHCandAsn_GetAsnBhGroupList(asn->pEncode, pHanIds, n, asn->aGroup, BH_GROUP_TOTAL);
  // GetNextDictPtr moves index to the dictionary it found and the loop's step goes past it. A user
  // dictionary that fills the list leaves no room for the system's phrases.
  for (u8 index = BH_DICT_INDEX_USER; asn->stList.nCount < BH_ASN_MAX; index++) {
    const _BH_DICT *d = _BHCandAsn_GetNextDictPtr(asn, &index);
    if (!d) break;
    // Cursors are positions in one dictionary's groups and mean nothing in the next.
    memset(asn->aCursor, 0, sizeof asn->aCursor);
    while (asn->stList.nCount < BH_ASN_MAX) {
      u16 best = 0xFFFF;
      _BH_CAND_ITEM offer;
      for (u16 gi = 0; gi < asn->nGroupCount; gi++) {
        u32 count = 0;
        const u32 *e = BHDict_GetGroupEntries(d, asn->aGroup[gi], &count);
        for (; asn->aCursor[gi] < count; asn->aCursor[gi]++) {
          const u32 id = e[asn->aCursor[gi]];
          // The phrase must be strictly longer than the text: after 2 characters, length 3 passes
          // and length 2 does not. This also keeps the comparison of n ids inside the phrase.
          const u16 *p = id >> 24 > n ? BHDict_GetPhraseData(d, id) : nullptr;
          if (!p || memcmp(p, pHanIds, n * sizeof(u16))) continue;
          const u32 w = BHDict_GetPhraseWeight(d, id);
          // offer holds nothing until best is set, so that test must come first. On equal weights
          // the earlier group wins.
          if (best == 0xFFFF || w > offer.nWeight) {
            best = gi;
            offer = {id, w, 0, index, 0, asn->aGroup[gi], 0, 0};
          }
          // The cursor stays on this entry, so a group that loses this round offers it again in
          // the next.
          break;
        }
      }
      if (best == 0xFFFF) break;
      if (_BHCandAsn_IsNeededCand(asn, &offer)) KQCand_AppendItem(&asn->stList, &offer, sizeof offer);
      // The winner is stepped over even when its text was already listed; otherwise the same entry
      // would win every round and the loop would not end.
      asn->aCursor[best]++;
    }
  }
  return asn->stList.nCount;
}

/* ---- Accessors ---- */

u16 BHCandAsn_GetItemTotal(const _BH_CAND_ASN *asn) { return asn ? asn->stList.nCount : 0; }

const _BH_CAND_ITEM *BHCandAsn_GetItem(const _BH_CAND_ASN *asn, u16 i) {
  return asn && i < asn->stList.nCount ? asn->aItem + i : nullptr;
}

u16 BHCandAsn_GetItemPhrase(const _BH_CAND_ASN *asn, u16 i, u16 *pOut, u16 max) {
  u16 ids[BH_KEY_MAX + 1];
  if (!pOut) return 0;
  const u16 n = _BHCandAsn_GetItemByPhraseId(asn, i, (u16)(asn ? asn->nCommitted : 0), ids,
                                             max < BH_KEY_MAX + 1 ? max : BH_KEY_MAX + 1);
  // For a null state n is 0, so pEncode is not reached.
  for (u16 k = 0; k < n; k++) pOut[k] = BHEncode_GetUnicode(asn->pEncode, ids[k]);
  return n;
}

u16 BHCandAsn_GetPhraseData(const _BH_CAND_ASN *asn, u16 i, u16 n, u16 *pOut, u16 max) {
  // The caller's n is used here, not the committed length, so n = 0 gives the whole phrase.
  return _BHCandAsn_GetItemByPhraseId(asn, i, n, pOut, max);
}
