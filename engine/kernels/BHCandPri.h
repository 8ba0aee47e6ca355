/*
** Stroke candidates: the ranked candidate list of the stroke method, made
** from the last search of the stroke encoding (BHEncode.h) over the stroke
** dictionaries (BHDict.h), and what the kernel asks of that list.
**
** Generation is a k-way merge: the input's groups (at most 781) each keep
** their entries in descending weight, so every pass over them takes the
** best waiting character C and the best phrase P that covers the input,
** one dictionary after the other, the user's first. A per-group cursor and
** match state keep an entry that waits from being matched again. The list
** is then sorted (BHCandPri_Compare) and a few kept items are placed at
** fixed positions: up to two common characters that only begin with the
** segment's strokes (after the exact ones), with one segment left up to
** four phrases covering the whole input (from position 4), and one longer
** phrase that begins with the input (the top item, never beyond 8).
**
** Kinds, in list order: 0 the top item; 1 a phrase; 2 / 3 a character
** whose sequence is exactly the segment's strokes, above / at or below the
** dictionary's frequency threshold; 4 / 5 a character whose sequence only
** begins with them, above / not above it.
**
** The state lives in the stroke kernel's block; it points into the
** registry's dictionary objects (found again by UpdateDict, which also
** empties the list: its phrase ids name phrases of the images that went)
** and at the kernel's encoder state. One thread per state. Every index a
** caller gives is checked against its list.
*/
#ifndef BHCANDPRI_H
#define BHCANDPRI_H

#include "BHDict.h"
#include "BHEncode.h"
#include "KQCand.h"
#include "KQDict.h"
#include "KQTypes.h"

#define BH_CAND_MAX 1024         /* the main list */
#define BH_CAND_EARLY_MAX 2      /* common partial characters placed early */
#define BH_CAND_WHOLE_MAX 4      /* whole-input phrases with one segment left */
#define BH_CAND_WHOLE_AT 4       /* where they go */
#define BH_CAND_TOP_AT_MAX 8     /* the top item's last position */
#define BH_CAND_PARTIAL_MAX 100  /* partial characters listed */
#define BH_CAND_WILDCARD_MAX 100 /* characters of a single wildcard segment */
#define BH_CAND_INFO_WHOLE 0x100 /* item info: the match ends at the end of the input */
#define BH_CAND_TEXT_MARKS 4096  /* marks of the listed texts, by hash */

/* Item kinds. */
#define BH_KIND_TOP 0
#define BH_KIND_PHRASE 1
#define BH_KIND_EXACT 2
#define BH_KIND_EXACT_RARE 3
#define BH_KIND_PARTIAL 4
#define BH_KIND_PARTIAL_RARE 5

/* Dictionary indexes, the order they are visited in. */
#define BH_DICT_INDEX_USER 1
#define BH_DICT_INDEX_SYSTEM 2

/* The filter. */
#define BH_FILTER_ALL 0
#define BH_FILTER_SINGLE 1

struct _BH_CAND_ITEM {
  u32 nPhraseId;   /* (length << 24) | slot */
  u32 nWeight;     /* the dictionary's weight */
  u32 nKind;       /* BH_KIND_* */
  u32 nDictIndex;  /* BH_DICT_INDEX_* */
  u16 nEnd;        /* key index where the match ends */
  u16 nGroup;      /* stroke group id it was found under */
  u16 nExact;      /* kind 1: characters matched, when all matched exactly; else 0 */
  u16 nFirstLayer; /* first-layer id of that group */
};
static_assert(sizeof(_BH_CAND_ITEM) == 24, "candidate item is 24 bytes");

struct _BH_CAND_STATE {
  _BH_DICT *pSystem;                       /* 0xb000001's object, or null */
  _BH_DICT *pUser;                         /* 0xb000002's object, or null */
  _BH_ENCODE_STATE *pEncode;               /* the kernel's encoder */
  const u32 *pOption;                      /* the method's option words (not read here) */
  _KQ_CAND stMain;                         /* over aMain */
  _BH_CAND_ITEM aMain[BH_CAND_MAX];        /* the main list */
  _BH_CAND_ITEM aEarly[BH_CAND_EARLY_MAX]; /* early characters */
  _BH_CAND_ITEM aWhole[BH_CAND_WHOLE_MAX]; /* whole-input phrases */
  _BH_CAND_ITEM stTop;                     /* the top item */
  u16 aGroup[BH_GROUP_TOTAL];              /* the input's group ids */
  u16 aFirstLayer[BH_GROUP_TOTAL];         /* and their first-layer ids */
  u16 aCursor[BH_GROUP_TOTAL];             /* position inside each group */
  _BH_MATCH_STATE aMatch[BH_GROUP_TOTAL];  /* the entry waiting at each cursor */
  u8 aTextMark[BH_CAND_TEXT_MARKS];        /* set for the texts this generation listed */
  u32 nFilter;                             /* BH_FILTER_*; the kernel's filter */
  u16 nGroupCount;
  u16 nPartialCount; /* partial characters listed */
  u16 nWholeCount;
  u16 nTopCount; /* 0 or 1 */
  u16 nEarlyCount;
  u16 nTaken;      /* characters listed by this generation */
  u16 nPaged;      /* phrases Prepare appended since it */
  u8 nPrepareDict; /* dictionary index Prepare continues in; 3: done */
  u8 nReserved;
};

