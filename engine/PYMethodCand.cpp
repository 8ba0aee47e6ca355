/*
** Pinyin method: the merged candidate list.
**
** A rebuild places some candidates at fixed places of the first page (a pin
** at 0, the cloud place at 1, personal phrases at their positions,
** completions and component spellings), fills the gaps with the kernel's
** ranked candidates, drops duplicates and candidates the active mode does
** not take, and tops the list up to a page. Further candidates are fetched
** only as far as the caller pages. Also the texts and info bits per kind,
** the cloud sentence, pinning and the method-level composition string.
*/
#include <string.h>

#include "KQText.h"
#include "PYEncode.h"
#include "PYMethodInt.h"

#define PY_METHOD_SCAN_MAX 16u   /* letters and completions noted per rebuild */
#define PY_METHOD_CHAIZI_MAX 8u  /* component candidates noted per rebuild */
#define PY_METHOD_FETCH_STEP 10u /* source candidates fetched at once */

static u16 PYMethod_Pte_Min16(u32 a, u32 b) { return (u16)(a < b ? a : b); }

/* ---- Texts ---- */

u8 PYMethod_Pte_DataToText(_PY_METHOD *m, const u16 *ids, u8 length, u16 *out, u8 max, u32 traditional) {
  u16 text[PY_METHOD_DATA_MAX];
  if (length > PY_METHOD_DATA_MAX) length = PY_METHOD_DATA_MAX;
  u8 n = PYPinyin_GetUnicodeString(&m->stPinyin, ids, length, text, PY_METHOD_DATA_MAX);
  if (traditional && n) {
    u16 trad[PY_METHOD_DATA_MAX];
    if (KQSimpToTrad(text, n, trad, PY_METHOD_DATA_MAX) == n) memcpy(text, trad, (size_t)n * sizeof(u16));
  }
  u8 c = n < max ? n : max;
  if (out) memcpy(out, text, (size_t)c * sizeof(u16));
  return c;
}

u16 PYMethod_Pte_GetSegmentsText(const _PY_METHOD *m, u16 *out, u16 max) {
  u16 n = 0;
  for (u8 s = 0; s < m->nSegmentCount; s++) {
    const _PY_METHOD_FIXED_ITEM *seg = &m->aSegment[s];
    for (u8 j = 0; j < seg->nLength && j < PY_KERNEL_SEGMENT_MAX; j++) {
      if (n >= max) return n;
      out[n++] = seg->aPhrase[j];
    }
  }
  return n;
}

/* Personal phrase text, traditional when asked and it converts whole. */
static u16 PYMethod_Pte_PPText(_PY_METHOD *m, const _PP_KERNEL *k, u16 index, u16 *out, u16 max, u32 display,
                               u32 traditional) {
  u16 text[PY_METHOD_TEXT_MAX];
  u16 n = display ? PPKernel_GetCandItemDisplay(k, index, text, PY_METHOD_TEXT_MAX)
                  : PPKernel_GetCandItemValue(k, index, text, PY_METHOD_TEXT_MAX);
  if (n > PY_METHOD_TEXT_MAX) n = PY_METHOD_TEXT_MAX;
  if (traditional && m->stOption.nTraditional && n) {
    u16 trad[PY_METHOD_TEXT_MAX];
    if (KQSimpToTrad(text, n, trad, PY_METHOD_TEXT_MAX) == n) memcpy(text, trad, (size_t)n * sizeof(u16));
  }
  u16 c = PYMethod_Pte_Min16(n, max);
  if (out) memcpy(out, text, (size_t)c * sizeof(u16));
  return c;
}

u16 PYMethod_Pte_GetPPValue(_PY_METHOD *m, const _PP_KERNEL *k, u16 index, u16 *out, u16 max) {
  u16 whole = PPKernel_GetCandItemValue(k, index, nullptr, 0);
  if (whole > PP_KERNEL_VALUE_MAX) whole = PP_KERNEL_VALUE_MAX;
  if (!out || max == 0) return whole;
  u16 n = PPKernel_GetCandItemValue(k, index, out, PYMethod_Pte_Min16(max, PP_KERNEL_VALUE_MAX));
  if (m->stOption.nTraditional && n) {
    u16 trad[PP_KERNEL_VALUE_MAX];
    if (KQSimpToTrad(out, n, trad, PP_KERNEL_VALUE_MAX) == n) memcpy(out, trad, (size_t)n * sizeof(u16));
  }
  return n;
}

/* Which text of a candidate: committed, shown or before conversion. */
#define PY_TEXT_PHRASE 0u
#define PY_TEXT_DISPLAY 1u
#define PY_TEXT_ORIGIN 2u

