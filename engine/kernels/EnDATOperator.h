/*
** English trie search: exact lookups in the system word trie (EnDict,
** layout in EnDictLayout.h) and the walk that finds the cheapest words for
** a list of weighted alternative characters per typed position.
**
** EnCorrector builds the alternative lists, for the typed string and for
** its edited variants, and runs this walk over each; the English splitter
** calls both. Results go to a bounded heap (EnHeap) of _EN_RESULT items
** ordered by cost, the dearest at the root: once the heap is full, a
** subtree whose cheapest word cannot beat the root is passed over and a
** word that does displaces it.
**
** The walk is depth-first with its own stack of EN_WALK_DEPTH levels in
** fixed arrays on the C stack: no recursion, no allocation. It trusts
** nothing in the node array it is given: every child is checked against
** the node count before it is read, so even an array that did not pass
** EnDict_CheckSystem keeps every read inside it.
**
** Search modes: 0 whole words of the typed string (completions pay more the
** longer they run past it), 2 words a sentence splits into (every prefix
** of the typed string from the minimum depth on counts, mode-2 costs), any
** other (1; 3, the splitter's mode for a text holding '.' or '@') whole
** words at their plain cost.
**
** Memory: EnDATOperator_GetInstanceSize bytes of the owner's block,
** 8-aligned. Points into the trie's node array and at the result heap;
** owns neither. One thread per instance.
*/
#ifndef ENDATOPERATOR_H
#define ENDATOPERATOR_H

#include "EnDictLayout.h"
#include "EnHeap.h"
#include "KQTypes.h"

#define EN_DAT_OPERATOR_SIZE 32u
#define EN_WALK_DEPTH 64u /* levels of the walk's stack: the longest word it can reach */

#define EN_SEARCH_MODE_WORD 0u    /* whole words; completions pay for their length */
#define EN_SEARCH_MODE_PLAIN 1u   /* whole words at their cost */
#define EN_SEARCH_MODE_SPLIT 2u   /* prefixes of the typed string, mode-2 costs */
#define EN_SEARCH_MODE_ADDRESS 3u /* text with '.' or '@': walked as mode 1 */

#define EN_STEPS_MAX 0xFFFFFFFFu /* the step count saturates here */

/* One alternative character of a typed position. */
struct _EN_ALT_ITEM {
  u32 nCost; /* added to the path when the walk takes it */
  u8 nCode;  /* character code, EnDictLayout.h */
  u8 aReserved[3];
};
static_assert(sizeof(_EN_ALT_ITEM) == 8, "alternative item");

/* The walk's input: per typed position a list of alternatives, ascending by
** code. */
struct _EN_SEARCH_INPUT {
  u64 nLength;                        /* positions L, at most EN_WALK_DEPTH */
  const u8 *pCounts;                  /* L item counts */
  const _EN_ALT_ITEM *const *ppItems; /* L lists */
};
static_assert(sizeof(_EN_SEARCH_INPUT) == 24, "search input");

/* One word found. */
struct _EN_RESULT {
  u32 nCost; /* lower is better */
  u32 nNode; /* trie node of the word */
  u8 nTag;   /* the caller's value: the start position of a split search */
  u8 nEnd;   /* position in the typed string the word ends at */
  u8 aReserved[2];
};
static_assert(sizeof(_EN_RESULT) == 12, "result record");

struct _EN_DAT_OPERATOR {
  void *pOwner;               /* the kernel */
  const _EN_DAT_NODE *pNodes; /* the trie's node array, or null */
  u32 nNodes;                 /* nodes in it */
  u32 nReserved;
  _EN_HEAP *pHeap; /* results go here; items are _EN_RESULT */
};
static_assert(sizeof(_EN_DAT_OPERATOR) == EN_DAT_OPERATOR_SIZE, "the instance size the kernel reserves");

/* ---- Lifecycle ---- */

u32 EnDATOperator_GetInstanceSize(void);
/* Null for null memory; else an operator with no trie and no heap. */
_EN_DAT_OPERATOR *EnDATOperator_Initialize(void *pMemory, void *pOwner);
/* Binds the trie (null or fewer than two nodes: no trie). */
void EnDATOperator_AddSystemDictData(_EN_DAT_OPERATOR *pOp, const _EN_DAT_NODE *pNodes, u32 count);
/* Results go to this heap, which is emptied. */
void EnDATOperator_ResetResuiltHeap(_EN_DAT_OPERATOR *pOp, _EN_HEAP *pHeap);

/* A result heap over caller items (room for capacity + 2 _EN_RESULT). */
void EnDATOperator_InitResultHeap(_EN_HEAP *pHeap, _EN_RESULT *pItems, u32 capacity);
/* The result order: the dearer result nearer the root. */
int EnDATOperator_CompareResult(const void *a, const void *b, const void *pContext);

/* ---- Exact lookups ---- */

/* The node of a word by an exact walk from the root (the root for length
** 0), or 0. */
u32 EnDATOperator_DAT_FindNode(const _EN_DAT_OPERATOR *pOp, const u8 *word, u8 length);
/* The word's mode-0 cost byte; 0 when it is no word. */
u8 EnDATOperator_Search_ExactString(const _EN_DAT_OPERATOR *pOp, const u8 *word, u8 length);
/* The word of a node into pOut, at most max - 1 characters and a 0, by its
** parent chain; the length. 0 for nodes 0 and 1, max 0, a node outside the
** trie, and a chain that is no path from the root within max - 1 and
** EN_WALK_DEPTH steps (parent links that loop end there). */
u8 EnDATOperator_DAT_GetNodeString(const _EN_DAT_OPERATOR *pOp, u32 node, u8 *pOut, u8 max);
/* The character of a code; 0 for code 0 and codes above EN_CODE_MAX. */
u8 EnDATOperator_DAT_GetDecode(u32 code);

/* ---- The walk ---- */

/* Walks the trie over the input and adds the words it finds to the heap
** (mode, tag, end adjustment added to the end position modulo 256, and the
** minimum depth of a mode-2 word, as above). Returns the candidates looked
** at, saturating at EN_STEPS_MAX; 0 without a trie, a heap of results, or
** positions (or more than EN_WALK_DEPTH). */
u32 EnDATOperator_Search_StartItem(_EN_DAT_OPERATOR *pOp, u32 mode, u8 tag, u32 endAdjust, u8 minDepth,
                                   const _EN_SEARCH_INPUT *pInput);

/* a + b, saturating at EN_STEPS_MAX. */
static inline u32 EnDATOperator_AddSteps(u32 a, u32 b) { return a > EN_STEPS_MAX - b ? EN_STEPS_MAX : a + b; }

#endif
