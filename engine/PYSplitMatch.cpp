/*
** Matching phrases against the lattice, and the small lattice queries.
**
** A phrase is an array of encode ids. A Han character is matched through
** the link of its syllable; a letter-range character (letters, digits,
** signs) against one key. The reverse matcher walks from the last character
** back, the forward matcher from the converted end on; both backtrack over
** each character's alternatives in a fixed order and return the first
** complete assignment in that order. Whether the characters before a given
** one can still be matched depends only on a few facts (where that
** character's keys end, what the following character demands of it, how
** many corrections the phrase has used), so a failure is remembered per
** such state and never explored twice: a match costs at most characters x
** nodes x states steps, and finds what plain backtracking finds.
**
** Everything here reads the lattice; only PYSplit_SetNodeAlphaType writes.
*/
#include <string.h>

#include "PYSplitInt.h"

#define PY_MATCH_CHARS_MAX 64u

/* Character kinds while matching. */
#define PY_CHAR_FULL 1u
#define PY_CHAR_INITIAL 2u
#define PY_CHAR_PARTIAL 4u
#define PY_CHAR_CORRECTED 16u
#define PY_CHAR_LETTER 32u
#define PY_CHAR_HALF_INITIAL 64u /* first key of a two-key initial (forward only) */

/* One character of the phrase, read once. */
struct _PY_PTE_CHAR {
  u16 nValue; /* syllable id of a Han character, lower-case ASCII form of a letter */
  u8 bHan;
};

/* The state of one match: inputs, the assignment so far and the memo. */
struct _PY_PTE_MATCH {
  const _PY_SPLIT_CONTEXT *c;
  _PY_PTE_CHAR aChar[PY_MATCH_CHARS_MAX];
  u8 nLength;
  u8 nEndNode;
  u8 nKeys;     /* keys from the converted end to the last key */
  u8 nLimit;    /* corrected syllables the phrase may hold */
  u8 nPredMask; /* reverse: mask of the first character's match */
  u8 aType[PY_MATCH_CHARS_MAX];
  u8 aFuzzy[PY_MATCH_CHARS_MAX];
  u8 aFirst[PY_MATCH_CHARS_MAX];
  u8 aCount[PY_MATCH_CHARS_MAX];
  u8 aFore[PY_MATCH_CHARS_MAX]; /* forward: node whose fore flags the character used */
  u16 aFailed[PY_MATCH_CHARS_MAX][PY_SPLIT_KEY_MAX + 1]; /* failed states per character and key */
};

static inline bool PYSplit_Pte_ReadChar(const _PY_SPLIT_CONTEXT *c, u16 id, _PY_PTE_CHAR *out) {
  u16 r = PYSplit_GetReading(c, id);
  if (r == PY_READING_NONE) return false;
  out->bHan = !(r & PY_READING_LETTER);
  out->nValue = (u16)(r & ~PY_READING_LETTER);
  return true;
}

static u32 PYSplit_Pte_ReadPhrase(_PY_PTE_MATCH *m, const _PY_SPLIT_CONTEXT *c, const u16 *phrase,
                                  u8 length) {
  if (!c || !phrase || length == 0 || length > PY_MATCH_CHARS_MAX) return 0;
  m->c = c;
  m->nLength = length;
  for (u32 k = 0; k < length; k++) {
    if (!PYSplit_Pte_ReadChar(c, phrase[k], &m->aChar[k])) return 0;
  }
  u32 keys = c->nNodeCount > c->nConvertedEnd ? c->nNodeCount - c->nConvertedEnd : 0;
  m->nKeys = (u8)keys;
  m->nLimit = c->aCortLimit[length - 1];
  m->nPredMask = PY_PRED_ANY;
  memset(m->aFailed, 0, (size_t)length * sizeof m->aFailed[0]);
  return 1;
}

static u8 PYSplit_Pte_BackSkip(const _PY_SPLIT_CONTEXT *c, int node) {
  if (node < 0 || node >= (int)c->nNodeCount) return PY_SPLIT_NODE_NONE;
  return c->pNode[node].nBackSkip;
}

static u8 PYSplit_Pte_ForeSkip(const _PY_SPLIT_CONTEXT *c, u32 node) {
  return node >= c->nNodeCount ? c->nNodeCount : c->pNode[node].nForeSkip;
}

/* A letter against the key at node: its lower-case form, or a nine-key
** digit standing for it on a key without attribute. */
static u32 PYSplit_Pte_LetterFits(const _PY_SPLIT_CONTEXT *c, u32 node, u16 letter) {
  if (PYSplit_Pte_Lower(c->aEffectiveKey[node]) == letter) return 1;
  return !c->aKeyAttr[node] && PYSplit_Pte_DigitKeyMatch(c->aKey[node], letter);
}

/* Cost of a node as the letter-split test reads it. */
static u32 PYSplit_Pte_AlphaCost(const _PY_SPLIT_CONTEXT *c, int node) {
  if (node < 0 || node <= (int)c->nConvertedEnd) return 0;
  return c->pNode[node].nPathCost;
}

