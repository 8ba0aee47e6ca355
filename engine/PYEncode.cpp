/*
** Pinyin syllable, encode and tone lookups over a table record.
**
** A character's entries are found in one of two ways: a code unit from 255
** to U+FF00 by binary search in the Han range, which is sorted by code unit;
** any other (ASCII, the full-width forms) by a scan of the 256-entry letter
** range. Code unit 0 is never a character: the empty letter-range ids carry
** it. A found entry is widened to the run of entries with the same code unit,
** never past either end of its range.
**
** Ids handed in are checked against the counts before any table is read;
** the built-in tables themselves are trusted (tests check their invariants).
*/
#include "PYEncode.h"

#include "KQSort.h"
#include "PYEncodeTables.h"

// The letter range comes first and the Han range directly after it, so comparing an id with the
// letter count is enough to tell which range it is in.
static_assert(PY_ENCODE_ITEM_TOTAL == PY_ENCODE_ALPHA_TOTAL + PY_ENCODE_HAN_TOTAL, "two ranges");
// The strict comparison leaves PY_ENCODE_NONE free, so a 16-bit result can carry either an id or a
// failure.
static_assert(PY_ENCODE_ITEM_TOTAL < PY_ENCODE_NONE && PY_PINYIN_ITEM_TOTAL < PY_ENCODE_NONE,
              "no id may be the none value");

// Joins the generated tables and their counts in one record. The lookups reach the tables only
// through the record in the handle, so another record of the same form can be used in its place.
const _PY_ENCODE_DATA G_PY_ENCODE_DATA = {
    .nPinyinItemTotal = PY_PINYIN_ITEM_TOTAL,
    .nPinyinStrSize = PY_PINYIN_STR_SIZE,
    .nPinyinMaxLen = PY_PINYIN_MAX_LEN,
    .nEncodeItemTotal = PY_ENCODE_ITEM_TOTAL,
    .nAlphaItemTotal = PY_ENCODE_ALPHA_TOTAL,
    .nHanItemTotal = PY_ENCODE_HAN_TOTAL,
    .nToneStrSize = PY_TONE_STR_SIZE,
    .nToneItemTotal = PY_TONE_ITEM_TOTAL,
    .nToneDataTotal = PY_TONE_DATA_TOTAL,
    .pPinyinItem = G_PY_PINYIN_ITEM,
    .pPinyinStr = G_PY_PINYIN_STR,
    .pEncodeItem = G_PY_ENCODE_ITEM,
    .pToneStr = G_PY_TONE_STR,
    .pToneItem = G_PY_TONE_ITEM,
    .pToneData = G_PY_TONE_DATA,
};

// The record is static and shared: callers neither free nor change it.
const _PY_ENCODE_DATA *PYEncode_GetEncodeData(void) { return &G_PY_ENCODE_DATA; }

// Both ends are inclusive: 0x00FE is looked for in the letter range, 0x00FF and 0xFF00 in the Han
// range, and 0xFF01 in the letter range again.
#define PY_HAN_UNIT_FIRST 0x00FF
#define PY_HAN_UNIT_LAST 0xFF00

// A null handle and a handle without a record look the same to the callers, which then give their
// empty answer.
static const _PY_ENCODE_DATA *PYEncode_Pte_Data(const _PY_ENCODE_HANDLE *h) { return h ? h->pData : nullptr; }

/* ---- Lifecycle ---------------------------------------------------------- */

u32 PYEncode_Initialize(_PY_ENCODE_HANDLE *h, const _PY_ENCODE_DATA *pData) {
  if (!h) return 0;
  // The pointer is cleared before any check, so a refused record leaves an empty handle and not
  // the one set earlier.
  h->pData = nullptr;
  if (!pData) return 0;
  /* A record whose counts disagree with each other would let lookups index
  ** past a table; refuse it instead. */
  if ((u32)pData->nAlphaItemTotal + pData->nHanItemTotal != pData->nEncodeItemTotal) return 0;
  // A table may be missing only when its count is 0. The checks stop at counts and pointers;
  // offsets inside the tables are not looked at.
  if (pData->nPinyinItemTotal && (!pData->pPinyinItem || !pData->pPinyinStr)) return 0;
  if (pData->nEncodeItemTotal && !pData->pEncodeItem) return 0;
  if (pData->nToneItemTotal && (!pData->pToneItem || !pData->pToneStr)) return 0;
  if (pData->nToneDataTotal && !pData->pToneData) return 0;
  h->pData = pData;
  return 1;
}

