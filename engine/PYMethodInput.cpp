/*
** Pinyin method: the key string, the caret, the input modes and the search
** that follows every change.
**
** The caret never lies before the settled keys (those of the selected
** segments and chosen syllables): every caret operation keeps it at or
** behind them, and an edit that would still land inside them first pops
** what covers the keys, so a typed key is never overwritten by a stale
** chosen syllable or segment.
*/
#include <string.h>

#include "PYMethodInt.h"

/* ---- Stacks ---- */

static u8 PYMethod_Pte_SegmentEnd(const _PY_METHOD_FIXED_ITEM *s) { return (u8)(s->nFirstKey + s->nKeyCount); }
// One past the last key the record covers: first key 2 with 3 keys gives 5.
static u8 PYMethod_Pte_SyllableEnd(const _PY_METHOD_AUX_FIXED_ITEM *s) { return (u8)(s->nFirstKey + s->nKeyCount); }

// The new top alone sets nFixedEnd, so segments must be pushed in key order, each starting where
// the one below ends. On a full stack nothing changes, nFixedEnd and the last action included.
void PYMethod_Pte_PushSegment(_PY_METHOD *m, const _PY_METHOD_FIXED_ITEM *pItem) {
  if (m->nSegmentCount >= PY_METHOD_STACK_MAX) return;
  m->aSegment[m->nSegmentCount++] = *pItem;
  m->nFixedEnd = PYMethod_Pte_SegmentEnd(pItem);
  // Lets the next Backspace undo this choice even when the caret stands behind later keys.
  m->nLastAction = PY_METHOD_ACTION_SEGMENT;
}

// Only the record goes; its keys stay in aKey and are open to conversion again at the next search.
void PYMethod_Pte_PopSegment(_PY_METHOD *m) {
  if (m->nSegmentCount == 0) return;
  m->nSegmentCount--;
  m->nFixedEnd = m->nSegmentCount ? PYMethod_Pte_SegmentEnd(&m->aSegment[m->nSegmentCount - 1]) : 0;
  // Outside platform mode the last action stays as it was, so repeated Backspaces after a
  // selection go on popping segments. In platform mode the next one pops only when the caret is at
  // or before nFixedEnd.
  if (m->stOption.nPlatformMode) m->nLastAction = PY_METHOD_ACTION_EDIT;
}

void PYMethod_Pte_PushSyllable(_PY_METHOD *m, const _PY_METHOD_AUX_FIXED_ITEM *pItem) {
  if (m->nSyllableCount >= PY_METHOD_STACK_MAX) return;
  m->aSyllable[m->nSyllableCount++] = *pItem;
  m->nChosenEnd = PYMethod_Pte_SyllableEnd(pItem);
  m->nLastAction = PY_METHOD_ACTION_SYLLABLE;
}

void PYMethod_Pte_PopSyllable(_PY_METHOD *m) {
  if (m->nSyllableCount == 0) return;
  m->nSyllableCount--;
  m->nChosenEnd = m->nSyllableCount ? PYMethod_Pte_SyllableEnd(&m->aSyllable[m->nSyllableCount - 1]) : 0;
  if (m->stOption.nPlatformMode) m->nLastAction = PY_METHOD_ACTION_EDIT;
}

/* Pops every segment and syllable that reaches beyond key pos, so that an
** edit at pos never shifts keys a stack record still names. */
static void PYMethod_Pte_PopCovering(_PY_METHOD *m, u8 pos) {
  // Each pass drops one record, so the loop ends. A record ending exactly at pos stays: with
  // segments ending at 3 and 6 and pos 4, the second is popped and the first kept.
  for (;;) {
    if (m->nSyllableCount && m->nChosenEnd > pos) {
      PYMethod_Pte_PopSyllable(m);
    } else if (m->nSegmentCount && m->nFixedEnd > pos) {
      PYMethod_Pte_PopSegment(m);
    } else {
      break;
    }
  }
}

// The key count is applied last, so the caret cannot end up beyond the typed keys even if the
// settled end did.
void PYMethod_Pte_ClampCaret(_PY_METHOD *m) {
  u8 s = PYMethod_Pte_Settled(m);
  if (m->nCaret < s) m->nCaret = s;
  if (m->nCaret > m->nKeyCount) m->nCaret = m->nKeyCount;
}

