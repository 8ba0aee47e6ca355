/*
** The personal phrase manager: the preferences program's module for the
** personal phrase file (KQInputSpecPhrase_v1.mvdic, dict id 0x4000001), a
** thin layer over the engine's PPDict. The phrase editor opens the file
** into a block, binds a manager to it, reads and edits entries by index or
** by key and position, and writes the block back itself. The text import
** builds a new, larger block from the current entries and a text file and
** writes it to the dictionary file on its own (the editor then reloads
** it); the export writes the entries as UTF-16 text.
**
** Memory: the manager is the opened PPDict object (KQPPMgr_GetInstanceSize
** bytes, 8-aligned caller memory) pointing into the caller's block. The
** import and export allocate their buffers and free them before they
** return. One thread per manager.
**
** Text lines, in both directions: key[,d]=value in UTF-16 little endian,
** d one unit giving the candidate position as d - '0' (1 without it). LF,
** CR, ';' and U+FEFF end a line on import, so a value holding one of them
** does not come back whole from an export.
**
** Untrusted input: the block (PPDict_Initialize checks it whole) and the
** text file (bounded lines, every length checked before it is stored). No
** failure replaces an existing file: outputs are written to a temporary
** file renamed into place.
*/
#ifndef KQPPMGR_H
#define KQPPMGR_H

#include <stdio.h>

#include "KQDictMgr.h"
#include "KQTypes.h"
#include "PPDict.h"

/* The longest key and value an entry holds, in UTF-16 units: the editor's
** cells refuse more. */
#define KQ_PPMGR_KEY_MAX PP_DICT_KEY_MAX
#define KQ_PPMGR_VALUE_MAX PP_DICT_VALUE_MAX

/* Result codes beyond PPDict's own (0 done, 1 full, 2 exists, 3 bad index,
** 7 unchanged, 8 bad length or position). */
#define KQ_PPMGR_NOT_FOUND 6u /* no entry has that key and position */
#define KQ_PPMGR_ERR_INPUT 3u /* the source cannot be opened */
#define KQ_PPMGR_ERR_DICT 4u  /* the opened dictionary is not valid */
#define KQ_PPMGR_ERR_TOO_LARGE 5u
#define KQ_PPMGR_ERR_OUTPUT 9u /* the output cannot be written, or the new block built */

#define KQ_PPMGR_TXT_MAX_BYTES 0x3200001u /* a source this large is refused */
#define KQ_PPMGR_BLOCK_MIN 0x200000u      /* an imported block is at least this large */
#define KQ_PPMGR_AVERAGE 32.0f            /* units per entry of a fresh block */
#define KQ_PPMGR_RESERVE_ENTRIES 20000u   /* the room an import leaves for the editor */
#define KQ_PPMGR_RESERVE_AVERAGE 64.0f    /* the most units per entry that room is sized by */

struct _KQ_PPMGR {
  _PP_DICT stDict;
};
static_assert(sizeof(_KQ_PPMGR) == 24, "the manager is the opened dictionary");

/* ---- Lifecycle ---- */

u32 KQPPMgr_GetInstanceSize(void); /* 24 */
/* The manager over the block, or null for missing memory, a block without
** address or size, or a block PPDict refuses. */
_KQ_PPMGR *KQPPMgr_Initialize(void *pMemory, const _KQ_BLOCK *pBlock);
void KQPPMgr_Terminate(_KQ_PPMGR *pMgr);
/* Formats an empty personal phrase dictionary in the block (average value
** length 32); 1, or 0 for a block without address or size or one too small
** to format. */
u32 KQPPMgr_BuildUserDict(_KQ_BLOCK *pBlock);
u32 KQPPMgr_IsValid(const _KQ_PPMGR *pMgr);
void KQPPMgr_EraseAll(_KQ_PPMGR *pMgr);

/* Bytes of an imported block for the entries it will hold and their key
** and value units, terminators included: (2a + 12) x 20000 + 12 entries +
** 2 units + 1, at least 2 MiB, where a is the units per entry (32 without
** entries) but at most 64, so that a few long values do not swell the room
** left for the editor. kqkernelgen sizes the shipped file with it too. */
u64 KQPPMgr_GetImportSize(u64 entries, u64 units);

/* ---- Items ---- */

