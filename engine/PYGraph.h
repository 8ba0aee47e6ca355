/*
** The sentence graph: the best chain of dictionary phrases over the keys
** still to be converted.
**
** PYGraph keeps one node per key. A node holds the phrases that end at its
** key (found by the phrase search in graph mode, plus the key taken as
** itself), each with the lowest path cost that reaches it from the sentence
** start and the predecessor that gives it: a dynamic programme over unigram
** and bigram costs (PYCandSearch weights) with the lattice's penalties for
** initials, partial, corrected and letter phrases. Each item keeps two
** paths: the plain one, without corrected syllables, and the corrected one,
** holding exactly one phrase with corrected syllables. Generation gives the
** best plain sentence and, with corrections on, the best corrected one when
** it is close enough and looks reliable; when none is kept, the second slot
** holds the cheapest plain sentence of another text that differs from the
** best at one segment boundary, when it is close enough. Nodes are refilled
** only from the first one whose lattice, start or left context changed.
**
** Callers: the Pinyin kernel (it owns the context and hands over the node
** buffer) and the ranking, which shows the sentences. Owns nothing; points
** into the kernel's split and search contexts and the node buffer, all valid
** until Terminate.
**
** Memory, in the caller's buffer of PYGraph_GetInstanceSize(level) bytes,
** 8-aligned; node capacity = size / (depth x 20 + 32), at most 64:
**
**   _PY_GRAPH_NODE[capacity]            24 bytes each
**   _PY_GRAPH_ITEM[capacity][depth]     20 bytes each, node k's at k x depth
**
** Invariants: a node's item count never exceeds the depth, and its class
** counts their quotas; nodes below next node to build hold the items of the
** lattice, start and left context as they are now; a sentence names items
** of the last generation only.
**
** Costs are u32 on the search's scale; PY_COST_NONE marks a path that does
** not exist, and sums with it stay none (never wrap into a cheap path).
**
** Threads: one thread per context.
*/
#ifndef PYGRAPH_H
#define PYGRAPH_H

#include "KQTypes.h"
#include "PYCandSearch.h"
#include "PYSplit.h"

#define PY_GRAPH_CLASSES 5u /* length classes 0..4, 4 for four or more characters */
#define PY_GRAPH_SENTENCES 2u
#define PY_GRAPH_SEGMENT_MAX 64u
#define PY_GRAPH_TEXT_KEPT 128u /* code units of a sentence's kept text (64 characters, any of them a pair) */
#define PY_GRAPH_TEXT_NONE 255u /* a kept length: not kept, made at each read */
#define PY_GRAPH_DEPTH_MAX 32u /* most items of one class */
#define PY_GRAPH_ITEM_NONE 255u
#define PY_GRAPH_KEY_ITEM 0xFFFFFFFFu /* phrase id of a key taken as itself (slot 255) */

/* Costs of the graph beyond the search's. */
#define PY_GRAPH_COST_LETTER 11510u      /* a phrase of letters */
#define PY_GRAPH_COST_INITIAL_SP 11510u  /* an initial-only syllable under shuangpin */
#define PY_GRAPH_COST_LONG_LETTER 1200u  /* taken off per character of a letter phrase of 5 or more */
#define PY_GRAPH_CORRECTED_MARGIN 11510u /* a corrected sentence may cost this much more */
#define PY_GRAPH_SECOND_MARGIN 6000u     /* and a second plain sentence this much */
#define PY_GRAPH_RELIABLE_PLAIN 24500u   /* average cost per segment below which a sentence is reliable */
#define PY_GRAPH_RELIABLE_CORRECTED 31999u
/* A partial syllable that more keys follow, where those keys are spelt in
** full up to the phrase's end: they spell a complete syllable (yi in
** yihang), not the start of a longer one (yin), so the longer reading must
** lose to the full one unless the user clearly abbreviates. */
#define PY_GRAPH_COST_INNER_PARTIAL 17265u
/* The same partial syllable ending the keys: a second partial cost. */
#define PY_GRAPH_COST_LAST_PARTIAL 8632u
/* Set in an item's partial count when its last syllable is partial: the
** inner cost then falls due when another phrase follows, the last one when
** the sentence ends there. */
#define PY_GRAPH_PARTIAL_LAST 0x80u
/* Set there too when the phrase takes only predecessors whose last syllable
** matches the corrected reading at their node. */
#define PY_GRAPH_RESTRICTED 0x40u