/* ---- Search ---- */

void PYMethod_Pte_Search(_PY_METHOD *m) {
  const _KQ_ENGINE_OPTION *o = &m->stOption;
  /* Whether a key after the fixed part is flagged. */
  u32 flagged = 0;
  // A flag here keeps the v and u modes off and skips the pinned and personal phrases; the address
  // check below does not look at it.
  for (u8 i = m->nFixedEnd; i < m->nKeyCount; i++) flagged |= m->aKeyFlag[i] != 0;
  /* Forget the modes and the phrase searches. */
  PPKernel_Reset(m->pFixTop);
  PPKernel_Reset(m->pPersonal);
  // The modes are worked out afresh from the keys on every search, so none outlives the keys that
  // caused it.
  m->nUrlMode = 0;
  m->nVMode = 0;
  m->nUMode = 0;
  u32 sp = PYMethod_Pte_IsShuangpin(m);
  /* The "v" and "u" kernels and the assist code. */
  if (!o->nPlatformMode) {
    MVKernel_Reset(m->pV);
    MUKernel_Reset(m->pU);
    if (m->nAstActive) PYMethod_Pte_SetAstCode(m);
    if (m->nFixedEnd == 0 && m->nKeyCount > 0 && !flagged) {
      u16 first = m->aKey[0];
      // With Shuangpin only the capital opens the mode; a lower-case v is left to the Pinyin
      // search.
      if (first == (sp ? 'V' : 'v')) {
        // A lone v enters the mode even without a result. With more keys a hit is required, else
        // the keys fall through to the address and Pinyin searches.
        if (MVKernel_Search(m->pV, m->aKey, m->nKeyCount) || m->nKeyCount == 1) m->nVMode = 1;
      } else if (first == (sp ? 'U' : 'u')) {
        // Unlike v mode, this is set whatever the search finds, and it does not hold back the
        // Pinyin search below.
        m->nUMode = 1;
        MUKernel_U_Search(m->pU, m->aKey, m->nKeyCount);
      }
    }
  }
  /* An address. */
  if (m->nFixedEnd == 0 && m->nKeyCount > 0 && !m->nVMode && PYMethod_Pte_SchemeId(m) != PY_SCHEME_NINE_KEY &&
      UMKernel_IsValideString(m->pUrl, m->aKey, m->nKeyCount)) {
    m->nUrlMode = 1;
    UMKernel_Search(m->pUrl, m->aKey, m->nKeyCount);
  }
  /* The Pinyin kernel. */
  if (!m->nVMode && !m->nUrlMode) {
    // A direct assist letter is the last key and is withheld from the Pinyin kernel. With 5 keys
    // and an assist length of 1 the kernel gets 4, and a caret at 5 is passed as 4.
    u8 count = m->nKeyCount;
    u8 caret = m->nCaret;
    if (m->nDirectAst) {
      count = (u8)(count - m->nDirectAstLen);
      if (caret > count) caret = count;
    }
    // The ids of the last commit go along as left context; a zero nLastLength, as after a context
    // reset, gives none.
    PYKernel_Input_Search(m->pKernel, m->aKey, m->aKeyFlag, count, caret, m->aSegment, m->nSegmentCount,
                          m->aSyllable, m->nSyllableCount, m->aLastData, m->nLastLength, m->nLettersMode);
  }
  /* Pinned and personal phrases of the keys as typed. */
  if (m->nFixedEnd == 0 && m->nSyllableCount == 0 && !flagged && !m->nLettersMode && m->nKeyCount > 0) {
    // These match against the entire key string, a direct assist letter included, which is why a
    // segment or a chosen syllable rules them out.
    PPKernel_Search(m->pFixTop, m->aKey, m->nKeyCount);
    if (o->nPersonalPhrase) PPKernel_Search(m->pPersonal, m->aKey, m->nKeyCount);
  }
}

// Shuangpin spells a syllable with two keys, so an odd count leaves one over: 5 keys are read as
// two syllables and an assist letter. The search reads the result, so this must run before it.
void PYMethod_Pte_SetDirectAstCode(_PY_METHOD *m) {
  u32 on = m->stOption.nSPAssist && !m->nLettersMode && !m->nAstActive && m->nSegmentCount == 0 &&
           PYMethod_Pte_IsShuangpin(m) && (m->nKeyCount & 1u) && m->nKeyCount >= 2 &&
           m->aKey[m->nKeyCount - 1] != '\'';
  m->nDirectAst = on;
  m->nDirectAstLen = on ? 1 : 0;
}

