/*
** Dictionary search: the phrases of the Pinyin dictionaries that fit the
** syllable lattice, and their weights on one cost scale.
**
** PYCandSearch finds, best first within each dictionary, the phrases that
** end at a lattice node and match it, and hands them one at a time to a
** caller's callback, which accepts or refuses each and may stop a length,
** the dictionary or the search; a search resumes where it stopped. Phrases
** are found through Pinyin groups (the lead letters of a phrase's last one
** to three characters): the back links of the lattice say which groups a
** fitting phrase can belong to, and each dictionary is read group by group,
** merging the groups' heads (each group is stored best first) without any
** sorting. The weight functions map every dictionary's statistics (base
** costs, core and category frequencies, learned user weights) onto the base
** dictionary's cost curve and mix in the base bigrams; the accessors give a
** phrase's text, values and attributes; thin wrappers edit the user
** dictionary.
**
** Callers: the Pinyin kernel owns one context per instance, the sentence
** graph (PYGraph) and the ranking search through it. Owns nothing; points
** into the kernel's split context and option copy, the engine's dictionary
** registry and the list buffer; valid until the registry changes, after
** which the kernel calls PYCandSearch_UpdateFixedDict (or, when only the user
** image was replaced, PYCandSearch_UpdateUserDict) before searching again.
**
** Memory. The context record (about 390 KiB of fixed per-search arrays and
** the match memo, and 256 KiB of least pair weights) is part of the
** kernel's instance; the search list and the
** search sequence live in a caller buffer of PYCandSearch_GetInstanceSize(level)
** bytes, 8-aligned:
**
**   list buffer   _PY_SEARCH_DICT[dicts]   {dict id, flags, state}, by slot
**                 u8[dicts]                search sequence: slots in graph order
**
** A slot is a position in the list; a _PY_PHRASE_REF names a phrase by
** {phrase id, slot}. The list orders base, user, contacts, the special
** category (header id 0x3000003), core, then the categories with header ids
** 0x3000004 and 0x3000001; the sequence orders base, contacts, core, user,
** special category, then the same categories. Candidate searches walk the
** list and pass over the base; the graph walks the sequence.
**
** Invariants: slots below the list count hold the registry heads the list
** was built from; base slot 0 whenever the list is built. A running search
** (mode, end node, key) owns the group list and the group cursors; a group
** cursor never points before a phrase already delivered from its group, so
** no phrase is delivered twice by one search of one dictionary.
**
** Untrusted input: the dictionary images. Attaching validated them; a
** state registered under one id may still hold an image of another kind, so
** every reader asks for each block it reads and treats a missing one as an
** empty dictionary or the default cost. User lists are walked with the
** container's cursor, which cuts a loop where it closes (writing into the
** user image, the only image the engine writes).
**
** Threads: one thread per context; the callback runs inside the search and
** must not start another search on the same context.
*/
#ifndef PYCANDSEARCH_H
#define PYCANDSEARCH_H

#include "KQDict.h"
#include "KQOption.h"
#include "KQTypes.h"
#include "PYDict.h"
#include "PYSplit.h"

/* ---- Sizes ---- */

#define PY_SEARCH_GROUP_MAX 2000u /* groups of one search */
#define PY_SEARCH_WORD_NODES 8u   /* nodes after the converted end with their own single-character cursors */
#define PY_SEARCH_WORD_GROUPS 27u /* one-letter groups 0..26 */
#define PY_SEARCH_LENGTH_MAX 64u  /* length-full flags */
#define PY_SEARCH_ASN_LENGTHS 32u /* completion phrase lengths */
#define PY_SEARCH_ASN_MAX 2000u   /* completion groups */
#define PY_SEARCH_SLOT_NONE 255u
#define PY_SEARCH_SLOT_VIEWS 64u /* slots whose phrase blocks the context keeps */
#define PY_SEARCH_CURSOR_UNSET 0xFFFFFFFEu
#define PY_SEARCH_INITIAL_MAX 5u /* initial-only phrases a group gives the graph */

/* Search modes. */
#define PY_SEARCH_MODE_CAND 0u  /* candidates of a node */
#define PY_SEARCH_MODE_WORD 1u  /* single characters of a node */
#define PY_SEARCH_MODE_GRAPH 2u /* the sentence graph */

/* What a callback answers for one phrase. */
#define PY_SEARCH_ACCEPT 0u      /* taken: counts as delivered */
#define PY_SEARCH_REFUSE 2u      /* refused (1, 3 and codes above 9 likewise) */
#define PY_SEARCH_DUPLICATE 3u   /* refused as a repeat */
#define PY_SEARCH_LENGTH_FULL 4u /* no more of this length (4 and more: every length from 4) */
#define PY_SEARCH_STOP_DICT 5u   /* go on with the next dictionary */
#define PY_SEARCH_STOP 6u        /* the search returns */
#define PY_SEARCH_QUOTA_A 7u     /* corrected quota: closes groups reached only through corrections */
#define PY_SEARCH_QUOTA_B 8u     /* restricted quota: closes groups reached only through restricted links */
#define PY_SEARCH_QUOTA_P 9u     /* partial quota: closes groups of readings through partial syllables */