// The handle only borrows the record, so there is nothing to release. The pointer is left set.
void PYEncode_Terminate(_PY_ENCODE_HANDLE *) {}

/* ---- Counts and table pointers ------------------------------------------ */

u16 PYEncode_GetPinyinItemTotal(const _PY_ENCODE_HANDLE *h) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d ? d->nPinyinItemTotal : 0;
}

// This length also limits the syllable search, which refuses longer keys without looking at the
// table.
u16 PYEncode_GetPinyinMaxLen(const _PY_ENCODE_HANDLE *h) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d ? d->nPinyinMaxLen : 0;
}

u16 PYEncode_GetEncodeItemTotal(const _PY_ENCODE_HANDLE *h) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d ? d->nEncodeItemTotal : 0;
}

u16 PYEncode_GetToneItemTotal(const _PY_ENCODE_HANDLE *h) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d ? d->nToneItemTotal : 0;
}

u16 PYEncode_GetToneDataTotal(const _PY_ENCODE_HANDLE *h) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d ? d->nToneDataTotal : 0;
}

// The caller gets the whole table and must stay below PYEncode_GetPinyinItemTotal itself;
// PYEncode_GetPinyinItemPtr is the form that checks the id.
const _PY_PINYIN_ITEM *PYEncode_GetPinyinItemBasePtr(const _PY_ENCODE_HANDLE *h) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d ? d->pPinyinItem : nullptr;
}

const _PY_PINYIN_ITEM *PYEncode_GetPinyinItemPtr(const _PY_ENCODE_HANDLE *h, u16 nPinyinId) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d && nPinyinId < d->nPinyinItemTotal ? d->pPinyinItem + nPinyinId : nullptr;
}

const char *PYEncode_GetPinyinStrBasePtr(const _PY_ENCODE_HANDLE *h) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d ? d->pPinyinStr : nullptr;
}

// Only the start is checked against the pool size. How far to read from there is up to the caller.
const char *PYEncode_GetPinyinStrPtrByOffset(const _PY_ENCODE_HANDLE *h, u16 nOffset) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d && nOffset < d->nPinyinStrSize ? d->pPinyinStr + nOffset : nullptr;
}

const _PY_ENCODE_ITEM *PYEncode_GetEncodeItemBasePtr(const _PY_ENCODE_HANDLE *h) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d ? d->pEncodeItem : nullptr;
}

// Accepts ids of either range, including empty letter slots, whose code unit is 0. Code that needs
// a real character goes through PYEncode_Pte_Character.
const _PY_ENCODE_ITEM *PYEncode_GetEncodeItemPtr(const _PY_ENCODE_HANDLE *h, u16 nEncodeId) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d && nEncodeId < d->nEncodeItemTotal ? d->pEncodeItem + nEncodeId : nullptr;
}

/* ---- Syllables ------------------------------------------------------------ */

const char *PYEncode_GetPinyinStringPtr(const _PY_ENCODE_HANDLE *h, u16 nPinyinId) {
  // A non-null item proves that the handle and its record exist, so the record can be used on the
  // next line without another test. The length has to be fetched separately with
  // PYEncode_GetPinyinStringLen.
  const _PY_PINYIN_ITEM *item = PYEncode_GetPinyinItemPtr(h, nPinyinId);
  return item ? h->pData->pPinyinStr + item->nOffset : nullptr;
}

u16 PYEncode_GetPinyinStringLen(const _PY_ENCODE_HANDLE *h, u16 nPinyinId) {
  const _PY_PINYIN_ITEM *item = PYEncode_GetPinyinItemPtr(h, nPinyinId);
  return item ? item->nLength : 0;
}

// Copies a syllable as 16-bit units and returns how many were written. A syllable longer than nMax
// is cut without an error, and no terminator is added.
u16 PYEncode_GetPinyinString(const _PY_ENCODE_HANDLE *h, u16 nPinyinId, u16 *pOut, u16 nMax) {
  const char *s = PYEncode_GetPinyinStringPtr(h, nPinyinId);
  if (!s || !pOut) return 0;
  u16 n = PYEncode_GetPinyinStringLen(h, nPinyinId);
  if (n > nMax) n = nMax;
  // The cast to u8 matters where char is signed: byte 0xFC must become 0x00FC and not 0xFFFC.
  for (u16 i = 0; i < n; i++) pOut[i] = (u8)s[i];
  return n;
}