// Needs an up-to-date candidate list. One fitting kernel candidate is enough to keep the assist
// reading; otherwise the search is repeated with the last key given back to Pinyin.
void PYMethod_Pte_VerifyDirectAstCode(_PY_METHOD *m) {
  if (!m->nDirectAst) return;
  for (u16 i = 0; i < m->nCount; i++) {
    if (m->pList[i].nKind != PY_METHOD_KIND_KERNEL) continue;
    u32 info = PYKernel_Cand_GetItemInfo(m->pKernel, m->pList[i].nIndex);
    // Requires bit 0x100 set and bit 0x200 clear: 0x100 passes, 0x300 and 0x200 do not.
    if ((info & 0x300u) == 0x100u) return;
  }
  /* No full match fits the assist letter: read it as Pinyin. */
  m->nDirectAst = 0;
  m->nDirectAstLen = 0;
  PYMethod_Pte_ClearCloud(m);
  PYMethod_Pte_Search(m);
  PYMethod_Pte_Prefetch(m);
}

// The order matters: the search withholds the assist letter that was just decided on, and the
// check at the end reads the candidates that result from it.
void PYMethod_Pte_Refresh(_PY_METHOD *m) {
  PYMethod_Pte_ClearCloud(m);
  PYMethod_Pte_SetDirectAstCode(m);
  PYMethod_Pte_Search(m);
  PYMethod_Pte_Prefetch(m);
  if (m->nDirectAst) PYMethod_Pte_VerifyDirectAstCode(m);
}

// For caret moves, where the keys are unchanged: the direct assist decision is left as it stands,
// not made again as in PYMethod_Pte_Refresh.
void PYMethod_Pte_CaretSearch(_PY_METHOD *m, u32 resetFilter) {
  u32 keep = m->stOption.nKeepPrefix;
  // Applies only with the caret strictly inside the open keys; at either end the option keeps its
  // value.
  if (m->nCaret > m->nFixedEnd && m->nCaret < m->nKeyCount &&
      (m->nCount == 0 || m->pList[0].nKind != PY_METHOD_KIND_KERNEL || m->nUHasCand || m->nDirectAst))
    m->stOption.nKeepPrefix = 0;
  PYMethod_Pte_Search(m);
  if (resetFilter && PYKernel_Cand_GetFilter(m->pKernel) != 0) PYMethod_Pte_SetFilter(m, 0);
  PYMethod_Pte_Prefetch(m);
  // Restored only now, because both the search and the prefetch must run under the temporary
  // value.
  m->stOption.nKeepPrefix = keep;
  // In platform mode a caret move ends the chance to undo the last choice by Backspace from
  // anywhere.
  if (m->stOption.nPlatformMode) m->nLastAction = PY_METHOD_ACTION_EDIT;
}

/* ---- Reset and key string ---- */

void PYMethod_Input_Reset(void *pInst) {
  // Clears the current input only. The context id, the last commit's ids, the learning queue and
  // the options survive, so the next input still continues from the previous commit.
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return;
  m->nKeyCount = 0;
  m->nCaret = 0;
  m->nSegmentCount = 0;
  m->nSyllableCount = 0;
  m->nFixedEnd = 0;
  m->nChosenEnd = 0;
  m->nLastAction = PY_METHOD_ACTION_EDIT;
  m->nWordCount = 0;
  m->nLettersMode = 0;
  m->nUrlMode = 0;
  m->nVMode = 0;
  m->nUMode = 0;
  m->nUHasCand = 0;
  m->nDirectAst = 0;
  m->nDirectAstLen = 0;
  m->nAllSelected = 0;
  m->nAstActive = 0;
  m->nAstType = 0;
  m->nAstKeyCount = 0;
  m->nAstCaret = 0;
  memset(m->aAstLimit, 0, sizeof m->aAstLimit);
  m->nCount = 0;
  m->nHandOut = 0;
  m->nLetters = 0;
  m->nNextV = 0;
  m->nNextUrl = 0;
  PYMethod_Pte_ClearCloud(m);
  PYKernel_Input_Reset(m->pKernel);
  PPKernel_Reset(m->pFixTop);
  PPKernel_Reset(m->pPersonal);
  MUKernel_Reset(m->pU);
  MVKernel_Reset(m->pV);
  UMKernel_Reset(m->pUrl);
  m->nAsnLength = 0;
  ASKernel_Reset(m->pAsn);
}