static u32 PYSplit_Pte_AlphaSplit(const _PY_SPLIT_CONTEXT *c, int node) {
  if (node + 2 <= (int)c->nConvertedEnd) return 1;
  if (node + 1 < 0 || node + 1 >= (int)c->nNodeCount) return 0;
  return PYSplit_Pte_AlphaCost(c, node) <= c->pNode[node + 1].nPathCost;
}

/* Spelling length of a syllable. */
static u32 PYSplit_Pte_SpellLen(const _PY_SPLIT_CONTEXT *c, u16 id) {
  return PYPinyin_GetPinyinLen(c->pPinyin, id);
}

/* ---- Reverse match ---- */

/* Matches characters 0..k, character k's keys ending right before key
** `next` (the first key of character k + 1, or the end node + 1); restrict:
** character k, if Han, may only match as corrected; corr: corrected
** syllables used by characters after k. */
static u32 PYSplit_Pte_Reverse(_PY_PTE_MATCH *m, int k, u32 next, u32 restrict_, u32 corr) {
  if (k < 0) return 1;
  const _PY_SPLIT_CONTEXT *c = m->c;
  u16 state = (u16)(1u << ((restrict_ ? 4 : 0) + (corr > 3 ? 3 : corr)));
  if (m->aFailed[k][next] & state) return 0;
  u8 node = PYSplit_Pte_BackSkip(c, (int)next - 1);
  if (node != PY_SPLIT_NODE_NONE && node >= c->nConvertedEnd) {
    const _PY_PTE_CHAR *ch = &m->aChar[k];
    const _PY_SPLIT_NODE *n = &c->pNode[node];
    if (!ch->bHan) {
      /* A letter: one key, tried once. */
      u32 ok = PYSplit_Pte_LetterFits(c, node, ch->nValue);
      if (ok && k > 0 && m->aChar[k - 1].bHan && !PYSplit_Pte_AlphaSplit(c, (int)node - 1)) ok = 0;
      if (ok && k + 1 < m->nLength && !m->aChar[k + 1].bHan && (u32)node + 1 != next) ok = 0;
      if (ok) {
        m->aType[k] = PY_CHAR_LETTER;
        m->aFuzzy[k] = 0;
        m->aFirst[k] = node;
        m->aCount[k] = 1;
        if (PYSplit_Pte_Reverse(m, k - 1, node, 0, corr)) return 1;
      }
    } else {
      const _PY_SPLIT_PINYIN_LINK *l = &n->aLink[ch->nValue];
      u16 f = l->nMatchFlags;
      int mb = c->nMatchBegin;
      if (f & PY_MATCH_USABLE) {
        for (u32 alt = 0; alt < 5; alt++) {
          int b = -1;
          u8 type = 0, fuzzy = 0, restrictPrev = 0, pred = 0;
          u32 used = corr;
          if (restrict_ && alt != 4) continue;
          if (alt == 0) {
            if (!(f & PY_MATCH_PATH_FULL)) continue;
            b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_FULL]);
            type = PY_CHAR_FULL;
            fuzzy = (f & PY_MATCH_FUZZY_FULL) != 0;
          } else if (alt == 1) {
            if (!(f & PY_MATCH_FULL) || (f & PY_MATCH_PATH_FULL)) continue;
            b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_FULL]);
            if (b < 0 || b + 1 <= mb) continue;
            u8 bt = c->pNode[b].nNodeType & (PY_SPLIT_TYPE_CORRECTED | PY_SPLIT_TYPE_SELF);
            if (!bt) continue;
            type = PY_CHAR_FULL;
            fuzzy = (f & PY_MATCH_FUZZY_FULL) != 0;
            restrictPrev = 1;
            pred = bt;
          } else if (alt == 2) {
            if (!(f & PY_MATCH_PATH_INITIAL)) continue;
            b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_INITIAL]);
            type = PY_CHAR_INITIAL;
            fuzzy = (f & PY_MATCH_FUZZY_INITIAL) != 0;
          } else if (alt == 3) {
            if (!(f & PY_MATCH_PATH_PARTIAL)) continue;
            b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_PARTIAL]);
            type = PY_CHAR_PARTIAL;
            fuzzy = (f & PY_MATCH_FUZZY_PARTIAL) != 0;
          } else {
            if (!(f & PY_MATCH_CORRECTED_USABLE) || corr >= m->nLimit || m->nKeys < 3) continue;
            b = PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_CORRECTED]);
            if (b + 1 < mb) continue;
            if (m->nKeys == 3 && (b + 1 != (int)c->nConvertedEnd || node + 1u != c->nNodeCount ||
                                  PYSplit_Pte_SpellLen(c, ch->nValue) != 3))
              continue;
            type = PY_CHAR_CORRECTED;
            used = corr + 1;
          }
          if (b + 1 > (int)node || b + 1 < (int)c->nConvertedEnd) continue;
          m->aType[k] = type;
          m->aFuzzy[k] = fuzzy;
          m->aFirst[k] = (u8)(b + 1);
          m->aCount[k] = (u8)(node - b);
          if (k == 0) m->nPredMask = alt == 1 ? pred : (u8)PY_PRED_ANY;
          if (k > 0 && b < 0) continue; /* nothing left before key 0 */
          if (PYSplit_Pte_Reverse(m, k - 1, (u32)(b + 1), restrictPrev, used)) return 1;
        }
      }
    }
  }
  m->aFailed[k][next] |= state;
  return 0;
}