u32 KQPPMgr_GetItemTotal(const _KQ_PPMGR *pMgr);
/* Pointers into the pool and lengths; null or 0 at or beyond the count. */
const u16 *KQPPMgr_GetItemKeyPtr(const _KQ_PPMGR *pMgr, u32 index);
u16 KQPPMgr_GetItemKeyLen(const _KQ_PPMGR *pMgr, u32 index);
const u16 *KQPPMgr_GetItemPhrasePtr(const _KQ_PPMGR *pMgr, u32 index);
u16 KQPPMgr_GetItemPhraseLen(const _KQ_PPMGR *pMgr, u32 index);
/* Copy min(max, length) units of the key or value; 0 for a null buffer, a
** max of 0 or an index at or beyond the count. */
u16 KQPPMgr_GetItemKey(const _KQ_PPMGR *pMgr, u32 index, u16 *out, u16 max);
u16 KQPPMgr_GetItemPhrase(const _KQ_PPMGR *pMgr, u32 index, u16 *out, u16 max);
/* The entry's position; 0 at or beyond the count. */
u16 KQPPMgr_GetItemCandPos(const _KQ_PPMGR *pMgr, u32 index);

/* ---- Editing (PPDict's codes; pFound may be null) ---- */

u32 KQPPMgr_AddItem(_KQ_PPMGR *pMgr, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen, u16 pos,
                    u16 maxPos, u32 system, u32 *pFound);
u32 KQPPMgr_DelItem(_KQ_PPMGR *pMgr, u32 index);
/* KQ_PPMGR_NOT_FOUND when no entry has the key and position. */
u32 KQPPMgr_DelItemByKeyAndPos(_KQ_PPMGR *pMgr, const u16 *key, u32 keyLen, u16 pos);
/* Replaces the entry by a user entry; on any failure the entry stays. */
u32 KQPPMgr_UpdateItem(_KQ_PPMGR *pMgr, u32 index, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen,
                       u16 pos, u16 maxPos, u32 *pFound);
/* The same for the entry of the old key and position; KQ_PPMGR_NOT_FOUND
** when there is none. */
u32 KQPPMgr_UpdateItemByKeyAndPos(_KQ_PPMGR *pMgr, const u16 *oldKey, u32 oldKeyLen, u16 oldPos,
                                  const u16 *key, u32 keyLen, const u16 *value, u16 valueLen, u16 pos,
                                  u16 maxPos, u32 *pFound);
/* The index of the entry, PP_DICT_NONE when there is none. */
u32 KQPPMgr_FindItemIdByKeyAndPos(const _KQ_PPMGR *pMgr, const u16 *key, u32 keyLen, u16 pos);

/* ---- Import and export ----
** An import reads its lines twice: once to size the new block, once to
** fill it. With keep, the current entries (system flags and all) are
** copied first and an imported line takes the slot of a kept entry of its
** key and position. The new block is sorted once with maxPos and written to
** output; the manager's own block does not change. *pCount is the number
** of lines accepted, set only on success. Codes: 4 the opened dictionary
** is not valid, 3 the source cannot be opened, 5 it is 0x3200001 bytes or
** larger, 9 the new block cannot be had or written; 0. */

u32 KQPPMgr_ImportDictByTxt(_KQ_PPMGR *pMgr, const char *source, const char *output, u32 keep, u16 maxPos,
                            u32 *pCount);
/* The same, reporting progress (the share of bytes read over both passes;
** only the options' callback is used). */
u32 KQPPMgr_ImportDictByTxtEx(_KQ_PPMGR *pMgr, const char *source, const char *output, u32 keep, u16 maxPos,
                              u32 *pCount, const _KQ_DICTMGR_IMPORT_OPTIONS *pOptions);
/* The same over n 0-terminated lines (a null line is an empty one), the
** block written into the open file at its current place. */
u32 KQPPMgr_ImportDictByArray(_KQ_PPMGR *pMgr, const u16 *const *lines, u32 n, FILE *output, u32 keep,
                              u16 maxPos, u32 *pCount);
/* Writes U+FEFF and one line key,position=value LF per entry in index
** order. Codes: 4 the dictionary is not valid (nothing is written), 9 the
** output cannot be written; 0 and *pCount the entries. */
u32 KQPPMgr_ExportDictByTxt(const _KQ_PPMGR *pMgr, const char *output, u32 *pCount);

#endif