void PYMethod_Input_ResetContext(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return;
  // Both halves of the context go: the phrase id that new phrases are linked to, and the ids the
  // search takes as left context.
  m->nContextId = PY_METHOD_CONTEXT_NONE;
  m->nLastLength = 0;
}

u8 PYMethod_Input_GetKeyString(void *pInst, u16 *buffer, u8 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !buffer) return 0;
  // A longer key string is cut to max. No terminator is written, so the caller must use the
  // returned count.
  u8 n = m->nKeyCount < max ? m->nKeyCount : max;
  memcpy(buffer, m->aKey, (size_t)n * sizeof(u16));
  return n;
}

u32 PYMethod_Input_IsValidKeys(void *, const u16 *keys, u8 count) {
  if (!keys || count == 0) return 0;
  // Starts at the second key, so one of these marks in first place is accepted: ".b" passes, "a.b"
  // does not.
  for (u8 i = 1; i < count; i++) {
    if (keys[i] == '.' || keys[i] == ':' || keys[i] == '@') return 0;
  }
  return 1;
}

u32 PYMethod_Input_GetState(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return 0;
  u32 s = 0;
  if (m->nVMode) s |= KQ_INPUT_STATE_V_MODE;
  if (m->nUMode) s |= KQ_INPUT_STATE_U_MODE;
  if (m->nLettersMode) s |= KQ_INPUT_STATE_LETTERS;
  if (m->nUrlMode) s |= KQ_INPUT_STATE_URL;
  // Asked only when the last search went to the Pinyin kernel; v and address modes skip it, so its
  // nodes would not describe these keys.
  if (m->nKeyCount > 0 && !m->nVMode && !m->nUrlMode && !PYKernel_Input_HasPinyinNode(m->pKernel))
    s |= KQ_INPUT_STATE_NO_PINYIN;
  return s;
}

/* ---- Keys ---- */

static void PYMethod_Pte_NoChange(_PY_METHOD *m) {
  m->nHandOut = 0;
  if (m->nDirectAst) PYMethod_Pte_VerifyDirectAstCode(m);
}

// Requires at < nKeyCount, or the sizes below wrap. Keys and flags move together to stay paired;
// the caret is left to the caller.
static void PYMethod_Pte_RemoveKey(_PY_METHOD *m, u8 at) {
  memmove(&m->aKey[at], &m->aKey[at + 1], (size_t)(m->nKeyCount - at - 1) * sizeof(u16));
  memmove(&m->aKeyFlag[at], &m->aKeyFlag[at + 1], (size_t)(m->nKeyCount - at - 1) * sizeof(u16));
  m->nKeyCount--;
}

static void PYMethod_Pte_AfterRemove(_PY_METHOD *m) {
  if (m->nKeyCount == 0) m->nLettersMode = 0;
  // True when the last open key was deleted and only selected keys remain, as when a segment
  // covers 3 of 4 keys and the fourth goes.
  if (m->nFixedEnd != 0 && m->nKeyCount == m->nFixedEnd) m->nAllSelected = 1;
}