static void PYSplit_Pte_Counts(const _PY_PTE_MATCH *m, u32 from, u32 to, _PY_MATCH_RANGE *r) {
  for (u32 k = from; k < to; k++) {
    u8 t = m->aType[k];
    if (t == PY_CHAR_INITIAL || t == PY_CHAR_HALF_INITIAL) r->nInitialCount++;
    if (t == PY_CHAR_PARTIAL) r->nPartialCount++;
    if (t == PY_CHAR_CORRECTED) {
      r->nCortCount++;
      if (PYSplit_Pte_SpellLen(m->c, m->aChar[k].nValue) != m->aCount[k])
        r->nFlags |= PY_MATCH_RANGE_CORT_LENGTH;
    }
    if (m->aFuzzy[k]) r->nFlags |= PY_MATCH_RANGE_FUZZY;
  }
}

static void PYSplit_Pte_WriteChars(const _PY_PTE_MATCH *m, u32 matched, _PY_CHAR_RANGE *pChars, u8 *pFuzzy) {
  for (u32 k = 0; k < m->nLength; k++) {
    if (pChars) {
      pChars[k].nFirstKey = k < matched ? m->aFirst[k] : 0;
      pChars[k].nKeyCount = k < matched ? m->aCount[k] : 0;
    }
    if (pFuzzy) pFuzzy[k] = k < matched ? m->aFuzzy[k] : 0;
  }
}

/* The reverse match of a phrase already read into m. */
static u32 PYSplit_Pte_ReverseRun(_PY_PTE_MATCH *m, u8 endNode, _PY_MATCH_RANGE *pRange) {
  const _PY_SPLIT_CONTEXT *c = m->c;
  if (endNode >= c->nNodeCount) return 0;
  m->nEndNode = endNode;
  if (!PYSplit_Pte_Reverse(m, m->nLength - 1, (u32)endNode + 1, 0, 0)) return 0;
  if (pRange) {
    _PY_MATCH_RANGE r = {};
    r.nEndNode = endNode;
    r.nKeyCount = (u8)(endNode + 1 - m->aFirst[0]);
    r.nAnchored = m->aFirst[0] == c->nConvertedEnd;
    r.nPredMask = m->nPredMask;
    PYSplit_Pte_Counts(m, 0, m->nLength, &r);
    u32 last = m->nLength - 1;
    u8 lastNode = (u8)(m->aFirst[last] + m->aCount[last] - 1);
    if (m->aType[last] == PY_CHAR_INITIAL && lastNode == c->pNode[c->nNodeCount - 1].nBackSkip &&
        (c->pNode[lastNode].aLink[m->aChar[last].nValue].nMatchFlags & PY_MATCH_FREE_INITIAL))
      r.nFlags |= PY_MATCH_RANGE_FREE_INITIAL;
    if (m->aType[last] == PY_CHAR_PARTIAL) r.nFlags |= PY_MATCH_RANGE_LAST_PARTIAL;
    *pRange = r;
  }
  return 1;
}

/* False when the last character cannot end at the end node, tested before
** the phrase is read whole: most phrases a group scan meets fail here. */
static bool PYSplit_Pte_LastCharFits(const _PY_SPLIT_CONTEXT *c, u8 endNode, const u16 *phrase, u8 length) {
  if (!c || !phrase || length == 0 || length > PY_MATCH_CHARS_MAX) return false;
  return PYSplit_ReverseMayEnd(PYSplit_GetEndLinks(c, endNode), PYSplit_GetReading(c, phrase[length - 1]));
}

u32 PYSplit_ReverseMatch(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, const u16 *phrase, u8 length,
                         _PY_MATCH_RANGE *pRange, _PY_CHAR_RANGE *pChars, u8 *pFuzzy) {
  if (!PYSplit_Pte_LastCharFits(pCtx, endNode, phrase, length)) return 0;
  _PY_PTE_MATCH m;
  if (!PYSplit_Pte_ReadPhrase(&m, pCtx, phrase, length)) return 0;
  if (!PYSplit_Pte_ReverseRun(&m, endNode, pRange)) return 0;
  PYSplit_Pte_WriteChars(&m, length, pChars, pFuzzy);
  return 1;
}

/* ---- Forward match ---- */

