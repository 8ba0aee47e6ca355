/*
** Pinyin method: selection, commit and learning.
**
** A selected candidate becomes a segment over the next keys; once every key
** is covered the input is complete and the commit is learned: the phrase
** enters the user dictionary with a weight that lifts it among what the
** user was shown, is linked to the previous commit, and its encode ids
** become the left context of the next input. Letter and digit strings go
** through a short queue of recent commits instead; a letter string is
** learned only when it comes back. Nothing is learned while learning is
** off.
*/
#include <string.h>

#include "KQText.h"
#include "PYEncode.h"
#include "PYMethodInt.h"

static u32 PYMethod_Pte_IsLatin(u16 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/* A unit of a composition shown as typed (letters, digits, separators),
** not a converted character. */
static u32 PYMethod_Pte_IsTypedKey(u16 c) { return c < 0x80; }

/* ---- Segment data ---- */

u8 PYMethod_Pte_GetCandFixedData(_PY_METHOD *m, u16 *out, u8 max) {
  u8 n = 0;
  u32 latin = 0, other = 0;
  for (u8 s = 0; s < m->nSegmentCount; s++) {
    const _PY_METHOD_FIXED_ITEM *seg = &m->aSegment[s];
    for (u8 j = 0; j < seg->nLength && j < PY_KERNEL_SEGMENT_MAX; j++) {
      if (PYMethod_Pte_IsLatin(seg->aPhrase[j])) {
        latin = 1;
      } else {
        other = 1;
      }
      if (n < max) out[n++] = seg->aData[j];
    }
  }
  if (m->nSegmentCount >= 2 && latin && other) {
    /* Mixed commits learn letters by one id each, whatever segment gave them. */
    u8 at = 0;
    for (u8 s = 0; s < m->nSegmentCount && at < n; s++) {
      const _PY_METHOD_FIXED_ITEM *seg = &m->aSegment[s];
      for (u8 j = 0; j < seg->nLength && at < n; j++, at++) {
        if (PYMethod_Pte_IsLatin(seg->aPhrase[j])) out[at] = PYPinyin_GetDefEncodeId(&m->stPinyin, seg->aPhrase[j]);
      }
    }
  }
  return n;
}

static u32 PYMethod_Pte_HasBadId(const u16 *ids, u8 n) {
  for (u8 j = 0; j < n; j++) {
    if (PYMethod_Pte_IsBadId(ids[j])) return 1;
  }
  return 0;
}

/* Adds with the automatic weight, links to the previous commit and makes
** the new phrase the context. */
static u32 PYMethod_Pte_LearnLinked(_PY_METHOD *m, const u16 *ids, u8 n) {
  u32 id = PYKernel_AddPhraseByPhraseData(m->pKernel, ids, n, PY_KERNEL_HINT_AUTO);
  if (id != PY_KERNEL_PHRASE_NONE && m->nContextId != PY_METHOD_CONTEXT_NONE)
    PYKernel_AddContextPhrase(m->pKernel, m->nContextId, id);
  return id;
}

/* ---- Learning queue ---- */

void PYMethod_Pte_SaveToQueue(_PY_METHOD *m, const u16 *ids, u8 n) {
  if (n < 2 || n > PY_METHOD_QUEUE_LEN) return;
  /* Append to the queue, dropping the oldest when full. */
  u8 oldTail = m->nQueueTail;
  _PY_METHOD_QUEUE_ITEM *q = &m->aQueue[oldTail];
  memcpy(q->aData, ids, (size_t)n * sizeof(u16));
  q->nLength = n;
  m->nQueueTail = (u8)((oldTail + 1) % PY_METHOD_QUEUE_MAX);
  if (m->nQueueTail == m->nQueueHead) m->nQueueHead = (u8)((oldTail + 2) % PY_METHOD_QUEUE_MAX);
  /* With learning off the queue only remembers. */
  if (!m->stOption.nLearn || PYMethod_Pte_HasBadId(ids, n)) return;
  /* A letter string is learned when it comes back. */
  if (PYPinyin_IsAlphaString(&m->stPinyin, ids, n)) {
    u32 seen = 0;
    for (u8 j = m->nQueueHead; j != m->nQueueTail; j = (u8)((j + 1) % PY_METHOD_QUEUE_MAX)) {
      const _PY_METHOD_QUEUE_ITEM *e = &m->aQueue[j];
      if (e->nLength == n && memcmp(e->aData, ids, (size_t)n * sizeof(u16)) == 0) seen++;
    }
    if (seen < 2) return;
  }
  /* Learn it with its context. */
  u32 id = PYMethod_Pte_LearnLinked(m, ids, n);
  if (id != PY_KERNEL_PHRASE_NONE) m->nContextId = id;
}

/* ---- Complete commit ---- */

void PYMethod_Pte_SaveToDict(_PY_METHOD *m) {
  u16 ids[PY_METHOD_DATA_MAX];
  u8 n = PYMethod_Pte_GetCandFixedData(m, ids, PY_METHOD_DATA_MAX);
  if (n == 0) return;
  u16 text[PY_METHOD_DATA_MAX];
  u16 tn = PYMethod_Pte_GetSegmentsText(m, text, PY_METHOD_DATA_MAX);
  /* Digit strings, and letter strings, which count only when they
  ** come back, go through the queue. */
  u32 digits = tn == n && PYPinyin_IsDigitString(&m->stPinyin, text, (u8)tn);
  if (digits || PYPinyin_IsAlphaString(&m->stPinyin, ids, n)) {
    PYMethod_Pte_SaveToQueue(m, ids, n);
    return;
  }
  /* Learning off learns nothing, whatever the multi-segment option. */
  if (!m->stOption.nLearn) return;
  /* Learn the phrase with its context. */
  u32 id = PY_KERNEL_PHRASE_NONE;
  if (!PYMethod_Pte_HasBadId(ids, n)) id = PYMethod_Pte_LearnLinked(m, ids, n);
  if (m->nSegmentCount <= 1) {
    m->nContextId = id;
  } else {
    const _PY_METHOD_FIXED_ITEM *last = &m->aSegment[m->nSegmentCount - 1];
    m->nContextId = last->nLength ? PYKernel_FindUsrPhraseId(m->pKernel, last->aData, last->nLength)
                                  : PY_METHOD_CONTEXT_NONE;
  }
}

void PYMethod_Pte_CompleteCommit(_PY_METHOD *m, const u16 *ids, u8 n, u32 learn) {
  if (learn) PYMethod_Pte_SaveToDict(m);
  m->nAllSelected = 0;
  u8 c = n < PY_METHOD_DATA_MAX ? n : (u8)PY_METHOD_DATA_MAX;
  memcpy(m->aLastData, ids, (size_t)c * sizeof(u16));
  m->nLastLength = c;
}

void PYMethod_Pte_ClearAssistKeys(_PY_METHOD *m) {
  m->nAstKeyCount = 0;
  m->nAstCaret = 0;
  memset(m->aAstLimit, 0, sizeof m->aAstLimit);
  m->nDirectAst = 0;
  m->nDirectAstLen = 0;
  if (m->nAstActive) PYMethod_Pte_SetAstCode(m);
}

/* ---- Selection ---- */

/* Fills a segment from kernel candidate index; 0 when its ids and ranges
** disagree. */
static u32 PYMethod_Pte_KernelSegment(_PY_METHOD *m, u16 index, _PY_METHOD_FIXED_ITEM *seg) {
  _PY_CHAR_RANGE ranges[PY_KERNEL_SEGMENT_MAX];
  _PY_CHAR_RANGE overall = {0, 0};
  u8 nd = PYKernel_Cand_GetPrefixData(m->pKernel, seg->aData, PY_KERNEL_SEGMENT_MAX);
  u8 nr = PYKernel_Cand_GetPrefixMatchRange(m->pKernel, ranges, PY_KERNEL_SEGMENT_MAX);
  u8 np = PYKernel_Cand_GetPrefixPhrase(m->pKernel, seg->aPhrase, PY_KERNEL_SEGMENT_MAX);
  if (nd > PY_KERNEL_SEGMENT_MAX || nr > PY_KERNEL_SEGMENT_MAX || np != nd) return 0;
  u8 od = PYKernel_Cand_GetItemData(m->pKernel, index, seg->aData + nd, (u8)(PY_KERNEL_SEGMENT_MAX - nd));
  u8 orr = PYKernel_Cand_GetItemMatchRange(m->pKernel, index, &overall, ranges + nr, (u8)(PY_KERNEL_SEGMENT_MAX - nr));
  if (od > PY_KERNEL_SEGMENT_MAX - nd || orr > PY_KERNEL_SEGMENT_MAX - nr) return 0;
  u8 n = (u8)(nd + od);
  if (n == 0 || n != nr + orr) return 0;
  u16 phrase[PY_METHOD_DATA_MAX];
  u8 op = PYKernel_Cand_GetItemPhrase(m->pKernel, index, phrase, PY_METHOD_DATA_MAX);
  if (op == od) {
    memcpy(seg->aPhrase + nd, phrase, (size_t)od * sizeof(u16));
  } else {
    PYMethod_Pte_DataToText(m, seg->aData + nd, od, seg->aPhrase + nd, od, m->stOption.nTraditional);
  }
  seg->nLength = n;
  seg->nFirstKey = m->nFixedEnd;
  u32 end = (u32)overall.nFirstKey + overall.nKeyCount;
  if (m->nDirectAst && (PYKernel_Cand_GetItemInfo(m->pKernel, index) & KQ_CAND_INFO_FULL)) end += m->nDirectAstLen;
  if (end > m->nKeyCount) end = m->nKeyCount;
  if (end <= m->nFixedEnd) return 0;
  seg->nKeyCount = (u8)(end - m->nFixedEnd);
  return 1;
}

static u32 PYMethod_Pte_CandSelItem(_PY_METHOD *m, u16 index) {
  const _PY_METHOD_CAND_ITEM it = m->pList[index];
  _PY_METHOD_FIXED_ITEM seg;
  memset(&seg, 0, sizeof seg);
  seg.nKind = it.nKind;
  seg.nSourceIndex = it.nIndex;
  u32 chaizi = 0;
  switch (it.nKind) {
    case PY_METHOD_KIND_KERNEL:
      chaizi = (PYKernel_Cand_GetItemInfo(m->pKernel, it.nIndex) & KQ_CAND_INFO_CHAIZI) != 0;
      if (!PYMethod_Pte_KernelSegment(m, it.nIndex, &seg)) return 0;
      break;
    case PY_METHOD_KIND_CLOUD:
      if (m->nCloudRepeat || m->nCloudLength == 0 || m->nFixedEnd >= m->nKeyCount) return 0;
      memcpy(seg.aData, m->aCloudData, (size_t)m->nCloudLength * sizeof(u16));
      seg.nLength = PYMethod_Pte_DataToText(m, m->aCloudData, m->nCloudLength, seg.aPhrase, PY_KERNEL_SEGMENT_MAX,
                                            m->stOption.nTraditional);
      if (seg.nLength != m->nCloudLength) return 0;
      seg.nFirstKey = m->nFixedEnd;
      seg.nKeyCount = (u8)(m->nKeyCount - m->nFixedEnd);
      break;
    case PY_METHOD_KIND_FIXTOP:
    case PY_METHOD_KIND_PERSONAL:
    case PY_METHOD_KIND_V:
    case PY_METHOD_KIND_U:
    case PY_METHOD_KIND_URL: {
      seg.nFirstKey = 0;
      seg.nKeyCount = m->nKeyCount;
      PYMethod_Pte_PushSegment(m, &seg);
      PYMethod_Pte_ClampCaret(m);
      if (it.nKind == PY_METHOD_KIND_URL) UMKernel_SelCandItem(m->pUrl, it.nIndex);
      if (it.nKind == PY_METHOD_KIND_U) {
        u16 ids[PY_METHOD_DATA_MAX];
        u8 n = MUKernel_U_GetItemDefData(m->pU, it.nIndex, ids, PY_METHOD_DATA_MAX);
        if (n > PY_METHOD_DATA_MAX) n = PY_METHOD_DATA_MAX;
        if (m->stOption.nLearn && n) {
          u32 id = PYMethod_Pte_LearnLinked(m, ids, n);
          if (id != PY_KERNEL_PHRASE_NONE) m->nContextId = id;
        }
        memcpy(m->aLastData, ids, (size_t)n * sizeof(u16));
        m->nLastLength = n;
      }
      return 1;
    }
    case PY_METHOD_KIND_CONVERTED: {
      PYMethod_Pte_ClearAssistKeys(m);
      if (m->nSegmentCount && m->nFixedEnd >= m->nKeyCount) {
        const _PY_METHOD_FIXED_ITEM *top = &m->aSegment[m->nSegmentCount - 1];
        PYMethod_Pte_CompleteCommit(m, top->aData, top->nLength, 1);
      }
      PYMethod_Pte_ClearCloud(m);
      PYMethod_Pte_Search(m);
      PYMethod_Pte_Prefetch(m);
      return 1;
    }
    default: return 0;
  }
  if (seg.nLength == 0) return 0;
  PYMethod_Pte_PushSegment(m, &seg);
  PYMethod_Pte_ClampCaret(m);
  PYMethod_Pte_ClearAssistKeys(m);
  if (m->nFixedEnd >= m->nKeyCount) {
    /* A component spelling is a look-up aid, not a phrase to learn. */
    if (chaizi) m->nContextId = PY_METHOD_CONTEXT_NONE;
    PYMethod_Pte_CompleteCommit(m, seg.aData, seg.nLength, !chaizi);
  }
  PYMethod_Pte_ClearCloud(m);
  PYMethod_Pte_Search(m);
  if (PYKernel_Cand_GetFilter(m->pKernel) != 0) PYMethod_Pte_SetFilter(m, 0);
  PYMethod_Pte_Prefetch(m);
  return 1;
}

u32 PYMethod_Cand_SelItem(void *pInst, u16 index, u32 *pComplete) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || index >= m->nCount) return 0;
  u32 r = PYMethod_Pte_CandSelItem(m, index);
  if (r && pComplete && m->nSegmentCount && m->nFixedEnd >= m->nKeyCount) *pComplete = m->nSegmentCount > 1;
  return r;
}