static u16 PYMethod_Pte_Text(_PY_METHOD *m, const _PY_METHOD_CAND_ITEM *it, u32 which, u16 *out, u16 max) {
  u16 tmp[PY_METHOD_TEXT_MAX + 8];
  u16 n = 0;
  u8 cap = PY_METHOD_TEXT_MAX;
  switch (it->nKind) {
    case PY_METHOD_KIND_KERNEL:
      if (which == PY_TEXT_DISPLAY) {
        n = PYKernel_Cand_GetItemDisplay(m->pKernel, it->nIndex, tmp, PY_METHOD_TEXT_MAX);
      } else if (which == PY_TEXT_ORIGIN) {
        n = PYKernel_Cand_GetItemOrigin(m->pKernel, it->nIndex, tmp, cap);
      } else {
        n = PYKernel_Cand_GetItemPhrase(m->pKernel, it->nIndex, tmp, cap);
      }
      break;
    case PY_METHOD_KIND_CLOUD:
      n = PYMethod_Pte_DataToText(m, m->aCloudData, m->nCloudLength, tmp, cap,
                                  which != PY_TEXT_ORIGIN && m->stOption.nTraditional);
      break;
    case PY_METHOD_KIND_FIXTOP:
    case PY_METHOD_KIND_PERSONAL:
      n = PYMethod_Pte_PPText(m, it->nKind == PY_METHOD_KIND_FIXTOP ? m->pFixTop : m->pPersonal, it->nIndex, tmp,
                              PY_METHOD_TEXT_MAX, which == PY_TEXT_DISPLAY, which != PY_TEXT_ORIGIN);
      break;
    case PY_METHOD_KIND_V:
      n = which == PY_TEXT_DISPLAY ? MVKernel_GetItemDisplay(m->pV, it->nIndex, tmp, cap)
                                   : MVKernel_GetItemPhrase(m->pV, it->nIndex, tmp, cap);
      break;
    case PY_METHOD_KIND_U:
      n = which == PY_TEXT_DISPLAY ? MUKernel_U_GetItemDisplay(m->pU, it->nIndex, tmp, cap)
                                   : MUKernel_U_GetItemPhrase(m->pU, it->nIndex, tmp, cap);
      break;
    case PY_METHOD_KIND_URL: n = UMKernel_GetCandItem(m->pUrl, it->nIndex, tmp, cap); break;
    case PY_METHOD_KIND_CONVERTED: n = PYMethod_Pte_GetSegmentsText(m, tmp, PY_METHOD_DATA_MAX); break;
    default: break;
  }
  if (n > PY_METHOD_TEXT_MAX) n = PY_METHOD_TEXT_MAX;
  if (max == 0) return n;
  u16 c = PYMethod_Pte_Min16(n, max);
  if (out) memcpy(out, tmp, (size_t)c * sizeof(u16));
  return c;
}

u16 PYMethod_Pte_GetItemText(_PY_METHOD *m, const _PY_METHOD_CAND_ITEM *pItem, u16 *out, u16 max) {
  return PYMethod_Pte_Text(m, pItem, PY_TEXT_PHRASE, out, max);
}

u8 PYMethod_Pte_GetKernelData(_PY_METHOD *m, u16 index, u16 *out, u8 max, u32 traditional) {
  u16 ids[PY_METHOD_DATA_MAX];
  u8 n = PYKernel_Cand_GetItemData(m->pKernel, index, ids, PY_METHOD_DATA_MAX);
  if (n > PY_METHOD_DATA_MAX) n = PY_METHOD_DATA_MAX;
  if (traditional && n) {
    /* Each converted character keeps the reading of the one it replaces. */
    u16 text[PY_METHOD_DATA_MAX], trad[PY_METHOD_DATA_MAX];
    u8 t = PYPinyin_GetUnicodeString(&m->stPinyin, ids, n, text, PY_METHOD_DATA_MAX);
    if (t == n && KQSimpToTrad(text, t, trad, PY_METHOD_DATA_MAX) == t) {
      for (u8 j = 0; j < n; j++) {
        if (trad[j] == text[j]) continue;
        u16 py = PYEncode_GetPinyinIdByEncodeId(&m->stPinyin.stEncode, ids[j]);
        u16 id = PYPinyin_GetEncodeId(&m->stPinyin, trad[j], py);
        if (id) ids[j] = id;
      }
    }
  }
  u8 c = n < max ? n : max;
  memcpy(out, ids, (size_t)c * sizeof(u16));
  return c;
}

/* ---- Filter ---- */

static u32 PYMethod_Pte_FindItem(_PY_METHOD *m, const _PY_METHOD_CAND_ITEM *it) {
  u16 text[PY_METHOD_TEXT_MAX];
  u16 n = 0;
  u32 haveText = 0;
  for (u16 j = 0; j < m->nCount; j++) {
    const _PY_METHOD_CAND_ITEM *o = &m->pList[j];
    if (o->nKind == PY_METHOD_KIND_HOLE || o->nKind == PY_METHOD_KIND_CLOUD) continue;
    if (o->nKind == it->nKind) {
      if (o->nIndex == it->nIndex) return 1;
      continue;
    }
    if (!haveText) {
      n = PYMethod_Pte_GetItemText(m, it, text, PY_METHOD_TEXT_MAX);
      haveText = 1;
    }
    u16 other[PY_METHOD_TEXT_MAX];
    u16 on = PYMethod_Pte_GetItemText(m, o, other, PY_METHOD_TEXT_MAX);
    if (on == n && memcmp(other, text, (size_t)n * sizeof(u16)) == 0) return 1;
  }
  return 0;
}