/* A key of letters for the syllable search, in either width. */
struct PYEncode_Letters {
  // A key has its letters in one of these two pointers; the wide one is used when it is set. Both
  // may be null only for an empty key.
  const u16 *pWide;
  const char *pNarrow;
  u16 nLength;
  // Set by PYEncode_Pte_FindSyllable just before the search, since the comparison gets table items
  // that hold offsets and not strings.
  const char *pPool;
};

/* Orders the key's letters against a syllable the way the generator sorted
** them: unit by unit, a shorter string before its extensions. */
static int PYEncode_Pte_CompareSyllable(void *, const void *pKey, const void *pElem) {
  const PYEncode_Letters *k = (const PYEncode_Letters *)pKey;
  const _PY_PINYIN_ITEM *item = (const _PY_PINYIN_ITEM *)pElem;
  const char *s = k->pPool + item->nOffset;
  u16 n = k->nLength < item->nLength ? k->nLength : item->nLength;
  for (u16 i = 0; i < n; i++) {
    // Both sides are compared as unsigned values, so letter case counts and the order does not
    // depend on whether char is signed.
    int a = k->pWide ? (int)k->pWide[i] : (int)(u8)k->pNarrow[i];
    int b = (int)(u8)s[i];
    if (a != b) return a - b;
  }
  // Reached when the shorter string is a prefix of the other: "xi" against "xian" gives 2 - 4 = -2
  // and sorts first.
  return (int)k->nLength - (int)item->nLength;
}

// Shared search behind the two public forms. It relies on the syllable table being sorted in the
// comparison's order, and the id it returns is simply the index of the item found.
static u16 PYEncode_Pte_FindSyllable(const _PY_ENCODE_HANDLE *h, PYEncode_Letters *key) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  if (!d || key->nLength > d->nPinyinMaxLen) return PY_ENCODE_NONE;
  // Letters are read only up to the length, so a null pointer is refused only when the length says
  // there is something to read.
  if (key->nLength && !key->pWide && !key->pNarrow) return PY_ENCODE_NONE;
  key->pPool = d->pPinyinStr;
  const _PY_PINYIN_ITEM *found =
      (const _PY_PINYIN_ITEM *)KQGnuBsearch_s(key, d->pPinyinItem, d->nPinyinItemTotal,
                                              sizeof(_PY_PINYIN_ITEM), PYEncode_Pte_CompareSyllable, nullptr);
  return found ? (u16)(found - d->pPinyinItem) : PY_ENCODE_NONE;
}

// An empty key is searched like any other and can match only a syllable of length 0. A null
// pointer with a nonzero length finds nothing.
u16 PYEncode_GetPinyinIdByPinyinString(const _PY_ENCODE_HANDLE *h, const u16 *pLetters, u16 nLength) {
  PYEncode_Letters key = {pLetters, nullptr, nLength, nullptr};
  return pLetters || nLength == 0 ? PYEncode_Pte_FindSyllable(h, &key) : PY_ENCODE_NONE;
}

u16 PYEncode_GetPinyinIdByAsciiString(const _PY_ENCODE_HANDLE *h, const char *pLetters, u16 nLength) {
  PYEncode_Letters key = {nullptr, pLetters, nLength, nullptr};
  return pLetters || nLength == 0 ? PYEncode_Pte_FindSyllable(h, &key) : PY_ENCODE_NONE;
}

// For a Han id the value is its Pinyin id. For a letter id the same field holds a character code,
// so a caller that may have letters must check the range first.
u16 PYEncode_GetPinyinIdByEncodeId(const _PY_ENCODE_HANDLE *h, u16 nEncodeId) {
  const _PY_ENCODE_ITEM *item = PYEncode_GetEncodeItemPtr(h, nEncodeId);
  return item ? item->nValue : PY_ENCODE_NONE;
}

/* ---- Tones ---------------------------------------------------------------- */

const u16 *PYEncode_GetToneItemPtr(const _PY_ENCODE_HANDLE *h, u16 nToneItem) {
  // Returns a position inside the shared tone pool; the string ends after PYEncode_GetToneItemLen
  // units.
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d && nToneItem < d->nToneItemTotal ? d->pToneStr + d->pToneItem[nToneItem].nOffset : nullptr;
}