/* Results of the per-dictionary searches. */
#define PY_SEARCH_DICT_ONE 1u  /* one phrase accepted */
#define PY_SEARCH_DICT_STOP 2u /* the search stops */
#define PY_SEARCH_DICT_DONE 3u /* this dictionary is exhausted or stopped */

/* Group flags. */
#define PY_GROUP_CLOSED 0x01u
#define PY_GROUP_BACK 0x02u         /* listed through back links */
#define PY_GROUP_SJ 0x04u           /* listed through super-jianpin links */
#define PY_GROUP_CACHED 0x08u       /* the head's match is in the cached range */
#define PY_GROUP_LETTER 0x10u       /* only paths with a letter key lead here */
#define PY_GROUP_NO_LETTER 0x20u    /* some path without letter keys leads here */
#define PY_GROUP_UNRESTRICTED 0x40u /* some path through an unrestricted link */
#define PY_GROUP_NO_CORRECTED 0x80u /* some path without a corrected syllable */

/* Readings a group entry delivers. A candidate search splits each group that
** a partial syllable reaches into two entries, so that the partial shift of
** the value can rank a partial reading against whole ones of its group. */
#define PY_GROUP_STREAM_ALL 0u     /* every reading */
#define PY_GROUP_STREAM_WHOLE 1u   /* readings without partial syllables */
#define PY_GROUP_STREAM_PARTIAL 2u /* readings with partial syllables */

/* The cost scale: about 2499.5 x ln(1/p), so 5755 is a factor of ten. */
#define PY_COST_NONE 0xFFFFFFFFu
#define PY_COST_INITIAL 5755u    /* per initial-only syllable */
#define PY_COST_PARTIAL 8632u    /* per partial syllable */
#define PY_COST_CORRECTED 17265u /* per corrected syllable */
#define PY_COST_FREE_INITIAL 5755u
#define PY_COST_FALLBACK 0xFFFFu /* default cost of a base image without parameters */
/* A stored pair this heavy (about 4 in 1,000 of what follows the first,
** before the mix's compensation) does not support a rare word of its two
** characters. */
#ifndef PY_SEARCH_WEAK_PAIR
#define PY_SEARCH_WEAK_PAIR 14000u
#endif

/* Sums on the cost scale: PY_COST_NONE (no such path) stays none, and any
** other sum stops just below it instead of wrapping into a cheap cost. */
static inline u32 PYCandSearch_AddCost(u32 a, u32 b) {
  if (a == PY_COST_NONE || b == PY_COST_NONE) return PY_COST_NONE;
  u64 s = (u64)a + b;
  return s >= PY_COST_NONE ? PY_COST_NONE - 1 : (u32)s;
}

/* Base parameters (block 26). */
#define PY_PARAM_END 0u     /* cost of the sentence end */
#define PY_PARAM_DEFAULT 1u /* cost of phrases without own weight */
#define PY_PARAM_BACKOFF 3u /* bigram back-off cost */
#define PY_PARAM_COMMON 4u  /* core frequency above which a phrase is common */
#define PY_PARAM_CONTEXT 5u /* core frequency threshold of context items */

/* ---- Records ---- */

/* A phrase of the search list: {phrase id, slot}. Slot 255: not a
** dictionary phrase (a key taken as itself, or the sentence sentinels). */
struct _PY_PHRASE_REF {
  u32 nPhraseId;
  u8 nSlot;
};

/* What the callback is handed. */
struct _PY_SEARCH_FOUND {
  const _PY_PHRASE_REF *pPhrase;
  const _PY_MATCH_RANGE *pMatch;
};

typedef u32 (*PY_SEARCH_CALLBACK)(void *pContext, u8 endNode, const _PY_SEARCH_FOUND *pFound);

/* One search-list entry: a copy of a registry item's head. */
struct _PY_SEARCH_DICT {
  u32 nDictId;            /* as registered */
  u32 nFlags;             /* the registry item's flags */
  _PY_DICT_STATE *pState; /* the item's state; may hold no valid image */
};

/* One group of the running search. */
struct _PY_SEARCH_GROUP {
  u16 nGroupId;   /* 1..18278 */
  u8 nFlags;      /* PY_GROUP_* */
  u8 nGraphCount; /* base phrases the graph accepted from this group */
};