static u32 PYMethod_Pte_IsRequiredItem(_PY_METHOD *m, const _PY_METHOD_CAND_ITEM *it) {
  const _KQ_ENGINE_OPTION *o = &m->stOption;
  u16 ids[PY_METHOD_DATA_MAX];
  switch (it->nKind) {
    case PY_METHOD_KIND_KERNEL: {
      if (m->nVMode) return 0;
      u32 info = PYKernel_Cand_GetItemInfo(m->pKernel, it->nIndex);
      if (m->nAstActive || m->nDirectAst) {
        u8 n = PYMethod_Pte_GetKernelData(m, it->nIndex, ids, PY_METHOD_DATA_MAX, o->nTraditional);
        if (m->nAstActive && (n == 0 || !PYPinyin_IsHan(&m->stPinyin, ids[0]) || !PYMethod_Pte_MatchAstCode(m, ids, n)))
          return 0;
        if (m->nDirectAst) {
          if (n == 0 || PYPinyin_HasAlphaString(&m->stPinyin, ids, n)) return 0;
          const u16 *key = &m->aKey[m->nKeyCount - 1];
          if (!PYMethod_Pte_MatchSP(m, key, 1, ids, n)) return 0;
        }
      }
      if (m->nUMode) {
        if ((info & 0x2300u) != 0x100u) return 0;
        if (info & KQ_CAND_INFO_ALPHA) {
          if (m->nKeyCount < 2) return 0;
          if (m->nUHasCand && m->nLetters > 0) return 0;
        }
      }
      break;
    }
    case PY_METHOD_KIND_CLOUD:
      if (m->nAstActive || m->nDirectAst) return 0;
      break;
    case PY_METHOD_KIND_FIXTOP:
      if (PYMethod_Pte_IsShuangpin(m) && PPKernel_IsSystemItem(m->pFixTop, it->nIndex)) return 0;
      if (m->nAstActive) {
        u16 text[PY_METHOD_DATA_MAX];
        u16 n = PYMethod_Pte_PPText(m, m->pFixTop, it->nIndex, text, PY_METHOD_DATA_MAX, 0, 0);
        for (u16 j = 0; j < n; j++) ids[j] = PYPinyin_GetDefEncodeId(&m->stPinyin, text[j]);
        if (n == 0 || !PYPinyin_IsHan(&m->stPinyin, ids[0]) || !PYMethod_Pte_MatchAstCode(m, ids, (u8)n)) return 0;
      }
      break;
    case PY_METHOD_KIND_PERSONAL:
      if (m->nAstActive) return 0;
      break;
    case PY_METHOD_KIND_CONVERTED:
      if (m->nAstActive) {
        u8 n = PYMethod_Pte_GetCandFixedData(m, ids, PY_METHOD_DATA_MAX);
        if (!PYMethod_Pte_MatchAstCode(m, ids, n)) return 0;
      }
      break;
    default: break;
  }
  if (m->nAstActive && m->nAstType == PY_METHOD_AST_CODE_HIDE && it->nKind < PY_METHOD_KIND_TOTAL &&
      it->nIndex < m->aAstLimit[it->nKind])
    return 0;
  if (!m->nUrlMode && !m->nUMode && !m->nVMode && PYKernel_Cand_GetFilter(m->pKernel) == PY_CANDPRI_FILTER_SINGLE) {
    if (it->nKind == PY_METHOD_KIND_CLOUD) return 0;
    if (PYMethod_Pte_GetItemText(m, it, nullptr, 0) > 1) return 0;
  }
  if (it->nKind == PY_METHOD_KIND_CLOUD) return 1;
  return !PYMethod_Pte_FindItem(m, it);
}

/* ---- Placing ---- */

static u32 PYMethod_Pte_IsLetters(_PY_METHOD *m, const _PY_METHOD_CAND_ITEM *it) {
  return it->nKind == PY_METHOD_KIND_KERNEL &&
         (PYKernel_Cand_GetItemInfo(m->pKernel, it->nIndex) & KQ_CAND_INFO_ALPHA);
}

static void PYMethod_Pte_Append(_PY_METHOD *m, _PY_METHOD_CAND_ITEM it) {
  if (m->nCount >= m->nListMax) return;
  m->pList[m->nCount++] = it;
  if (PYMethod_Pte_IsLetters(m, &it)) m->nLetters++;
}

static void PYMethod_Pte_SetItem(_PY_METHOD *m, u16 p, u8 kind, u16 index) {
  _PY_METHOD_CAND_ITEM it = {kind, index};
  if (!PYMethod_Pte_IsRequiredItem(m, &it)) return;
  u16 upTo = p < m->nListMax ? p : m->nListMax;
  while (m->nCount < upTo) m->pList[m->nCount++] = {PY_METHOD_KIND_HOLE, PY_METHOD_INDEX_NONE};
  for (u16 j = p; j < m->nCount; j++) {
    if (m->pList[j].nKind == PY_METHOD_KIND_HOLE) {
      m->pList[j] = it;
      if (PYMethod_Pte_IsLetters(m, &it)) m->nLetters++;
      return;
    }
  }
  PYMethod_Pte_Append(m, it);
}

/* The next source candidate in list order, or 0 when the sources are
** exhausted. */
static u32 PYMethod_Pte_NextSource(_PY_METHOD *m, _PY_METHOD_CAND_ITEM *it) {
  if (m->nVMode) {
    if (m->nNextV >= MVKernel_GetItemTotal(m->pV)) return 0;
    *it = {PY_METHOD_KIND_V, m->nNextV++};
    return 1;
  }
  if (m->nUrlMode) {
    if (m->nNextUrl >= UMKernel_GetCandItemTotal(m->pUrl)) return 0;
    *it = {PY_METHOD_KIND_URL, m->nNextUrl++};
    return 1;
  }
  if (PYKernel_Cand_PrepareItems(m->pKernel, 1) == 1) {
    *it = {PY_METHOD_KIND_KERNEL, (u16)(PYKernel_Cand_GetItemTotal(m->pKernel) - 1)};
    return 1;
  }
  if (m->nUMode && MUKernel_U_PrepareItems(m->pU, 1) == 1) {
    *it = {PY_METHOD_KIND_U, (u16)(MUKernel_U_GetItemTotal(m->pU) - 1)};
    return 1;
  }
  return 0;
}

/* Fetches up to n source candidates and appends those the filter takes;
** the number fetched. */
static u16 PYMethod_Pte_PrepareKernelItems(_PY_METHOD *m, u16 n) {
  u16 got = 0;
  _PY_METHOD_CAND_ITEM it;
  while (got < n && m->nCount < m->nListMax && PYMethod_Pte_NextSource(m, &it)) {
    got++;
    if (PYMethod_Pte_IsRequiredItem(m, &it)) PYMethod_Pte_Append(m, it);
  }
  return got;
}

/* ---- Cloud ---- */

void PYMethod_Pte_ClearCloud(_PY_METHOD *m) {
  m->nCloudLength = 0;
  m->nCloudCompLength = 0;
  m->nCloudCaret = 0;
  m->nCloudRepeat = 0;
}

