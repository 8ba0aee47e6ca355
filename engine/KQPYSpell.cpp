/*
** Pronunciation-correction display.
**
** Syllables are never copied: a reading is split into {start, length}
** ranges over its own buffer, at most KQPYSPELL_MAX_SYLLABLES of them, so a
** long or hostile pinyin can only be cut, never written past an array.
**
** The display keeps every character of the phrase: the characters come from
** the entry, one per syllable of its reading, whatever number of syllables
** the caller's pinyin had. An item (a character, or a character with
** "(syllable)") is written only when all of it fits; when one does not, the
** result says so rather than hand back a display with characters missing.
*/
#include "KQPYSpell.h"

#include "KQSort.h"
#include "KQText.h"

const u16 TONE_STR[TONE_STR_LEN + 1] = {
    0x0101, 0x00E1, 0x01CE, 0x00E0, /* ā á ǎ à */
    0x014D, 0x00F3, 0x01D2, 0x00F2, /* ō ó ǒ ò */
    0x0113, 0x00E9, 0x011B, 0x00E8, /* ē é ě è */
    0x012B, 0x00ED, 0x01D0, 0x00EC, /* ī í ǐ ì */
    0x016B, 0x00FA, 0x01D4, 0x00F9, /* ū ú ǔ ù */
    0x01D6, 0x01D8, 0x01DA, 0x01DC, /* ǖ ǘ ǚ ǜ */
    0x0000,
};

const _PY_SPELL_DATA *PYSpellData_GetPYSpellToneHanlde(void) { return &G_PY_SPELL_DATA; }

/* One syllable of a reading: a range of the reading's units. */
struct _KQPYSPELL_SYLLABLE {
  u16 nStart;  /* first unit */
  u16 nLength; /* units, at most KQPYSPELL_MAX_LETTERS */
};

/* ---- Lookup ------------------------------------------------------------- */

struct _KQPYSPELL_KEY {
  const u16 *pText;
  u8 nLength;
};

/* An entry whose phrase lies outside the pool sorts after every key, so a
** damaged table can only miss, never read past its pool. */
static int KQPYSPELL_Pte_Compare(void *pContext, const void *pKey, const void *pElem) {
  const _PY_SPELL_DATA *t = (const _PY_SPELL_DATA *)pContext;
  const _KQPYSPELL_KEY *k = (const _KQPYSPELL_KEY *)pKey;
  const _PY_SPELL_ITEM *e = (const _PY_SPELL_ITEM *)pElem;
  if ((u32)e->nPhraseOffset + e->nPhraseLen > t->nPhraseSize) return -1;
  u32 n = k->nLength < e->nPhraseLen ? k->nLength : e->nPhraseLen;
  int c = KQWcsncmp(k->pText, t->pPhrase + e->nPhraseOffset, n);
  if (c != 0) return c;
  return (int)k->nLength - (int)e->nPhraseLen;
}

const _PY_SPELL_ITEM *KQPYSPELL_FindItem(const _PY_SPELL_DATA *pTable, const u16 *pText, u8 nTextLen) {
  if (!pTable || !pTable->pItem || !pTable->pPhrase || !pText || nTextLen == 0) return nullptr;
  _KQPYSPELL_KEY key = {pText, nTextLen};
  return (const _PY_SPELL_ITEM *)KQGnuBsearch_s(&key, pTable->pItem, pTable->nItemTotal,
                                                sizeof(_PY_SPELL_ITEM), KQPYSPELL_Pte_Compare,
                                                const_cast<_PY_SPELL_DATA *>(pTable));
}

/* ---- Display ------------------------------------------------------------ */

/* Splits a reading at "'" into at most KQPYSPELL_MAX_SYLLABLES syllables,
** skipping empty ones; a syllable's length is cut at KQPYSPELL_MAX_LETTERS.
** Returns the count; *pCut tells whether anything was cut. */
static u8 KQPYSPELL_Pte_Split(const u16 *s, u16 n, _KQPYSPELL_SYLLABLE *aSyl, u32 *pCut) {
  u8 count = 0;
  *pCut = 0;
  u16 i = 0;
  while (i < n) {
    if (s[i] == '\'') {
      i++;
      continue;
    }
    u16 start = i;
    while (i < n && s[i] != '\'') i++;
    if (count == KQPYSPELL_MAX_SYLLABLES) {
      *pCut = 1;
      break;
    }
    u16 len = (u16)(i - start);
    if (len > KQPYSPELL_MAX_LETTERS) {
      len = KQPYSPELL_MAX_LETTERS;
      *pCut = 1;
    }
    aSyl[count++] = {start, len};
  }
  return count;
}

static u32 KQPYSPELL_Pte_IsToneMarked(const u16 *s, u16 n) {
  for (u16 i = 0; i < n; i++) {
    for (u32 k = 0; k < TONE_STR_LEN; k++) {
      if (s[i] == TONE_STR[k]) return 1;
    }
  }
  return 0;
}

