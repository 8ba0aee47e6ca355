/*
** The personal phrase dictionary: short keys the user types (at most 64
** UTF-16 units) mapped to value texts (at most 4000 units) offered at a
** chosen 1-based candidate position.
**
** One block format serves the user's personal phrases (0x4000001, the file
** the preferences program writes) and the fix-top phrases (0x4000004, the
** candidates the user pinned). The engine reads and edits blocks through
** this module; the preferences program links it to build, import, export
** and edit the phrase file, so it knows nothing of any input method.
**
** Block layout (little endian, offsets from the block start):
**
**   offset  width  field
**        0  u32    magic 0x00500050 ("PP" as two UTF-16 units)
**        4  u32    total block size
**        8  u32    version 2
**       12  u32    offset of the section table: 56
**       16  u32    offset of the data area: 80
**       20  3 x u32  0
**       32  u32    section count: 2
**       36  u32    dict id given at build time
**       40  u32    capacity: most entries
**       44  u32    pool units in use (terminators included)
**       48  u32    additions counter (zeroed only by EraseAll)
**       52  u32    entry count
**       56  2 x {u32 id, u32 offset from the data area, u32 bytes}:
**                  {0, 0, capacity x 12} index; {1, capacity x 12, rest} pool
**       80         index entries, then the pool
**
** Index entry, 12 bytes: u32 key offset in the pool (units), u16 key length
** (1..64), u16 value length (1..4000), u16 position (1-based), u16 flags
** (bit 0: a shipped entry the user never re-entered). The pool holds, per
** entry, the key, a 0 unit, the value and a 0 unit; text is only ever
** appended, and deleted entries leave theirs behind.
**
** Order after every sort: key (code-unit order, a prefix first), then
** position, then key offset (older text first); within one key the
** positions are distinct and at most the maximum the sort was given.
**
** A block is untrusted. PPDict_Initialize opens it through the checked
** block view and then checks every index entry in use once, so that no
** later read needs a check and no stored length can overrun the 64- and
** 4000-unit buffers of PPDict_GetItem.
**
** Memory: the opened dictionary is three pointers (PPDict_GetInstanceSize
** bytes, a registry item's state). Nothing is allocated; the block is the
** caller's. One thread per block.
*/
#ifndef PPDICT_H
#define PPDICT_H

#include "KQTypes.h"

#define PP_DICT_MAGIC 0x00500050u
#define PP_DICT_VERSION 2u
#define PP_DICT_TABLE_AT 56u
#define PP_DICT_DATA_AT 80u
#define PP_DICT_ENTRY_SIZE 12u
#define PP_DICT_KEY_MAX 64u
#define PP_DICT_VALUE_MAX 4000u
#define PP_DICT_FLAG_SYSTEM 0x1u
#define PP_DICT_NONE 0xFFFFFFFFu /* no such entry */

/* Result codes of the editing operations. */
#define PP_DICT_OK 0u
#define PP_DICT_NO_ROOM 1u    /* count at capacity, or the index or pool section is full */
#define PP_DICT_EXISTS 2u     /* same key and value, a system entry refused, or an edit duplicating another */
#define PP_DICT_BAD_INDEX 3u
#define PP_DICT_UNCHANGED 7u  /* an edit with the same key, value and position */
#define PP_DICT_BAD_LENGTH 8u /* key not 1..64 units, value not 1..4000, position not 1..maximum */

struct _PP_DICT_SECTION {
  u32 nId;
  u32 nOffset; /* from the data area */
  u32 nSize;   /* bytes */
};

struct _PP_DICT_HEADER {
  u32 nMagic;
  u32 nSize;
  u32 nVersion;
  u32 nTableAt;
  u32 nDataAt;
  u32 aReserved[3];
  u32 nSections;
  u32 nDictId;
  u32 nCapacity;
  u32 nPoolUsed;  /* units */
  u32 nAdditions;
  u32 nCount;
  _PP_DICT_SECTION aSection[2];
};
static_assert(sizeof(_PP_DICT_HEADER) == PP_DICT_DATA_AT, "header and table fill the first 80 bytes");
static_assert(offsetof(_PP_DICT_HEADER, nCount) == 52 && offsetof(_PP_DICT_HEADER, aSection) == 56,
              "stored layout");

struct _PP_DICT_ENTRY {
  u32 nKeyOffset; /* pool units */
  u16 nKeyLen;
  u16 nValueLen;
  u16 nPos;
  u16 nFlags;
};
static_assert(sizeof(_PP_DICT_ENTRY) == PP_DICT_ENTRY_SIZE, "stored index entry");

/* The opened dictionary. */
struct _PP_DICT {
  _PP_DICT_HEADER *pHeader;
  _PP_DICT_ENTRY *pIndex;
  u16 *pPool;
};