// Returns 1 in every case, also for a missing instance or a key that changed nothing, so the
// result does not tell whether the input changed.
u32 PYMethod_Input_AddKey(void *pInst, u16 key, u16 flag) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return 1;
  if (key == PY_METHOD_KEY_DELETE) {
    if (m->nCaret >= m->nKeyCount) {
      PYMethod_Pte_NoChange(m);
      return 1;
    }
    // Must come before the removal: stack records name keys by position and would point at the
    // wrong ones once the keys shift.
    PYMethod_Pte_PopCovering(m, m->nCaret);
    PYMethod_Pte_RemoveKey(m, m->nCaret);
    m->nLastAction = PY_METHOD_ACTION_EDIT;
    PYMethod_Pte_AfterRemove(m);
    PYMethod_Pte_Refresh(m);
    return 1;
  }
  if (key == PY_METHOD_KEY_BACKSPACE) {
    // Backspace first undoes a choice and deletes no key; only when neither a segment nor a
    // syllable is due does it remove the key before the caret.
    if (m->nSegmentCount && (m->nLastAction == PY_METHOD_ACTION_SEGMENT || m->nCaret <= m->nFixedEnd)) {
      PYMethod_Pte_PopSegment(m);
      PYMethod_Pte_Refresh(m);
      return 1;
    }
    if (PYMethod_Pte_HasChosenBeyond(m) && (m->nLastAction == PY_METHOD_ACTION_SYLLABLE || m->nCaret <= m->nChosenEnd)) {
      PYMethod_Pte_PopSyllable(m);
      PYMethod_Pte_Refresh(m);
      return 1;
    }
    if (m->nCaret == 0) {
      PYMethod_Pte_NoChange(m);
      return 1;
    }
    u8 at = (u8)(m->nCaret - 1);
    PYMethod_Pte_PopCovering(m, at);
    PYMethod_Pte_RemoveKey(m, at);
    m->nCaret = at;
    m->nLastAction = PY_METHOD_ACTION_EDIT;
    // Outside platform mode, deleting back to a choice also reopens it. With a segment ending at 3
    // and the caret at 4, the key goes, the caret becomes 3 and the segment is popped.
    if (!m->stOption.nPlatformMode) {
      if (PYMethod_Pte_HasChosenBeyond(m) && m->nCaret <= m->nChosenEnd) {
        PYMethod_Pte_PopSyllable(m);
      } else if (m->nSegmentCount && m->nCaret <= m->nFixedEnd) {
        PYMethod_Pte_PopSegment(m);
      }
    }
    PYMethod_Pte_AfterRemove(m);
    PYMethod_Pte_Refresh(m);
    return 1;
  }
  if (m->nKeyCount >= PY_METHOD_KEY_MAX) {
    PYMethod_Pte_NoChange(m);
    return 1;
  }
  // A choice ending exactly at the caret survives, since the new key goes behind it; one reaching
  // past the caret is popped before the keys shift.
  PYMethod_Pte_PopCovering(m, m->nCaret);
  u8 at = m->nCaret;
  memmove(&m->aKey[at + 1], &m->aKey[at], (size_t)(m->nKeyCount - at) * sizeof(u16));
  memmove(&m->aKeyFlag[at + 1], &m->aKeyFlag[at], (size_t)(m->nKeyCount - at) * sizeof(u16));
  m->aKey[at] = key;
  m->aKeyFlag[at] = flag;
  m->nKeyCount++;
  m->nCaret++;
  m->nLastAction = PY_METHOD_ACTION_EDIT;
  m->nAllSelected = 0;
  PYMethod_Pte_Refresh(m);
  return 1;
}

u32 PYMethod_Input_AddKeys(void *pInst, const u16 *keys, u8 count) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !keys || count == 0) return 0;
  // All or nothing: a string that does not fit whole is refused before anything is touched. The
  // sum is taken in 32 bits so that it cannot wrap.
  if ((u32)m->nKeyCount + count > PY_METHOD_KEY_MAX) return 0;
  PYMethod_Pte_PopCovering(m, m->nCaret);
  u8 at = m->nCaret;
  memmove(&m->aKey[at + count], &m->aKey[at], (size_t)(m->nKeyCount - at) * sizeof(u16));
  memmove(&m->aKeyFlag[at + count], &m->aKeyFlag[at], (size_t)(m->nKeyCount - at) * sizeof(u16));
  memcpy(&m->aKey[at], keys, (size_t)count * sizeof(u16));
  // Keys added as a string carry no flags, so they do not block the v and u modes or the phrase
  // searches.
  memset(&m->aKeyFlag[at], 0, (size_t)count * sizeof(u16));
  m->nKeyCount = (u8)(m->nKeyCount + count);
  m->nCaret = (u8)(m->nCaret + count);
  m->nLastAction = PY_METHOD_ACTION_EDIT;
  m->nAllSelected = 0;
  PYMethod_Pte_Refresh(m);
  return 1;
}

u32 PYMethod_Input_AddPoints(void *) { return 0; }

/* ---- Caret ---- */

