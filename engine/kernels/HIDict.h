/*
** Character information dictionary (dict id 0x8000001).
**
** For every character reading (encode id) the block gives a tone, the
** standard stroke sequence and the component lists, and a map gives the
** common reading of components whose name is not their own reading. The
** "u" mode and assist kernel spells characters with it; the preferences
** program checks the file with HIDict_IsValidBlock. It knows nothing of the
** Pinyin method. The stored layout is in HIDictLayout.h.
**
** The opened dictionary (_HI_DICT, 128 bytes) lives in the registry item's
** state: a copy of the header and the four checked sections. It owns
** nothing and points into the caller's block, which it never writes; valid
** until the block goes. Read-only, so one dictionary may serve any number
** of threads.
**
** The block comes from a file: HIDict_Initialize checks it through the
** checked view (header, record size, the four sections in order inside the
** block, a map of whole entries), and every lookup stays inside the section
** it reads, whatever a record points at.
*/
#ifndef HIDICT_H
#define HIDICT_H

#include "HIDictLayout.h"
#include "KQTypes.h"

#define HI_DICT_STROKE_BROKEN 255   /* GetStroke: a pointer or sequence outside the stroke section */
#define HI_DICT_STROKE_QUERY_MAX 64 /* GetStandardStrokeLenth's maximum */

struct _HI_DICT_SECTION {
  const u8 *pData; /* inside the block */
  u32 nSize;       /* bytes */
  u32 nReserved;
};

struct _HI_DICT {
  u8 aHead[HI_DICT_HEAD_SIZE];   /* the block's header */
  _HI_DICT_SECTION stRecords;    /* one record per encode id from the first */
  _HI_DICT_SECTION stStrokes;    /* packed stroke codes */
  _HI_DICT_SECTION stComponents; /* u16 units */
  _HI_DICT_SECTION stMap;        /* u32 entries */
};
static_assert(sizeof(_HI_DICT) == 128, "header copy and four sections");

/* 1 when the block opens (HIDict_Initialize's checks), else 0. */
u32 HIDict_IsValidBlock(const _KQ_BLOCK *pBlock);
/* Checks the block and fills the dictionary; 1, or 0 with the dictionary
** cleared. */
u32 HIDict_Initialize(_HI_DICT *pDict, const _KQ_BLOCK *pBlock);
/* The reason the block was refused (KQ_BLOCK_ERR_*), KQ_BLOCK_OK if not. */
u32 HIDict_CheckBlock(const _KQ_BLOCK *pBlock);
/* The registry's initialiser: HIDict_Initialize on the item's state. */
u32 HIDict_Attach(void *pState, const _KQ_BLOCK *pBlock);

/* Tone of a reading: 1..4, 5 neutral; 0 unknown or outside the records. */
u8 HIDict_GetTone(const _HI_DICT *pDict, u16 encodeId);

/* The standard stroke sequence: codes 1..5 into pOut (may be null), at most
** max - 1 of them, then a terminating 0; returns the number of codes. 0 for
** no dictionary, an id outside the records or no strokes (nothing written);
** HI_DICT_STROKE_BROKEN for a pointer outside the stroke section or a
** sequence that runs off its end (pOut then holds just the terminator). A
** maximum of 0 writes nothing and answers 0. */
u8 HIDict_GetStroke(const _HI_DICT *pDict, u16 encodeId, u8 *pOut, u16 max);
u8 HIDict_GetAllStroke(const _HI_DICT *pDict, u16 encodeId, u8 *pOut, u16 max);
u8 HIDict_GetStandardStroke(const _HI_DICT *pDict, u16 encodeId, u8 *pOut, u16 max);
/* The number of standard strokes, at most 63; 0 for none and for a broken
** sequence, so the error value is never taken for a count. */
u8 HIDict_GetStandardStrokeLenth(const _HI_DICT *pDict, u16 encodeId);

/* The component list: units up to its 0 (spaces between alternatives
** included), at most max - 1, then a terminating 0; returns the units
** copied. 0 and nothing written for no dictionary, an id outside the
** records or a maximum of 0; 0 with just the terminator for no list. A list
** that reaches the end of the section is cut there. */
u8 HIDict_GetHanUnit(const _HI_DICT *pDict, u16 encodeId, u16 *pOut, u8 max);

/* The Pinyin id the reading map gives a component; 0 when it has none. */
u16 HIDict_GetPinyinId(const _HI_DICT *pDict, u16 component);

#endif