/* ---- Converted text ---- */

static u32 PYMethod_Pte_AllSelected(const _PY_METHOD *m) {
  return m->nSegmentCount > 0 && m->nFixedEnd >= m->nKeyCount;
}

u16 PYMethod_Input_GetConvertedPhrase(void *pInst, u16 *buffer, u16 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !PYMethod_Pte_AllSelected(m)) return 0;
  u16 text[PY_METHOD_TEXT_MAX];
  u16 n;
  const _PY_METHOD_FIXED_ITEM *s0 = &m->aSegment[0];
  /* A phrase commits whole, not cut to the listed text. */
  if (m->nSegmentCount == 1 && (s0->nKind == PY_METHOD_KIND_FIXTOP || s0->nKind == PY_METHOD_KIND_PERSONAL))
    return PYMethod_Pte_GetPPValue(m, s0->nKind == PY_METHOD_KIND_FIXTOP ? m->pFixTop : m->pPersonal,
                                   s0->nSourceIndex, buffer, max);
  if (m->nSegmentCount == 1 && s0->nKind >= PY_METHOD_KIND_FIXTOP && s0->nKind <= PY_METHOD_KIND_URL) {
    _PY_METHOD_CAND_ITEM it = {s0->nKind, s0->nSourceIndex};
    n = PYMethod_Pte_GetItemText(m, &it, text, PY_METHOD_TEXT_MAX);
  } else {
    n = PYMethod_Pte_GetSegmentsText(m, text, PY_METHOD_DATA_MAX);
  }
  if (!buffer || max == 0) return n;
  u16 c = n < max ? n : max;
  memcpy(buffer, text, (size_t)c * sizeof(u16));
  return c;
}