/* One match kept by a search: phrases of up to PY_SEARCH_MEMO_CHARS
** characters with the same readings (PYSplit_GetPhraseReadings) share it.
** Group scans meet the same readings again and again (homophones, the same
** phrase in the next dictionary), and a match costs far more than a look-up. */
#define PY_SEARCH_MEMO_SLOTS 4096u
#define PY_SEARCH_MEMO_CHARS 4u
#define PY_SEARCH_MEMO_PROBES 8u
struct _PY_SEARCH_MEMO {
  u32 nStamp;                         /* the search that made it; 0 never */
  u16 aReading[PY_SEARCH_MEMO_CHARS]; /* the first nLength count */
  u8 nLength;                         /* characters */
  u8 nKind;                           /* PY_GROUP_BACK (reverse) or PY_GROUP_SJ */
  u8 nMatched;                        /* 1: the phrase matches, as stMatch says */
  _PY_MATCH_RANGE stMatch;
};

/* The last characters of the stored one- and two-character phrases (group
** ids below PY_SEARCH_SHORT_GROUPS, which the images store first), one byte
** a phrase: the rank of its syllable among those of the group's lead
** letter, or PY_SEARCH_CODE_NONE (a letter, or anything unusual, read the
** long way). Filled a group at a time as searches first read it, kept
** while the search list stands, so that a scan of these groups, most of a
** search's work, reads a byte per phrase instead of its text. */
#define PY_SEARCH_SHORT_GROUPS 703u
#define PY_SEARCH_CODE_BYTES (320u * 1024u)
#define PY_SEARCH_LEAST_PAIRS 131072u /* base positions with a least incoming pair weight */
#define PY_SEARCH_CODE_DICTS 4u
#define PY_SEARCH_CODE_NONE 0xFFu
/* What a scan looks closer at, per code: a usable syllable, one usable by
** more than a partial reading (a stream of whole readings), one usable by
** a partial reading (a stream of partial ones). */
#define PY_SCAN_USABLE 1u
#define PY_SCAN_WHOLE 2u
#define PY_SCAN_PARTIAL 4u
#define PY_SCAN_USABLE_SOLID 8u /* usable as more than an initial */
#define PY_SCAN_WHOLE_SOLID 16u /* whole and as more than an initial */
#define PY_SEARCH_LEAD_RANKS 128u /* syllables of one lead letter */
/* What a filled group holds, so that a scan can pass over a group none of
** whose phrases can fit at all. */
struct _PY_SEARCH_GROUP_SUMMARY {
  u64 nLengths;                           /* bit n - 1: a phrase of n characters */
  u64 nOtherLengths;                      /* the same for phrases coded PY_SEARCH_CODE_NONE */
  u64 aCodes[PY_SEARCH_LEAD_RANKS / 64];  /* the codes present */
  u8 bOther;                              /* some phrase has PY_SEARCH_CODE_NONE */
  u8 bAlpha;                              /* some phrase has a letter character */
  u8 bFilled;                             /* the group's codes are made */
};
struct _PY_SEARCH_CODES {
  const _PY_DICT_STATE *pState; /* null: unused */
  u32 nFirst;                   /* group position of the first phrase kept */
  u32 nCount;                   /* positions kept from there */
  u32 nOffset;                  /* into aCode */
  _PY_SEARCH_GROUP_SUMMARY aGroup[PY_SEARCH_SHORT_GROUPS];
};

/* One group of the completion search (next to the search; kept here). */
struct _PY_SEARCH_ASN_GROUP {
  u16 nGroup;
  u16 nReserved;
};

/* Cursors. Base-layout and frequency dictionaries keep the offset of the
** group's next phrase in nNode; the user dictionary keeps a list cursor of
** the container, whose fast cursor and phase run its loop check. */
typedef _PY_DICT_LIST_CURSOR _PY_SEARCH_CURSOR;