static u32 PYMethod_Pte_IsRepeatedCloud(_PY_METHOD *m) {
  u16 cloud[PY_METHOD_TEXT_MAX];
  _PY_METHOD_CAND_ITEM c = {PY_METHOD_KIND_CLOUD, 0};
  u16 n = PYMethod_Pte_GetItemText(m, &c, cloud, PY_METHOD_TEXT_MAX);
  if (n == 0) return 0;
  for (u16 j = 0; j < m->nCount; j++) {
    const _PY_METHOD_CAND_ITEM *o = &m->pList[j];
    if (o->nKind == PY_METHOD_KIND_CLOUD || o->nKind == PY_METHOD_KIND_HOLE) continue;
    u16 t[PY_METHOD_TEXT_MAX];
    u16 tn = PYMethod_Pte_GetItemText(m, o, t, PY_METHOD_TEXT_MAX);
    if (tn == n && memcmp(t, cloud, (size_t)n * sizeof(u16)) == 0) return 1;
  }
  return 0;
}

/* ---- Rebuild ---- */

static void PYMethod_Pte_BuildWordIndex(_PY_METHOD *m) {
  m->nWordCount = 0;
  if (m->nCount > 0 && m->pList[0].nKind == PY_METHOD_KIND_KERNEL) {
    _PY_CHAR_RANGE ranges[PY_METHOD_WORD_MAX];
    _PY_CHAR_RANGE overall = {0, 0};
    u8 n = PYKernel_Cand_GetPrefixMatchRange(m->pKernel, ranges, PY_METHOD_WORD_MAX);
    if (n > PY_METHOD_WORD_MAX) n = PY_METHOD_WORD_MAX;
    u8 own = PYKernel_Cand_GetItemMatchRange(m->pKernel, m->pList[0].nIndex, &overall, ranges + n,
                                             (u8)(PY_METHOD_WORD_MAX - n));
    if (own > PY_METHOD_WORD_MAX - n) own = (u8)(PY_METHOD_WORD_MAX - n);
    n = (u8)(n + own);
    u8 end = (u8)(overall.nFirstKey + overall.nKeyCount);
    u8 w = 0;
    for (u8 j = 0; j < n; j++) {
      if (ranges[j].nKeyCount == 0) continue;
      m->aWord[w].nFirstKey = ranges[j].nFirstKey;
      m->aWord[w].nKeyCount = ranges[j].nKeyCount;
      w++;
    }
    for (u8 j = 0; j < w; j++) {
      u8 next = j + 1 < w ? m->aWord[j + 1].nFirstKey : end;
      if (next > m->aWord[j].nFirstKey) m->aWord[j].nKeyCount = (u8)(next - m->aWord[j].nFirstKey);
    }
    m->nWordCount = w;
  }
  if (m->nWordCount == 0) {
    u8 w = 0;
    for (u8 k = m->nFixedEnd; k < m->nKeyCount && w < PY_METHOD_WORD_MAX; k++) m->aWord[w++] = {k, 1};
    m->nWordCount = w;
  }
}