u16 PYMethod_Input_GetConvertedEncode(void *pInst, u16 *buffer, u16 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !PYMethod_Pte_AllSelected(m)) return 0;
  const _PY_METHOD_FIXED_ITEM *s0 = &m->aSegment[0];
  if (m->nSegmentCount == 1 && (s0->nKind == PY_METHOD_KIND_FIXTOP || s0->nKind == PY_METHOD_KIND_PERSONAL)) return 0;
  u16 ids[PY_METHOD_DATA_MAX];
  u8 n = PYMethod_Pte_GetCandFixedData(m, ids, PY_METHOD_DATA_MAX);
  u16 tmp[512];
  u16 len = PYPinyin_GetPinyinString(&m->stPinyin, ids, n, tmp, 512);
  if (len > 512) len = 512;
  if (max == 0) return len;
  if (!buffer) return 0;
  u16 c = len < max ? len : max;
  memcpy(buffer, tmp, (size_t)c * sizeof(u16));
  return c;
}

/* The encode id a composition unit is learned under: the reading the
** candidate gives that character when it has one, else the character's only
** reading; 0 for a character whose reading is not known (nothing is then
** learned rather than a guessed reading). */
static u16 PYMethod_Pte_UnitId(_PY_METHOD *m, u16 unit, const u16 *ids, u8 n) {
  for (u8 j = 0; j < n; j++) {
    const _PY_ENCODE_ITEM *e = PYEncode_GetEncodeItemPtr(&m->stPinyin.stEncode, ids[j]);
    if (e && e->nUnicode == unit) return ids[j];
  }
  u16 first = 0, count = 0;
  if (!PYPinyin_GetEncodeRange(&m->stPinyin, unit, &first, &count) || count == 0) return 0;
  return count == 1 ? first : 0;
}

