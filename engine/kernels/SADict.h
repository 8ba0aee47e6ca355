/*
** Shuangpin assist table (dict id 0x9000001).
**
** For every encode id from 256 a mask of the letters that, typed after a
** shuangpin syllable, pick that character reading. The "u" mode and assist
** kernel reads it (SP_Match); the preferences program builds tables from
** text files with SADict_BuildDict and SADict_AddData and checks them with
** SADict_IsValidBlock. Layout in HIDictLayout.h: a fixed 99,008-byte block.
**
** The opened table (_SA_DICT) lives in the registry item's state: a copy of
** the header and a pointer to the masks in the caller's block. Only
** SADict_AddData writes, and only into the block the caller built; the
** engine's own reads are read-only. One thread per table while it is
** written.
**
** The block comes from a file or an import, so opening it checks every
** fixed field (size, mask count and first id) even when the caller does
** not know its length (0xFFFFFFFF).
*/
#ifndef SADICT_H
#define SADICT_H

#include "HIDictLayout.h"
#include "KQTypes.h"
#include "PYEncode.h"

struct _SA_DICT {
  u8 aHead[SA_DICT_HEAD_SIZE]; /* the block's header */
  u32 nReserved;
  u8 *pMasks; /* SA_DICT_MASKS u32 masks, inside the block */
};
static_assert(sizeof(_SA_DICT) == 48, "header copy and the mask pointer");

u32 SADict_IsValidBlock(const _KQ_BLOCK *pBlock);
/* The reason the block was refused (KQ_BLOCK_ERR_*), KQ_BLOCK_OK if not. */
u32 SADict_CheckBlock(const _KQ_BLOCK *pBlock);
/* 1 and the table filled for a valid block; 0 with it cleared otherwise. */
u32 SADict_Initialize(_SA_DICT *pDict, const _KQ_BLOCK *pBlock);
/* The registry's initialiser: SADict_Initialize on the item's state. */
u32 SADict_Attach(void *pState, const _KQ_BLOCK *pBlock);

/* The letter mask of an encode id (bit k: 'a' + k); 0 outside the table or
** without one. */
u32 SADict_GetAssistCode(const _SA_DICT *pDict, u16 encodeId);
u32 SADict_GetSize(void);
/* Formats an empty table in a block of at least SADict_GetSize() bytes
** (the whole block is zeroed); 0 for no block or a short one. */
u32 SADict_BuildDict(const _KQ_BLOCK *pBlock);
/* Sets the mask of every reading of the character to the given lower-case
** letters (other units are ignored), replacing what was there. 0 without a
** table, letters or encode table, for a letter count of 0 and for a
** character without readings in the table's range; 1 otherwise (an empty
** mask changes nothing). */
u32 SADict_AddData(_SA_DICT *pDict, const _PY_ENCODE_HANDLE *pEncode, u16 character, const u16 *letters,
                   u16 count);

#endif