#define PY_PREV_HAN 0u
#define PY_PREV_CORRECTED 1u
#define PY_PREV_LETTER 2u

/* Matches characters k.. from key `at` (the key after the previous
** character's keys). Returns the number of characters matched + 1, or 0. */
static u32 PYSplit_Pte_Forward(_PY_PTE_MATCH *m, u32 k, u32 at, u32 prev, u32 corr) {
  const _PY_SPLIT_CONTEXT *c = m->c;
  u32 node = PYSplit_Pte_ForeSkip(c, at);
  /* Every key up to the end node consumed. */
  if (k > 0 && node > 0 && PYSplit_Pte_BackSkip(c, (int)node - 1) == c->pNode[m->nEndNode].nBackSkip)
    return k + 1;
  if (k == m->nLength) return k + 1;
  if (node >= c->nNodeCount) return 0;
  u16 state = (u16)(1u << (prev * 4 + (corr > 3 ? 3 : corr)));
  if (m->aFailed[k][at] & state) return 0;
  const _PY_PTE_CHAR *ch = &m->aChar[k];
  const _PY_SPLIT_NODE *n = &c->pNode[node];
  if (!ch->bHan) {
    u32 ok = PYSplit_Pte_LetterFits(c, node, ch->nValue);
    if (ok && k > 0 && prev != PY_PREV_LETTER && !PYSplit_Pte_AlphaSplit(c, (int)node - 1)) ok = 0;
    if (ok && k > 0 && prev == PY_PREV_LETTER && node != at) ok = 0;
    if (ok) {
      m->aType[k] = PY_CHAR_LETTER;
      m->aFuzzy[k] = 0;
      m->aFirst[k] = (u8)node;
      m->aCount[k] = 1;
      m->aFore[k] = (u8)node;
      if (u32 r = PYSplit_Pte_Forward(m, k + 1, node + 1, PY_PREV_LETTER, corr)) return r;
    }
  } else {
    const _PY_SPLIT_PINYIN_LINK *l = &n->aLink[ch->nValue];
    u16 f = l->nForeFlags;
    for (u32 alt = 0; alt < 5; alt++) {
      u32 next = 0, used = corr, slot = 0;
      u8 type = 0;
      if (alt == 0) {
        if (!(f & PY_FORE_PATH(0)) && !(prev != PY_PREV_HAN && (f & PY_FORE_CONTINUES(0)))) continue;
        slot = PY_SPLIT_SLOT_FULL;
        type = PY_CHAR_FULL;
        next = l->aNext[slot];
      } else if (alt == 1 || alt == 2) {
        slot = alt;
        if (!(f & PY_FORE_PATH(slot))) continue;
        type = alt == 1 ? PY_CHAR_INITIAL : PY_CHAR_PARTIAL;
        next = l->aNext[slot];
      } else if (alt == 3) {
        slot = PY_SPLIT_SLOT_CORRECTED;
        if (!(f & PY_FORE_CONTINUES(slot)) || corr >= m->nLimit || m->nKeys < 3) continue;
        next = l->aNext[slot];
        if (m->nKeys == 3 && (next != c->nNodeCount || PYSplit_Pte_SpellLen(c, ch->nValue) != next - node))
          continue;
        type = PY_CHAR_CORRECTED;
        used = corr + 1;
      } else {
        slot = PY_SPLIT_SLOT_INITIAL;
        if (!(f & PY_FORE_PATH(slot)) || l->aNext[slot] != node + 2) continue;
        type = PY_CHAR_HALF_INITIAL;
        next = node + 1;
      }
      if (next <= node || next > c->nNodeCount) continue;
      m->aType[k] = type;
      m->aFuzzy[k] = alt < 3 ? (f & PY_FORE_FUZZY(slot)) != 0 : 0;
      m->aFirst[k] = (u8)node;
      m->aCount[k] = (u8)(next - node);
      m->aFore[k] = (u8)node;
      u32 kind = type == PY_CHAR_CORRECTED ? PY_PREV_CORRECTED : PY_PREV_HAN;
      if (u32 r = PYSplit_Pte_Forward(m, k + 1, next, kind, used)) return r;
    }
  }
  m->aFailed[k][at] |= state;
  return 0;
}