u8 PYMethod_Input_CommitCompString(void *pInst, u16 index, u16 *buffer, u8 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return 0;
  u16 comp[PY_KERNEL_COMP_MAX];
  _KQ_COMP_SEGMENTS g;
  u8 caret = 0;
  u32 ast = m->nAstActive;
  /* The assist tail is not part of the typed text. */
  m->nAstActive = 0;
  u8 len = PYMethod_Cand_GetCompString(m, index, comp, PY_KERNEL_COMP_MAX, &caret, &g, 0);
  m->nAstActive = ast;
  u8 used = len;
  if (buffer && max) {
    used = len < max ? len : max;
    memcpy(buffer, comp, (size_t)used * sizeof(u16));
  }
  if (m->nUrlMode) {
    UMKernel_AddItem(m->pUrl, comp, len);
  } else {
    /* Readings the candidate itself gives its characters. */
    u16 cand[PY_METHOD_DATA_MAX];
    u8 nc = 0;
    if (index < m->nCount) {
      const _PY_METHOD_CAND_ITEM *it = &m->pList[index];
      if (it->nKind == PY_METHOD_KIND_KERNEL) {
        nc = PYKernel_Cand_GetItemData(m->pKernel, it->nIndex, cand, PY_METHOD_DATA_MAX);
      } else if (it->nKind == PY_METHOD_KIND_CLOUD) {
        nc = m->nCloudLength;
        memcpy(cand, m->aCloudData, (size_t)nc * sizeof(u16));
      }
      if (nc > PY_METHOD_DATA_MAX) nc = PY_METHOD_DATA_MAX;
    }
    u16 ids[PY_METHOD_DATA_MAX + PY_KERNEL_COMP_MAX];
    u32 n = 0;
    for (u8 s = 0; s < m->nSegmentCount; s++) {
      for (u8 j = 0; j < m->aSegment[s].nLength; j++) ids[n++] = m->aSegment[s].aData[j];
    }
    if (n > PY_METHOD_DATA_MAX) n = PY_METHOD_DATA_MAX;
    /* Keys still as typed are no text of the user's: 中国 followed by the
    ** keys "ren" would come back as a phrase 中国ren ahead of 中国人. A
    ** composition that mixes converted text with keys learns only what was
    ** converted before its first key; one of keys alone is a letter string
    ** for the queue. */
    u32 anyKey = 0, allKeys = 1;
    for (u32 p = g.stCandidate.nStart; p < used; p++) {
      if (PYMethod_Pte_IsTypedKey(comp[p])) {
        anyKey = 1;
      } else {
        allKeys = 0;
      }
    }
    const u32 mixed = anyKey && (n > 0 || !allKeys);
    for (u32 p = g.stCandidate.nStart; p < used; p++) {
      if (mixed && PYMethod_Pte_IsTypedKey(comp[p])) break;
      ids[n++] = PYMethod_Pte_UnitId(m, comp[p], cand, nc);
    }
    if (n >= 2 && n <= PY_METHOD_QUEUE_LEN) PYMethod_Pte_SaveToQueue(m, ids, (u8)n);
  }
  return used;
}

