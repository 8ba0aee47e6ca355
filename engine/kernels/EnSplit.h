/*
** English splitter: the candidates of one typed string. It runs the
** corrected whole-string search, splits a string typed without spaces into
** sentences of several words (a best-first search over the words that
** start at every position, guided by exact remaining costs), and merges the
** user's words, the whole-string words and the sentences into the owner's
** candidate list, the typed string always first.
**
** The owner (the English kernel) holds the dictionaries, the trie search,
** the corrector and the candidate array, and hands them over in an
** _EN_SPLIT_OWNER record; the splitter reads them and owns none. Any of the
** dictionaries may be missing: the typed string is then the only candidate.
**
** Positions: the text is at most EN_SPLIT_TEXT_MAX keys; every search looks
** at no more than EN_CORRECT_TEXT_MAX of them. A word of a start's list is
** at most EN_SPLIT_WORD_MAX long, so the length map of 32 entries holds
** every length; a word may end past the typed text (a completion), and such
** ends are never used as an index: their remaining cost is computed and
** their visits count at the end of the text.
**
** Memory: EnSplit_GetInstanceSize(level) bytes, 8-aligned, the _EN_SPLIT
** record followed by the sentence heap's items and the sentence history,
** both sized by the level's longest input. Nothing is allocated. One thread
** per instance.
*/
#ifndef ENSPLIT_H
#define ENSPLIT_H

#include "EnCorrector.h"
#include "EnDATOperator.h"
#include "EnDict.h"
#include "EnHeap.h"
#include "KQCand.h"
#include "KQTypes.h"

#define EN_SPLIT_TEXT_MAX 63u      /* keys stored */
#define EN_SPLIT_POSITIONS 64u     /* start positions and ends inside the text */
#define EN_SPLIT_WORD_MAX 31u      /* longest word of a start's list */
#define EN_SPLIT_LENGTHS 32u       /* entries of a start's length map */
#define EN_SPLIT_START_WORDS 63u   /* words kept per start */
#define EN_SPLIT_WHOLE_MAX 256u    /* whole-string results kept */
#define EN_SPLIT_USER_MAX 32u      /* user words looked at */
#define EN_SPLIT_COMPLETE_MAX 256u /* complete sentences kept, at most */
#define EN_SPLIT_COST_MAX 2999u    /* dearer sentences end the search */
#define EN_SPLIT_VISITS 7u         /* expansions per position */
#define EN_SPLIT_GOOD_WORDS 5u     /* this many whole-string words ... */
#define EN_SPLIT_GOOD_COST 300u    /* ... the best below this: no split */
#define EN_SPLIT_WORD_PENALTY 50u  /* every word of a sentence after its first */
#define EN_SPLIT_GROW 5u           /* sentences grown when the list is used up */
#define EN_SPLIT_UNREACHED 0xFFFFFFFFu

/* Kinds of a candidate item. */
#define EN_KIND_USER 1u     /* id: user word id */
#define EN_KIND_WORD 2u     /* id: trie node */
#define EN_KIND_SENTENCE 3u /* id: sentence history index */
#define EN_KIND_TYPED 4u    /* id: the trie node of the typed text, or 0 */
#define EN_KIND_FOLLOW 5u   /* id: trie node; value: pair cost */

/* Keyboard schemes. */
#define EN_SCHEME_KEYPAD 1u
#define EN_SCHEME_KEYBOARD 2u

/* One candidate of the owner's array. */
struct _EN_CAND_ITEM {
  u32 nKind;
  u32 nId;
  u32 nValue;
};
static_assert(sizeof(_EN_CAND_ITEM) == 12, "candidate item");

/* What the owner lends the splitter; every pointer but pCand may be null. */
struct _EN_SPLIT_OWNER {
  _EN_DAT_OPERATOR *pOp;          /* the trie search */
  _EN_CORRECTOR *pCorr;           /* the corrected search over pOp */
  _EN_USER_DICT *pUser;           /* the user's words and blacklist */
  const _EN_BIGRAM_DICT *pBigram; /* word pairs */
  _KQ_CAND *pCand;                /* _EN_CAND_ITEM records */
  u32 nScheme;                    /* EN_SCHEME_* */
  u32 nReserved;
};

/* A sentence, in the heap and in the history: its last word is word
** nWord of the list of start nStart; nParent is the history index of the
** sentence before that word (0: none). */
struct _EN_SENTENCE {
  u32 nParent;
  u16 nStart;
  u16 nWord;
  u32 nCost;
};
static_assert(sizeof(_EN_SENTENCE) == 12, "sentence entry");