/* ---- Lifecycle ---- */

u32 BHCandPri_Initialize(_BH_CAND_STATE *pState, _BH_ENCODE_STATE *pEncode, _KQ_DICT_REGISTRY *pReg,
                         const u32 *pOption);
u32 BHCandPri_UpdateDict(_BH_CAND_STATE *pState, _KQ_DICT_REGISTRY *pReg);
void BHCandPri_Reset(_BH_CAND_STATE *pState);
void BHCandPri_Terminate(_BH_CAND_STATE *pState);

/* ---- The list ---- */

/* The list of the encoder's last search with the chosen components; the
** candidate count. The main list is emptied first; the filter is read. */
u16 BHCandPri_Generate(_BH_CAND_STATE *pState, const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount);
/* Up to n more whole-input phrases from the groups above the first layer,
** appended; the number appended (0 under filter 1). */
u16 BHCandPri_Prepare(_BH_CAND_STATE *pState, const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount, u16 n);
/* Applies the stored filter: 0 makes the list again as a fresh generation
** and the same paging would, 1 keeps single characters only; 1. */
u32 BHCandPri_FilterCand(_BH_CAND_STATE *pState, const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount);
/* The dictionary object of an id in the registry, or null. */
_BH_DICT *BHCandPri_FindDict(_KQ_DICT_REGISTRY *pReg, u32 dictId);
/* The sort order: kind, phrases by exact count (more first), user before
** system, heavier first, then group id and phrase id, so that the unstable
** sort gives one order. The context is the state. */
int BHCandPri_Compare(void *pContext, const void *pFirst, const void *pSecond);

/* ---- Accessors ---- */

u16 BHCandPri_GetItemTotal(const _BH_CAND_STATE *pState);
const _BH_CAND_ITEM *BHCandPri_GetItem(const _BH_CAND_STATE *pState, u16 i);
/* BH_CAND_INFO_WHOLE when item i's match ends at the key length, else 0. */
u32 BHCandPri_GetItemInfo(const _BH_CAND_STATE *pState, u16 i);
/* Item i's text, at most max code points; the number written. */
u16 BHCandPri_GetItemPhrase(const _BH_CAND_STATE *pState, u16 i, u16 *pOut, u16 max);
u16 BHCandPri_GetItemEncode(const _BH_CAND_STATE *pState, u16 i, u16 *pOut, u16 max);
u16 BHCandPri_GetCompString(const _BH_CAND_STATE *pState, u16 *pOut, u16 max);
/* A phrase's text by id in dictionary index 1 or 2, at most max code
** points; 0 for another index or a missing dictionary. */
u16 BHCandPri_GetItemByPhraseId(const _BH_CAND_STATE *pState, u32 phraseId, u8 dictIndex, u16 *pOut, u16 max);
/* min(n, max) code points of Han ids. */
u16 BHCandPri_GetItemByPhraseData(const _BH_CAND_STATE *pState, const u16 *pHanIds, u16 n, u16 *pOut,
                                  u16 max);
const u16 *BHCandPri_GetPhraseDataPtr(const _BH_CAND_STATE *pState, u8 dictIndex, u32 phraseId);
u16 BHCandPri_GetPhraseLen(const _BH_CAND_STATE *pState, u8 dictIndex, u32 phraseId);

/* ---- The user dictionary ---- */

/* 1 when the phrase was learned under the group (BHDict_Insert's 0). */
u32 BHCandPri_InsertPhrase(_BH_CAND_STATE *pState, const u16 *pHanIds, u8 len, u16 group);
void BHCandPri_AddCachePhrase(_BH_CAND_STATE *pState, const u16 *pHanIds, u8 len);
/* A sentence end into the input cache. */
void BHCandPri_ResetContext(_BH_CAND_STATE *pState);
/* Lists item i's phrase as deleted; BHDict_Delete's result, 0 without the
** item or a user dictionary. */
u32 BHCandPri_DelItem(_BH_CAND_STATE *pState, u16 i);
u32 BHCandPri_DelPhrase(_BH_CAND_STATE *pState, const u16 *pText, u8 len);

#endif