void PYMethod_Pte_Prefetch(_PY_METHOD *m) {
  const _KQ_ENGINE_OPTION *o = &m->stOption;
  u16 page = o->nPageSize ? o->nPageSize : 5;
  /* An empty list. */
  m->nCount = 0;
  m->nHandOut = 0;
  m->nLetters = 0;
  m->nNextV = 0;
  m->nNextUrl = 0;
  PYKernel_Cand_Reset(m->pKernel);
  MUKernel_U_CandReset(m->pU);
  /* Whether "u" mode lists anything. */
  m->nUHasCand = 0;
  if (m->nUMode) {
    m->nUHasCand = MUKernel_U_PrepareItems(m->pU, page) > 0;
    MUKernel_U_CandReset(m->pU);
  }
  /* Scan the kernel's first candidates: prefix, sentence, letters, completions, components. */
  u32 prefix = 0, fullMatches = 0;
  u16 sentence[PY_METHOD_DATA_MAX];
  u8 sentenceLen = 0;
  u32 sentenceSeen = 0;
  u16 letters[PY_METHOD_SCAN_MAX], completions[PY_METHOD_SCAN_MAX], chaizi[PY_METHOD_CHAIZI_MAX];
  u8 nLetters = 0, nCompletions = 0, nChaizi = 0;
  if (!m->nVMode && !m->nUrlMode) {
    u16 want = page > 5 ? page : 5;
    u16 got = PYKernel_Cand_PrepareItems(m->pKernel, want);
    for (u16 i = 0; i < got; i++) {
      u32 info = PYKernel_Cand_GetItemInfo(m->pKernel, i);
      if (info & KQ_CAND_INFO_PREFIX) prefix = 1;
      /* The first sentence is the best one; a second plain one follows it. */
      if ((info & KQ_CAND_INFO_SENTENCE) && !sentenceSeen) {
        sentenceSeen = 1;
        sentenceLen = PYKernel_Cand_GetItemPhrase(m->pKernel, i, sentence, PY_METHOD_DATA_MAX);
      }
      if ((info & 0x102u) == 0x102u && nLetters < PY_METHOD_SCAN_MAX) letters[nLetters++] = i;
      if ((info & 0x402u) == 0x400u && nCompletions < PY_METHOD_SCAN_MAX) completions[nCompletions++] = i;
      if ((info & KQ_CAND_INFO_CHAIZI) && nChaizi < PY_METHOD_CHAIZI_MAX) chaizi[nChaizi++] = i;
      if (info & KQ_CAND_INFO_FULL) fullMatches++;
    }
  }
  /* The pinned phrase first. */
  if (!prefix && PPKernel_GetCandItemTotal(m->pFixTop) > 0) PYMethod_Pte_SetItem(m, 0, PY_METHOD_KIND_FIXTOP, 0);
  /* The cloud place. */
  u32 cloudPlaced = 0;
  if (o->nCloudItem && !m->nAstActive && !m->nDirectAst && !m->nUMode && sentenceSeen &&
      sentenceLen <= o->nCloudMaxLen && !PYMethod_Pte_HasChosenBeyond(m) && m->nCount == 0) {
    u32 flagged = 0;
    for (u8 k = m->nFixedEnd; k < m->nKeyCount; k++) flagged |= m->aKeyFlag[k] != 0;
    u32 sameAsKeys = sentenceLen == m->nKeyCount - m->nFixedEnd &&
                     memcmp(sentence, m->aKey + m->nFixedEnd, (size_t)sentenceLen * sizeof(u16)) == 0;
    u32 personalAtTwo = PPKernel_GetCandItemTotal(m->pPersonal) > 0 &&
                        PPKernel_GetCandItemValuePos(m->pPersonal, 0) == 2;
    if (!flagged && !sameAsKeys && !personalAtTwo) {
      PYMethod_Pte_SetItem(m, 1, PY_METHOD_KIND_CLOUD, 0);
      cloudPlaced = m->nCount == 2;
    }
  }
  /* Personal phrases at their positions. */
  if (!prefix && !m->nAstActive) {
    u16 np = PPKernel_GetCandItemTotal(m->pPersonal);
    for (u16 i = 0; i < np; i++) {
      u16 pos = PPKernel_GetCandItemValuePos(m->pPersonal, i);
      u16 at = pos == 0 || pos == PP_KERNEL_NO_POSITION ? 0 : (u16)(pos - 1);
      PYMethod_Pte_SetItem(m, at, PY_METHOD_KIND_PERSONAL, i);
    }
  }
  /* Completions at the association position. */
  u16 asnPos = o->nPhraseAsnPos ? (u16)(o->nPhraseAsnPos - 1) : 0;
  for (u8 j = 0; j < nCompletions; j++) PYMethod_Pte_SetItem(m, (u16)(asnPos + j), PY_METHOD_KIND_KERNEL, completions[j]);
  /* Component candidates from the fifth place. */
  for (u8 j = 0; j < nChaizi; j++) PYMethod_Pte_SetItem(m, (u16)(4 + j), PY_METHOD_KIND_KERNEL, chaizi[j]);
  /* A lone letter's spelling at the end of the page. */
  if (!m->nUMode && !m->nLettersMode && !o->nPlatformMode && nLetters == 1 && fullMatches > 0 &&
      nCompletions < fullMatches - 1) {
    u16 at = (u16)(page - 1);
    if (letters[0] == 0 && !PYKernel_Input_IsQuanpinPath(m->pKernel) &&
        (m->nCount == 0 || m->pList[0].nKind == PY_METHOD_KIND_HOLE))
      at = 0;
    PYMethod_Pte_SetItem(m, at, PY_METHOD_KIND_KERNEL, letters[0]);
  }
  /* Kernel candidates into the holes. */
  PYKernel_Cand_Reset(m->pKernel);
  for (u16 j = 0; j < m->nCount; j++) {
    if (m->pList[j].nKind != PY_METHOD_KIND_HOLE) continue;
    _PY_METHOD_CAND_ITEM it;
    u32 filled = 0;
    while (!filled && PYMethod_Pte_NextSource(m, &it)) {
      if (PYMethod_Pte_IsRequiredItem(m, &it)) {
        m->pList[j] = it;
        if (PYMethod_Pte_IsLetters(m, &it)) m->nLetters++;
        filled = 1;
      }
    }
    if (!filled) break;
  }
  u16 w = 0;
  for (u16 j = 0; j < m->nCount; j++) {
    if (m->pList[j].nKind != PY_METHOD_KIND_HOLE) m->pList[w++] = m->pList[j];
  }
  m->nCount = w;
  if (cloudPlaced) {
    cloudPlaced = 0;
    for (u16 j = 0; j < m->nCount; j++) cloudPlaced |= m->pList[j].nKind == PY_METHOD_KIND_CLOUD;
  }
  /* More kernel candidates until the page is full. */
  while (m->nCount < page && m->nCount < m->nListMax) {
    if (PYMethod_Pte_PrepareKernelItems(m, PYMethod_Pte_Min16(page - m->nCount, PY_METHOD_FETCH_STEP)) == 0) break;
  }
  /* Whether the cloud sentence repeats a candidate. */
  if (cloudPlaced) m->nCloudRepeat = PYMethod_Pte_IsRepeatedCloud(m);
  /* The converted text once every key is selected. */
  if (m->nSegmentCount && m->nFixedEnd >= m->nKeyCount && m->nAllSelected) {
    _PY_METHOD_CAND_ITEM it = {PY_METHOD_KIND_CONVERTED, 0};
    if (PYMethod_Pte_IsRequiredItem(m, &it)) PYMethod_Pte_Append(m, it);
  }
  /* Direct assist matches first. */
  if (o->nDirectAssistFirst && m->nDirectAst && m->nCount > 1 && m->pList[0].nKind == PY_METHOD_KIND_KERNEL &&
      m->pList[0].nIndex == 0) {
    u16 lim = m->nCount < page ? m->nCount : page;
    u16 j = 1;
    while (j < lim && m->pList[j].nKind == PY_METHOD_KIND_KERNEL &&
           (PYKernel_Cand_GetItemInfo(m->pKernel, m->pList[j].nIndex) & KQ_CAND_INFO_FULL))
      j++;
    _PY_METHOD_CAND_ITEM first = m->pList[0];
    memmove(&m->pList[0], &m->pList[1], (size_t)(j - 1) * sizeof(_PY_METHOD_CAND_ITEM));
    m->pList[j - 1] = first;
  }
  /* The word index of the list. */
  PYMethod_Pte_BuildWordIndex(m);
}

/* ---- Hand-out ---- */

void PYMethod_Cand_Reset(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (m) m->nHandOut = 0;
}

u16 PYMethod_Cand_PrepareItems(void *pInst, u16 n) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return 0;
  while ((u32)m->nHandOut + n > m->nCount && m->nCount < m->nListMax) {
    u32 missing = (u32)m->nHandOut + n - m->nCount;
    if (PYMethod_Pte_PrepareKernelItems(m, PYMethod_Pte_Min16(missing, PY_METHOD_FETCH_STEP)) == 0) break;
  }
  u16 give = PYMethod_Pte_Min16(n, (u32)(m->nCount - m->nHandOut));
  m->nHandOut = (u16)(m->nHandOut + give);
  return give;
}