struct _PY_CAND_SEARCH_CONTEXT {
  u8 nListCapacity;      /* dictionaries of the level */
  u8 nListCount;         /* entries in the list */
  u8 nSeqCount;          /* entries in the sequence */
  u8 nUserSlot;          /* 255 when absent */
  u8 nBaseSlot;          /* 255 when absent */
  u8 nCoreSlot;          /* 255 when absent */
  u8 nDictCursor;        /* list or sequence position of the running search */
  u8 nRunMode;           /* mode of the running search; 255 none */
  u8 nRunEndNode;        /* end node of the running search; 255 none */
  u8 nWholeSpelling;     /* the running search lists candidates of keys spelt in full */
  u8 nInnerSweep;        /* then 1 once the readings without an inner partial syllable
                         ** are all delivered */
  u16 nAsnGroupCount;    /* completion groups */
  u16 nGroupCount;       /* groups of the running search */
  u32 nUserCursorsReady; /* 1: the user list cursors were set for this group list */
  u32 nGroupListBuilt;   /* 1 while a group list exists */
  u32 nQuotaB;           /* set by code 8 */
  u32 nQuotaA;           /* set by code 7 */
  u32 nRunKey;           /* caller's key of the running search */
  _KQ_DICT_REGISTRY *pRegistry;
  _PY_SEARCH_DICT *pList;        /* nListCapacity entries */
  _KQ_DICT_ITEM *pUserEntry;     /* 0x2000001, or null */
  _KQ_DICT_ITEM *pBaseEntry;     /* 0x1000001 */
  _KQ_DICT_ITEM *pCoreEntry;     /* 0x1000003 */
  _KQ_DICT_ITEM *pChaiziEntry;   /* 0x1000004, or null */
  _KQ_DICT_ITEM *pContactsEntry; /* 0x3000002, or null */
  u8 *pSeq;                      /* nListCapacity slots, right after the list */
  _PY_SPLIT_CONTEXT *pSplit;
  const _KQ_ENGINE_OPTION *pOption;
  u32 nContextMode;                         /* always 0 */
  u8 aWordNodeCursor[PY_SEARCH_WORD_NODES]; /* dictionary cursor per word node */
  _PY_SEARCH_GROUP aGroup[PY_SEARCH_GROUP_MAX];
  _PY_SEARCH_CURSOR aGroupCursor[PY_SEARCH_GROUP_MAX]; /* next phrase of each group */
  u8 aGraphInitialCount[PY_SEARCH_GROUP_MAX];          /* initial-only phrases the graph took per group */
  _PY_MATCH_RANGE aCachedRange[PY_SEARCH_GROUP_MAX];   /* match of each group's head */
  u32 aHeadScore[PY_SEARCH_GROUP_MAX];                 /* score of each cached head */
  u32 aHeadId[PY_SEARCH_GROUP_MAX];                    /* phrase id of each cached head */
  u8 aGroupDone[PY_SEARCH_GROUP_MAX];                  /* 1: no head left in this dictionary */
  u8 aGroupStream[PY_SEARCH_GROUP_MAX];                /* PY_GROUP_STREAM_* of each group */
  _PY_SEARCH_CURSOR aWordGroupCursor[PY_SEARCH_WORD_NODES]
                                    [PY_SEARCH_WORD_GROUPS]; /* nNode UNSET: not started */
  u32 aLengthFull[PY_SEARCH_LENGTH_MAX];                     /* [n-1]: phrases of n characters refused */
  u64 nLengthFullMask;                                       /* the same as bits */
  /* Completion and context searches (next to this module). */
  _PY_SEARCH_CURSOR aAsnCursor[PY_SEARCH_ASN_LENGTHS][PY_DICT_RW_GROUPS];
  _PY_SEARCH_ASN_GROUP aAsnGroup[PY_SEARCH_ASN_MAX];
  u32 aCoreAsnCursor[PY_SEARCH_ASN_MAX];
  u8 aGroupIdFlags[PY_DICT_PINYIN_GROUPS]; /* flags accumulated per group id while listing */
  u32 aGroupIdPartial[(PY_DICT_PINYIN_GROUPS + 31) / 32]; /* group ids some partial path reaches */
  u16 aTouchedGroupId[PY_SEARCH_GROUP_MAX];                 /* group ids whose flags the last listing set */
  u16 nTouchedGroupIds;                                     /* entries used; above the capacity: clear all */
  u32 nMemoStamp;                                           /* the running search's memo stamp */
  _PY_SEARCH_MEMO aMemo[PY_SEARCH_MEMO_SLOTS];              /* matches of the running search */
  /* Phrase codes (above) and what decodes them: lead letters 1..26. */
  u32 nLeadTablesReady;                                     /* 1 once the three tables below are made */
  u8 aSyllableLead[PY_PINYIN_ID_CAPACITY];                  /* lead letter value of a syllable; 0 none */
  u8 aSyllableRank[PY_PINYIN_ID_CAPACITY];                  /* its rank under that letter; NONE beyond */
  u16 aLeadSyllable[27][PY_SEARCH_LEAD_RANKS];              /* per lead letter: syllables by rank */
  u8 aLeadCount[27];
  u32 nLeadMaskReady;                                       /* running search: bit n, masks of lead n made */
  u64 aLeadUsable[27][PY_SEARCH_LEAD_RANKS / 64];           /* ranks that can end at its end node */
  u64 aLeadSolid[27][PY_SEARCH_LEAD_RANKS / 64];            /* ... as more than an initial */
  u64 aLeadWhole[27][PY_SEARCH_LEAD_RANKS / 64];            /* ... by more than a partial reading */
  u64 aLeadPartial[27][PY_SEARCH_LEAD_RANKS / 64];          /* ... by a partial reading */
  u8 aLeadScan[27][256]; /* per code: PY_SCAN_* bits to look closer, 0 to pass */
  /* Running search: per syllable that can end a phrase at its end node,
  ** the nodes where the character before it would have to end. */
  u64 aPrevReady[PY_PINYIN_ID_CAPACITY / 64];
  u64 aPrevNodes[PY_PINYIN_ID_CAPACITY];
  _PY_SEARCH_CODES aCodes[PY_SEARCH_CODE_DICTS];
  _PY_DICT_VIEW aSlotView[PY_SEARCH_SLOT_VIEWS]; /* phrase blocks per slot, taken with the list */
  /* The base state aLeastPair was made for (null: not made), with the
  ** images it held then: a list rebuilt over the same images keeps it. */
  const _PY_DICT_STATE *pLeastPairBase;
  const u8 *pLeastPairHead;
  const u8 *pLeastPairBigram;
  /* Last: read only where a group summary says it is filled, so it is not
  ** cleared with the rest at initialisation. */
  u8 aCode[PY_SEARCH_CODE_BYTES];
  /* The least stored pair weight into each base position, 0xFFFF when no
  ** pair leads there; made when the list is built (and by a graph search
  ** that finds it missing), read only while pLeastPairBase names the base. */
  u16 aLeastPair[PY_SEARCH_LEAST_PAIRS];
};

