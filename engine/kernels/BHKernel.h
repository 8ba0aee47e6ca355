/*
** Stroke kernel: one stroke input from its first key to its commit. It
** keeps the typed keys, the selections made so far, the components the
** user picked and the text converted once the input completes, runs the
** encoder (BHEncode.h), the candidate list (BHCandPri.h), the component
** list (BHCandAux.h) and association (BHCandAsn.h) over them, undoes the
** last action on Backspace, builds the composition and learns what is
** completed into the user dictionary. The stroke method (BHMethod.h) owns
** one kernel.
**
** Segments, selections and components:
**   - the keys split into segments at apostrophes, one per character;
**   - the current segment is always the selection count S: a single
**     character converts exactly one segment, any other item ends the
**     input (it covers all of it);
**   - a component level per segment holds up to BH_KERNEL_ALT_MAX picked
**     alternatives, the last one chosen; a segment converted without a
**     pick holds a placeholder (BH_RADICAL_NONE), so the chosen
**     components stay indexed by segment. Levels above S are none; level
**     S, when it exists, is the pending pick of the current segment.
**
** The association context is the Han ids committed since the last reset,
** at most BH_KERNEL_CONTEXT_MAX; a commit that would overflow it still
** reaches the input cache but not the context.
**
** Memory: BHKernel_GetInstanceSize() bytes of the method's block (the
** same at every level), 8-aligned: the _BH_KERNEL record, nothing else.
** It points at the registry's stroke dictionaries (found again by
** UpdateDict) and at the method's option words. One thread per instance.
** Every index a caller gives is checked against its list.
*/
#ifndef BHKERNEL_H
#define BHKERNEL_H

#include "BHCandAsn.h"
#include "BHCandAux.h"
#include "BHCandPri.h"
#include "BHEncode.h"
#include "KQDict.h"
#include "KQTypes.h"

#define BH_KERNEL_ALT_MAX 32       /* alternatives of one component level */
#define BH_KERNEL_CONVERTED_MAX 64 /* Han ids of a completed input */
#define BH_KERNEL_CONTEXT_MAX 64   /* Han ids of the association context */
#define BH_KERNEL_LEARN_MAX 16     /* longest text learned */

/* The last action, which Backspace undoes. */
#define BH_ACTION_NONE 0
#define BH_ACTION_SELECT 1
#define BH_ACTION_COMPONENT 2
#define BH_ACTION_KEY 3

/* One candidate selection. */
struct _BH_SELECTION {
  u32 nPhraseId;   /* the item's phrase id */
  u16 nGroup;      /* group id it was found under */
  u8 nDictIndex;   /* BH_DICT_INDEX_* */
  u8 nKeyFirst;    /* first key it covers: the previous selection's end */
  u8 nKeyEnd;      /* key after it: the item's match end */
  u8 nFirstLayer;  /* first-layer id of its group */
  u8 aReserved[2]; /* 0 */
};
static_assert(sizeof(_BH_SELECTION) == 12, "selection is 12 bytes");

struct _BH_KERNEL {
  u16 aKeys[BH_KEY_MAX];                                /* the typed keys */
  u16 aContext[BH_KERNEL_CONTEXT_MAX];                  /* Han ids committed since the last reset */
  _BH_COMPONENT_ITEM aChosen[BH_KEY_MAX];               /* chosen component per segment */
  _BH_COMPONENT_ITEM aAlt[BH_KEY_MAX][BH_KERNEL_ALT_MAX]; /* picked alternatives per level */
  u8 aAltCount[BH_KEY_MAX];                             /* alternatives per level */
  _BH_SELECTION aSel[BH_KEY_MAX];                       /* the selections */
  u16 aConverted[BH_KERNEL_CONVERTED_MAX];              /* Han ids of the completed input */
  _KQ_DICT_REGISTRY *pReg;                              /* the engine's registry */
  const u32 *pOption;                                   /* the method's option words */
  _BH_ENCODE_STATE stEncode;
  _BH_CAND_AUX stAux;
  _BH_CAND_STATE stCand; /* its filter is the kernel's */
  _BH_CAND_ASN stAsn;
  u32 nLastAction;   /* BH_ACTION_* */
  u16 nKeyCount;     /* 0..BH_KEY_MAX */
  u8 nLevels;        /* component levels C */
  u8 nSelections;    /* selections S, the current segment */
  u8 nContextLen;    /* 0..BH_KERNEL_CONTEXT_MAX */
  u8 nConvertedLen;  /* 0..BH_KERNEL_CONVERTED_MAX; nonzero once the input completed */
  u8 aReserved[2];
};