static u32 PYSplit_Pte_ForwardRun(_PY_PTE_MATCH *m, u8 endNode, _PY_MATCH_RANGE *pRange, u32 *pMatched) {
  const _PY_SPLIT_CONTEXT *c = m->c;
  if (endNode >= c->nNodeCount) return 0;
  m->nEndNode = endNode;
  u32 r = PYSplit_Pte_Forward(m, 0, c->nConvertedEnd, PY_PREV_HAN, 0);
  if (r <= 1) return 0;
  u32 matched = r - 1;
  *pMatched = matched;
  if (pRange) {
    _PY_MATCH_RANGE out = {};
    u32 last = matched - 1, end = (u32)m->aFirst[last] + m->aCount[last];
    out.nEndNode = endNode;
    out.nKeyCount = (u8)(end - m->aFirst[0]);
    out.nAnchored = PYSplit_Pte_BackSkip(c, (int)end - 1) == c->pNode[endNode].nBackSkip;
    out.nMatched = (u8)matched;
    PYSplit_Pte_Counts(m, 0, matched, &out);
    if (matched < m->nLength) {
      out.nFlags |= PY_MATCH_RANGE_CONTINUES;
    } else if (m->aType[last] == PY_CHAR_INITIAL && end - 1 == c->pNode[c->nNodeCount - 1].nBackSkip &&
               (c->pNode[m->aFore[last]].aLink[m->aChar[last].nValue].nForeFlags & PY_FORE_FREE_INITIAL)) {
      out.nFlags |= PY_MATCH_RANGE_FREE_INITIAL;
    }
    *pRange = out;
  }
  return 1;
}

u32 PYSplit_ForwardMatch(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, const u16 *phrase, u8 length,
                         _PY_MATCH_RANGE *pRange, _PY_CHAR_RANGE *pChars, u8 *pFuzzy) {
  _PY_PTE_MATCH m;
  u32 matched = 0;
  if (!PYSplit_Pte_ReadPhrase(&m, pCtx, phrase, length)) return 0;
  if (!PYSplit_Pte_ForwardRun(&m, endNode, pRange, &matched)) return 0;
  PYSplit_Pte_WriteChars(&m, matched, pChars, pFuzzy);
  return 1;
}

/* ---- Super jianpin ---- */

static u32 PYSplit_Pte_SuperJianpinRun(_PY_PTE_MATCH *m, u8 endNode, _PY_MATCH_RANGE *pRange) {
  const _PY_SPLIT_CONTEXT *c = m->c;
  if (endNode >= c->nNodeCount) return 0;
  int k = m->nLength - 1;
  u32 next = (u32)endNode + 1, admissible = 0, initials = 0;
  u8 stop = PY_SPLIT_NODE_NONE;
  u32 stopped = 0;
  /* One key per character from the end. */
  for (; k >= 0; k--) {
    u8 node = PYSplit_Pte_BackSkip(c, (int)next - 1);
    if (node == PY_SPLIT_NODE_NONE || node < c->nMatchBegin || node < c->nConvertedEnd) {
      stop = node;
      stopped = 1;
      break;
    }
    if (!m->aChar[k].bHan) return 0;
    u16 f = c->pNode[node].aLink[m->aChar[k].nValue].nMatchFlags;
    if (f & PY_MATCH_SJ_INITIAL) {
      m->aType[k] = PY_CHAR_INITIAL;
      m->aFuzzy[k] = (f & PY_MATCH_FUZZY_INITIAL) != 0;
      initials++;
    } else if (f & PY_MATCH_SJ_FULL) {
      m->aType[k] = PY_CHAR_FULL;
      m->aFuzzy[k] = (f & PY_MATCH_FUZZY_FULL) != 0;
    } else {
      return 0;
    }
    if (f & PY_MATCH_SJ_LONE_VOWEL) admissible = 1;
    m->aFirst[k] = node;
    m->aCount[k] = 1;
    next = node;
  }
  /* A head before the match begin matches there in reverse. */
  _PY_MATCH_RANGE head = {};
  if (stopped) {
    if (stop == PY_SPLIT_NODE_NONE) return 0;
    u8 length = m->nLength;
    m->nLength = (u8)(k + 1);
    u32 ok = PYSplit_Pte_Reverse(m, k, (u32)stop + 1, 0, 0);
    if (ok) PYSplit_Pte_Counts(m, 0, (u32)k + 1, &head);
    m->nLength = length;
    if (!ok) return 0;
  }
  /* A match no longer than the node allows, or admitted anyway. */
  if (!(m->nLength > c->pNode[endNode].nSyllableMax || admissible)) return 0;
  if (pRange) {
    _PY_MATCH_RANGE r = {};
    r.nEndNode = endNode;
    r.nKeyCount = (u8)(endNode + 1 - m->aFirst[0]);
    r.nAnchored = m->aFirst[0] == c->nConvertedEnd;
    r.nPredMask = PY_PRED_ANY;
    r.nInitialCount = (u8)initials;
    r.nCortCount = head.nCortCount;
    r.nPartialCount = head.nPartialCount;
    r.nFlags = (u8)(PY_MATCH_RANGE_SUPER_JIANPIN | (head.nFlags & PY_MATCH_RANGE_CORT_LENGTH));
    for (u32 i = 0; i < m->nLength; i++) {
      if (m->aFuzzy[i]) r.nFlags |= PY_MATCH_RANGE_FUZZY;
    }
    *pRange = r;
  }
  return 1;
}