/* ---- Lifecycle and the search list ---- */

/* Bytes of the list buffer for the level's dictionaries. */
u32 PYCandSearch_GetInstanceSize(u32 level);
/* 1 when the buffer holds the level's list, the context mode is 0 and the
** registry holds base and core; the list is then built. */
u32 PYCandSearch_Initilize(_PY_CAND_SEARCH_CONTEXT *pCtx, _PY_SPLIT_CONTEXT *pSplit, u32 contextMode,
                           u32 level, void *pBuffer, u32 nBufferSize, _KQ_DICT_REGISTRY *pRegistry,
                           const _KQ_ENGINE_OPTION *pOption);
u32 PYCandSearch_ReadSystemDict(_PY_CAND_SEARCH_CONTEXT *pCtx);
/* 1 when the list was built with base and core. */
u32 PYCandSearch_UpdateFixedDict(_PY_CAND_SEARCH_CONTEXT *pCtx);
u32 PYCandSearch_UpdateUserDict(_PY_CAND_SEARCH_CONTEXT *pCtx);
void PYCandSearch_Reset(_PY_CAND_SEARCH_CONTEXT *pCtx);
void PYCandSearch_ResetSearch(_PY_CAND_SEARCH_CONTEXT *pCtx);
void PYCandSearch_ResetPyGroupRecord(_PY_CAND_SEARCH_CONTEXT *pCtx);
void PYCandSearch_ResetNodeWordRecord(_PY_CAND_SEARCH_CONTEXT *pCtx, u8 node);
void PYCandSearch_ResetWordRecord(_PY_CAND_SEARCH_CONTEXT *pCtx);
u32 PYCandSearch_IsWordNode(const _PY_CAND_SEARCH_CONTEXT *pCtx, u8 node, u16 *pIndex);
void PYCandSearch_Terminate(_PY_CAND_SEARCH_CONTEXT *pCtx);

_KQ_DICT_ITEM *PYCandSearch_FindDictByKQDict(_KQ_DICT_REGISTRY *pRegistry, u32 dictId);
u32 PYCandSearch_IsTrueIdDict(_KQ_DICT_REGISTRY *pRegistry, u16 index, u32 registeredId, u32 headerId);
_KQ_DICT_ITEM *PYCandSearch_FindDictByTrueDictId(_KQ_DICT_REGISTRY *pRegistry, u32 registeredId,
                                                 u32 headerId);
u8 PYCandSearch_GetDictSeq(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_SEARCH_DICT *pEntry);
const _PY_SEARCH_DICT *PYCandSearch_FindDict(const _PY_CAND_SEARCH_CONTEXT *pCtx, u32 dictId);
const _PY_SEARCH_DICT *PYCandSearch_GetFirstPyDict(const _PY_CAND_SEARCH_CONTEXT *pCtx);
/* 0xFFFFFFFF for a slot outside the list. */
u32 PYCandSearch_GetDictId(const _PY_CAND_SEARCH_CONTEXT *pCtx, u8 slot);

/* ---- Phrase search ---- */

/* Delivers up to count accepted phrases that end at endNode; returns how
** many this call delivered. The same mode, node and key resume the running
** search; anything else starts a new one. */
u16 PYCandSearch_Search(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u16 count, u8 endNode, u32 key,
                        PY_SEARCH_CALLBACK pfnCallback, void *pCallbackContext);