u16 PYMethod_Cand_GetItemTotal(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  return m ? m->nCount : 0;
}

u16 PYMethod_Cand_GetItemPhrase(void *pInst, u16 index, u16 *buffer, u16 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !buffer || max == 0 || index >= m->nCount) return 0;
  return PYMethod_Pte_Text(m, &m->pList[index], PY_TEXT_PHRASE, buffer, max);
}

u16 PYMethod_Cand_GetItemDisplay(void *pInst, u16 index, u16 *buffer, u16 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || index >= m->nCount || (!buffer && max)) return 0;
  return PYMethod_Pte_Text(m, &m->pList[index], PY_TEXT_DISPLAY, buffer, max);
}

u16 PYMethod_Cand_GetItemOrigin(void *pInst, u16 index, u16 *buffer, u16 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || index >= m->nCount || (!buffer && max)) return 0;
  return PYMethod_Pte_Text(m, &m->pList[index], PY_TEXT_ORIGIN, buffer, max);
}

u16 PYMethod_Cand_GetItemEncode(void *pInst, u16 index, u16 *buffer, u16 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || index >= m->nCount || (!buffer && max)) return 0;
  const _PY_METHOD_CAND_ITEM *it = &m->pList[index];
  if (it->nKind == PY_METHOD_KIND_KERNEL) {
    u16 tmp[512];
    u16 n = PYKernel_Cand_GetItemEncode(m->pKernel, it->nIndex, tmp, 512);
    if (n > 512) n = 512;
    if (max == 0) return n;
    u16 c = PYMethod_Pte_Min16(n, max);
    memcpy(buffer, tmp, (size_t)c * sizeof(u16));
    return c;
  }
  if (it->nKind == PY_METHOD_KIND_CLOUD) {
    u16 tmp[512];
    u16 n = PYPinyin_GetPinyinString(&m->stPinyin, m->aCloudData, m->nCloudLength, tmp, 512);
    if (n > 512) n = 512;
    if (max == 0) return n;
    u16 c = PYMethod_Pte_Min16(n, max);
    memcpy(buffer, tmp, (size_t)c * sizeof(u16));
    return c;
  }
  return 0;
}

u32 PYMethod_Cand_GetItemInfo(void *pInst, u16 index) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || index >= m->nCount) return 0;
  const _PY_METHOD_CAND_ITEM *it = &m->pList[index];
  switch (it->nKind) {
    case PY_METHOD_KIND_KERNEL: return PYKernel_Cand_GetItemInfo(m->pKernel, it->nIndex) | KQ_CAND_INFO_PINYIN;
    case PY_METHOD_KIND_CLOUD: return m->nCloudRepeat ? 0x20104u : 0x104u;
    case PY_METHOD_KIND_FIXTOP: return 0x120u;
    case PY_METHOD_KIND_PERSONAL: return PPKernel_GetCandInfo(m->pPersonal, it->nIndex) | 0x110u;
    case PY_METHOD_KIND_V: return 0x8100u;
    case PY_METHOD_KIND_U: return 0x10100u;
    case PY_METHOD_KIND_URL: return UMKernel_GetCandInfo(m->pUrl, it->nIndex) | 0x108u;
    case PY_METHOD_KIND_CONVERTED: return 0x80100u;
    default: return 0;
  }
}

/* ---- Filter switch and prefix ---- */

void PYMethod_Pte_SetFilter(_PY_METHOD *m, u32 filter) {
  PYKernel_Cand_SetFilter(m->pKernel, filter);
  if (m->nAstActive) PYMethod_Pte_SetAstCode(m);
}

u32 PYMethod_Cand_SetFilter(void *pInst, u32 filter) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || m->nUrlMode || m->nUMode || m->nVMode) return 0;
  u32 old = PYKernel_Cand_GetFilter(m->pKernel);
  PYMethod_Pte_SetFilter(m, filter);
  PYMethod_Pte_Prefetch(m);
  if (m->nCount == 0) {
    PYMethod_Pte_SetFilter(m, old);
    PYMethod_Pte_Prefetch(m);
    return 0;
  }
  return 1;
}

u32 PYMethod_Cand_GetFilter(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  return m ? PYKernel_Cand_GetFilter(m->pKernel) : 0;
}

u8 PYMethod_Cand_GetPrefixPhrase(void *pInst, u16 *buffer, u8 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || m->nUrlMode || m->nUMode || m->nVMode) return 0;
  return PYKernel_Cand_GetPrefixPhrase(m->pKernel, buffer, max);
}

u8 PYMethod_Cand_GetPrefixDisplay(void *pInst, u16 *buffer, u8 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || m->nUrlMode || m->nUMode || m->nVMode) return 0;
  return PYKernel_Cand_GetPrefixDisplay(m->pKernel, buffer, max);
}

/* ---- Cloud sentence and pins ---- */

u16 PYMethod_Cand_SetCloudItem(void *pInst, const u16 *text, u8 textLen, const u16 *pinyin, u16 pinyinLen,
                               const u16 *comp, u8 compLen, u8 caret) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return 0;
  PYMethod_Pte_ClearCloud(m);
  if (!text || !pinyin || !comp || m->nKeyCount == 0) return 0;
  m->nCloudLength = PYPinyin_GetEncodeString(&m->stPinyin, m->aCloudData, PY_METHOD_DATA_MAX, text, textLen, pinyin,
                                             pinyinLen, '\'');
  if (m->nCloudLength > PY_METHOD_DATA_MAX) m->nCloudLength = PY_METHOD_DATA_MAX;
  m->nCloudCompLength = compLen < PY_METHOD_CLOUD_COMP_MAX ? compLen : (u8)PY_METHOD_CLOUD_COMP_MAX;
  memcpy(m->aCloudComp, comp, (size_t)m->nCloudCompLength * sizeof(u16));
  m->nCloudCaret = caret < m->nCloudCompLength ? caret : m->nCloudCompLength;
  m->nCloudRepeat = m->nCloudLength ? PYMethod_Pte_IsRepeatedCloud(m) : 0;
  return m->nCloudLength > 0;
}

