/*
** Pinyin syllables, encode ids and tone spellings.
**
** Every phrase the Pinyin side stores, searches or shows is a string of
** encode ids, one u16 per character naming the character with one of its
** readings. This module owns nothing: it reads the built-in tables of
** data/tables/ (generated from open data, see data/README.md) through a
** table record, and converts between text, syllables and encode ids.
**
** Ids (all u16; PY_ENCODE_NONE, 0xFFFF, is "none" for every lookup):
**   Pinyin id   index of G_PY_PINYIN_ITEM: 0 the empty syllable, 1 the
**               separator "'", then the toneless syllables in ASCII order
**               (ü spelt v), at most nPinyinMaxLen letters.
**   encode id   index of G_PY_ENCODE_ITEM {code unit, value}:
**               0..nAlphaItemTotal-1, the letter range: ids 33..126 are the
**               printable ASCII characters, 176..185 the full-width digits,
**               193..218 and 225..250 the full-width letters; the value is
**               the ASCII form, letters lower-cased; other ids are empty
**               (code unit 0) and never occur in phrases.
**               From nAlphaItemTotal on, the Han range: one entry per
**               (character, reading), sorted by code unit, the readings of a
**               character consecutive and its default (most frequent) first;
**               the value is the reading's Pinyin id.
**   tone item   index of G_PY_TONE_ITEM: a tone-marked syllable (UTF-16,
**               precomposed where Unicode has the letter, NUL-terminated in
**               the pool). G_PY_TONE_DATA {code unit, tone item} lists each
**               character's tone readings, sorted by code unit, in the order
**               of the character's encode ids.
**
** Encode ids and Pinyin ids are stored in users' dictionary files: the tables
** are frozen (tests/data checks them against data/tables/frozen_ids.txt).
**
** The handle is one pointer to a table record; PYEncode_Initialize stores it.
** The Pinyin table module keeps the same tables among its own: it keeps a
** _PY_ENCODE_HANDLE over G_PY_ENCODE_DATA for its built-in record, or over a
** _PY_ENCODE_DATA filled from the nine shared counts and six shared pointers
** of another record, and forwards its syllable, encode and tone operations
** here. PYEncode_GetPinyinIdByAsciiString serves its
** ASCII lookup.
**
** Read-only and thread-safe; nothing allocates. Encode strings handed in may
** come from dictionary files: every id is range-checked before use.
*/
#ifndef PYENCODE_H
#define PYENCODE_H

#include "KQTypes.h"

#define PY_ENCODE_NONE 0xFFFF
#define PY_PINYIN_ID_EMPTY 0
#define PY_PINYIN_ID_SEPARATOR 1
#define PY_PINYIN_SEPARATOR 0x27    /* "'" between syllables */
#define PY_PINYIN_LIST_MAX_CHARS 64 /* characters GetPinyinList considers */

struct _PY_PINYIN_ITEM {
  u16 nOffset; /* into the syllable pool, in bytes */
  u16 nLength; /* letters, without the terminator */
};

struct _PY_ENCODE_ITEM {
  u16 nUnicode; /* UTF-16 code unit; 0 for an empty letter-range id */
  u16 nValue;   /* ASCII form (letter range) or Pinyin id (Han range) */
};

struct _PY_TONE_ITEM {
  u16 nOffset; /* into the tone pool, in UTF-16 units */
  u16 nLength; /* units, without the terminator */
};

struct _PY_TONE_DATA {
  u16 nUnicode;  /* UTF-16 code unit */
  u16 nToneItem; /* index of G_PY_TONE_ITEM */
};

static_assert(sizeof(_PY_PINYIN_ITEM) == 4 && sizeof(_PY_ENCODE_ITEM) == 4, "u16 pairs");
static_assert(sizeof(_PY_TONE_ITEM) == 4 && sizeof(_PY_TONE_DATA) == 4, "u16 pairs");

struct _PY_ENCODE_DATA {
  u16 nPinyinItemTotal;               /* syllables, the empty one and "'" included */
  u16 nPinyinStrSize;                 /* syllable pool, bytes */
  u16 nPinyinMaxLen;                  /* longest syllable, letters */
  u16 nEncodeItemTotal;               /* encode ids */
  u16 nAlphaItemTotal;                /* the letter range: ids 0..n-1 */
  u16 nHanItemTotal;                  /* the Han range: the ids after it */
  u16 nToneStrSize;                   /* tone pool, UTF-16 units */
  u16 nToneItemTotal;                 /* tone items */
  u16 nToneDataTotal;                 /* tone data entries */
  const _PY_PINYIN_ITEM *pPinyinItem; /* nPinyinItemTotal */
  const char *pPinyinStr;             /* nPinyinStrSize */
  const _PY_ENCODE_ITEM *pEncodeItem; /* nEncodeItemTotal */
  const u16 *pToneStr;                /* nToneStrSize */
  const _PY_TONE_ITEM *pToneItem;     /* nToneItemTotal */
  const _PY_TONE_DATA *pToneData;     /* nToneDataTotal */
};