/* Appends the groups of the node after start entries, kind PY_GROUP_BACK or
** PY_GROUP_SJ; the new total (at most PY_SEARCH_GROUP_MAX). */
u16 PYCandSearch_GetPinyinGroupIdList(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u8 endNode,
                                      _PY_SEARCH_GROUP *pEntries, u16 start, u32 kind);
/* Accumulates a group's flags for a path of depth + 1 characters; 1 when
** the group is already listed for the kind or lies outside 1..18278. */
u32 PYCandSearch_IsPyGroupIdExist(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 group, u32 kind, u8 depth,
                                  const u8 *pLetterMarks, const u8 *pCorrectedMarks, u8 restricted);
u32 PYCandSearch_SearchPyDict(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u8 endNode, u8 slot,
                              PY_SEARCH_CALLBACK pfnCallback, void *pCallbackContext);
u32 PYCandSearch_SearchPyCatDict(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u8 endNode, u8 slot,
                                 PY_SEARCH_CALLBACK pfnCallback, void *pCallbackContext);
u32 PYCandSearch_SearchPyUserDict(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u8 endNode, u8 slot,
                                  PY_SEARCH_CALLBACK pfnCallback, void *pCallbackContext);

/* ---- Weights ----
** Costs on the base scale, lower is better. Sentinels: {0xff000001, 255}
** the sentence begin, {0xff000002, 255} the end. */

u32 PYCandSearch_GetPhraseWeight(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef);
u32 PYCandSearch_GetBigramWeight(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pPrev,
                                 const _PY_PHRASE_REF *pRef);
/* One phrase's side of its bigram costs, taken once when it is weighed
** after many predecessors: PYCandSearch_GetBigramWeightTo(prev, target) is
** PYCandSearch_GetBigramWeight(prev, ref). */
struct _PY_BIGRAM_TARGET {
  u32 nUnigram;   /* PYCandSearch_GetPhraseWeight of the phrase */
  u32 nBigramId;  /* the id its pairs are stored under; 0: none */
  u32 nBackoff;   /* the base's back-off cost */
  u32 nLeastPair; /* no stored pair into it weighs less; PY_BIGRAM_NONE: none leads to it */
  u32 nUnpaired;  /* its weight after a source without a pair into it */
};
void PYCandSearch_GetBigramTarget(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef,
                                  _PY_BIGRAM_TARGET *pTarget);
u32 PYCandSearch_GetBigramWeightTo(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pPrev,
                                   const _PY_BIGRAM_TARGET *pTarget);
/* A predecessor's side, taken once when many phrases are weighed after it:
** PYCandSearch_GetBigramWeightFrom(source(prev), target(ref)) is
** PYCandSearch_GetBigramWeight(prev, ref). It points into the base image. */
struct _PY_BIGRAM_SOURCE {
  const u32 *pSecond; /* its stored pairs' second ids; null: none */
  const u16 *pWeight;
  u32 nCount;
};
void PYCandSearch_GetBigramSource(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pPrev,
                                  _PY_BIGRAM_SOURCE *pSource);
/* Inline: the graph weighs pairs by the thousand. The mix is
** PYCandSearch_GetBigramWeight's, in the same double arithmetic. */
static inline u32 PYCandSearch_GetBigramWeightFrom(const _PY_CAND_SEARCH_CONTEXT *,
                                                   const _PY_BIGRAM_SOURCE *pSource,
                                                   const _PY_BIGRAM_TARGET *pTarget) {
  u32 b = pSource->pSecond && pTarget->nBigramId
              ? PYDict_FindBigramPair(pSource->pSecond, pSource->pWeight, pSource->nCount, pTarget->nBigramId)
              : PY_BIGRAM_NONE;
  if (b == PY_BIGRAM_NONE) return pTarget->nUnpaired;
  double v = 0.2 * pTarget->nUnigram + 0.8 * b;
  return v >= (double)(PY_COST_NONE - 1) ? PY_COST_NONE - 1 : (u32)v;
}
/* The least PYCandSearch_GetBigramWeightFrom gives the target after any
** source, in the same arithmetic: without a pair into it every source
** costs it the back-off mix. */
static inline u32 PYCandSearch_GetLeastBigramWeight(const _PY_BIGRAM_TARGET *pTarget) {
  if (!pTarget->nBigramId || pTarget->nLeastPair == PY_BIGRAM_NONE) return pTarget->nUnpaired;
  double v = 0.2 * pTarget->nUnigram + 0.8 * pTarget->nLeastPair;
  u32 paired = v >= (double)(PY_COST_NONE - 1) ? PY_COST_NONE - 1 : (u32)v;
  return paired < pTarget->nUnpaired ? paired : pTarget->nUnpaired;
}
/* Makes the table of least pair weights for the base the list holds, once
** per list; the graph calls it before it weighs pairs. Until then every
** target's least pair weight is 0. */
void PYCandSearch_PrepareLeastPairs(_PY_CAND_SEARCH_CONTEXT *pCtx);
u32 PYCandSearch_HasBigramWeight(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pPrev,
                                 const _PY_PHRASE_REF *pRef);
