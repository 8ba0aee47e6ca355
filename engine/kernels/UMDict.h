/*
** The URL and e-mail dictionary: the addresses the URL and e-mail kernel
** completes, most recently used first.
**
** One format serves the web addresses (0x5000001, stored with "http://" in
** front) and the e-mail domains (0x5000002, stored from the '@' on). Both
** files ship with the input method and are then learned into; when a block
** fills up, the least recently used quarter is dropped. The kernel builds
** the stored forms; the dictionary manager links this module to clear what
** was learned, so it knows nothing of any input method.
**
** Block layout (little endian, offsets from the block start):
**
**   offset  width  field
**        0  u32    magic 0x756D (bytes 6D 75 00 00)
**        4  u32    total block size
**        8  u32    version 2
**       12  u32    offset of the section table: 44
**       16  u32    offset of the data area: 68
**       20  3 x u32  0
**       32  u32    section count: 2
**       36  u16    index slots in use: live items, then parked (deleted) ones
**       38  u16    live items
**       40  u32    pool units in use (terminators included)
**       44  2 x {u32 id, u32 offset from the data area, u32 bytes}:
**                  {0, 0, 9600} the index of 1200 items; {1, 9600, rest} the pool
**       68         index, then pool
**
** Index item, 8 bytes: u32 text offset in the pool (units), u16 length, u16
** kind (1 shipped, 2 learned, 4 learned before it was complete). Positions
** 0 .. live - 1 hold the live items, most recent first; positions live ..
** slots - 1 the parked items, whose pool space may be reused. Each text is
** followed by a 0 unit; no two texts share pool units.
**
** A block is untrusted. Opening goes through the checked block view and then
** checks every slot once (text inside the pool in use, no overlap, a known
** kind), so no later read needs a check and no count can overrun the
** 1200-entry scratch of a trim.
**
** Memory: the opened dictionary is UMDict_GetInstanceSize bytes (a registry
** item's state) of pointers into the caller's block. Trimming sorts in the
** caller's scratch (1200 u16). No allocation. One thread per block.
*/
#ifndef UMDICT_H
#define UMDICT_H

#include "KQTypes.h"

#define UM_DICT_MAGIC 0x756Du
#define UM_DICT_VERSION 2u
#define UM_DICT_TABLE_AT 44u
#define UM_DICT_DATA_AT 68u
#define UM_DICT_SLOTS 1200u
#define UM_DICT_INDEX_BYTES (UM_DICT_SLOTS * 8u)
#define UM_DICT_TEXT_MAX 64u /* the longest text the kernel stores */
/* Header, index and room for one longest text with its 0 unit; a text
** must end below the pool's end, hence one unit more. */
#define UM_DICT_MIN_SIZE (UM_DICT_DATA_AT + UM_DICT_INDEX_BYTES + 2u * (UM_DICT_TEXT_MAX + 2u))
#define UM_DICT_INSTANCE_SIZE 152u
#define UM_DICT_NONE 0xFFFFu /* no such item */

/* Item kinds. */
#define UM_KIND_SHIPPED 1u
#define UM_KIND_LEARNED 2u
#define UM_KIND_PARTIAL 4u

struct _UM_DICT_ITEM {
  u32 nOffset; /* pool units */
  u16 nLength;
  u16 nKind;
};
static_assert(sizeof(_UM_DICT_ITEM) == 8, "stored index item");

/* The opened dictionary. */
struct _UM_DICT {
  u16 *pSlots;           /* header word at 36 */
  u16 *pLive;            /* header word at 38 */
  u32 *pPoolUsed;        /* header word at 40 */
  _UM_DICT_ITEM *pIndex; /* 1200 items */
  u16 *pPool;
  u32 nPoolBytes; /* the pool section's size, checked at opening */
  u8 aReserved[UM_DICT_INSTANCE_SIZE - 5 * sizeof(void *) - sizeof(u32)];
};
static_assert(sizeof(_UM_DICT) == UM_DICT_INSTANCE_SIZE, "the size the registry state reserves");