/* One start position's words: sorted by length, then cost. */
struct _EN_SPLIT_START {
  _EN_RESULT aWords[EN_SPLIT_START_WORDS + 2]; /* + 2: the search heap's own slots */
  u8 aLengthMap[EN_SPLIT_LENGTHS];             /* entry e: first word longer than e */
  u8 nCount;
  u8 nLongest; /* longest word length, 0 for none */
  u8 aReserved[6];
};

struct _EN_SPLIT {
  const _EN_SPLIT_OWNER *pOwner;
  _EN_USER_RESULT aUser[EN_SPLIT_USER_MAX]; /* user search results */
  u32 nUser;                                /* their count */
  u32 bUserDone;                            /* searched for this text */
  u8 aText[EN_SPLIT_TEXT_MAX + 1];          /* the typed text, 0 behind it */
  u8 aAttrs[EN_SPLIT_TEXT_MAX + 1];         /* per key; EN_KEY_FIXED: settled */
  u32 nLength;
  _EN_RESULT aWhole[EN_SPLIT_WHOLE_MAX + 2]; /* whole-string results, cheapest first */
  u32 nWhole;
  _EN_SPLIT_START aStarts[EN_SPLIT_POSITIONS];
  _EN_HEAP stHeap;        /* the sentences to grow, best first */
  _EN_SENTENCE *pHistory; /* entry 0: the empty sentence */
  u32 nHistoryMax;
  u32 nHistory;
  u32 aComplete[EN_SPLIT_COMPLETE_MAX]; /* history indexes, by cost */
  u32 nCompleteMax;
  u32 nComplete;
  u32 nNodes;                      /* length + 1 */
  u32 aDist[EN_SPLIT_POSITIONS];   /* remaining cost from a position */
  u16 aVisits[EN_SPLIT_POSITIONS]; /* expansions per position */
  u32 nCase;                       /* case class of the text */
  u32 bDone;                       /* no more sentence search */
  u32 bSplit;                      /* sentences were searched for */
  u32 bDotAt;                      /* the text holds '.' or '@' */
  u16 nWholeTaken;                 /* merged so far */
  u16 nSentTaken;
  u16 nUserTaken;
  u8 nFixed; /* keys before it are settled */
  u8 aReserved[1];
};

/* ---- Lifecycle ---- */

u32 EnSplit_GetInstanceSize(u32 level);
/* Null for null memory or owner, or memory below the level's size. */
_EN_SPLIT *EnSplit_Initialize(void *pMemory, u32 size, u32 level, const _EN_SPLIT_OWNER *pOwner);
/* Length 0, results cleared, sentence search done. */
void EnSplit_Reset(_EN_SPLIT *pSplit);

/* ---- Searching ---- */

/* The case class (EN_CASE_*) of a string. */
u32 EnSplit_GetStringCase(const u8 *text, u32 length);
/* Full search of the text (at most EN_SPLIT_TEXT_MAX keys stored); attrs
** may be null. The steps of all walks, saturating. */
u32 EnSplit_Search(_EN_SPLIT *pSplit, const u8 *text, const u8 *attrs, u32 length);
/* Stores the text without searching: only the typed text will be offered. */
void EnSplit_SetInputStringWithoutSearch(_EN_SPLIT *pSplit, const u8 *text, u32 length);
/* Remaining cost from each position, filled by the search. */
void EnSplit_Djikstra(_EN_SPLIT *pSplit);
/* Grows the sentence search until k more sentences are complete; the
** number completed. */
u32 EnSplit_ExtendSentenceResuilt(_EN_SPLIT *pSplit, u32 k);

/* ---- Candidates ---- */

/* Appends up to n more candidates to the owner's array (the typed string
** first when it is empty); the number appended. */
u16 EnSplit_PrepareItems(_EN_SPLIT *pSplit, u16 n);
/* Appends one item by the repeat rules; 1 when it was appended. */
u32 EnSplit_Cand_AppendItem(_EN_SPLIT *pSplit, const _EN_CAND_ITEM *pItem);
/* The text of an item into pOut, at most max - 1 bytes and a 0; the length. */
u8 EnSplit_GetPhrase(const _EN_SPLIT *pSplit, u32 kind, u32 id, u8 *pOut, u8 max);
/* A complete sentence's words joined by single spaces (not case-adapted). */
u8 EnSplit_GetSentencePhraseString(const _EN_SPLIT *pSplit, u32 index, u8 *pOut, u8 max);
/* The trie node of a sentence's last word, 0 for a bad index. */
u32 EnSplit_GetSentenceLastWordId(const _EN_SPLIT *pSplit, u32 index);
/* Following words are shown in small letters. */
void EnSplit_Asn_Prepare(_EN_SPLIT *pSplit);

#endif