/* Text a candidate is pinned with: 0 when it cannot be pinned. */
static u16 PYMethod_Pte_PinText(_PY_METHOD *m, u16 index, u16 *out) {
  if (index >= m->nCount || !(PYMethod_Cand_GetItemInfo(m, index) & KQ_CAND_INFO_FULL)) return 0;
  const _PY_METHOD_CAND_ITEM *it = &m->pList[index];
  if (it->nKind == PY_METHOD_KIND_KERNEL)
    return PYKernel_Cand_GetItemPhrase(m->pKernel, it->nIndex, out, PY_METHOD_DATA_MAX);
  if (it->nKind == PY_METHOD_KIND_CLOUD) return PYMethod_Pte_DataToText(m, m->aCloudData, m->nCloudLength, out, PY_METHOD_DATA_MAX, 0);
  return 0;
}

static void PYMethod_Pte_FixTopChanged(_PY_METHOD *m) {
  PPKernel_Reset(m->pFixTop);
  if (m->nFixedEnd == 0 && m->nSyllableCount == 0 && !m->nLettersMode)
    PPKernel_Search(m->pFixTop, m->aKey, m->nKeyCount);
  if (PYKernel_Cand_GetFilter(m->pKernel) != 0) PYMethod_Pte_SetFilter(m, 0);
  PYMethod_Pte_Prefetch(m);
}

u32 PYMethod_Cand_SetFixTopItem(void *pInst, u16 index) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return 0;
  /* Check the new pin first, so that a refused one leaves the old pin. */
  u16 text[PY_METHOD_DATA_MAX];
  u16 n = PYMethod_Pte_PinText(m, index, text);
  if (n == 0) return 0;
  u16 page = m->stOption.nPageSize ? m->stOption.nPageSize : 5;
  u32 r;
  if (m->nCount > 0 && m->pList[0].nKind == PY_METHOD_KIND_FIXTOP) {
    /* Replaced in place, so that a pin the dictionary cannot take leaves
    ** the old one. */
    r = PPKernel_SetItem(m->pFixTop, m->pList[0].nIndex, m->aKey, m->nKeyCount, text, n, 1, page);
  } else {
    r = PPKernel_AddItem(m->pFixTop, m->aKey, m->nKeyCount, text, n, 1, page);
  }
  /* Any edit empties the kernel's list, so the merged list is rebuilt. */
  PYMethod_Pte_FixTopChanged(m);
  return r;
}

u32 PYMethod_Cand_DelFixTopItem(void *pInst, u16 index) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || index >= m->nCount || m->pList[index].nKind != PY_METHOD_KIND_FIXTOP) return 0;
  u32 r = PPKernel_DelItem(m->pFixTop, m->pList[index].nIndex);
  if (r) PYMethod_Pte_FixTopChanged(m);
  return r;
}

/* ---- Composition string ---- */

struct _PY_METHOD_COMP {
  u16 aText[PY_KERNEL_COMP_MAX];
  u16 nLength;
};

static void PYMethod_Pte_Put(_PY_METHOD_COMP *c, u16 unit) {
  if (c->nLength < PY_KERNEL_COMP_MAX) c->aText[c->nLength++] = unit;
}

static u8 PYMethod_Pte_Clamp8(u32 v) { return (u8)(v > PY_KERNEL_COMP_MAX ? PY_KERNEL_COMP_MAX : v); }