/* The stored value in the phrase's own dictionary: base cost, user weight,
** core, category or contacts frequency; 0 otherwise. */
u32 PYCandSearch_GetPhraseOriginalWeight(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef);
/* Negative when a is the better phrase of their common dictionary; 0 for
** phrases of different slots. */
i32 PYCandSearch_DictPhraseCompare(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pA,
                                   const _PY_PHRASE_REF *pB);
u32 PYCandSearch_GetUserWeight(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef);
u32 PYCandSearch_GetPhraseInputFreq(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef);
/* Looking a frequency up in a descending per-mille table: the comparison
** is 0 at the first entry not above the frequency and stores its index. */
struct _PY_SEARCH_PERMILLE {
  const u32 *pTable; /* 1000 entries, descending */
  u32 nCount;
  u32 nFound; /* written by the comparison that answers 0 */
};
/* pContext: a _PY_SEARCH_PERMILLE; pKey: the u32 frequency; pEntry: an
** entry of its table. */
int PYCandSearch_UniformCompare(void *pContext, const void *pKey, const void *pEntry);

/* ---- Phrase accessors ---- */

u8 PYCandSearch_GetPhraseLen(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef);
const u16 *PYCandSearch_GetPhraseDataPtr(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef);
/* Both of the above in one look-up: the text, null with *pLength 0. */
const u16 *PYCandSearch_GetPhraseText(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef,
                                      u8 *pLength);
/* Items of itemSize bytes, each starting with a _PY_PHRASE_REF. */
u32 PYCandSearch_IsRepeatPhrase(const _PY_CAND_SEARCH_CONTEXT *pCtx, const void *pItems, u16 count,
                                u32 itemSize, const _PY_PHRASE_REF *pRef);
u32 PYCandSearch_IsContactPhrase(const _PY_CAND_SEARCH_CONTEXT *pCtx, const u16 *ids, u8 length);
u32 PYCandSearch_IsCommonPhrase(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef);
/* 1 for a rare two-character word of the core (its frequency at most the
** common one) whose characters the base holds no pair of, or only a weak
** one (stored weight PY_SEARCH_WEAK_PAIR or more): a word that no count of
** the two read as neighbours supports (县宰, 逆号; 我门 and 妳好, whose
** characters the model pairs as rarely as 的肉 or 因你). */
u32 PYCandSearch_IsUnsupportedRareWord(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef);
u32 PYCandSearch_CorrectPhraseVisible(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pA,
                                      const _PY_PHRASE_REF *pB);
u32 PYCandSearch_IsPhraseDeleted(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef);
u32 PYCandSearch_IsPhraseDeletedByEncode(const _PY_CAND_SEARCH_CONTEXT *pCtx, const u16 *ids, u8 length);
/* The phrase's note key in the base (0: none); *pBaseId the same text's
** base phrase id, 0 when the base lacks it. */
u32 PYCandSearch_IsPhraseCrtPron(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef,
                                 u32 *pBaseId);
/* The text of a noted base phrase with the tone-marked syllable in
** parentheses after each character its note gives a tone; at most max
** units, never a character without its mark. 0 without a note. */
u8 PYCandSearch_GetCrtPronPhraseString(const _PY_CAND_SEARCH_CONTEXT *pCtx, const _PY_PHRASE_REF *pRef,
                                       u16 *out, u8 max);

/* ---- Context, completion and component searches ----
** One-shot searches for the ranking (PYCandSearchContext.cpp): each starts
** its cursors afresh. Missing dictionaries, an unknown previous phrase, an
** empty lattice or a maximum of 0 give 0 items. corrected 0 asks for items
** without corrected syllables, 1 for items with at least one. */

/* A completion: the phrase, how many of its characters the keys matched
** and the flags of that match. */
struct _PY_SEARCH_ASN_ITEM {
  _PY_PHRASE_REF stRef;
  u8 nMatched;
  u8 nFlags; /* PY_MATCH_RANGE_* */
};

#define PY_SEARCH_BIGRAM_CONTEXT_MAX 5u /* base successors kept before the cut */
#define PY_SEARCH_UNI_CONTEXT_MAX 2u    /* core continuations taken */
#define PY_SEARCH_CHAIZI_PART_CHAR 1u   /* the character a component spelling names */
#define PY_SEARCH_CHAIZI_PART_SPELL 2u  /* the component spelling itself */

