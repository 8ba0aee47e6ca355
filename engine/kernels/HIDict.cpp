/*
** Character information dictionary: opening the block and the per-reading
** lookups. Layout in HIDictLayout.h.
*/
#include "HIDict.h"

#include <string.h>

#include "KQBlockView.h"

static const _KQ_BLOCK_FORMAT s_stFormat = {HI_DICT_MAGIC, KQ_BLOCK_NO_FIELD, 0, HI_DICT_HEAD_SIZE, 0};

/* ---- Opening ---- */

/* One section from its start to the next one's. A next offset before the
** start is left to the view's order check on the next section. */
static u32 HIDict_Pte_Section(_KQ_BLOCK_VIEW *v, u32 start, u32 end, u32 align, _HI_DICT_SECTION *pOut) {
  _KQ_BLOCK_SECTION s;
  if (end < start) {
    if (!KQBlockView_Section(v, start, 0, align, &s)) return 0;
    return KQBlockView_Fail(v, KQ_BLOCK_ERR_ORDER);
  }
  if (!KQBlockView_Section(v, start, (u64)end - start, align, &s)) return 0;
  pOut->pData = s.pData;
  pOut->nSize = s.nSize;
  return 1;
}

/* Fills pDict when the block holds; the view's reason either way. */
static u32 HIDict_Pte_Open(_HI_DICT *pDict, const _KQ_BLOCK *pBlock) {
  _KQ_BLOCK_VIEW v;
  memset(pDict, 0, sizeof *pDict);
  if (!KQBlockView_Open(&v, pBlock, &s_stFormat)) return KQBlockView_Reason(&v);
  if (KQBlockView_U16(&v, HI_HEAD_RECORD_SIZE) < HI_DICT_RECORD_SIZE) {
    KQBlockView_Fail(&v, KQ_BLOCK_ERR_LENGTH);
    return KQBlockView_Reason(&v);
  }
  const u32 records = KQBlockView_U32(&v, HI_HEAD_RECORDS), strokes = KQBlockView_U32(&v, HI_HEAD_STROKES);
  const u32 units = KQBlockView_U32(&v, HI_HEAD_COMPONENTS), map = KQBlockView_U32(&v, HI_HEAD_MAP);
  const u32 mapEnd = KQBlockView_U32(&v, HI_HEAD_MAP_END);
  _HI_DICT d;
  memset(&d, 0, sizeof d);
  if (!HIDict_Pte_Section(&v, records, strokes, 1, &d.stRecords) ||
      !HIDict_Pte_Section(&v, strokes, units, 1, &d.stStrokes) ||
      !HIDict_Pte_Section(&v, units, map, 2, &d.stComponents) ||
      !HIDict_Pte_Section(&v, map, mapEnd, 4, &d.stMap))
    return KQBlockView_Reason(&v);
  if (d.stMap.nSize % HI_MAP_ENTRY_SIZE) {
    KQBlockView_Fail(&v, KQ_BLOCK_ERR_LENGTH);
    return KQBlockView_Reason(&v);
  }
  memcpy(d.aHead, pBlock->pAddress, HI_DICT_HEAD_SIZE);
  *pDict = d;
  return KQ_BLOCK_OK;
}

u32 HIDict_CheckBlock(const _KQ_BLOCK *pBlock) {
  _HI_DICT d;
  return HIDict_Pte_Open(&d, pBlock);
}

u32 HIDict_IsValidBlock(const _KQ_BLOCK *pBlock) { return HIDict_CheckBlock(pBlock) == KQ_BLOCK_OK; }

u32 HIDict_Initialize(_HI_DICT *pDict, const _KQ_BLOCK *pBlock) {
  if (!pDict) return 0;
  return HIDict_Pte_Open(pDict, pBlock) == KQ_BLOCK_OK;
}

u32 HIDict_Attach(void *pState, const _KQ_BLOCK *pBlock) {
  static_assert(sizeof(_HI_DICT) <= 512, "fits a registry item's state");
  return HIDict_Initialize((_HI_DICT *)pState, pBlock);
}

/* ---- Lookups ---- */

/* The record of an encode id, or null outside the records. The record
** count is what the record section holds. */
static const u8 *HIDict_Pte_Record(const _HI_DICT *pDict, u16 encodeId) {
  if (!pDict || !pDict->stRecords.pData) return nullptr;
  const u32 first = HILayout_U16(pDict->aHead, HI_HEAD_FIRST_ID);
  const u32 size = HILayout_U16(pDict->aHead, HI_HEAD_RECORD_SIZE);
  if (encodeId < first) return nullptr;
  const u64 at = (u64)(encodeId - first) * size;
  if (at + size > pDict->stRecords.nSize) return nullptr;
  return pDict->stRecords.pData + at;
}