/* ---- Dictionary edits ---- */

u32 PYMethod_Cand_DelItem(void *pInst, u16 index) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || index >= m->nCount) return 0;
  const _PY_METHOD_CAND_ITEM *it = &m->pList[index];
  u32 r = 0;
  switch (it->nKind) {
    case PY_METHOD_KIND_URL:
      r = UMKernel_DelItemByCandId(m->pUrl, it->nIndex);
      UMKernel_Search(m->pUrl, m->aKey, m->nKeyCount);
      break;
    case PY_METHOD_KIND_CLOUD: {
      u16 text[PY_METHOD_DATA_MAX], pinyin[512];
      u8 tn = PYMethod_Pte_DataToText(m, m->aCloudData, m->nCloudLength, text, PY_METHOD_DATA_MAX, 0);
      u16 pn = PYPinyin_GetPinyinString(&m->stPinyin, m->aCloudData, m->nCloudLength, pinyin, 512);
      if (tn >= 2 && pn) r = PYKernel_DelPhrase(m->pKernel, text, tn, pinyin, pn);
      break;
    }
    case PY_METHOD_KIND_KERNEL:
      /* Single characters stay: they are the last way to type a reading. */
      if (PYMethod_Pte_GetItemText(m, it, nullptr, 0) >= 2) r = PYKernel_Cand_DeleteItem(m->pKernel, it->nIndex);
      break;
    default: return 0;
  }
  if (r) {
    if (PYKernel_Cand_GetFilter(m->pKernel) != 0) PYMethod_Pte_SetFilter(m, 0);
    PYMethod_Pte_Prefetch(m);
  }
  return r;
}

u32 PYMethod_AddPhrase(void *pInst, const u16 *text, u32 textLen, const u16 *pinyin, u32 pinyinLen) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !text || !pinyin || textLen == 0 || textLen > 255) return 0;
  return PYKernel_AddPhrase(m->pKernel, text, (u8)textLen, pinyin, pinyinLen) != PY_KERNEL_PHRASE_NONE;
}

u32 PYMethod_DelPhrase(void *pInst, const u16 *text, u32 textLen, const u16 *pinyin, u32 pinyinLen) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !text || !pinyin) return 0;
  return PYKernel_DelPhrase(m->pKernel, text, textLen, pinyin, pinyinLen);
}

void PYMethod_Input_Rollback(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || m->nContextId == PY_METHOD_CONTEXT_NONE) return;
  PYKernel_RollbackPhraseAdd(m->pKernel);
  /* The phrase it named is gone; the next commit links to nothing. */
  m->nContextId = PY_METHOD_CONTEXT_NONE;
}
