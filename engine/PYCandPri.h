/*
** Candidate ranking: the Pinyin kernel's ranked list of candidates for the
** keys not yet selected, and the read and edit operations on its items.
**
** PYCandPri pulls dictionary phrases from the search best first over a set
** of active lattice nodes: pass 0 takes the phrases that convert every key,
** each later pass the shorter conversions that end where a syllable of the
** previous pass begins, and a pass runs only when the caller pages that
** far. Around them it places the special candidates: the sentence of the
** graph (only when no phrase covers all keys), context candidates after a
** commit, phrase and English word completions, component spellings,
** corrected readings, raw key strings and single keys, and the kept rest of
** the best candidate when the caret moves back into the keys. The list is
** filled in two steps: Search prefetches one page, PrepareItems hands out
** more on demand.
**
** Callers: the Pinyin kernel only (it owns the context and the item buffer).
** Owns nothing; points into the kernel's split, graph and search contexts,
** the method's option copy, the left context the kernel was given and the
** item buffer, all valid until Terminate.
**
** Memory: the context is a record of the kernel (about 17 KiB: the text
** bitmap, 64 active nodes, a node cache of 10 items per key, the kept
** prefix); the items live in a caller buffer of PYCandPri_GetInstanceSize
** bytes, one _PY_CAND_PRI_ITEM (12 bytes) per candidate of the level:
**
**   item buffer   _PY_CAND_PRI_ITEM[cands]   cands = size / 12, at most 65535
**
** Invariants: every item was listed through the filter, so no two items
** have the same text; the bitmap marks every UTF-16 unit of every listed
** text (in both forms when traditional output is on); the hand-out count is
** at most the item count; a kept part exists only while the prefix holds
** as many ranges as encode ids and its kept count lies below its length.
** Item slots refer to the search list as it was when listed: the kernel
** searches again after any dictionary change.
**
** Untrusted input: none directly; phrases come from validated images through
** the search, and every id and range is read through checked accessors.
**
** Threads: one thread per context.
*/
#ifndef PYCANDPRI_H
#define PYCANDPRI_H

#include "KQCand.h"
#include "KQOption.h"
#include "KQText.h"
#include "KQTypes.h"
#include "PYCandSearch.h"
#include "PYGraph.h"
#include "PYSplit.h"

/* ---- Sizes ---- */

#define PY_CANDPRI_ACTIVE_MAX 64u   /* active nodes of one pass */
#define PY_CANDPRI_CACHE_MAX 10u    /* pass-0 phrases cached per key */
#define PY_CANDPRI_CORT_MAX 4u      /* corrected items held back for the adjustment */
#define PY_CANDPRI_DEFER_MAX 32u    /* phrases held back behind the shorter conversions */
#define PY_CANDPRI_PREFIX_MAX 64u   /* characters of the kept prefix */
#define PY_CANDPRI_DISPLAY_MAX 128u /* units of a captured display text */
#define PY_CANDPRI_TEXT_MAX 64u     /* characters of any candidate */
#define PY_CANDPRI_INDEX_NONE 0xFFFFu
#define PY_CANDPRI_REF_NONE 0xFFFFFFFFu
#define PY_CANDPRI_BITMAP_BYTES 8192u /* one bit per UTF-16 unit */
#define PY_CANDPRI_BITMAP_USED 512u   /* bitmap bytes a list notes to clear them alone */

/* Item types. */
#define PY_CAND_TYPE_KEY 1u        /* a letter the first key stands for */
#define PY_CAND_TYPE_RAW 2u        /* the keys as typed */
#define PY_CAND_TYPE_KEPT 3u       /* the kept rest of the best candidate */
#define PY_CAND_TYPE_CONTEXT 4u    /* a phrase that follows the last commit */
#define PY_CAND_TYPE_SENTENCE 5u   /* a sentence of the graph */
#define PY_CAND_TYPE_COMPLETION 6u /* a phrase or word longer than the keys */
#define PY_CAND_TYPE_PHRASE 7u     /* a dictionary phrase */
#define PY_CAND_TYPE_CHAIZI 8u     /* a character spelt by its components */

/* Item flags: the match range's (PY_MATCH_RANGE_*), plus the contact mark. */
#define PY_CAND_FLAG_CONTACT 0x80u

/* The filter: bit 0, single characters only. */
#define PY_CANDPRI_FILTER_SINGLE 0x1u

/* ---- Records ---- */

struct _PY_CAND_PRI_ITEM {
  u32 nRef;         /* phrase id in its slot; the key for type 1; PY_CANDPRI_REF_NONE for 2, 3, 5 */
  u8 nType;         /* PY_CAND_TYPE_* */
  u8 nSlot;         /* search-list slot; 255 none (types 1, 2, 3, 5, 8) */
  u8 nPass;         /* best-first pass; 0: the item converts every key */
  u8 nEndNode;      /* key where the item ends */
  u8 nInitialCount; /* initial-only syllables */
  u8 nCortCount;    /* corrected syllables */
  u8 nFlags;        /* PY_MATCH_RANGE_* | PY_CAND_FLAG_CONTACT */
  u8 nExtra;        /* 4: first character that belongs to it; 5: sentence; 6: characters matched */
};
static_assert(sizeof(_PY_CAND_PRI_ITEM) == 12, "items are 12 bytes");