/* The entry's two readings split into syllables, one per character; 0 when
** the entry does not keep the table's layout. */
static u32 KQPYSPELL_Pte_SplitEntry(const _PY_SPELL_DATA *t, const _PY_SPELL_ITEM *e,
                                    _KQPYSPELL_SYLLABLE *aPlain, _KQPYSPELL_SYLLABLE *aTone) {
  if (!t->pPinyin || !t->pTone) return 0;
  if ((u32)e->nPinyinOffset + e->nPinyinLen > t->nPinyinSize) return 0;
  if ((u32)e->nToneOffset + e->nPinyinLen > t->nToneSize) return 0;
  if (e->nPhraseLen == 0 || e->nPhraseLen > KQPYSPELL_MAX_SYLLABLES) return 0;
  u32 cutPlain, cutTone;
  u8 nPlain = KQPYSPELL_Pte_Split(t->pPinyin + e->nPinyinOffset, e->nPinyinLen, aPlain, &cutPlain);
  u8 nTone = KQPYSPELL_Pte_Split(t->pTone + e->nToneOffset, e->nPinyinLen, aTone, &cutTone);
  if (cutPlain || cutTone || nPlain != e->nPhraseLen || nTone != nPlain) return 0;
  for (u8 i = 0; i < nPlain; i++) {
    if (aPlain[i].nStart != aTone[i].nStart || aPlain[i].nLength != aTone[i].nLength) return 0;
  }
  return 1;
}

/* Finds the entry and splits its readings, checks the output, marks the
** syllables (misread ones, or all tone-marked ones when nothing was
** misread), then writes the whole items that fit. */
u32 KQPYSPELL_GetSpellToneDisplayStrWith(const _PY_SPELL_DATA *pTable, const u16 *pText, u8 nTextLen,
                                         const u16 *pPinyin, u16 nPinyinLen, u16 *pOut, u16 *pOutLen) {
  /* The entry. */
  if (!pText || nTextLen == 0) return KQPYSPELL_BAD_ARG;
  const _PY_SPELL_ITEM *e = KQPYSPELL_FindItem(pTable, pText, nTextLen);
  if (!e) return KQPYSPELL_NOT_FOUND;
  _KQPYSPELL_SYLLABLE aPlain[KQPYSPELL_MAX_SYLLABLES], aTone[KQPYSPELL_MAX_SYLLABLES];
  if (!KQPYSPELL_Pte_SplitEntry(pTable, e, aPlain, aTone)) return KQPYSPELL_NOT_FOUND;
  const u16 *plain = pTable->pPinyin + e->nPinyinOffset;
  const u16 *tone = pTable->pTone + e->nToneOffset;
  const u16 *phrase = pTable->pPhrase + e->nPhraseOffset;
  u8 nChars = (u8)e->nPhraseLen;

  /* The output. */
  if (!pOut || !pOutLen) return KQPYSPELL_BAD_ARG;
  u32 capacity = *pOutLen;
  if (capacity < (u32)KQPYSPELL_UNITS_PER_CHAR * nTextLen) {
    *pOutLen = 0;
    return KQPYSPELL_SHORT;
  }

  /* Compare the given syllables with the entry's. */
  u8 aMark[KQPYSPELL_MAX_SYLLABLES] = {0};
  u32 wrong = 0;
  u8 nGiven = 0;
  if (pPinyin && nPinyinLen > 0) {
    _KQPYSPELL_SYLLABLE aGiven[KQPYSPELL_MAX_SYLLABLES];
    u32 cut;
    nGiven = KQPYSPELL_Pte_Split(pPinyin, nPinyinLen, aGiven, &cut);
    u8 nBoth = nGiven < nChars ? nGiven : nChars;
    for (u8 i = 0; i < nBoth; i++) {
      const _KQPYSPELL_SYLLABLE *g = &aGiven[i], *p = &aPlain[i];
      if (g->nLength != p->nLength || KQWcsncmp(pPinyin + g->nStart, plain + p->nStart, g->nLength) != 0) {
        aMark[i] = 1;
        wrong = 1;
      }
    }
    if (nGiven != nChars) {
      wrong = 1;
      for (u8 i = nBoth; i < nChars; i++) aMark[i] = 1;
    }
  }
  u32 result = KQPYSPELL_MISREAD;
  if (nGiven == 0 || !wrong) {
    for (u8 i = 0; i < nChars; i++)
      aMark[i] = (u8)KQPYSPELL_Pte_IsToneMarked(tone + aTone[i].nStart, aTone[i].nLength);
    result = KQPYSPELL_WHOLE;
  }

  /* The display, whole items only. */
  u32 at = 0;
  for (u8 i = 0; i < nChars; i++) {
    const _KQPYSPELL_SYLLABLE *s = &aTone[i];
    u32 need = 1 + (aMark[i] ? 2u + s->nLength : 0u);
    if (at + need > capacity) {
      *pOutLen = (u16)at;
      return KQPYSPELL_SHORT;
    }
    pOut[at++] = phrase[i];
    if (aMark[i]) {
      pOut[at++] = '(';
      for (u16 k = 0; k < s->nLength; k++) pOut[at++] = tone[s->nStart + k];
      pOut[at++] = ')';
    }
  }
  *pOutLen = (u16)at;
  return result;
}

u32 KQPYSPELL_GetSpellToneDisplayStr(const u16 *pText, u8 nTextLen, const u16 *pPinyin, u16 nPinyinLen,
                                     u16 *pOut, u16 *pOutLen) {
  return KQPYSPELL_GetSpellToneDisplayStrWith(PYSpellData_GetPYSpellToneHanlde(), pText, nTextLen, pPinyin,
                                              nPinyinLen, pOut, pOutLen);
}