u16 PYEncode_GetToneItemLen(const _PY_ENCODE_HANDLE *h, u16 nToneItem) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d && nToneItem < d->nToneItemTotal ? d->pToneItem[nToneItem].nLength : 0;
}

// Needs the tone data sorted by code unit. Both operands are 16-bit values widened to int, so the
// difference cannot overflow.
static int PYEncode_Pte_CompareToneUnit(void *, const void *pKey, const void *pElem) {
  return (int)*(const u16 *)pKey - (int)((const _PY_TONE_DATA *)pElem)->nUnicode;
}

// Finds all tone entries of one character as a first index and a count. Either output pointer may
// be null, and neither is written on failure. Code unit 0 is refused before the search.
u32 PYEncode_GetToneDataRange(const _PY_ENCODE_HANDLE *h, u16 nUnicode, u16 *pFirst, u16 *pCount) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  if (!d || nUnicode == 0) return 0;
  const _PY_TONE_DATA *found =
      (const _PY_TONE_DATA *)KQGnuBsearch_s(&nUnicode, d->pToneData, d->nToneDataTotal, sizeof(_PY_TONE_DATA),
                                            PYEncode_Pte_CompareToneUnit, nullptr);
  if (!found) return 0;
  // The search may land anywhere in a run of equal code units, so both ends are widened. A hit on
  // 11 in a run of 10 to 12 gives first 10, end 13 and a count of 3.
  u32 first = (u32)(found - d->pToneData), end = first + 1;
  while (first > 0 && d->pToneData[first - 1].nUnicode == nUnicode) first--;
  while (end < d->nToneDataTotal && d->pToneData[end].nUnicode == nUnicode) end++;
  if (pFirst) *pFirst = (u16)first;
  if (pCount) *pCount = (u16)(end - first);
  return 1;
}

u16 PYEncode_GetToneDataUnicode(const _PY_ENCODE_HANDLE *h, u16 nIndex) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d && nIndex < d->nToneDataTotal ? d->pToneData[nIndex].nUnicode : 0;
}

// Failure is PY_ENCODE_NONE here and not 0 as in PYEncode_GetToneDataUnicode, because 0 can be a
// real tone item while it is never a character.
u16 PYEncode_GetToneDataToneId(const _PY_ENCODE_HANDLE *h, u16 nIndex) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  return d && nIndex < d->nToneDataTotal ? d->pToneData[nIndex].nToneItem : PY_ENCODE_NONE;
}

/* ---- Characters and encode ids -------------------------------------------- */

static int PYEncode_Pte_CompareEncodeUnit(void *, const void *pKey, const void *pElem) {
  return (int)*(const u16 *)pKey - (int)((const _PY_ENCODE_ITEM *)pElem)->nUnicode;
}

/* The run of entries of one character: [first, first + count). */
static u32 PYEncode_Pte_FindRange(const _PY_ENCODE_DATA *d, u16 nUnicode, u32 *pFirst, u32 *pCount) {
  // The base of all character lookups. On success the run has at least one entry and lies wholly
  // in one range, so testing its first id tells the range of all of them. On failure the outputs
  // stay unset.
  if (!d || nUnicode == 0) return 0;
  u32 lo, hi, at;
  if (nUnicode >= PY_HAN_UNIT_FIRST && nUnicode <= PY_HAN_UNIT_LAST) {
    lo = d->nAlphaItemTotal;
    hi = d->nEncodeItemTotal;
    const _PY_ENCODE_ITEM *found = (const _PY_ENCODE_ITEM *)KQGnuBsearch_s(
        &nUnicode, d->pEncodeItem + lo, hi - lo, sizeof(_PY_ENCODE_ITEM), PYEncode_Pte_CompareEncodeUnit,
        nullptr);
    if (!found) return 0;
    // The search ran on the Han part alone, but the index is taken from the start of the table.
    // With 256 letter entries, the sixth Han entry is id 261.
    at = (u32)(found - d->pEncodeItem);
  } else {
    lo = 0;
    hi = d->nAlphaItemTotal;
    at = lo;
    while (at < hi && d->pEncodeItem[at].nUnicode != nUnicode) at++;
    if (at == hi) return 0;
  }
  // The bounds lo and hi are those of the range searched, so the run cannot cross from the Han
  // entries into the letter slots.
  u32 first = at, end = at + 1;
  while (first > lo && d->pEncodeItem[first - 1].nUnicode == nUnicode) first--;
  while (end < hi && d->pEncodeItem[end].nUnicode == nUnicode) end++;
  *pFirst = first;
  *pCount = end - first;
  return 1;
}