u8 PYMethod_Input_GetCaret(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  return m ? m->nCaret : 0;
}

u32 PYMethod_Input_SetCaret(void *pInst, u8 position) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || position == m->nCaret || position > m->nKeyCount) return 0;
  /* Keys of segments and chosen syllables are not editable in place. */
  if (position < PYMethod_Pte_Settled(m)) return 0;
  m->nCaret = position;
  PYMethod_Pte_CaretSearch(m, 1);
  return 1;
}

static u32 PYMethod_Pte_MoveAssistCaret(_PY_METHOD *m, u32 direction) {
  // Outside platform mode the caret wraps: with 3 assist keys, left from 0 goes to 3. In platform
  // mode it stops at the ends. No search is run here.
  u8 before = m->nAstCaret;
  u32 platform = m->stOption.nPlatformMode;
  switch (direction) {
    case PY_METHOD_CARET_HOME: m->nAstCaret = 0; break;
    case PY_METHOD_CARET_END: m->nAstCaret = m->nAstKeyCount; break;
    case PY_METHOD_CARET_LEFT:
    case PY_METHOD_CARET_PREV_WORD:
      if (m->nAstCaret > 0) {
        m->nAstCaret--;
      } else if (!platform) {
        m->nAstCaret = m->nAstKeyCount;
      }
      break;
    case PY_METHOD_CARET_RIGHT:
    case PY_METHOD_CARET_NEXT_WORD:
      if (m->nAstCaret < m->nAstKeyCount) {
        m->nAstCaret++;
      } else if (!platform) {
        m->nAstCaret = 0;
      }
      break;
    default: break;
  }
  return m->nAstCaret != before;
}

/* Left and previous-syllable at the settled keys: pop the last choice. 1
** when this handled the move. */
static u32 PYMethod_Pte_LeftPop(_PY_METHOD *m) {
  u32 platform = m->stOption.nPlatformMode;
  // A result of 0 also guarantees a caret above 0, so the callers can decrement it without
  // wrapping. In platform mode 1 may mean that nothing moved.
  if (m->nCaret == 0) {
    if (!platform) m->nCaret = m->nKeyCount;
    return 1;
  }
  if (PYMethod_Pte_HasChosenBeyond(m) && m->nCaret <= m->nChosenEnd) {
    if (!platform) PYMethod_Pte_PopSyllable(m);
    return 1;
  }
  if (m->nSegmentCount && m->nCaret <= m->nFixedEnd) {
    if (!platform) PYMethod_Pte_PopSegment(m);
    return 1;
  }
  return 0;
}

