/*
** The stroke encoding's inner steps, for the module, the stroke kernel's
** neighbours and the tests (which also bind small tables of their own).
*/
#ifndef BHENCODEINT_H
#define BHENCODEINT_H

#include "BHEncode.h"

/* Binds other tables after a cheap check of their counts and sentinels
** (the built-in ones pass; tests bind small ones); 0, with nothing bound,
** for tables that break them. Clears the state first. */
u32 BHEncode_Pte_Bind(_BH_ENCODE_STATE *pState, const _BH_ENCODE_DATA *pData);

/* BHEncode_GetBihuaIdList and BHEncode_GetBihuaMask over tables alone: the
** stroke dictionaries need no analysis, so they keep no encoder state. */
u16 _BHEncode_GetBihuaIdListOf(const _BH_ENCODE_DATA *pData, const u16 *pHanIds, u16 len, u16 *pOut, u16 max);
u32 _BHEncode_GetBihuaMaskOf(const _BH_ENCODE_DATA *pData, const u16 *pHanIds, u16 len, u8 *pMask);

/* Splits the keys into segments at apostrophes: a segment starts after an
** apostrophe followed by a key, or at an apostrophe followed by another or
** by nothing; a leading pair of apostrophes does not open a second segment
** at key 0. */
void _BHEncode_ProcessSplit(_BH_ENCODE_STATE *pState);
/* Analyses every segment into words and marks the characters of up to four
** from the current one. */
void _BHEncode_WordsMark(_BH_ENCODE_STATE *pState, const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount);
/* Group ids of one key string on a layer (0: 1..30, 1: base + 25..750),
** depth first over wildcards; the number written, at most max. */
u16 _BHEncode_GetBhGroupIdByLayer(u32 reserved, u16 base, u32 layer, const u16 *pKeys, u16 count, u16 *pOut,
                                  u16 max);

/* One split search over the last segment: the phrase, what it may use and
** the best split found so far. */
struct _BH_SPLIT_SEARCH {
  const _BH_ENCODE_STATE *pState;
  const u16 *pHanIds;
  u8 nLen; /* phrase characters */
  const _BH_COMPONENT_ITEM *pChosen;
  u8 nChosenCount;
  const u8 *pMask; /* stroke-pair mask, or null: every pair passes */
  u8 nBestEnd;     /* key after the best split's last run */
  u8 nBestCount;   /* characters it matched, counted from the phrase's first */
  u8 nBestExact;   /* of the split's characters, matched exactly */
};

/* Shares the keys start..end among characters i.. of the phrase; 1 when
** every character found a run. */
u32 _BHEncode_MatchPhraseRecursion(_BH_SPLIT_SEARCH *pSearch, u8 start, u8 end, u8 i, u8 depth, u8 exact);
/* A run of keys against character i of a phrase: 0 no, 1 it fits, 2 it is
** exactly one of the character's sequences. */
u32 _BHEncode_MatchWord(const _BH_SPLIT_SEARCH *pSearch, u8 i, u8 start, u8 length);

/* Sum over the characters of their longest sequence's strokes. */
u32 _BHEncode_GetHanIdStringBihuaCountMax(const _BH_ENCODE_STATE *pState, const u16 *pHanIds, u16 n);
/* The sum of the longest in the high 16 bits, of the shortest (255 for a
** character without sequences) in the low 16 bits. */
u32 _BHEncode_GetHanIdStringBihuaCount(const _BH_ENCODE_STATE *pState, const u16 *pHanIds, u16 n);
/* 1 when one of the character's sequences has exactly n strokes. */
u32 _BHEncode_IsBihuaCountMatch(const _BH_ENCODE_STATE *pState, u16 hanId, u16 n);

int _BHEncode_CompareUnicode(void *pContext, const void *pFirst, const void *pSecond); /* u16 difference */
int _BHEncode_HanItemCompare(void *pContext, const void *pFirst, const void *pSecond); /* u16 difference */
/* Component items by stroke count, then by list position (which the list
** keeps in the key fields while it sorts). */
int _BHEncode_RadicalCompare(void *pContext, const void *pFirst, const void *pSecond);

#endif