u32 PYEncode_IsEncodedUnicode(const _PY_ENCODE_HANDLE *h, u16 nUnicode) {
  u32 first, count;
  return PYEncode_Pte_FindRange(PYEncode_Pte_Data(h), nUnicode, &first, &count);
}

// An empty text passes as long as the handle has a record; one unknown character fails the whole
// text.
u32 PYEncode_IsEncodedUnicodeString(const _PY_ENCODE_HANDLE *h, const u16 *pText, u8 nLength) {
  if (!PYEncode_Pte_Data(h) || (!pText && nLength)) return 0;
  for (u8 i = 0; i < nLength; i++) {
    if (!PYEncode_IsEncodedUnicode(h, pText[i])) return 0;
  }
  return 1;
}

// The default id is the first entry of the character's run, so the table's order within a run
// decides which reading that is.
u16 PYEncode_GetDefEncodeId(const _PY_ENCODE_HANDLE *h, u16 nUnicode) {
  u32 first, count;
  return PYEncode_Pte_FindRange(PYEncode_Pte_Data(h), nUnicode, &first, &count) ? (u16)first : PY_ENCODE_NONE;
}

// The ids first to first + count - 1 are the readings of one character. Either output may be null,
// and both are left alone when the character is unknown.
u32 PYEncode_GetEncodeRange(const _PY_ENCODE_HANDLE *h, u16 nUnicode, u16 *pFirst, u16 *pCount) {
  u32 first, count;
  if (!PYEncode_Pte_FindRange(PYEncode_Pte_Data(h), nUnicode, &first, &count)) return 0;
  if (pFirst) *pFirst = (u16)first;
  if (pCount) *pCount = (u16)count;
  return 1;
}

// Picks the entry of a character that has the given reading. If entries 900 to 902 have the values
// 12, 40 and 77, asking for 40 gives 901 and asking for 50 gives none.
u16 PYEncode_GetEncodeId(const _PY_ENCODE_HANDLE *h, u16 nUnicode, u16 nPinyinId) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  u32 first, count;
  if (!PYEncode_Pte_FindRange(d, nUnicode, &first, &count)) return PY_ENCODE_NONE;
  // The reading is ignored for a letter, whose value is not a Pinyin id.
  if (first < d->nAlphaItemTotal) return (u16)first;
  for (u32 id = first; id < first + count; id++) {
    if (d->pEncodeItem[id].nValue == nPinyinId) return (u16)id;
  }
  return PY_ENCODE_NONE;
}

// Encodes a text with the help of its pinyin, walking both in step, and returns nLength or 0.
// There is no partial result: after a 0, pIds may hold some ids that must not be used.
u8 PYEncode_GetEncodeString(const _PY_ENCODE_HANDLE *h, u16 *pIds, u8 nMax, const u16 *pText, u8 nLength,
                            const u16 *pPinyin, u16 nPinyinLength, u16 nSeparator) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  if (!d || !pIds || !pText || !pPinyin || nLength == 0 || nMax < nLength) return 0;
  // The cursor in the pinyin is kept across characters, and any number of separators before a
  // character is skipped.
  u32 at = 0;
  for (u8 i = 0; i < nLength; i++) {
    while (at < nPinyinLength && pPinyin[at] == nSeparator) at++;
    u32 first, count;
    u16 id;
    if (PYEncode_Pte_FindRange(d, pText[i], &first, &count) && first < d->nAlphaItemTotal) {
      /* A letter or digit stands for itself: one pinyin unit. */
      if (at >= nPinyinLength) return 0;
      // The unit is consumed without being compared with the letter. A letter needs no separator
      // after it, but a Han syllable before a letter does, since its run ends only at a separator.
      at++;
      id = (u16)first;
    } else {
      u32 start = at;
      while (at < nPinyinLength && pPinyin[at] != nSeparator) at++;
      /* A run longer than any syllable finds none. */
      u16 pinyinId = PYEncode_GetPinyinIdByPinyinString(h, pPinyin + start, (u16)(at - start));
      if (pinyinId == PY_ENCODE_NONE) return 0;
      id = PYEncode_GetEncodeId(h, pText[i], pinyinId);
    }
    // Catches both an unknown character and a known one that does not have the syllable given.
    if (id == PY_ENCODE_NONE) return 0;
    pIds[i] = id;
  }
  return nLength;
}