u16 PYCandSearch_SearchSysBigContextItem(_PY_CAND_SEARCH_CONTEXT *pCtx, u8 endNode, const u16 *prev,
                                         u8 prevLength, _PY_PHRASE_REF *pRefs, _PY_MATCH_RANGE *pRanges,
                                         u16 max, u32 corrected);
/* *pFound: 1 when some continuation was taken, even if the gap rule then
** dropped it. */
u16 PYCandSearch_SearchSysUniContextItem(_PY_CAND_SEARCH_CONTEXT *pCtx, u8 endNode, const u16 *prev,
                                         u8 prevLength, _PY_PHRASE_REF *pRefs, _PY_MATCH_RANGE *pRanges,
                                         u32 *pFound, u16 max, u32 corrected);
u16 PYCandSearch_SearchUsrBigContextItem(_PY_CAND_SEARCH_CONTEXT *pCtx, u8 endNode, const u16 *prev,
                                         u8 prevLength, _PY_PHRASE_REF *pRefs, _PY_MATCH_RANGE *pRanges,
                                         u16 max, u32 corrected);
u16 PYCandSearch_SearchUsrUniContextItem(_PY_CAND_SEARCH_CONTEXT *pCtx, u8 endNode, const u16 *prev,
                                         u8 prevLength, _PY_PHRASE_REF *pRefs, _PY_MATCH_RANGE *pRanges,
                                         u16 max, u32 corrected);

/* Completions ending their matched part at endNode: user ones first, then
** core ones; letters 0 for Pinyin phrases, 1 for letter phrases. */
u16 PYCandSearch_SearchWordAsn(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 max, u8 endNode, _PY_SEARCH_ASN_ITEM *pItems,
                               u32 letters);
/* The user groups and the core start groups to read, at most max (and at
** most PY_SEARCH_ASN_MAX), duplicates dropped. */
u16 PYCandSearch_GetRwSearchItems(_PY_CAND_SEARCH_CONTEXT *pCtx, _PY_SEARCH_ASN_GROUP *pGroups, u16 max,
                                  u32 letters);
u16 PYCandSearch_GetRw2SearchItems(_PY_CAND_SEARCH_CONTEXT *pCtx, _PY_SEARCH_ASN_GROUP *pGroups, u16 max,
                                   u32 letters);
u16 PYCandSearch_SearchUserWordAsn(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 max, u8 endNode,
                                   const _PY_SEARCH_ASN_GROUP *pGroups, u16 groupCount,
                                   _PY_SEARCH_ASN_ITEM *pItems, u32 letters);
/* Writes from pItems[first] on; max counts the whole array, so at most
** max - first items are written. Returns first + the items written. */
u16 PYCandSearch_SearchPhraseWordAsn(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 max, u8 endNode,
                                     const _PY_SEARCH_ASN_GROUP *pGroups, u16 groupCount,
                                     _PY_SEARCH_ASN_ITEM *pItems, u16 first, u32 letters);
u32 PYCandSearch_IsNeedAddRwPinyinId(const _PY_SEARCH_ASN_GROUP *pGroups, u16 count, u16 group);

/* Component spellings that match the keys up to endNode, as {phrase id,
** slot 255} refs into the component dictionary. */
u16 PYCandSearch_SearchChaizi(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 max, u8 endNode, _PY_PHRASE_REF *pRefs);
u8 PYCandSearch_GetChaiziPhraseLen(const _PY_CAND_SEARCH_CONTEXT *pCtx, u32 phraseId, u8 part);
const u16 *PYCandSearch_GetChaiziPhraseDataPtr(const _PY_CAND_SEARCH_CONTEXT *pCtx, u32 phraseId, u8 part);

/* ---- User dictionary ---- */

/* The user phrase id the insertion recorded, 0xFFFFFFFF on failure. */
u32 PYCandSearch_InsertByEncode(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 flags, const u16 *ids, u8 length,
                                u32 weight);
u32 PYCandSearch_Insert(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 flags, const u16 *text, u8 length,
                        const u16 *pinyin, u16 pinyinLength, u32 weight);
u32 PYCandSearch_RollbackLastInsert(_PY_CAND_SEARCH_CONTEXT *pCtx);
u32 PYCandSearch_Delete(_PY_CAND_SEARCH_CONTEXT *pCtx, const u16 *text, u8 length, const u16 *pinyin,
                        u16 pinyinLength);
u32 PYCandSearch_FindUsrPhraseId(_PY_CAND_SEARCH_CONTEXT *pCtx, const u16 *ids, u8 length);
u32 PYCandSearch_AddContextPhrase(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 previousId, u32 id);

#endif