u32 PYSplit_SuperJianpinMatch(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, const u16 *phrase, u8 length,
                              _PY_MATCH_RANGE *pRange, _PY_CHAR_RANGE *pChars, u8 *pFuzzy) {
  _PY_PTE_MATCH m;
  if (!PYSplit_Pte_ReadPhrase(&m, pCtx, phrase, length)) return 0;
  if (!PYSplit_Pte_SuperJianpinRun(&m, endNode, pRange)) return 0;
  PYSplit_Pte_WriteChars(&m, length, pChars, pFuzzy);
  return 1;
}

/* ---- Letters ---- */

u32 PYSplit_EnglishMatch(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, const u16 *phrase, u8 length,
                         _PY_MATCH_RANGE *pRange, _PY_CHAR_RANGE *pChars) {
  _PY_PTE_MATCH m;
  if (!PYSplit_Pte_ReadPhrase(&m, pCtx, phrase, length)) return 0;
  const _PY_SPLIT_CONTEXT *c = pCtx;
  if (endNode >= c->nNodeCount || endNode < c->nConvertedEnd) return 0;
  u32 e = c->nConvertedEnd, span = (u32)endNode + 1 - e, k = 0;
  /* The walk stops at the first key that does not fit and at the last key. */
  while (k < length && e + k < c->nNodeCount) {
    const _PY_PTE_CHAR *ch = &m.aChar[k];
    if (ch->bHan || !PYSplit_Pte_LetterFits(c, e + k, ch->nValue)) break;
    k++;
  }
  if (k < length && k < span) return 0;
  if (pRange) {
    _PY_MATCH_RANGE r = {};
    r.nEndNode = endNode;
    r.nKeyCount = (u8)span;
    r.nAnchored = k >= span;
    r.nMatched = (u8)k;
    *pRange = r;
  }
  for (u32 i = 0; pChars && i < length; i++) {
    pChars[i].nFirstKey = i < k ? (u8)(e + i) : 0;
    pChars[i].nKeyCount = i < k ? 1 : 0;
  }
  return 1;
}

u32 PYSplit_GetMatchRange(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, u32 superJianpin, const u16 *phrase,
                          _PY_CHAR_RANGE *pChars, u8 length) {
  if (!pChars || !pCtx || endNode >= pCtx->nNodeCount || length == 0) return 0;
  return superJianpin ? PYSplit_SuperJianpinMatch(pCtx, endNode, phrase, length, nullptr, pChars, nullptr)
                      : PYSplit_ReverseMatch(pCtx, endNode, phrase, length, nullptr, pChars, nullptr);
}

u32 PYSplit_GetMatchFuzzy(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, u32 matchFlags, const u16 *phrase,
                          u8 *pFuzzy, u8 length) {
  if (!pFuzzy) return 0;
  if (matchFlags & PY_MATCH_RANGE_SUPER_JIANPIN)
    return PYSplit_SuperJianpinMatch(pCtx, endNode, phrase, length, nullptr, nullptr, pFuzzy);
  if (matchFlags & PY_MATCH_RANGE_CONTINUES)
    return PYSplit_ForwardMatch(pCtx, endNode, phrase, length, nullptr, nullptr, pFuzzy);
  return PYSplit_ReverseMatch(pCtx, endNode, phrase, length, nullptr, nullptr, pFuzzy);
}

/* ---- Lattice queries ---- */

static const _PY_SPLIT_NODE *PYSplit_Pte_Query(const _PY_SPLIT_CONTEXT *c, u8 node) {
  return c && c->pNode && node < c->nNodeCount ? &c->pNode[node] : nullptr;
}

/* The node whose back links stand for the asked one: its back skip, when
** that lies at or after the converted end. */
static const _PY_SPLIT_NODE *PYSplit_Pte_BackNode(const _PY_SPLIT_CONTEXT *c, u8 node) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_Query(c, node);
  if (!n || n->nBackSkip == PY_SPLIT_NODE_NONE || n->nBackSkip < c->nConvertedEnd) return nullptr;
  return &c->pNode[n->nBackSkip];
}

u8 PYSplit_GetNodeBackLinkTotal(const _PY_SPLIT_CONTEXT *pCtx, u8 node) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_BackNode(pCtx, node);
  return n ? n->nBackLinkCount : 0;
}

const _PY_SPLIT_BACK_LINK *PYSplit_GetNodeBackLinkList(const _PY_SPLIT_CONTEXT *pCtx, u8 node) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_BackNode(pCtx, node);
  return n && n->nBackLinkCount ? n->aBackLink : nullptr;
}

u8 PYSplit_GetNodeSuperJianpinLinkTotal(const _PY_SPLIT_CONTEXT *pCtx, u8 node) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_BackNode(pCtx, node);
  if (!n) return 0;
  return node >= pCtx->nMatchBegin ? n->nSuperJianpinCount : n->nBackLinkCount;
}

const _PY_SPLIT_BACK_LINK *PYSplit_GetNodeSuperJianpinLinkList(const _PY_SPLIT_CONTEXT *pCtx, u8 node) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_BackNode(pCtx, node);
  if (!n) return nullptr;
  return node >= pCtx->nMatchBegin ? n->aSuperJianpinLink : n->aBackLink;
}

