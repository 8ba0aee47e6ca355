/*
** Shuangpin assist table: opening, lookup and building. Layout in
** HIDictLayout.h.
*/
#include "SADict.h"

#include <string.h>

#include "KQBlockView.h"

// Reads and builds a table of 32-bit letter masks indexed by encode id. Opening validates the
// block through KQBlockView and keeps a pointer into it, so the block must outlive the opened
// table. Building takes three calls in order: SADict_BuildDict formats the block,
// SADict_Initialize opens it, and SADict_AddData then fills in masks one character at a time.
static const _KQ_BLOCK_FORMAT s_stFormat = {SA_DICT_MAGIC, KQ_BLOCK_NO_FIELD, 0, SA_DICT_HEAD_SIZE, 0};

/* ---- Opening ---- */

/* The format is fixed: a block whose header states another size, count or
** first id is another format, whatever length the caller gave. */
static u32 SADict_Pte_Open(_SA_DICT *pDict, const _KQ_BLOCK *pBlock) {
  _KQ_BLOCK_VIEW v;
  _KQ_BLOCK_SECTION masks;
  // Cleared before any check, so a refused block leaves pMasks null, which lookup and
  // SADict_AddData test for.
  memset(pDict, 0, sizeof *pDict);
  if (!KQBlockView_Open(&v, pBlock, &s_stFormat)) return KQBlockView_Reason(&v);
  if (KQBlockView_U32(&v, SA_HEAD_SIZE) != SA_DICT_SIZE ||
      KQBlockView_U16(&v, SA_HEAD_MASKS) != SA_DICT_MASKS ||
      KQBlockView_U16(&v, SA_HEAD_FIRST_ID) != SA_DICT_FIRST_ID) {
    KQBlockView_Fail(&v, KQ_BLOCK_ERR_LAYOUT);
    return KQBlockView_Reason(&v);
  }
  if (!KQBlockView_Section(&v, SA_DICT_HEAD_SIZE, (u64)SA_DICT_MASKS * 4, 4, &masks))
    return KQBlockView_Reason(&v);
  memcpy(pDict->aHead, pBlock->pAddress, SA_DICT_HEAD_SIZE);
  pDict->pMasks = masks.pData;
  return KQ_BLOCK_OK;
}

u32 SADict_CheckBlock(const _KQ_BLOCK *pBlock) {
  // The table is discarded; checking by opening keeps both under the same rules.
  _SA_DICT d;
  return SADict_Pte_Open(&d, pBlock);
}

u32 SADict_IsValidBlock(const _KQ_BLOCK *pBlock) { return SADict_CheckBlock(pBlock) == KQ_BLOCK_OK; }

u32 SADict_Initialize(_SA_DICT *pDict, const _KQ_BLOCK *pBlock) {
  if (!pDict) return 0;
  return SADict_Pte_Open(pDict, pBlock) == KQ_BLOCK_OK;
}

u32 SADict_Attach(void *pState, const _KQ_BLOCK *pBlock) {
  static_assert(sizeof(_SA_DICT) <= 512, "fits a registry item's state");
  return SADict_Initialize((_SA_DICT *)pState, pBlock);
}

/* ---- Lookup ---- */

u32 SADict_GetAssistCode(const _SA_DICT *pDict, u16 encodeId) {
  // The lower bound is tested before the subtraction. With a first id of 256, id 258 reads mask 2
  // at byte 8.
  if (!pDict || !pDict->pMasks || encodeId < SA_DICT_FIRST_ID || encodeId - SA_DICT_FIRST_ID >= SA_DICT_MASKS)
    return 0;
  return HILayout_U32(pDict->pMasks, (u32)(encodeId - SA_DICT_FIRST_ID) * 4);
}

u32 SADict_GetSize(void) { return SA_DICT_SIZE; }

/* ---- Building ---- */

u32 SADict_BuildDict(const _KQ_BLOCK *pBlock) {
  // An unknown size is refused because the clearing below runs over nSize bytes.
  if (!pBlock || !pBlock->pAddress || pBlock->nSize == KQ_BLOCK_SIZE_UNKNOWN || pBlock->nSize < SA_DICT_SIZE)
    return 0;
  u8 *p = pBlock->pAddress;
  memset(p, 0, pBlock->nSize);
  HILayout_SetU32(p, SA_HEAD_MAGIC, SA_DICT_MAGIC);
  HILayout_SetU32(p, SA_HEAD_SIZE, SA_DICT_SIZE);
  HILayout_SetU16(p, SA_HEAD_MASKS, (u16)SA_DICT_MASKS);
  HILayout_SetU16(p, SA_HEAD_FIRST_ID, (u16)SA_DICT_FIRST_ID);
  return 1;
}

u32 SADict_AddData(_SA_DICT *pDict, const _PY_ENCODE_HANDLE *pEncode, u16 character, const u16 *letters,
                   u16 count) {
  /* A character of the encode table. */
  if (!pDict || !pDict->pMasks || !pEncode || !letters || count == 0) return 0;
  u16 first = 0, readings = 0;
  if (!PYEncode_GetEncodeRange(pEncode, character, &first, &readings) || readings == 0 ||
      first < SA_DICT_FIRST_ID)
    return 0;
  /* The letters as a mask. */
  u32 mask = 0;
  for (u16 i = 0; i < count; i++) {
    // Bit 0 stands for 'a', so "ca" gives 4 | 1 = 5; order and repeats make no difference.
    if (letters[i] >= 'a' && letters[i] <= 'z') mask |= 1u << (letters[i] - 'a');
  }
  if (mask == 0) return 1;
  /* The mask for each of its readings. */
  for (u32 id = first; id < (u32)first + readings; id++) {
    // Readings beyond the last mask are skipped, keeping the write inside the section. The u32 id
    // cannot wrap at 65536 as a u16 would.
    if (id - SA_DICT_FIRST_ID < SA_DICT_MASKS)
      HILayout_SetU32(pDict->pMasks, (id - SA_DICT_FIRST_ID) * 4, mask);
  }
  return 1;
}