u32 PYMethod_Input_MoveCaret(void *pInst, u32 direction) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return 0;
  if (m->nAstActive) return PYMethod_Pte_MoveAssistCaret(m, direction);
  u8 s = PYMethod_Pte_Settled(m);
  // The stack sizes are kept as well as the caret, since a pop can leave the caret in place and
  // must still lead to a new search.
  u8 caret = m->nCaret, segs = m->nSegmentCount, syls = m->nSyllableCount;
  u32 platform = m->stOption.nPlatformMode;
  const _PY_METHOD_WORD *w = m->aWord;
  u8 nw = m->nWordCount;
  switch (direction) {
    // Home and End toggle: pressed when already there, each jumps to the opposite end of the open
    // keys.
    case PY_METHOD_CARET_HOME: m->nCaret = m->nCaret == s ? m->nKeyCount : s; break;
    case PY_METHOD_CARET_END: m->nCaret = m->nCaret == m->nKeyCount ? s : m->nKeyCount; break;
    case PY_METHOD_CARET_LEFT:
      if (!PYMethod_Pte_LeftPop(m)) m->nCaret--;
      break;
    case PY_METHOD_CARET_RIGHT:
      /* The wrap goes behind the settled keys, never into them. */
      if (m->nCaret < m->nKeyCount) {
        m->nCaret++;
      } else if (!platform) {
        m->nCaret = s;
      }
      break;
    case PY_METHOD_CARET_PREV_WORD: {
      if (PYMethod_Pte_LeftPop(m)) break;
      u8 firstStart = nw ? w[0].nFirstKey : 0;
      u8 lastEnd = nw ? (u8)(w[nw - 1].nFirstKey + w[nw - 1].nKeyCount) : 0;
      // A caret at a word's end belongs to that word here. With words at keys 0-2 and 3-5, the
      // caret goes from 5 to 3, and from 3 to nFixedEnd, the target for the first word.
      if (nw && m->nCaret > firstStart && m->nCaret <= lastEnd) {
        for (u8 j = 0; j < nw; j++) {
          u8 st = w[j].nFirstKey, en = (u8)(w[j].nFirstKey + w[j].nKeyCount);
          if (st < m->nCaret && m->nCaret <= en) {
            m->nCaret = j == 0 ? m->nFixedEnd : st;
            break;
          }
        }
      } else {
        m->nCaret--;
      }
      break;
    }
    case PY_METHOD_CARET_NEXT_WORD: {
      if (m->nCaret >= m->nKeyCount) {
        if (!platform) m->nCaret = s;
        break;
      }
      u8 firstStart = nw ? w[0].nFirstKey : 0;
      u8 lastEnd = nw ? (u8)(w[nw - 1].nFirstKey + w[nw - 1].nKeyCount) : 0;
      // Here a caret at a word's start belongs to that word. With the same two words, 1 goes to 3,
      // and 4, in the last word, goes to its end, 6.
      if (nw && m->nCaret >= firstStart && m->nCaret < lastEnd) {
        for (u8 j = 0; j < nw; j++) {
          u8 st = w[j].nFirstKey, en = (u8)(w[j].nFirstKey + w[j].nKeyCount);
          if (st <= m->nCaret && m->nCaret < en) {
            m->nCaret = j + 1 < nw ? w[j + 1].nFirstKey : en;
            break;
          }
        }
      } else {
        m->nCaret++;
      }
      break;
    }
    default: return 0;
  }
  // A word may start before the settled keys, so the target is brought back behind them before the
  // comparison.
  PYMethod_Pte_ClampCaret(m);
  if (m->nCaret == caret && m->nSegmentCount == segs && m->nSyllableCount == syls) return 0;
  // The filter is kept on these moves, while setting or locating the caret drops it.
  PYMethod_Pte_CaretSearch(m, 0);
  return 1;
}

u32 PYMethod_Input_LocateCaret(void *pInst, u16 key) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || m->nCount == 0 || m->nAstActive || m->nDirectAst || m->nWordCount == 0) return 0;
  const _PY_METHOD_CAND_ITEM *first = &m->pList[0];
  if (first->nKind == PY_METHOD_KIND_KERNEL) {
    u32 info = PYKernel_Cand_GetItemInfo(m->pKernel, first->nIndex);
    // Bit 0x100 is required, and bit 0x2 is accepted only together with 0x800: 0x102 is refused,
    // 0x902 passes.
    if (!(info & 0x100u) || (info & 0x802u) == 0x2u) return 0;
  } else if (first->nKind != PY_METHOD_KIND_CLOUD) {
    return 0;
  }
  u8 s = PYMethod_Pte_Settled(m);
  u8 n = m->nWordCount;
  // n stands for "no such word"; every word is then skipped below and the result is 0. The skip
  // relies on the words being in ascending key order.
  u8 firstWord = n;
  for (u8 j = 0; j < n; j++) {
    if (m->aWord[j].nFirstKey >= s) {
      firstWord = j;
      break;
    }
  }
  u8 cur = n;
  for (u8 j = 0; j < n; j++) {
    if (m->aWord[j].nFirstKey <= m->nCaret && m->nCaret < m->aWord[j].nFirstKey + m->aWord[j].nKeyCount) {
      cur = j;
      break;
    }
  }
  // Starts behind the caret's word and wraps, so repeating a key steps through its matches. With 3
  // words and the caret in word 1 the order is 2, 0, 1; the current word comes last.
  u8 from = cur == n ? 0 : (u8)((cur + 1) % n);
  for (u8 t = 0; t < n; t++) {
    u8 j = (u8)((from + t) % n);
    if (j < firstWord) continue;
    u8 k = m->aWord[j].nFirstKey;
    if (k < m->nKeyCount && m->aKey[k] == key) {
      // Needs no clamping: the skip above keeps k at or behind the settled keys, and the test
      // keeps it below the key count.
      m->nCaret = k;
      PYMethod_Pte_CaretSearch(m, 1);
      return 1;
    }
  }
  return 0;
}