struct _PY_ENCODE_HANDLE {
  const _PY_ENCODE_DATA *pData; /* null until Initialize succeeds */
};

extern const _PY_ENCODE_DATA G_PY_ENCODE_DATA;
const _PY_ENCODE_DATA *PYEncode_GetEncodeData(void);
/* The Pinyin table record (PYPinyin.h), the same tables among the split,
** correction and keymap tables; defined with it in PYPinyinData.cpp. */
struct _PY_PINYIN_DATA;
const _PY_PINYIN_DATA *PYEncode_GetPinyinData(void);

/* ---- Lifecycle ---- */

/* Stores the record; 1 when it is non-null and its counts and pointers
** agree (letter plus Han range = all ids, tables present), else 0 and the
** handle stays unusable (every operation then answers 0 or none). */
u32 PYEncode_Initialize(_PY_ENCODE_HANDLE *h, const _PY_ENCODE_DATA *pData);
void PYEncode_Terminate(_PY_ENCODE_HANDLE *h);

/* ---- Counts and table pointers ---- */

u16 PYEncode_GetPinyinItemTotal(const _PY_ENCODE_HANDLE *h);
u16 PYEncode_GetPinyinMaxLen(const _PY_ENCODE_HANDLE *h);
u16 PYEncode_GetEncodeItemTotal(const _PY_ENCODE_HANDLE *h);
u16 PYEncode_GetToneItemTotal(const _PY_ENCODE_HANDLE *h);
u16 PYEncode_GetToneDataTotal(const _PY_ENCODE_HANDLE *h);
/* Null out of range. */
const _PY_PINYIN_ITEM *PYEncode_GetPinyinItemBasePtr(const _PY_ENCODE_HANDLE *h);
const _PY_PINYIN_ITEM *PYEncode_GetPinyinItemPtr(const _PY_ENCODE_HANDLE *h, u16 nPinyinId);
const char *PYEncode_GetPinyinStrBasePtr(const _PY_ENCODE_HANDLE *h);
const char *PYEncode_GetPinyinStrPtrByOffset(const _PY_ENCODE_HANDLE *h, u16 nOffset);
const _PY_ENCODE_ITEM *PYEncode_GetEncodeItemBasePtr(const _PY_ENCODE_HANDLE *h);
const _PY_ENCODE_ITEM *PYEncode_GetEncodeItemPtr(const _PY_ENCODE_HANDLE *h, u16 nEncodeId);

/* ---- Syllables ---- */

/* The ASCII spelling (not terminated) and its length; null and 0 for an
** unknown id. */
const char *PYEncode_GetPinyinStringPtr(const _PY_ENCODE_HANDLE *h, u16 nPinyinId);
u16 PYEncode_GetPinyinStringLen(const _PY_ENCODE_HANDLE *h, u16 nPinyinId);
/* Copies min(length, max) letters as UTF-16 (no terminator); the count. */
u16 PYEncode_GetPinyinString(const _PY_ENCODE_HANDLE *h, u16 nPinyinId, u16 *pOut, u16 nMax);
/* The Pinyin id of exactly these letters (case matters), by binary search;
** PY_ENCODE_NONE when the length exceeds the longest syllable or nothing
** matches. Length 0 is the empty syllable. */
u16 PYEncode_GetPinyinIdByPinyinString(const _PY_ENCODE_HANDLE *h, const u16 *pLetters, u16 nLength);
/* The same over 8-bit letters. Unlike a prefix compare, a longer string never
** matches the syllable it starts with ("zhuangg" is none, not zhuang). */
u16 PYEncode_GetPinyinIdByAsciiString(const _PY_ENCODE_HANDLE *h, const char *pLetters, u16 nLength);
/* The value of an encode id: the Pinyin id in the Han range, the ASCII form in
** the letter range; PY_ENCODE_NONE for an id beyond the table. */
u16 PYEncode_GetPinyinIdByEncodeId(const _PY_ENCODE_HANDLE *h, u16 nEncodeId);

/* ---- Tones ---- */

/* Tone-marked spelling (UTF-16, NUL-terminated) and its length; null and 0
** out of range. */
const u16 *PYEncode_GetToneItemPtr(const _PY_ENCODE_HANDLE *h, u16 nToneItem);
u16 PYEncode_GetToneItemLen(const _PY_ENCODE_HANDLE *h, u16 nToneItem);
/* 1 when the character has tone data: the index of its first entry and the
** number of entries. */
u32 PYEncode_GetToneDataRange(const _PY_ENCODE_HANDLE *h, u16 nUnicode, u16 *pFirst, u16 *pCount);
/* Fields of a tone data entry; 0 and PY_ENCODE_NONE out of range. */
u16 PYEncode_GetToneDataUnicode(const _PY_ENCODE_HANDLE *h, u16 nIndex);
u16 PYEncode_GetToneDataToneId(const _PY_ENCODE_HANDLE *h, u16 nIndex);