/* ---- Opening and building ---- */

u32 PPDict_GetInstanceSize(void); /* 24 */
/* The checked view's reason (KQ_BLOCK_OK when the block opens). */
u32 PPDict_CheckBlock(const _KQ_BLOCK *pBlock);
/* Whether the block opens: the same checks as PPDict_Initialize. */
u32 PPDict_IsValid(const _KQ_BLOCK *pBlock);
/* The object with its three pointers set, or null for a refused block
** (the object is then cleared). */
_PP_DICT *PPDict_Initialize(_PP_DICT *pDict, const _KQ_BLOCK *pBlock);
/* The registry's initialiser shape: {state, block} -> nonzero. */
u32 PPDict_Attach(void *pState, const _KQ_BLOCK *pBlock);
u32 PPDict_IsValidDict(const _PP_DICT *pDict);
/* Bytes of a block holding count entries and poolBytes of text (saturates). */
u32 PPDict_GetDictSize(u32 poolBytes, u32 count);
/* Formats an empty block of the given capacity; null when the block (its
** real size, 4-aligned) cannot hold header and index. */
_PP_DICT *PPDict_BuildByCount(_PP_DICT *pDict, const _KQ_BLOCK *pBlock, u32 dictId, u32 capacity);
/* The same with capacity (size - 32) / (2 x average + 12), in single
** precision and truncated. */
_PP_DICT *PPDict_Build(_PP_DICT *pDict, const _KQ_BLOCK *pBlock, u32 dictId, float averageValueLen);
void PPDict_Terminate(_PP_DICT *pDict);
/* Empties the index and zeroes pool use, additions and count; the pool
** bytes stay. */
void PPDict_EraseAll(_PP_DICT *pDict);

/* ---- Reading ---- */

u32 PPDict_GetItemTotal(const _PP_DICT *pDict);
/* Pointers into the pool and stored fields; null or 0 for an index at or
** beyond the count. */
const u16 *PPDict_GetItemKeyPtr(const _PP_DICT *pDict, u32 index);
u16 PPDict_GetItemKeyLen(const _PP_DICT *pDict, u32 index);
const u16 *PPDict_GetItemValuePtr(const _PP_DICT *pDict, u32 index);
u16 PPDict_GetItemValueLen(const _PP_DICT *pDict, u32 index);
u16 PPDict_GetItemValuePos(const _PP_DICT *pDict, u32 index);
u16 PPDict_GetItemFlags(const _PP_DICT *pDict, u32 index);
/* Copies key and value without terminators into buffers of 64 and 4000
** units (any output may be null). 1, or 0 for an index beyond the count. */
u32 PPDict_GetItem(const _PP_DICT *pDict, u32 index, u16 *key, u16 *pKeyLen, u16 *value, u16 *pValueLen,
                   u16 *pPos);
/* Linear scan for key, value and position; PP_DICT_NONE when absent. */
u32 PPDict_GetItemId(const _PP_DICT *pDict, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen, u16 pos);
/* Binary search for key and position; PP_DICT_NONE when absent or for a key
** outside 1..64 units. */
u32 PPDict_FindItem(const _PP_DICT *pDict, const u16 *key, u32 keyLen, u16 pos);
/* The first entry with this key in the sorted index, PP_DICT_NONE when
** none. */
u32 PPDict_FindFirstKey(const _PP_DICT *pDict, const u16 *key, u32 keyLen);

/* ---- Editing ----
** Positions run 1..maxPos; a position outside gives PP_DICT_BAD_LENGTH.
** pFound (may be null) reports the entry that made a PP_DICT_EXISTS. */

/* Adds one entry, then sorts and repairs the positions. */
u32 PPDict_AddItem(_PP_DICT *pDict, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen, u16 pos,
                   u16 maxPos, u32 system, u32 *pFound);
/* Appends one entry unsorted, for bulk loading. With a sorted count (may be
** null; 0 skips the check) the duplicate and position check runs over the
** first that many entries, which must be sorted; it lowers the count for
** entries it drops. */
u32 PPDict_AddItemWithoutSort(_PP_DICT *pDict, u32 *pSorted, const u16 *key, u32 keyLen, const u16 *value,
                              u32 valueLen, u16 pos, u16 maxPos, u32 system, u32 *pFound);
/* Sorts the index and repairs the positions of each key's run. 1. */
u32 PPDict_Sort(_PP_DICT *pDict, u16 maxPos);
/* Removes one entry; its record is kept in the slot past the new count. */
u32 PPDict_DelItem(_PP_DICT *pDict, u32 index);
/* Replaces one entry by a user entry; on any failure the entry stays. */
u32 PPDict_SetItem(_PP_DICT *pDict, u32 index, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen,
                   u16 pos, u16 maxPos, u32 *pFound);

#endif
