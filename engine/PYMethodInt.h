/*
** Pinyin method internals shared by its files (PYMethod*.cpp).
*/
#ifndef PYMETHODINT_H
#define PYMETHODINT_H

#include "PYMethod.h"

static inline _PY_METHOD *PYMethod_Pte_Inst(void *p) { return (_PY_METHOD *)p; }

/* S: keys before it belong to segments or chosen syllables. */
static inline u8 PYMethod_Pte_Settled(const _PY_METHOD *m) {
  return m->nChosenEnd > m->nFixedEnd ? m->nChosenEnd : m->nFixedEnd;
}
static inline u32 PYMethod_Pte_HasChosenBeyond(const _PY_METHOD *m) {
  return m->nSyllableCount > 0 && m->nChosenEnd > m->nFixedEnd;
}
static inline u32 PYMethod_Pte_IsShuangpin(const _PY_METHOD *m) {
  return PYKernel_GetSchemeType(m->pKernel) == PY_KEYBOARD_SHUANGPIN;
}
static inline u32 PYMethod_Pte_SchemeId(const _PY_METHOD *m) {
  const _PY_KEYMAP_SCHEME *s = PYKernel_GetScheme(m->pKernel);
  return s ? s->nId : PY_SCHEME_NONE;
}
static inline u32 PYMethod_Pte_IsBadId(u16 id) { return id == 0 || (id >= 0x80 && id <= 0xFF); }

/* ---- Input (PYMethodInput.cpp) ---- */

void PYMethod_Pte_Search(_PY_METHOD *m);
/* Clear the cloud, decide direct assist, search, rebuild, verify. */
void PYMethod_Pte_Refresh(_PY_METHOD *m);
void PYMethod_Pte_SetDirectAstCode(_PY_METHOD *m);
void PYMethod_Pte_VerifyDirectAstCode(_PY_METHOD *m);
void PYMethod_Pte_PushSegment(_PY_METHOD *m, const _PY_METHOD_FIXED_ITEM *pItem);
void PYMethod_Pte_PopSegment(_PY_METHOD *m);
void PYMethod_Pte_PushSyllable(_PY_METHOD *m, const _PY_METHOD_AUX_FIXED_ITEM *pItem);
void PYMethod_Pte_PopSyllable(_PY_METHOD *m);
/* Search and rebuild after a caret change, with the kept prefix off for
** this once when the new caret lies inside keys the first candidate does
** not hold; resets the filter when asked. */
void PYMethod_Pte_CaretSearch(_PY_METHOD *m, u32 resetFilter);
/* Moves the caret behind the settled keys when it lies before them. */
void PYMethod_Pte_ClampCaret(_PY_METHOD *m);

/* ---- Merge (PYMethodCand.cpp) ---- */

void PYMethod_Pte_Prefetch(_PY_METHOD *m);
void PYMethod_Pte_ClearCloud(_PY_METHOD *m);
/* Kernel filter; the kernel searches again. */
void PYMethod_Pte_SetFilter(_PY_METHOD *m, u32 filter);
/* Text of a merged candidate as committed; max 0 asks for the length. */
u16 PYMethod_Pte_GetItemText(_PY_METHOD *m, const _PY_METHOD_CAND_ITEM *pItem, u16 *out, u16 max);
/* Encode ids of a kernel candidate (traditional forms with nTraditional). */
u8 PYMethod_Pte_GetKernelData(_PY_METHOD *m, u16 index, u16 *out, u8 max, u32 traditional);
/* Characters of encode ids, traditional with nTraditional. */
u8 PYMethod_Pte_DataToText(_PY_METHOD *m, const u16 *ids, u8 length, u16 *out, u8 max, u32 traditional);
/* The full text of the selected segments. */
u16 PYMethod_Pte_GetSegmentsText(const _PY_METHOD *m, u16 *out, u16 max);
/* The whole value of a pinned or personal phrase candidate (up to
** PP_KERNEL_VALUE_MAX units, traditional with nTraditional); max 0 asks for
** the length. */
u16 PYMethod_Pte_GetPPValue(_PY_METHOD *m, const _PP_KERNEL *k, u16 index, u16 *out, u16 max);

/* ---- Commit (PYMethodCommit.cpp) ---- */

/* Encode ids of all segments in order, letters made consistent. */
u8 PYMethod_Pte_GetCandFixedData(_PY_METHOD *m, u16 *out, u8 max);
void PYMethod_Pte_SaveToDict(_PY_METHOD *m);
void PYMethod_Pte_SaveToQueue(_PY_METHOD *m, const u16 *ids, u8 n);
/* Clears assist keys, limits and direct assist after a selection. */
void PYMethod_Pte_ClearAssistKeys(_PY_METHOD *m);
/* Runs the complete commit when every key is selected; the last committed
** data becomes ids. */
void PYMethod_Pte_CompleteCommit(_PY_METHOD *m, const u16 *ids, u8 n, u32 learn);

/* ---- Assist (PYMethod.cpp) ---- */

void PYMethod_Pte_SetAstCode(_PY_METHOD *m);
u32 PYMethod_Pte_MatchAstCode(_PY_METHOD *m, const u16 *ids, u8 n);
/* The direct assist letter against the characters nAssistMatch names. */
u32 PYMethod_Pte_MatchSP(_PY_METHOD *m, const u16 *keys, u8 keyCount, const u16 *ids, u8 n);

#endif
