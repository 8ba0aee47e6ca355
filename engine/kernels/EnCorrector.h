/*
** English corrector: the weighted alternatives of each typed character and
** the corrected search, which walks the word trie (EnDATOperator) over the
** typed string and over its edited variants: a letter put in, an
** apostrophe put in, two neighbours swapped, a letter taken out. Also the
** search for keys typed on a phone keypad.
**
** Costs: a typed letter read as another comes from the system dictionary's
** correction data (EnDictLayout.h) or from the keyboard: a key beside it on
** its row costs 120, one touching it above or below 180. The other case of
** a letter costs by the case class of the typed string: 0 all capitals, 1
** lower case, 2 first letter capital and no other, 3 first letter small
** and capitals later, 4 first letter capital and several capitals.
**
** Input is untrusted in content and length: every variant is built over at
** most EN_CORRECT_TEXT_MAX characters (one more with a character put in),
** so no list passes the buffer and no walk the walk's stack. The fixed
** position P is the count of leading keys the user settled: no correction
** changes, moves or puts anything between keys before it.
**
** Memory: EnCorrector_GetInstanceSize bytes of the owner's block, 8-aligned:
**
**   0      8      the trie operator the searches walk with
**   8      8      the correction data (EN_CORRECTION_SIZE bytes), or null
**   16     8      items used, reserved
**   24     16672  the lists: the search input (24), a pointer (8) and a
**                 count (1) per position, then the items
**
** The lists are rebuilt for every variant; the last search input stays
** valid until the next call. Points into the correction data and at the
** operator; owns neither. One thread per instance.
*/
#ifndef ENCORRECTOR_H
#define ENCORRECTOR_H

#include "EnDATOperator.h"
#include "KQTypes.h"

#define EN_CORRECTOR_SIZE 16696u
#define EN_CORRECTOR_BUFFER_SIZE 16672u
#define EN_CORRECT_TEXT_MAX 31u                         /* characters a search looks at */
#define EN_CORRECT_POSITIONS (EN_CORRECT_TEXT_MAX + 1u) /* a variant with one character put in */

/* Flags of the corrected search. */
#define EN_CORRECT_SUBSTITUTE 1u  /* the correction data's substitution costs */
#define EN_CORRECT_INSERT 2u      /* a missing letter */
#define EN_CORRECT_DELETE 4u      /* an extra letter */
#define EN_CORRECT_NEIGHBOUR 16u  /* keyboard neighbours */
#define EN_CORRECT_CASE_ONLY 32u  /* alone: each letter and its other case, no substitutions */
#define EN_CORRECT_APOSTROPHE 64u /* a missing apostrophe */
#define EN_CORRECT_SWAP 128u      /* two neighbours swapped */
#define EN_CORRECT_ALL 65535u     /* what the splitter passes */

/* Case classes of a typed string. */
#define EN_CASE_UPPER 0u
#define EN_CASE_LOWER 1u
#define EN_CASE_TITLE 2u
#define EN_CASE_MIXED_SMALL 3u
#define EN_CASE_MIXED_CAPITAL 4u

/* Key attributes of the keypad search. */
#define EN_KEY_FIXED 1u        /* settled by the user */
#define EN_KEY_KEYPAD 2u       /* a digit stands for its letters */
#define EN_KEY_KEYPAD_UPPER 4u /* ... and they are capitals */

struct _EN_CORRECTOR_LISTS {
  _EN_SEARCH_INPUT stInput;                          /* what the walk reads */
  const _EN_ALT_ITEM *apItems[EN_CORRECT_POSITIONS]; /* per position its first item */
  u8 aCounts[EN_CORRECT_POSITIONS];                  /* per position its item count */
  _EN_ALT_ITEM aItems[2045];                         /* the lists one after another */
};
static_assert(sizeof(_EN_CORRECTOR_LISTS) == EN_CORRECTOR_BUFFER_SIZE, "the lists fill the buffer");
/* A letter lists itself, its other case and at most the 25 other letters. */
static_assert(EN_CORRECT_POSITIONS * 27u <= sizeof(((_EN_CORRECTOR_LISTS *)nullptr)->aItems) / 8u,
              "every position's longest list fits");

struct _EN_CORRECTOR {
  _EN_DAT_OPERATOR *pOperator; /* the owner's trie search */
  const u8 *pCorrection;       /* EN_CORRECTION_SIZE bytes, or null */
  u32 nItems;                  /* items of the lists in use */
  u32 nReserved;
  _EN_CORRECTOR_LISTS stLists;
};
static_assert(sizeof(_EN_CORRECTOR) == EN_CORRECTOR_SIZE, "the instance size the kernel reserves");

/* ---- Lifecycle ---- */

u32 EnCorrector_GetInstanceSize(void);
u32 EnCorrector_GetItemBufferSize(void);
/* Null for null memory; else a corrector that walks with the owner's
** operator and has no correction data. */
_EN_CORRECTOR *EnCorrector_Initialize(void *pMemory, _EN_DAT_OPERATOR *pOwner);
/* Binds the correction data (null: keyboard neighbours only, no letters
** put in or taken out). */
void EnCorrector_AddDictData(_EN_CORRECTOR *pCorr, const u8 *pCorrection);

/* The keyboard neighbour table: 26 rows of 26, row = typed letter, column =
** the letter of the word; 2 beside it on its row, 1 touching it above or
** below, 0 otherwise. */
const u8 *EnCorrector_GetTypeCorData(void);

/* ---- Searches ---- */

/* The alternatives of the first EN_CORRECT_POSITIONS listed characters of
** the text (a 0 ends it; characters without a code are left out), the
** first listed one paying firstCost. Null for a null corrector or text. */
const _EN_SEARCH_INPUT *EnCorretor_GetSearchItem(_EN_CORRECTOR *pCorr, const u8 *text, u8 length, u32 flags,
                                                 u32 caseClass, u8 firstCost);

/* Empties the heap and fills it with the cheapest words for the text and
** its variants (flags above); the steps of all walks, saturating. 0 when
** the text is empty or starts with neither a letter nor '@'. */
u32 EnCorretor_SearchString(_EN_CORRECTOR *pCorr, const u8 *text, u8 length, u32 flags, u8 fixedPos, u32 mode,
                            u8 tag, u8 minDepth, u32 caseClass, _EN_HEAP *pHeap);

/* The same for keypad keys: a digit whose attribute has EN_KEY_KEYPAD
** stands for its letters, other keys for themselves and their other case.
** attrs may be null. */
u32 EnCorretor_DigitSearchString(_EN_CORRECTOR *pCorr, const u8 *keys, const u8 *attrs, u8 length, u32 mode,
                                 u8 tag, u8 minDepth, u32 caseClass, _EN_HEAP *pHeap);

#endif
