/*
** Helpers shared by the files of the ranking module: PYCandPri.cpp (the
** search, the best-first merge, the special candidates and the
** adjustments) and PYCandPriItem.cpp (texts, displays, ranges, the kept
** prefix, the duplicate test, the filter and deletion). They take item
** records, so that a candidate can be read before it is listed. Nothing
** here is for other modules; tests may call it.
*/
#ifndef PYCANDPRIINT_H
#define PYCANDPRIINT_H

#include "PYCandPri.h"

/* The first key of what the ranking converts: after the kept part when
** there is one, else the conversion start. */
static inline u8 PYCandPri_Pte_Begin(const _PY_CAND_PRI_CONTEXT *c) { return c->nMatchBegin; }

static inline u16 PYCandPri_Pte_Count(const _PY_CAND_PRI_CONTEXT *c) { return c->stItems.nCount; }

static inline _PY_CAND_PRI_ITEM *PYCandPri_Pte_At(const _PY_CAND_PRI_CONTEXT *c, u16 i) {
  return (_PY_CAND_PRI_ITEM *)KQCand_GetItemPtr(&c->stItems, i);
}

/* The option copy, or the defaults when the kernel gave none. */
const _KQ_ENGINE_OPTION *PYCandPri_Pte_Option(const _PY_CAND_PRI_CONTEXT *c);

/* 1 when a kept part exists: the prefix holds characters after the caret. */
static inline u32 PYCandPri_Pte_HasKeptPart(const _PY_CAND_PRI_CONTEXT *c) {
  return c->stPrefix.nLength && c->stPrefix.nKept && c->stPrefix.nKept < c->stPrefix.nLength;
}

/* The item's encode ids, at most max (and PY_CANDPRI_TEXT_MAX). */
u8 PYCandPri_Pte_ItemData(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it, u16 *out, u8 max);
/* The item's text: letter case adapted to the keys when adapt is set,
** traditional when trad is set; at most max units. */
u8 PYCandPri_Pte_ItemText(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it, u16 *out, u8 max,
                          u32 adapt, u32 trad);
/* Per-character key ranges (count returned, 0 when the item no longer
** matches) and the overall range when asked. ranges holds 64. */
u8 PYCandPri_Pte_ItemRanges(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it,
                            _PY_CHAR_RANGE *pOverall, _PY_CHAR_RANGE *ranges);
u32 PYCandPri_Pte_ItemInfo(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it);
/* Display without the traditional step; at most max units. index is the
** item's place in the list (the fuzzy marks go to the first fuzzy item). */
u16 PYCandPri_Pte_ItemDisplay(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it, u16 index, u16 *out,
                              u16 max);

/* The ranking order of two dictionary candidates: type, pass, slot, then
** cost (penalties less the stored value, in 64 bits); negative when a
** comes first. */
int PYCandPri_Pte_PinyinItemCompare(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *a,
                                    const _PY_CAND_PRI_ITEM *b);

/* Duplicate test: the index of a listed item with this text (in the form
** the test uses, traditional when nTraditional), or PY_CANDPRI_INDEX_NONE. */
u16 PYCandPri_Pte_FindItem(const _PY_CAND_PRI_CONTEXT *c, const u16 *text, u8 length);
/* Marks the units of a listed item's text, in both forms. */
void PYCandPri_Pte_MarkText(_PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it);
/* The filter every dictionary candidate passes before it is listed. */
u32 PYCandPri_Pte_IsRequiredItem(_PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it);

/* Maps the prefix characters to their spans in the captured display and
** sets the display start; without a consistent mapping the display becomes
** the prefix characters. Failed (character, position) states are kept, so
** the mapping costs at most characters x display units steps. */
void PYCandPri_Pte_SetEditItemPrefixDisplayLen(_PY_CANDPRI_PREFIX *p);

/* The often-misread display of a text found by a reading ("'"-separated):
** the result of the pronunciation table, 0 when the display marks the
** misread syllables. */
u32 PYCandPri_Pte_SpellToneDisplay(const u16 *text, u8 length, const u16 *pinyin, u16 pinyinLength, u16 *out,
                                   u16 *pOutLength);

#endif