/* ---- Characters and encode ids ---- */

u32 PYEncode_IsEncodedUnicode(const _PY_ENCODE_HANDLE *h, u16 nUnicode);
/* 1 when every character has an encode id; an empty text counts. */
u32 PYEncode_IsEncodedUnicodeString(const _PY_ENCODE_HANDLE *h, const u16 *pText, u8 nLength);
/* The character's first (default) encode id, PY_ENCODE_NONE when none. */
u16 PYEncode_GetDefEncodeId(const _PY_ENCODE_HANDLE *h, u16 nUnicode);
/* 1 when found: the first of the character's encode ids and their number. */
u32 PYEncode_GetEncodeRange(const _PY_ENCODE_HANDLE *h, u16 nUnicode, u16 *pFirst, u16 *pCount);
/* The encode id of the character read as that syllable; a letter-range
** character has one id whatever the syllable. PY_ENCODE_NONE when the
** character lacks the reading. */
u16 PYEncode_GetEncodeId(const _PY_ENCODE_HANDLE *h, u16 nUnicode, u16 nPinyinId);

/* Text plus its pinyin to encode ids. Separator units are skipped; a
** letter-range character takes the next single pinyin unit, any other
** character the units up to the next separator as one syllable. Returns the
** count (= length), or 0 for null buffers, an empty text, max < length, a
** character without that reading or pinyin that runs out. Extra pinyin after
** the last character is ignored. */
u8 PYEncode_GetEncodeString(const _PY_ENCODE_HANDLE *h, u16 *pIds, u8 nMax, const u16 *pText, u8 nLength,
                            const u16 *pPinyin, u16 nPinyinLength, u16 nSeparator);
/* The characters of min(length, max) ids; stops at an id that names no
** character. Returns the count written. */
u8 PYEncode_GetUnicodeString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength, u16 *pOut, u8 nMax);
/* The pinyin of an encode string, items joined by "'": a letter-range id
** gives its value, a Han id its syllable. Returns the units written (no
** terminator), 0 unless every item fit and named a character. */
u16 PYEncode_GetPinyinsString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength, u16 *pOut, u16 nMax);
/* Both at once; either output may be null. *pTextMax and *pPinyinMax hold
** the capacities on entry and the units written on return. 1 when every given
** output holds the whole string. */
u32 PYEncode_GetUnicodeAndPinyinString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength, u16 *pText,
                                       u8 *pTextMax, u16 *pPinyin, u16 *pPinyinMax);

/* ---- Encode-string tests ---- */

u32 PYEncode_IsAlpha(const _PY_ENCODE_HANDLE *h, u16 nEncodeId);
u32 PYEncode_IsHan(const _PY_ENCODE_HANDLE *h, u16 nEncodeId);
/* Every id / some id in the letter range; 0 for an empty string. */
u32 PYEncode_IsAlphaString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength);
u32 PYEncode_HasAlphaString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength);
/* Every id below the encode id count; 1 for an empty string. */
u32 PYEncode_IsValidEncodeString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength);
/* Same characters, readings ignored. */
u32 PYEncode_IsSameUnicode(const _PY_ENCODE_HANDLE *h, u16 nFirstId, u16 nSecondId);
u32 PYEncode_IsSameUnicodeString(const _PY_ENCODE_HANDLE *h, const u16 *pFirst, const u16 *pSecond,
                                 u8 nLength);
/* Same lengths and the same syllable at every position. A letter and a Han
** character never match, although a letter's ASCII value may equal some
** syllable's Pinyin id. */
u32 PYEncode_IsSamePinyinString(const _PY_ENCODE_HANDLE *h, const u16 *pFirst, u8 nFirstLength,
                                const u16 *pSecond, u8 nSecondLength);
/* 1 when some character of the string has more than one reading. */
u32 PYEncode_IsMultiPinyinString(const _PY_ENCODE_HANDLE *h, const u16 *pIds, u8 nLength);

/* ---- Readings of a text ---- */

/* Product of the characters' reading counts: 1 for an empty text, 0 when a
** character has none, 0xFFFF when the product does not fit a u16. */
u16 PYEncode_GetPinyinTotal(const _PY_ENCODE_HANDLE *h, const u16 *pText, u8 nLength);
/* Every combination of readings of the first PY_PINYIN_LIST_MAX_CHARS
** characters, the last character's reading changing fastest: syllables
** joined by "'", combinations by " ". Only whole combinations are written;
** the output stops at the first one that does not fit. Returns the units
** written (no terminator), 0 when a character has no reading. */
u16 PYEncode_GetPinyinList(const _PY_ENCODE_HANDLE *h, const u16 *pText, u8 nLength, u16 *pOut, u16 nMax);

#endif