/* An id that names a character: inside the table and not an empty slot. */
static const _PY_ENCODE_ITEM *PYEncode_Pte_Character(const _PY_ENCODE_DATA *d, u16 nEncodeId) {
  // The range test has to come first, as the second test reads the table. The code unit test then
  // rejects empty letter slots, which are valid indexes but no characters.
  if (!d || nEncodeId >= d->nEncodeItemTotal || d->pEncodeItem[nEncodeId].nUnicode == 0) return nullptr;
  return d->pEncodeItem + nEncodeId;
}

// Converts ids back to characters and returns how many were written. It stops at the first id that
// names no character, or at nMax, and adds no terminator.
u8 PYEncode_GetUnicodeString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength, u16 *pOut, u8 nMax) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  if (!d || !pIds || !pOut) return 0;
  u8 n = nLength < nMax ? nLength : nMax;
  for (u8 i = 0; i < n; i++) {
    const _PY_ENCODE_ITEM *item = PYEncode_Pte_Character(d, pIds[i]);
    if (!item) return i;
    pOut[i] = item->nUnicode;
  }
  return n;
}

/* The pinyin of one id: a letter's value as one unit, a Han id's syllable.
** 0 when the id names no character or its syllable is unknown. */
static u32 PYEncode_Pte_Item(const _PY_ENCODE_HANDLE *h, u16 nEncodeId, u16 *pOne, const char **ppSyllable,
                             u16 *pLength) {
  // The handle is used without a test, so callers must have made sure that it has a record.
  const _PY_ENCODE_DATA *d = h->pData;
  const _PY_ENCODE_ITEM *item = PYEncode_Pte_Character(d, nEncodeId);
  *pOne = 0;
  *ppSyllable = nullptr;
  *pLength = 0;
  if (!item) return 0;
  // A letter comes back through pOne with a length of 1 and a null syllable; a Han id comes back
  // as a syllable pointer and its length. The null syllable is how PYEncode_Pte_PutItem tells them
  // apart.
  if (nEncodeId < d->nAlphaItemTotal) {
    *pOne = item->nValue;
    *ppSyllable = nullptr;
    *pLength = 1;
    return 1;
  }
  *ppSyllable = PYEncode_GetPinyinStringPtr(h, item->nValue);
  *pLength = PYEncode_GetPinyinStringLen(h, item->nValue);
  return *ppSyllable != nullptr;
}

/* Appends one item's pinyin at *pAt; 0 when it does not fit. */
static u32 PYEncode_Pte_PutItem(u16 one, const char *syllable, u16 length, u16 *pOut, u32 *pAt, u32 nMax) {
  // The whole item is measured before anything is written, so a failed call leaves both the output
  // and the position unchanged.
  if (*pAt + length > nMax) return 0;
  for (u16 j = 0; j < length; j++) pOut[*pAt + j] = syllable ? (u8)syllable[j] : one;
  *pAt += length;
  return 1;
}

// Joins the pinyin of the ids with separators: syllables of 2 and 3 letters take 2 + 1 + 3 = 6
// units. An invalid id or lack of room gives 0, even though pOut may already hold the first items.
u16 PYEncode_GetPinyinsString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength, u16 *pOut, u16 nMax) {
  if (!PYEncode_Pte_Data(h) || !pIds || !pOut) return 0;
  u32 at = 0;
  for (u8 i = 0; i < nLength; i++) {
    u16 one, length;
    const char *syllable;
    if (!PYEncode_Pte_Item(h, pIds[i], &one, &syllable, &length)) return 0;
    if (i > 0 && !PYEncode_Pte_PutItem(PY_PINYIN_SEPARATOR, nullptr, 1, pOut, &at, nMax)) return 0;
    if (!PYEncode_Pte_PutItem(one, syllable, length, pOut, &at, nMax)) return 0;
  }
  return (u16)at;
}