/* The code at a stroke position the caller knows to be inside the section. */
static u8 HIDict_Pte_Code(const _HI_DICT *pDict, u32 at) {
  return HILayout_StrokeCode(pDict->stStrokes.pData + (at / HI_STROKE_PER_GROUP) * HI_STROKE_GROUP_BYTES,
                             at % HI_STROKE_PER_GROUP);
}

u8 HIDict_GetTone(const _HI_DICT *pDict, u16 encodeId) {
  const u8 *r = HIDict_Pte_Record(pDict, encodeId);
  return r ? r[HI_RECORD_TONE] : 0;
}

/* Steps: 1 the record, 2 no strokes, 3 a pointer outside the section,
** 4 the codes up to 0 or 6 or the maximum, never past the section (a
** sequence that runs off it is as broken as a pointer outside it, and is
** found before anything is written), 5 the last stored code becomes the
** terminator. */
u8 HIDict_GetStroke(const _HI_DICT *pDict, u16 encodeId, u8 *pOut, u16 max) {
  /* The character's record. */
  const u8 *r = HIDict_Pte_Record(pDict, encodeId);
  if (!r || max == 0) return 0;
  /* Its strokes. */
  const u32 pointer = HILayout_StrokePointer(r);
  if (pointer == 0) return 0;
  /* The number stored, at most 254 codes and the terminator
  ** so that the count fits a u8 below the error value. */
  const u64 codes = (u64)(pDict->stStrokes.nSize / HI_STROKE_GROUP_BYTES) * HI_STROKE_PER_GROUP;
  const u32 limit = max > 255 ? 255 : max;
  u32 stored = 0;
  for (;;) {
    const u64 at = (u64)pointer + stored;
    if (at >= codes) {
      if (pOut) pOut[0] = HI_STROKE_END;
      return HI_DICT_STROKE_BROKEN;
    }
    const u8 code = HIDict_Pte_Code(pDict, (u32)at);
    stored++;
    if (code == HI_STROKE_END || code == HI_STROKE_END_ALT || stored == limit) break;
  }
  /* Copy the codes and the terminator. */
  if (pOut) {
    for (u32 i = 0; i + 1 < stored; i++) pOut[i] = HIDict_Pte_Code(pDict, pointer + i);
    pOut[stored - 1] = HI_STROKE_END;
  }
  return (u8)(stored - 1);
}

u8 HIDict_GetAllStroke(const _HI_DICT *pDict, u16 encodeId, u8 *pOut, u16 max) {
  return HIDict_GetStroke(pDict, encodeId, pOut, max);
}

u8 HIDict_GetStandardStroke(const _HI_DICT *pDict, u16 encodeId, u8 *pOut, u16 max) {
  return HIDict_GetStroke(pDict, encodeId, pOut, max);
}

u8 HIDict_GetStandardStrokeLenth(const _HI_DICT *pDict, u16 encodeId) {
  const u8 n = HIDict_GetStroke(pDict, encodeId, nullptr, HI_DICT_STROKE_QUERY_MAX);
  return n == HI_DICT_STROKE_BROKEN ? 0 : n;
}

u8 HIDict_GetHanUnit(const _HI_DICT *pDict, u16 encodeId, u16 *pOut, u8 max) {
  const u8 *r = HIDict_Pte_Record(pDict, encodeId);
  if (!r || !pOut || max == 0) return 0;
  const u32 units = pDict->stComponents.nSize / 2;
  u32 at = HILayout_U16(r, HI_RECORD_COMPONENT), n = 0;
  if (at != 0) {
    for (; at < units && n + 1 < max; at++, n++) {
      const u16 unit = HILayout_U16(pDict->stComponents.pData, at * 2);
      if (unit == HI_UNIT_END) break;
      pOut[n] = unit;
    }
  }
  pOut[n] = HI_UNIT_END;
  return (u8)n;
}

u16 HIDict_GetPinyinId(const _HI_DICT *pDict, u16 component) {
  if (!pDict || !pDict->stMap.pData) return 0;
  for (u32 at = 0; at + HI_MAP_ENTRY_SIZE <= pDict->stMap.nSize; at += HI_MAP_ENTRY_SIZE) {
    const u32 entry = HILayout_U32(pDict->stMap.pData, at);
    if ((u16)entry == component) return (u16)(entry >> 16);
  }
  return 0;
}