u16 PYSplit_GetWordLinks(const _PY_SPLIT_CONTEXT *pCtx, _PY_SPLIT_WORD_LINK *out, u16 max) {
  if (!pCtx || !out || pCtx->nConvertedEnd >= pCtx->nNodeCount) return 0;
  static const u8 kType[4] = {PY_LINK_FULL, PY_LINK_INITIAL, PY_LINK_PARTIAL, PY_LINK_CORRECTED};
  const _PY_SPLIT_NODE *n = &pCtx->pNode[pCtx->pNode[pCtx->nConvertedEnd].nForeSkip < pCtx->nNodeCount
                                             ? pCtx->pNode[pCtx->nConvertedEnd].nForeSkip
                                             : pCtx->nConvertedEnd];
  u16 count = 0;
  PYSplit_Pte_EachId(n->aForeMask, PYSplit_Pte_PinyinTotal(pCtx), [&](u32 id) {
    const _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
    for (u32 t = 0; t < 4 && count < max; t++) {
      if (!(l->nForeFlags & PY_FORE_PATH(t))) continue;
      out[count++] = {(u16)id, kType[t], l->aNext[t], PY_PRED_ANY, 0};
    }
  });
  return count;
}

static const _PY_SPLIT_PINYIN_LINK *PYSplit_Pte_QueryLink(const _PY_SPLIT_CONTEXT *c, u8 node, u16 id) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_Query(c, node);
  return n && id < PYSplit_Pte_PinyinTotal(c) ? &n->aLink[id] : nullptr;
}

u32 PYSplit_HasNodeLink(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u16 pinyinId, u32 types) {
  const _PY_SPLIT_PINYIN_LINK *l = PYSplit_Pte_QueryLink(pCtx, node, pinyinId);
  return l && (l->nMatchFlags & ((types & PY_SPLIT_TYPE_SYLLABLE) << 8)) != 0;
}

u32 PYSplit_GetMatchPinyinType(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u8 begin, u16 pinyinId) {
  const _PY_SPLIT_PINYIN_LINK *l = PYSplit_Pte_QueryLink(pCtx, node, pinyinId);
  if (!l) return 0;
  static const u16 kBit[4] = {PY_MATCH_FULL, PY_MATCH_INITIAL, PY_MATCH_PARTIAL, PY_MATCH_CORRECTED};
  static const u8 kType[4] = {PY_LINK_FULL, PY_LINK_INITIAL, PY_LINK_PARTIAL, PY_LINK_CORRECTED};
  u32 types = 0;
  for (u32 t = 0; t < 4; t++) {
    if ((l->nMatchFlags & kBit[t]) && l->aBegin[t] == begin) types |= kType[t];
  }
  return types;
}

u32 PYSplit_MatchCortPin(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u16 pinyinId) {
  const _PY_SPLIT_PINYIN_LINK *l = PYSplit_Pte_QueryLink(pCtx, node, pinyinId);
  return l && (l->nMatchFlags & PY_MATCH_CORRECTED_USABLE) && !(l->nMatchFlags & PY_MATCH_PATH_FULL);
}

/* Whether a best path from the converted end to node spells every syllable
** in full, but for the last one, which may still be a prefix. A partial
** syllable costs nothing, yet one inside the keys (ho in ni'ho'a) is a
** spelling left unfinished, often a typo, not complete Pinyin. */
static bool PYSplit_Pte_WholeSpelling(const _PY_SPLIT_CONTEXT *c, u8 node) {
  bool reach[PY_SPLIT_KEY_MAX];
  int from = (int)c->nConvertedEnd;
  int last = PYSplit_Pte_Pos(c->pNode[node].nBackSkip); /* separators after it end nothing */
  for (int k = from; k <= (int)node; k++) {
    const _PY_SPLIT_NODE *n = &c->pNode[k];
    bool ok = false;
    if (n->nNodeType == PY_SPLIT_TYPE_SEPARATOR) {
      ok = k == from || reach[k - 1];
    } else {
      u8 types = k == last ? (u8)(PY_LINK_FULL | PY_LINK_PARTIAL) : (u8)PY_LINK_FULL;
      for (u8 i = 0; i < n->nBackLinkCount && i < PY_SPLIT_BACK_LINK_MAX && !ok; i++) {
        const _PY_SPLIT_BACK_LINK &l = n->aBackLink[i];
        int first = PYSplit_Pte_Pos(l.nBegin) + 1;
        if (!(l.nType & types) || first < from || first > k) continue;
        ok = first == from || reach[first - 1];
      }
    }
    reach[k] = ok;
  }
  return reach[node];
}