// Fills text, pinyin or both. The two maximums are in and out: capacity on entry, units written on
// return. The result is 1 only if there was at least one id and each requested output is complete.
u32 PYEncode_GetUnicodeAndPinyinString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength, u16 *pText,
                                       u8 *pTextMax, u16 *pPinyin, u16 *pPinyinMax) {
  if (!PYEncode_Pte_Data(h) || !pIds || (pText && !pTextMax) || (pPinyin && !pPinyinMax)) return 0;
  u32 whole = nLength > 0 && (pText || pPinyin);
  if (pText) {
    *pTextMax = PYEncode_GetUnicodeString(h, pIds, nLength, pText, *pTextMax);
    // The text form can stop early and report a shorter length, so completeness is judged against
    // nLength.
    whole = whole && *pTextMax == nLength;
  }
  if (pPinyin) {
    *pPinyinMax = PYEncode_GetPinyinsString(h, pIds, nLength, pPinyin, *pPinyinMax);
    // The pinyin form gives all or nothing, so any nonzero length is a complete one.
    whole = whole && *pPinyinMax != 0;
  }
  return whole;
}

/* ---- Encode-string tests -------------------------------------------------- */

u32 PYEncode_IsAlpha(const _PY_ENCODE_HANDLE *h, u16 nEncodeId) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  // Tests the range only, so an empty letter slot counts as a letter here.
  return d && nEncodeId < d->nAlphaItemTotal;
}

u32 PYEncode_IsHan(const _PY_ENCODE_HANDLE *h, u16 nEncodeId) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  // This is not the opposite of PYEncode_IsAlpha: an id past the end of the table is neither.
  return d && nEncodeId >= d->nAlphaItemTotal && nEncodeId < d->nEncodeItemTotal;
}

// An empty string is not a letter string, so a caller cannot take 1 for a string without letters
// in it.
u32 PYEncode_IsAlphaString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength) {
  if (!pIds || nLength == 0) return 0;
  for (u8 i = 0; i < nLength; i++) {
    if (!PYEncode_IsAlpha(h, pIds[i])) return 0;
  }
  return 1;
}

u32 PYEncode_HasAlphaString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength) {
  if (!pIds) return 0;
  for (u8 i = 0; i < nLength; i++) {
    if (PYEncode_IsAlpha(h, pIds[i])) return 1;
  }
  return 0;
}

// Checks only that the ids lie inside the table, so lookups can index with them. Empty letter
// slots pass, and so does an empty string.
u32 PYEncode_IsValidEncodeString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  if (!d || (!pIds && nLength)) return 0;
  for (u8 i = 0; i < nLength; i++) {
    if (pIds[i] >= d->nEncodeItemTotal) return 0;
  }
  return 1;
}

// Compares characters and not ids: two entries of one character with different readings are the
// same here. An id that names no character equals nothing, not even itself.
u32 PYEncode_IsSameUnicode(const _PY_ENCODE_HANDLE *h, u16 nFirstId, u16 nSecondId) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  const _PY_ENCODE_ITEM *a = PYEncode_Pte_Character(d, nFirstId);
  const _PY_ENCODE_ITEM *b = PYEncode_Pte_Character(d, nSecondId);
  return a && b && a->nUnicode == b->nUnicode;
}

u32 PYEncode_IsSameUnicodeString(const _PY_ENCODE_HANDLE *h, const u16 *pFirst, const u16 *pSecond,
                                 u8 nLength) {
  if (nLength && (!pFirst || !pSecond)) return 0;
  for (u8 i = 0; i < nLength; i++) {
    if (!PYEncode_IsSameUnicode(h, pFirst[i], pSecond[i])) return 0;
  }
  return 1;
}

// Compares two id strings by reading, position by position, whatever the characters are. Different
// lengths never match, and two empty strings do.
u32 PYEncode_IsSamePinyinString(const _PY_ENCODE_HANDLE *h, const u16 *pFirst, u8 nFirstLength,
                                const u16 *pSecond, u8 nSecondLength) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  if (!d || nFirstLength != nSecondLength) return 0;
  if (nFirstLength && (!pFirst || !pSecond)) return 0;
  for (u8 i = 0; i < nFirstLength; i++) {
    const _PY_ENCODE_ITEM *a = PYEncode_Pte_Character(d, pFirst[i]);
    const _PY_ENCODE_ITEM *b = PYEncode_Pte_Character(d, pSecond[i]);
    if (!a || !b || a->nValue != b->nValue) return 0;
    /* Values of the two ranges are different things: an ASCII code and a
    ** Pinyin id. */
    if ((pFirst[i] < d->nAlphaItemTotal) != (pSecond[i] < d->nAlphaItemTotal)) return 0;
  }
  return 1;
}