/* Builds the composition of candidate i (or of the plain keys for an index
** beyond the list) without the assist tail. */
static void PYMethod_Pte_BuildComp(_PY_METHOD *m, u16 i, _PY_METHOD_COMP *c, u8 *pCaret, _KQ_COMP_SEGMENTS *g,
                                   u32 separators) {
  c->nLength = 0;
  memset(g, 0, sizeof *g);
  u8 f = m->nFixedEnd, a = m->nChosenEnd;
  u8 caret = m->nCaret < f ? f : m->nCaret;
  if (i >= m->nCount) {
    c->nLength = PYMethod_Pte_GetSegmentsText(m, c->aText, PY_METHOD_DATA_MAX);
    u8 l0 = (u8)c->nLength;
    for (u8 k = f; k < m->nKeyCount; k++) PYMethod_Pte_Put(c, m->aKey[k]);
    *pCaret = PYMethod_Pte_Clamp8((u32)l0 + caret - f);
    g->stChosen = {l0, (u8)(a > f ? a - f : 0)};
    g->stConverted = {0, l0};
    g->stCandidate = {l0, 0};
    g->stRemain = {l0, (u8)(m->nKeyCount - f)};
    return;
  }
  const _PY_METHOD_CAND_ITEM *it = &m->pList[i];
  switch (it->nKind) {
    case PY_METHOD_KIND_KERNEL: {
      u8 kc = 0;
      c->nLength = PYKernel_Cand_GetCompString(m->pKernel, it->nIndex, c->aText, PY_KERNEL_COMP_MAX, &kc, g,
                                               separators);
      if (c->nLength > PY_KERNEL_COMP_MAX) c->nLength = PY_KERNEL_COMP_MAX;
      *pCaret = kc;
      if (m->nDirectAst && m->nKeyCount > 0 && c->nLength > 0) {
        if (separators && c->aText[c->nLength - 1] != '\'') PYMethod_Pte_Put(c, '\'');
        PYMethod_Pte_Put(c, m->aKey[m->nKeyCount - 1]);
        if (m->nCaret >= m->nKeyCount - m->nDirectAstLen) *pCaret = (u8)c->nLength;
        if (c->nLength > g->stRemain.nStart) g->stRemain.nLength = (u8)(c->nLength - g->stRemain.nStart);
      }
      return;
    }
    case PY_METHOD_KIND_CLOUD: {
      c->nLength = PYMethod_Pte_GetSegmentsText(m, c->aText, PY_METHOD_DATA_MAX);
      u8 l0 = (u8)c->nLength;
      g->stConverted = {0, l0};
      if (m->nCloudCompLength == 0) {
        for (u8 k = f; k < m->nKeyCount; k++) PYMethod_Pte_Put(c, m->aKey[k]);
        *pCaret = PYMethod_Pte_Clamp8((u32)l0 + caret - f);
      } else if (separators) {
        /* The stored composition is cut where it would overrun the buffer. */
        for (u8 j = 0; j < m->nCloudCompLength; j++) PYMethod_Pte_Put(c, m->aCloudComp[j]);
        *pCaret = PYMethod_Pte_Clamp8((u32)l0 + m->nCloudCaret);
        if (*pCaret > c->nLength) *pCaret = (u8)c->nLength;
      } else {
        u8 kp = f;
        for (u8 j = 0; j < m->nCloudCompLength; j++) {
          u16 u = m->aCloudComp[j];
          if (u == '\'') {
            if (kp < m->nKeyCount && m->aKey[kp] == '\'') {
              PYMethod_Pte_Put(c, u);
              kp++;
            }
            continue;
          }
          PYMethod_Pte_Put(c, u);
          kp++;
        }
        *pCaret = (u8)c->nLength;
      }
      g->stCandidate = {l0, (u8)(c->nLength - l0)};
      g->stChosen = {(u8)c->nLength, 0};
      g->stRemain = {(u8)c->nLength, 0};
      return;
    }
    case PY_METHOD_KIND_FIXTOP:
    case PY_METHOD_KIND_PERSONAL:
    case PY_METHOD_KIND_V:
    case PY_METHOD_KIND_U:
    case PY_METHOD_KIND_URL:
      for (u8 k = 0; k < m->nKeyCount; k++) PYMethod_Pte_Put(c, m->aKey[k]);
      *pCaret = m->nCaret;
      g->stChosen = {0, a};
      g->stConverted = {0, 0};
      g->stCandidate = {0, m->nKeyCount};
      g->stRemain = {m->nKeyCount, 0};
      return;
    case PY_METHOD_KIND_CONVERTED: {
      c->nLength = PYMethod_Pte_GetSegmentsText(m, c->aText, PY_METHOD_DATA_MAX);
      u8 l = (u8)c->nLength;
      *pCaret = l;
      g->stConverted = {0, l};
      g->stCandidate = {l, 0};
      g->stRemain = {l, 0};
      return;
    }
    default: *pCaret = 0; return;
  }
}

/* Length of the composition before the assist tail. */
static u16 PYMethod_Pte_CompLength(_PY_METHOD *m, u16 i) {
  _PY_METHOD_COMP c;
  _KQ_COMP_SEGMENTS g;
  u8 caret;
  PYMethod_Pte_BuildComp(m, i, &c, &caret, &g, 1);
  return c.nLength;
}

u8 PYMethod_Cand_GetCompString(void *pInst, u16 index, u16 *buffer, u8 max, u8 *pCaret,
                               _KQ_COMP_SEGMENTS *pSegments, u32 separators) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return 0;
  _PY_METHOD_COMP c;
  _KQ_COMP_SEGMENTS g;
  u8 caret = 0;
  PYMethod_Pte_BuildComp(m, index, &c, &caret, &g, separators);
  if (m->nAstActive) {
    for (u8 j = 0; j < 4; j++) PYMethod_Pte_Put(&c, ' ');
    u16 behind = c.nLength;
    for (u8 j = 0; j < m->nAstKeyCount; j++) PYMethod_Pte_Put(&c, m->aAstKey[j]);
    caret = PYMethod_Pte_Clamp8((u32)behind + m->nAstCaret);
  }
  if (pCaret) *pCaret = caret;
  if (pSegments) *pSegments = g;
  if (!buffer || max == 0) return (u8)c.nLength;
  u16 n = PYMethod_Pte_Min16(c.nLength, max);
  memcpy(buffer, c.aText, (size_t)n * sizeof(u16));
  return (u8)n;
}

u32 PYMethod_Cand_SetCompCaret(void *pInst, u16 index, u16 position) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return 0;
  if (m->nAstActive) {
    u32 len = PYMethod_Pte_CompLength(m, index);
    if (position < len + 4 || position > len + 4 + m->nAstKeyCount) return 0;
    m->nAstCaret = (u8)(position - len - 4);
    return 1;
  }
  if (index >= m->nHandOut || index >= m->nCount) return 0;
  u8 s = PYMethod_Pte_Settled(m);
  const _PY_METHOD_CAND_ITEM *it = &m->pList[index];
  u8 caret;
  switch (it->nKind) {
    case PY_METHOD_KIND_FIXTOP:
    case PY_METHOD_KIND_PERSONAL:
    case PY_METHOD_KIND_V:
    case PY_METHOD_KIND_U:
    case PY_METHOD_KIND_URL:
      if (position > m->nKeyCount || position < s || position == m->nCaret) return 0;
      caret = (u8)position;
      break;
    case PY_METHOD_KIND_KERNEL: {
      if (position > 255) return 0;
      u8 klen = PYKernel_Cand_GetCompString(m->pKernel, it->nIndex, nullptr, 0, nullptr, nullptr, 1);
      if (m->nDirectAst && position > klen) {
        caret = m->nKeyCount;
      } else {
        caret = PYKernel_Cand_SetCompCaret(m->pKernel, it->nIndex, (u8)position);
        if (caret == PY_KERNEL_CARET_NONE || caret < s || caret > m->nKeyCount) return 0;
      }
      break;
    }
    default: return 0;
  }
  m->nCaret = caret;
  PYMethod_Pte_CaretSearch(m, 0);
  return 1;
}