/* ---- Opening ---- */

u32 UMDict_GetInstanceSize(void); /* 152 */
/* The checked view's reason for a block (KQ_BLOCK_OK when it opens). */
u32 UMDict_CheckBlock(const _KQ_BLOCK *pBlock);
/* Whether the block opens: the same checks as UMDict_Initialize. */
u32 UMDict_IsValidBlock(const _KQ_BLOCK *pBlock);
/* create 0 opens; create 1 formats an empty block first (its real size, at
** least UM_DICT_MIN_SIZE). Null for a refused block (the object cleared). */
_UM_DICT *UMDict_Initialize(_UM_DICT *pDict, const _KQ_BLOCK *pBlock, u32 create);
/* The registry's initialiser shape (create 0): {state, block} -> nonzero. */
u32 UMDict_Attach(void *pState, const _KQ_BLOCK *pBlock);
void UMDict_Terminate(_UM_DICT *pDict);
/* Clears the object's pointers; the block is untouched. */
void UMDict_EraseAll(_UM_DICT *pDict);

/* ---- Reading ---- */

/* Index slots in use, parked items included (what the manager shows). */
u16 UMDict_GetItemTotal(const _UM_DICT *pDict);
/* Live items: the ones the getters below take. */
u16 UMDict_GetLiveTotal(const _UM_DICT *pDict);
/* Null or 0 for an index at or beyond the live count. */
const u16 *UMDict_GetItemStringPtr(const _UM_DICT *pDict, u16 index);
u16 UMDict_GetItemStringLen(const _UM_DICT *pDict, u16 index);
u16 UMDict_GetItemKind(const _UM_DICT *pDict, u16 index);
/* Sets the kind of a live item (1, 2 or 4); 0 otherwise. */
u32 UMDict_SetItemKind(_UM_DICT *pDict, u16 index, u16 kind);
/* Copies the text when it fits max (no terminator), else 0. */
u16 UMDict_GetItem(const _UM_DICT *pDict, u16 index, u16 *out, u32 max);
/* The first live item with exactly this text, or UM_DICT_NONE. */
u16 UMDict_GetItemNodeId(const _UM_DICT *pDict, const u16 *text, u16 length);

/* ---- Editing ---- */

/* Adds an item as the last live one and reports its index; 1, or 0 when
** it finds no room even after a trim (a text that cannot fit an empty pool
** fails at once, trimming nothing). */
u32 UMDict_AddItem(_UM_DICT *pDict, const u16 *text, u16 length, u16 kind, u16 *pScratch, u16 *pNewIndex);
/* Keeps the most recent three quarters of the live items, compacted. */
u32 UMDict_Trim(_UM_DICT *pDict, u16 *pScratch);
/* Parks a live item; 0 for an index at or beyond the live count. */
u32 UMDict_DelItem(_UM_DICT *pDict, u16 index);
/* Moves a live item to another live index, shifting those between. */
u32 UMDict_MoveItem(_UM_DICT *pDict, u16 target, u16 source);
/* Replaces a live item's text, keeping its kind and place; when the text
** cannot be stored the item stays as it was (0). */
u32 UMDict_SetItem(_UM_DICT *pDict, u16 index, const u16 *text, u32 length, u16 *pScratch);
/* Keeps only the shipped items, in their order. */
u32 UMDict_ClearUserItems(_UM_DICT *pDict);

/* ---- Merging ---- */

/* Re-applies to the block theirs, in place, the items mine used or learned
** since base (the block mine started from; null or invalid: every item not
** shipped counts), each moved to the front in mine's order with mine's
** kind. Removals are not carried over: a dropped item cannot be told from
** one a trim let go. 1 merged; 0 when mine or theirs does not open. */
u32 UMDict_MergeLearned(const _KQ_BLOCK *pBase, const _KQ_BLOCK *pMine, const _KQ_BLOCK *pTheirs);

#endif