struct _PY_GRAPH_ITEM {
  u32 nPhraseId;    /* PY_GRAPH_KEY_ITEM: the key itself */
  u32 nPlainCost;   /* best path without corrections; PY_COST_NONE none */
  u32 nCortCost;    /* best path with one corrected phrase; PY_COST_NONE none */
  u8 nPrevNode;     /* node before the phrase (back skip); 255 before key 0 */
  u8 nPlainPrev;    /* best plain predecessor at that node; 255 none */
  u8 nCortPrevNode; /* the same node, for the corrected path */
  u8 nCortPrev;     /* best corrected predecessor; 255 none */
  u8 nSlot;         /* search slot; 255 for the key */
  u8 nInitialCount; /* initial-only syllables */
  u8 nCortCount;    /* corrected syllables */
  u8 nPartialCount; /* partial syllables, | PY_GRAPH_PARTIAL_LAST | PY_GRAPH_RESTRICTED */
};
static_assert(sizeof(_PY_GRAPH_ITEM) == 20, "20-byte items");

struct _PY_GRAPH_NODE {
  _PY_GRAPH_ITEM *pItem;                 /* depth entries */
  u8 aClassCount[PY_GRAPH_CLASSES];      /* items per length class */
  u8 aRestrictedCount[PY_GRAPH_CLASSES]; /* items whose match mask has 0x10 or 0x20 */
  u8 aCortCount[PY_GRAPH_CLASSES];       /* items with corrected syllables */
  u8 aPartialCount[PY_GRAPH_CLASSES];    /* items read through a partial syllable of keys spelt whole */
  u8 nItemCount;
};
static_assert(sizeof(_PY_GRAPH_NODE) <= 32, "a node's share of the buffer");

struct _PY_SENTENCE {
  u8 aNode[PY_GRAPH_SEGMENT_MAX]; /* per segment, last first: its node */
  u8 aItem[PY_GRAPH_SEGMENT_MAX]; /* per segment, last first: its item at that node */
  u32 nCost;
  u8 nSegCount;
  u8 nLength;       /* characters */
  u8 nCortCount;    /* corrected syllables */
  u8 nInitialCount; /* initial-only syllables */
};

struct _PY_GRAPH_CONTEXT {
  _PY_SPLIT_CONTEXT *pSplit;
  _PY_CAND_SEARCH_CONTEXT *pSearch;
  _PY_GRAPH_NODE *pNodes;
  _PY_SENTENCE aSentence[PY_GRAPH_SENTENCES]; /* the best, then the corrected or the second plain one */
  u8 nHasPrePhrase; /* 1: a committed phrase precedes (the first phrase pays its unigram) */
  u8 nNodeCapacity;
  u8 nDepth;         /* most items per node */
  u8 nNextNode;      /* nodes from here on are refilled by the next generation */
  u8 nStart;         /* first key of the sentence */
  u8 nEnd;           /* key after its last key */
  u8 nSentenceCount; /* 0..2, of the last generation */
  u8 aQuota[PY_GRAPH_CLASSES];
  /* Per node, each item's bigram side as a predecessor, looked up once for
  ** every phrase weighed after it; valid for the first aSourceCount items
  ** until the node is filled again. */
  u8 aSourceCount[PY_SPLIT_KEY_MAX];
  _PY_BIGRAM_SOURCE aSource[PY_SPLIT_KEY_MAX][PY_GRAPH_DEPTH_MAX];
  /* Per node, a digest of each item's text, written as the item is added,
  ** so that the duplicate test compares texts only when digests agree. */
  u32 aTextDigest[PY_SPLIT_KEY_MAX][PY_GRAPH_DEPTH_MAX];
  u8 aTextLength[PY_SPLIT_KEY_MAX][PY_GRAPH_DEPTH_MAX];
  /* Per node, its items by plain and by corrected path cost (ties by
  ** index), made on first use after the node is filled, so that a phrase
  ** weighs its cheapest predecessors first and stops at those it cannot
  ** gain from. */
  u8 aOrderReady[PY_SPLIT_KEY_MAX];
  u8 aOrder[PY_SPLIT_KEY_MAX][2][PY_GRAPH_DEPTH_MAX];
  /* Each sentence's encode ids and text, made once per generation: the
  ** ranking reads them a dozen times a list. */
  u16 aKeptData[PY_GRAPH_SENTENCES][PY_GRAPH_TEXT_KEPT];
  u16 aKeptText[PY_GRAPH_SENTENCES][PY_GRAPH_TEXT_KEPT];
  u8 aKeptDataLength[PY_GRAPH_SENTENCES]; /* PY_GRAPH_TEXT_NONE: not kept */
  u8 aKeptTextLength[PY_GRAPH_SENTENCES];
  u8 nWholeSpelling; /* while a node fills: the keys up to it are spelt in full */
};

