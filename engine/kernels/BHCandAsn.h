/*
** Stroke association: the list offered after a commit, phrases of the
** stroke dictionaries that continue the committed text, each shown as its
** continuation only.
**
** For one committed character the groups searched are those of
** two-character phrases that begin with it: each of its group ids g with
** every second character's first-layer id, g + 25a (a second character of
** one stroke a) and g + 25a + 125b; for a longer text its own groups. The
** dictionaries are merged by weight, the user's first, at most 64 items,
** a text listed once.
**
** The state lives in the stroke kernel's block; it points into the
** registry's dictionary objects (found again by UpdateDict, which empties
** the list) and at the kernel's encoder state. One thread per state.
*/
#ifndef BHCANDASN_H
#define BHCANDASN_H

#include "BHCandPri.h"
#include "BHDict.h"
#include "BHEncode.h"
#include "KQCand.h"
#include "KQDict.h"
#include "KQTypes.h"

#define BH_ASN_MAX 64 /* items of the list */

struct _BH_CAND_ASN {
  _BH_ENCODE_STATE *pEncode;
  _BH_DICT *pSystem;               /* 0xb000001's object, or null */
  _BH_DICT *pUser;                 /* 0xb000002's object, or null */
  _KQ_CAND stList;                 /* over aItem */
  _BH_CAND_ITEM aItem[BH_ASN_MAX]; /* kind 0, dictionary index, group */
  u32 nCommitted;                  /* characters of the committed text */
  u16 aGroup[BH_GROUP_TOTAL];      /* working space of one generation */
  u16 aCursor[BH_GROUP_TOTAL];
  u16 nGroupCount;
};

u32 BHCandAsn_Initialize(_BH_CAND_ASN *pAsn, _BH_ENCODE_STATE *pEncode, _KQ_DICT_REGISTRY *pReg);
u32 BHCandAsn_UpdateDict(_BH_CAND_ASN *pAsn, _KQ_DICT_REGISTRY *pReg);
void BHCandAsn_Reset(_BH_CAND_ASN *pAsn);
void BHCandAsn_Terminate(_BH_CAND_ASN *pAsn);
/* The continuations of a committed text of n Han ids; the count. */
u16 BHCandAsn_Generate(_BH_CAND_ASN *pAsn, const u16 *pHanIds, u16 n);
u16 BHCandAsn_GetItemTotal(const _BH_CAND_ASN *pAsn);
const _BH_CAND_ITEM *BHCandAsn_GetItem(const _BH_CAND_ASN *pAsn, u16 i);
/* The code points of item i after the committed characters, at most max. */
u16 BHCandAsn_GetItemPhrase(const _BH_CAND_ASN *pAsn, u16 i, u16 *pOut, u16 max);
/* The Han ids of item i after its first n, at most max; 0 when the phrase
** is not longer than n or i is out of range. */
u16 BHCandAsn_GetPhraseData(const _BH_CAND_ASN *pAsn, u16 i, u16 n, u16 *pOut, u16 max);

/* The groups searched after a committed text, at most max, each once. */
u16 _BHCandAsn_GetAsnBhGroupList(_BH_ENCODE_STATE *pEncode, const u16 *pHanIds, u16 n, u16 *pOut, u16 max);

#endif