/* One active node of the best-first merge. */
struct _PY_CANDPRI_ACTIVE {
  u8 nNode;                 /* key where its phrases end */
  u8 nAllow;                /* 0: initial-only phrases are refused here */
  u8 nState;                /* PY_CANDPRI_STATE_* */
  u8 nNextCache;            /* next node-cache entry to read */
  u8 bHasItem;              /* stItem is its pending best phrase */
  _PY_CAND_PRI_ITEM stItem; /* pending phrase */
};

#define PY_CANDPRI_STATE_CACHE 0u /* reading the node cache */
#define PY_CANDPRI_STATE_DICT 1u  /* reading the dictionaries (single characters) */
#define PY_CANDPRI_STATE_DONE 255u

/* Pass-0 phrases of one end node, kept across keys. */
struct _PY_CANDPRI_CACHE {
  _PY_CAND_PRI_ITEM aItem[PY_CANDPRI_CACHE_MAX];
  u8 nCount;
  u8 bSearched; /* the search at this node was asked once */
};

/* The kept prefix: the best candidate as it was when the caret moved back. */
struct _PY_CANDPRI_PREFIX {
  _PY_CHAR_RANGE aRange[PY_CANDPRI_PREFIX_MAX]; /* per character */
  u16 aData[PY_CANDPRI_PREFIX_MAX];             /* encode ids */
  u16 aText[PY_CANDPRI_PREFIX_MAX];             /* characters, simplified */
  u16 aDisplay[PY_CANDPRI_DISPLAY_MAX];         /* display text, simplified */
  u8 nLength;                                   /* characters; 0: no prefix */
  u8 nDisplayLength;                            /* units of aDisplay */
  u8 nKept;                                     /* ranges that end at or before the caret */
  u8 nDisplayStart;                             /* display unit of character nKept */
};

struct _PY_CAND_PRI_CONTEXT {
  _PY_SPLIT_CONTEXT *pSplit;
  _PY_GRAPH_CONTEXT *pGraph;
  _PY_CAND_SEARCH_CONTEXT *pSearch;
  const _KQ_ENGINE_OPTION *pOption;
  _KQ_CAND stItems;                                  /* the ranked list */
  u8 aBitmap[PY_CANDPRI_BITMAP_BYTES];               /* units of the listed texts */
  u16 aBitmapUsed[PY_CANDPRI_BITMAP_USED];           /* bytes of aBitmap set since the last clear */
  u16 nBitmapUsed;                                   /* entries; above PY_CANDPRI_BITMAP_USED: clear all */
  u8 bBitmapTrad;                                    /* 1: the traditional forms are marked too */
  u8 aTradLead[KQ_SIMP_TO_TRAD_UNITS];               /* per unit: longest traditional mapping from it */
  _PY_CANDPRI_ACTIVE aActive[PY_CANDPRI_ACTIVE_MAX]; /* from the last key down */
  _PY_CANDPRI_CACHE aCache[PY_SPLIT_KEY_MAX];        /* by end node */
  _PY_CAND_PRI_ITEM aCort[PY_CANDPRI_CORT_MAX];      /* corrected items held back */
  _PY_CAND_PRI_ITEM aDefer[PY_CANDPRI_DEFER_MAX];    /* rare and partly read phrases held back */
  _PY_CANDPRI_PREFIX stPrefix;
  /* Counters. */
  u16 nHandOut;     /* items handed out */
  u16 nSjCount;     /* listed super-jianpin items */
  u16 nSingleCount; /* listed one-character items */
  u16 nFirstFuzzy;  /* index of the first item matched through a fuzzy pair; NONE */
  u8 nCortCount;    /* items in aCort */
  u8 nDeferCount;   /* items in aDefer */
  /* The input. */
  u8 nStart;        /* conversion start: key after the selected segments */
  u8 nEnd;          /* key count */
  u8 nCaret;        /* key caret */
  const u16 *pLeft; /* encode ids of the left context (caller's) */
  u8 nLeftLength;
  u32 nFilter;      /* PY_CANDPRI_FILTER_* */
  u32 nLettersMode; /* keys are taken as letters */
  /* Flags. */
  u8 bValid;        /* the input passed the validity check */
  u8 bPrefetching;  /* a prefetch runs: one pass only, corrected items held back */
  u8 bKeyItems;     /* the key items were added */
  u8 bContextFirst; /* item 0 was a context item of another dictionary than the user's */
  u8 bStarted;      /* the first pass began */
  u8 bPass0Listed;  /* a phrase of pass 0 was listed */
  u8 bCapitalRaw;   /* the raw item over leading capitals was added */
  u8 bAttrRaw;      /* the raw item over leading attributed keys was added */
  u8 nInputRawPass; /* pass + 1 whose raw input items were added; 0 none */
  u8 nPass;
  u8 nActiveCount;
  u8 nCurActive;  /* active node being fetched */
  u8 nMatchBegin; /* first key after the kept part; the start when none */
  u8 nCapitals;   /* leading keys that are capital letters */
  u8 nAttrKeys;   /* leading keys with an attribute */
  /* What the last search saw, for the kept prefix and the node caches. */
  u8 nLastStart;
  u8 nLastEnd;
  u8 nLastCaret;
  u16 nLastCount;        /* items listed by the last search */
  u32 nLastSignature;    /* keys and chosen syllables of the last search */
  u8 nCacheConvertedEnd; /* lattice converted end the caches were filled under */
  u8 nCacheStart;
  u32 nCacheLetters;
  u8 bCacheValid;
};