u32 PYGraph_GetInstanceSize(u32 level);
/* 1 when split, search and a buffer for at least one node are given. */
u32 PYGraph_Initialize(_PY_GRAPH_CONTEXT *pGraph, _PY_SPLIT_CONTEXT *pSplit, _PY_CAND_SEARCH_CONTEXT *pSearch,
                       u32 level, void *pBuffer, u32 nBufferSize);
void PYGraph_Reset(_PY_GRAPH_CONTEXT *pGraph);
void PYGraph_Terminate(_PY_GRAPH_CONTEXT *pGraph);
void PYGraph_SetPrePhrase(_PY_GRAPH_CONTEXT *pGraph, u64 prePhrase, u32 present);
/* Sets the sentence's keys [start, end); nodes from the lowest of the old
** and new start and the lattice's first changed node are refilled. */
void PYGraph_Build(_PY_GRAPH_CONTEXT *pGraph, u8 start, u8 end);
/* Fills the nodes and makes the sentences; their count. */
u8 PYGraph_Generate(_PY_GRAPH_CONTEXT *pGraph);

u8 PYGraph_GetSentenceTotal(const _PY_GRAPH_CONTEXT *pGraph);
u32 PYGraph_GetSentenceWeight(const _PY_GRAPH_CONTEXT *pGraph, u8 i);
u8 PYGraph_GetSentenceLen(const _PY_GRAPH_CONTEXT *pGraph, u8 i);
u8 PYGraph_GetSentenceCortpinNum(const _PY_GRAPH_CONTEXT *pGraph, u8 i);
u8 PYGraph_GetSentenceSegNum(const _PY_GRAPH_CONTEXT *pGraph, u8 i);
u32 PYGraph_IsReliableSentence(const _PY_GRAPH_CONTEXT *pGraph, u8 i);
/* Encode ids, UTF-16 text, and text with "'" between segments: at most max
** units; the count written. */
u8 PYGraph_GetSentenceData(const _PY_GRAPH_CONTEXT *pGraph, u8 i, u16 *out, u8 max);
u8 PYGraph_GetSentence(const _PY_GRAPH_CONTEXT *pGraph, u8 i, u16 *out, u8 max);
u8 PYGraph_GetSentenceEx(const _PY_GRAPH_CONTEXT *pGraph, u8 i, u16 *out, u8 max);
/* Key range of every character, first to last; 0 when the sentence is
** longer than max or a phrase no longer matches. */
u8 PYGraph_GetItemMatchRange(const _PY_GRAPH_CONTEXT *pGraph, u8 i, _PY_CHAR_RANGE *pRanges, u8 max);
i32 PYGraph_SentenceCompare(const _PY_GRAPH_CONTEXT *pGraph, u8 a, u8 b);

#endif