/* ---- Lifecycle ---- */

u32 BHKernel_GetInstanceSize(u32 level);
/* Null for null or unaligned memory or one smaller than the instance. */
_BH_KERNEL *BHKernel_Initialize(void *pMemory, u32 size, u32 level, _KQ_DICT_REGISTRY *pReg, const u32 *pOption);
void BHKernel_Terminate(_BH_KERNEL *k);
void BHKernel_UpdateDict(_BH_KERNEL *k);
/* Ends the input and clears the association context. */
void BHKernel_Reset(_BH_KERNEL *k);

/* ---- Keys ---- */

/* Records that keys were appended (the method calls it). */
void BHKernel_AddKeyOperation(_BH_KERNEL *k);
/* 1 when the last action (or the selection or component ending at the
** last key) was undone; 0 when the caller shall delete the last key. */
u32 BHKernel_Backspace(_BH_KERNEL *k);
/* Searches the keys afresh (the filter cleared); the candidate count. */
u16 BHKernel_Search(_BH_KERNEL *k, const u16 *pKeys, u16 n);

/* ---- Candidates ---- */

u16 BHKernel_Cand_Prepare(_BH_KERNEL *k, u16 n);
u16 BHKernel_Cand_GetItemTotal(const _BH_KERNEL *k);
u16 BHKernel_Cand_GetItemPhrase(const _BH_KERNEL *k, u16 i, u16 *pOut, u16 max);
u32 BHKernel_Cand_GetItemInfo(const _BH_KERNEL *k, u16 i);
u32 BHKernel_Cand_DelItem(_BH_KERNEL *k, u16 i);
u32 BHKernel_DelPhrase(_BH_KERNEL *k, const u16 *pText, u8 len);
/* A sentence end into the user dictionary's input cache. */
void BHKernel_ResetContext(_BH_KERNEL *k);
u16 BHKernel_Cand_GetItemEncode(const _BH_KERNEL *k, u16 i, u16 *pOut, u16 max);
u32 BHKernel_Cand_SetFilter(_BH_KERNEL *k, u32 filter);
u32 BHKernel_Cand_GetFilter(const _BH_KERNEL *k);
/* With max 0 the converted length, else up to max code points of it. */
u16 BHKernel_GetConvertedPhrase(const _BH_KERNEL *k, u16 *pOut, u16 max);
u16 BHKernel_GetConvertedEncode(const _BH_KERNEL *k, u16 *pOut, u16 max);
/* The selections' texts, the chosen component and the remaining keys as
** stroke glyphs; the length. Regions, when given: chosen = the component,
** converted = {0, S}, candidate = {0, key count}, remain = {key count, 0}. */
u8 BHKernel_Cand_GetCompString(const _BH_KERNEL *k, u16 i, u16 *pOut, u8 max, u8 *pCaret,
                               _KQ_COMP_SEGMENTS *pSegments);
/* 1 when item i was selected (*pCompleted 1 when that completed the
** input); 0 for an index out of range or a text that would pass
** BH_KERNEL_CONVERTED_MAX Han ids. */
u32 BHKernel_Cand_SelItem(_BH_KERNEL *k, u16 i, u32 *pCompleted);

/* ---- Components ---- */

u16 BHKernel_Aux_GetItemTotal(const _BH_KERNEL *k);
u16 BHKernel_Aux_GetItemString(const _BH_KERNEL *k, u16 i, u16 *pOut, u16 max);
/* 1 when component i was picked; 0 for an index out of range or a level
** that holds BH_KERNEL_ALT_MAX alternatives already (the last action is
** then left as it was). The caller searches again. */
u32 BHKernel_Aux_SelItem(_BH_KERNEL *k, u16 i);

/* ---- Association ---- */

/* The continuations of the context; 0 when it is empty. */
u16 BHKernel_Asn_Search(_BH_KERNEL *k);
u16 BHKernel_Asn_GetItemTotal(const _BH_KERNEL *k);
u16 BHKernel_Asn_GetItemPhrase(const _BH_KERNEL *k, u16 i, u16 *pOut, u16 max);
/* Item i's continuation into the input cache and onto the context (when it
** fits); 1, 0 for an index out of range. */
u32 BHKernel_Asn_SelItem(_BH_KERNEL *k, u16 i);

#endif