/* ---- Lifecycle ---- */

/* Bytes of the item buffer for the level's candidates. */
u32 PYCandPri_GetInstanceSize(u32 level);
/* 1 when split, graph and search are given; the item array holds what the
** buffer has room for (none without a buffer). */
u32 PYCandPri_Initialize(_PY_CAND_PRI_CONTEXT *pCtx, _PY_SPLIT_CONTEXT *pSplit, _PY_GRAPH_CONTEXT *pGraph,
                         _PY_CAND_SEARCH_CONTEXT *pSearch, const _KQ_ENGINE_OPTION *pOption, void *pBuffer,
                         u32 nBufferSize);
void PYCandPri_Reset(_PY_CAND_PRI_CONTEXT *pCtx);
void PYCandPri_Terminate(_PY_CAND_PRI_CONTEXT *pCtx);

/* ---- Ranking ---- */

/* A new input: keys [start, end) of the lattice, already split. The left
** context must stay in place until the next Search. */
void PYCandPri_Search(_PY_CAND_PRI_CONTEXT *pCtx, u8 start, u8 end, u8 caret, const u16 *left, u8 leftLength,
                      u32 filter, u32 lettersMode);
/* Hands out up to n more items; the number handed out. */
u16 PYCandPri_PrepareItems(_PY_CAND_PRI_CONTEXT *pCtx, u16 n);
void PYCandPri_ResetCand(_PY_CAND_PRI_CONTEXT *pCtx);
u16 PYCandPri_GetItemTotal(const _PY_CAND_PRI_CONTEXT *pCtx);
/* The item record, or null beyond the list. */
const _PY_CAND_PRI_ITEM *PYCandPri_GetItem(const _PY_CAND_PRI_CONTEXT *pCtx, u16 i);

/* ---- Items ----
** An index beyond the list gives 0. */

u32 PYCandPri_GetItemInfo(_PY_CAND_PRI_CONTEXT *pCtx, u16 i);
u8 PYCandPri_GetItemData(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u8 max);
u8 PYCandPri_GetItemPhrase(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u8 max);
u8 PYCandPri_GetItemOrigin(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u8 max);
u16 PYCandPri_GetItemEncode(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u32 max);
u16 PYCandPri_GetItemDisplay(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u16 max);
/* Ranges per character; the overall range {begin, keys} when asked. With
** a buffer, min(count, max) ranges are copied; without, the count. */
u8 PYCandPri_GetItemMatchRange(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, _PY_CHAR_RANGE *pOverall,
                               _PY_CHAR_RANGE *pRanges, u8 max);
u8 PYCandPri_GetPrefixPhrase(_PY_CAND_PRI_CONTEXT *pCtx, u16 *out, u8 max);
u8 PYCandPri_GetPrefixDisplay(_PY_CAND_PRI_CONTEXT *pCtx, u16 *out, u8 max);
u8 PYCandPri_GetPrefixData(_PY_CAND_PRI_CONTEXT *pCtx, u16 *out, u8 max);
u8 PYCandPri_GetPrefixMatchRange(_PY_CAND_PRI_CONTEXT *pCtx, _PY_CHAR_RANGE *out, u8 max);
/* Searches again over the stored input with the filter; 1 when items result. */
u32 PYCandPri_SetFilter(_PY_CAND_PRI_CONTEXT *pCtx, u32 filter);
u32 PYCandPri_GetFilter(const _PY_CAND_PRI_CONTEXT *pCtx);
/* Deletes the phrase from the dictionaries (the user dictionary's deleted
** list) and searches again with the filter off; the delete's result. */
u32 PYCandPri_DeleteItem(_PY_CAND_PRI_CONTEXT *pCtx, u16 i);
u8 PYCandPri_GetChaiziItemData(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u8 max);
u8 PYCandPri_GetChaiziItemMatchRange(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, _PY_CHAR_RANGE *pOverall,
                                     _PY_CHAR_RANGE *pRanges, u8 max);

#endif