// Tells whether any character of the string has more than one reading. It goes back from the id to
// the character, because the id alone stands for just one reading. Invalid ids are passed over.
u32 PYEncode_IsMultiPinyinString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  if (!d || !pIds) return 0;
  for (u8 i = 0; i < nLength; i++) {
    const _PY_ENCODE_ITEM *item = PYEncode_Pte_Character(d, pIds[i]);
    u32 first, count;
    if (item && PYEncode_Pte_FindRange(d, item->nUnicode, &first, &count) && count > 1) return 1;
  }
  return 0;
}

/* ---- Readings of a text --------------------------------------------------- */

u16 PYEncode_GetPinyinTotal(const _PY_ENCODE_HANDLE *h, const u16 *pText, u8 nLength) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  if (!d || (!pText && nLength)) return 0;
  // The total is the product of the reading counts, so it starts at 1: counts of 2, 3 and 1 give
  // 6, and an empty text gives 1. One unknown character makes the answer 0.
  u32 total = 1;
  for (u8 i = 0; i < nLength; i++) {
    u32 first, count;
    if (!PYEncode_Pte_FindRange(d, pText[i], &first, &count)) return 0;
    /* Eleven characters of three readings already pass 65,535: saturate
    ** rather than wrap to a small, wrong count. */
    total *= count;
    // Capping after each step also keeps the next product in range: 65,535 times a count of at
    // most 65,535 still fits in 32 bits.
    if (total > 0xFFFF) total = 0xFFFF;
  }
  return (u16)total;
}

// Writes the possible readings of a text, separated by spaces, by counting through all
// combinations. Each character has a digit that selects one entry of its run. The return value is
// the number of units written.
u16 PYEncode_GetPinyinList(const _PY_ENCODE_HANDLE *h, const u16 *pText, u8 nLength, u16 *pOut, u16 nMax) {
  const _PY_ENCODE_DATA *d = PYEncode_Pte_Data(h);
  if (!d || !pText || !pOut || nLength == 0) return 0;
  // The arrays have a fixed size, so only the first PY_PINYIN_LIST_MAX_CHARS characters of a
  // longer text are listed.
  u32 n = nLength < PY_PINYIN_LIST_MAX_CHARS ? nLength : PY_PINYIN_LIST_MAX_CHARS;
  u32 first[PY_PINYIN_LIST_MAX_CHARS], count[PY_PINYIN_LIST_MAX_CHARS], digit[PY_PINYIN_LIST_MAX_CHARS];
  for (u32 i = 0; i < n; i++) {
    if (!PYEncode_Pte_FindRange(d, pText[i], &first[i], &count[i])) return 0;
    digit[i] = 0;
  }
  u32 at = 0;
  for (;;) {
    /* Measure the combination, so that only whole ones are written. */
    u32 need = at ? 1 : 0;
    for (u32 i = 0; i < n; i++) {
      u16 one, length;
      const char *syllable;
      if (!PYEncode_Pte_Item(h, (u16)(first[i] + digit[i]), &one, &syllable, &length)) return 0;
      // Two syllables of 2 letters need 2 + 1 + 2 = 5 units, and each combination after the first
      // needs one more for the space before it.
      need += length + (i ? 1 : 0);
    }
    // The list ends at the first combination that does not fit, even if a later one would be
    // shorter.
    if (at + need > nMax) break;
    /* Write it. */
    if (at) pOut[at++] = ' ';
    for (u32 i = 0; i < n; i++) {
      u16 one, length;
      const char *syllable;
      // The result needs no test, since the same ids were looked up in the measuring loop. The
      // same measuring ensures that the puts below fit.
      PYEncode_Pte_Item(h, (u16)(first[i] + digit[i]), &one, &syllable, &length);
      if (i) pOut[at++] = PY_PINYIN_SEPARATOR;
      PYEncode_Pte_PutItem(one, syllable, length, pOut, &at, nMax);
    }
    /* The next combination, the last character fastest. */
    u32 i = n;
    while (i > 0 && ++digit[i - 1] == count[i - 1]) digit[--i] = 0;
    // A digit that reaches its count goes back to 0 and carries to the left. Counts of 2 and 3 run
    // 00, 01, 02, 10, 11, 12; then the carry leaves the first digit, i is 0, and all combinations
    // have been seen.
    if (i == 0) break;
  }
  return (u16)at;
}
