/*
** Pinyin method: the syllable bar.
**
** The bar lists the spellings that can start at the first free key; item 0
** toggles letters mode. Choosing a spelling pins it as a chosen syllable so
** that the candidates follow it; in letters mode a choice commits its
** letters as text. In URL, "v" and "u" mode the bar offers the next key.
*/
#include <string.h>

#include "PYMethodInt.h"

/* At most this many entries, the toggle included. */
#define PY_METHOD_AUX_MAX 24u

static const u16 kPYMethodPinyin[2] = {0x62FC, 0x97F3}; /* shown while letters mode is on */
static const u16 kPYMethodLetters[2] = {0x82F1, 0x6570}; /* shown while it is off */

static u32 PYMethod_Pte_OneKeyMode(const _PY_METHOD *m) { return m->nUrlMode || m->nVMode || m->nUMode; }

static u8 PYMethod_Pte_SkipSeparators(const _PY_METHOD *m, u8 k) {
  while (k < m->nKeyCount && m->aKey[k] == '\'') k++;
  return k;
}

static u8 PYMethod_Pte_AuxStart(const _PY_METHOD *m) {
  u8 start = m->nFixedEnd;
  if (PYMethod_Pte_HasChosenBeyond(m)) {
    u8 searchable = (u8)(m->nKeyCount - (m->nDirectAst ? m->nDirectAstLen : 0));
    if (m->nChosenEnd >= searchable && !PYMethod_Pte_OneKeyMode(m) && !m->nLettersMode) {
      start = m->aSyllable[m->nSyllableCount - 1].nFirstKey;
    } else {
      start = m->nChosenEnd;
    }
  }
  return PYMethod_Pte_SkipSeparators(m, start);
}

/* The key the one-key modes offer. */
static u8 PYMethod_Pte_OneKeyStart(const _PY_METHOD *m) {
  return PYMethod_Pte_SkipSeparators(m, PYMethod_Pte_HasChosenBeyond(m) ? m->nChosenEnd : m->nFixedEnd);
}

/* Entries of the bar; the kernel list is built for its start. */
static u16 PYMethod_Pte_AuxTotal(_PY_METHOD *m) {
  if (m->nKeyCount == 0) return 0;
  if (PYMethod_Pte_OneKeyMode(m)) return PYMethod_Pte_OneKeyStart(m) < m->nKeyCount ? 1 : 0;
  u8 start = PYMethod_Pte_AuxStart(m);
  if (start >= m->nKeyCount) return 0;
  PYKernel_Aux_Search(m->pKernel, start, m->nLettersMode);
  u32 n = (u32)PYKernel_Aux_GetItemTotal(m->pKernel) + 1;
  return (u16)(n < PY_METHOD_AUX_MAX ? n : PY_METHOD_AUX_MAX);
}

u16 PYMethod_Aux_GetItemTotal(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  return m ? PYMethod_Pte_AuxTotal(m) : 0;
}

u16 PYMethod_Aux_GetItemString(void *pInst, u16 index, u16 *buffer, u16 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !buffer || max == 0 || index >= PYMethod_Pte_AuxTotal(m)) return 0;
  if (PYMethod_Pte_OneKeyMode(m)) {
    buffer[0] = m->aKey[PYMethod_Pte_OneKeyStart(m)];
    return 1;
  }
  if (index == 0) {
    if (max < 2) return 0;
    memcpy(buffer, m->nLettersMode ? kPYMethodPinyin : kPYMethodLetters, sizeof kPYMethodPinyin);
    return 2;
  }
  return PYKernel_Aux_GetItemString(m->pKernel, (u16)(index - 1), buffer, max);
}

/* Pushes a chosen syllable, replacing one that starts at the same key. */
static void PYMethod_Pte_Choose(_PY_METHOD *m, const _PY_METHOD_AUX_FIXED_ITEM *item) {
  if (m->nSyllableCount && m->aSyllable[m->nSyllableCount - 1].nFirstKey == item->nFirstKey)
    PYMethod_Pte_PopSyllable(m);
  PYMethod_Pte_PushSyllable(m, item);
  PYMethod_Pte_ClampCaret(m);
}

u32 PYMethod_Aux_SelItem(void *pInst, u16 index) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || index >= PYMethod_Pte_AuxTotal(m)) return 0;
  if (PYMethod_Pte_OneKeyMode(m)) {
    u8 start = PYMethod_Pte_OneKeyStart(m);
    if (index != 0 || start >= m->nKeyCount) return 0;
    _PY_METHOD_AUX_FIXED_ITEM item;
    memset(&item, 0, sizeof item);
    item.szText[0] = m->aKey[start];
    item.nFirstKey = start;
    item.nKeyCount = 1;
    PYMethod_Pte_Choose(m, &item);
  } else if (index == 0) {
    if (m->nAstActive) return 0;
    if (!m->nLettersMode) {
      while (PYMethod_Pte_HasChosenBeyond(m)) PYMethod_Pte_PopSyllable(m);
    }
    m->nLettersMode = !m->nLettersMode;
    PYMethod_Pte_SetDirectAstCode(m);
  } else {
    _PY_METHOD_AUX_FIXED_ITEM item;
    memset(&item, 0, sizeof item);
    if (!PYKernel_Aux_GetFixedItem(m->pKernel, (u16)(index - 1), &item)) return 0;
    u32 end = (u32)item.nFirstKey + item.nKeyCount;
    if (end > m->nKeyCount || item.nKeyCount == 0) return 0;
    if (m->nLettersMode) {
      /* The letters are taken as text at once. */
      if (end <= m->nFixedEnd) return 0;
      _PY_METHOD_FIXED_ITEM seg;
      memset(&seg, 0, sizeof seg);
      u8 n = 0;
      while (n < PY_SPLIT_FIXED_TEXT_MAX && item.szText[n]) {
        seg.aPhrase[n] = item.szText[n];
        seg.aData[n] = PYPinyin_GetDefEncodeId(&m->stPinyin, item.szText[n]);
        n++;
      }
      if (n == 0) return 0;
      seg.nLength = n;
      seg.nFirstKey = m->nFixedEnd;
      seg.nKeyCount = (u8)(end - m->nFixedEnd);
      seg.nKind = PY_METHOD_KIND_KERNEL;
      seg.nSourceIndex = PY_METHOD_INDEX_NONE;
      PYMethod_Pte_PushSegment(m, &seg);
      PYMethod_Pte_ClampCaret(m);
      PYMethod_Pte_ClearAssistKeys(m);
      if (m->nFixedEnd >= m->nKeyCount) PYMethod_Pte_CompleteCommit(m, seg.aData, seg.nLength, 1);
    } else {
      PYMethod_Pte_Choose(m, &item);
    }
    PYMethod_Pte_SetDirectAstCode(m);
    PYMethod_Pte_ClearCloud(m);
  }
  PYMethod_Pte_Search(m);
  PYMethod_Pte_Prefetch(m);
  if (m->nDirectAst) PYMethod_Pte_VerifyDirectAstCode(m);
  return 1;
}