u32 PYSplit_IsQuanpinPath(const _PY_SPLIT_CONTEXT *pCtx, u8 node) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_Query(pCtx, node);
  if (!n) return 0;
  if (n->nPathCost != PYSplit_Pte_Cost(pCtx, (int)pCtx->nConvertedEnd - 1)) return 0;
  if (node < pCtx->nConvertedEnd || node >= PY_SPLIT_KEY_MAX) return 1;
  return PYSplit_Pte_WholeSpelling(pCtx, node) ? 1 : 0;
}

u32 PYSplit_IsEndJianpinPath(const _PY_SPLIT_CONTEXT *pCtx, u8 node) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_Query(pCtx, node);
  return n && n->nPathCost == 1 && (n->nPathType & PY_SPLIT_TYPE_INITIAL);
}

u32 PYSplit_IsJianpinPath(const _PY_SPLIT_CONTEXT *pCtx, u8 node) {
  if (!PYSplit_Pte_Query(pCtx, node)) return 0;
  for (u32 i = 0; i <= node; i++) {
    u8 t = pCtx->pNode[i].nNodeType;
    /* A typo read of initials (gr for guo) does not make them less of an
    ** abbreviation. */
    if (t != PY_SPLIT_TYPE_SEPARATOR && (t & PY_SPLIT_TYPE_SYLLABLE) != PY_SPLIT_TYPE_INITIAL) return 0;
  }
  return 1;
}

u32 PYSplit_IsValidPinyinNode(const _PY_SPLIT_CONTEXT *pCtx, u8 node) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_Query(pCtx, node);
  return n && (n->nNodeType & PY_SPLIT_TYPE_SYLLABLE) != 0;
}

static u32 PYSplit_Pte_WordLink(const _PY_SPLIT_CONTEXT *c, const _PY_SPLIT_PINYIN_LINK *l) {
  static const u16 kPath[3] = {PY_MATCH_PATH_FULL, PY_MATCH_PATH_INITIAL, PY_MATCH_PATH_PARTIAL};
  for (u32 t = 0; t < 3; t++) {
    if ((l->nMatchFlags & kPath[t]) && PYSplit_Pte_Pos(l->aBegin[t]) + 1 == (int)c->nConvertedEnd) return 1;
  }
  return 0;
}

u32 PYSplit_IsWordNode(const _PY_SPLIT_CONTEXT *pCtx, u8 node) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_Query(pCtx, node);
  if (!n || n->nBackSkip == PY_SPLIT_NODE_NONE) return 0;
  const _PY_SPLIT_NODE *b = &pCtx->pNode[n->nBackSkip];
  /* Stops at the first word link, so not through PYSplit_Pte_EachId. */
  u32 total = PYSplit_Pte_PinyinTotal(pCtx);
  for (u32 w = 0; w < PY_SPLIT_LINK_WORDS && w * 64 < total; w++) {
    for (u64 m = b->aMatchMask[w]; m; m &= m - 1) {
      u32 id = w * 64 + (u32)__builtin_ctzll(m);
      if (id >= total) return 0;
      if (PYSplit_Pte_WordLink(pCtx, &b->aLink[id])) return 1;
    }
  }
  return 0;
}

u32 PYSplit_IsWordNodeByPinyinId(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u16 pinyinId) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_Query(pCtx, node);
  if (!n || n->nBackSkip == PY_SPLIT_NODE_NONE || pinyinId >= PYSplit_Pte_PinyinTotal(pCtx)) return 0;
  return PYSplit_Pte_WordLink(pCtx, &pCtx->pNode[n->nBackSkip].aLink[pinyinId]);
}

u32 PYSplit_HasPinyinNode(const _PY_SPLIT_CONTEXT *pCtx) {
  if (!pCtx || !pCtx->pNode) return 0;
  for (u32 i = pCtx->nConvertedEnd; i < pCtx->nNodeCount; i++) {
    if (pCtx->pNode[i].nNodeType & (PY_SPLIT_TYPE_SYLLABLE | PY_SPLIT_TYPE_CORRECTED)) return 1;
  }
  return 0;
}

u32 PYSplit_IsValidAlphaSplit(const _PY_SPLIT_CONTEXT *pCtx, u32, u8 node) {
  if (!pCtx || !pCtx->pNode) return 0;
  return PYSplit_Pte_AlphaSplit(pCtx, PYSplit_Pte_Pos(node));
}

void PYSplit_SetNodeAlphaType(_PY_SPLIT_CONTEXT *pCtx, u8 node) {
  if (!pCtx || !pCtx->pNode || node >= pCtx->nNodeCount) return;
  pCtx->pNode[node].nNodeType |= PY_SPLIT_TYPE_SELF;
  pCtx->pNode[node].nPathType |= PY_SPLIT_TYPE_SELF;
}

u32 PYSplit_GetPhraseLenRange(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u8 *pMin, u8 *pMax) {
  const _PY_SPLIT_NODE *n = PYSplit_Pte_Query(pCtx, node);
  if (!n) return 0;
  if (pMin) *pMin = n->nSyllableMin;
  if (pMax) *pMax = n->nSyllableMax;
  return n->nSyllableMin < 255;
}
