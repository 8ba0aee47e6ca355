/*
** Pinyin tables for splitting: lookups and the keyboard scheme.
**
** Every lookup is a binary search (KQGnuBsearch_s) over a sorted table: split
** and correction nodes within the segment of their string length, rules and
** keymaps over the whole table. Strings are compared as unsigned bytes, a
** shorter string sorting before a longer one that it begins; that is the
** order the generators write. Syllables, encode ids and tones are the encode
** module's lookups, reached through the handle's encode handle.
*/
#include "PYPinyin.h"

#include "KQSort.h"

/* A letter string to look up: not terminated. */
struct _PY_PTE_KEY {
  // Borrowed from the caller for one search and never freed here. It may point into the middle of
  // a longer input.
  const char *p;
  // Length in bytes. The comparison stops here, so whatever follows the key in the caller's buffer
  // plays no part.
  u32 n;
};

// Gives the order the comparators for nodes, rules and keymaps share, so a change here means
// sorting those tables anew. The common length is compared first, then the lengths decide: xi
// against xian agrees over 2 bytes, and 2 < 4 gives -1; b against ab differs at the first byte and
// gives 1.
static int PYPinyin_Pte_Compare(const char *a, u32 na, const char *b, u32 nb) {
  u32 n = na < nb ? na : nb;
  for (u32 i = 0; i < n; i++) {
    // Plain char may be signed, and a byte from 0x80 up would then sort before the letters and
    // break the search order.
    u8 x = (u8)a[i], y = (u8)b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

/* Length of a NUL-padded field, never past its size. */
static u32 PYPinyin_Pte_FieldLen(const char *s, u32 size) {
  // The size test must stay ahead of the read of s[n]: a field filled to its last byte has no NUL
  // to stop at.
  u32 n = 0;
  while (n < size && s[n]) n++;
  return n;
}

/* ---- Lifecycle ---- */

static const _PY_KEYMAP_SCHEME *PYPinyin_Pte_BuiltIn(const _PY_PINYIN_DATA *d, u32 id) {
  // A null record answers null, so a handle whose Initialize was refused has no scheme at all, not
  // even full Pinyin.
  if (!d || !d->pSchemeList || id >= d->nSchemeTotal) return nullptr;
  return d->pSchemeList[id];
}

/* Where every scheme change starts: full Pinyin, letters, no spellings. */
static void PYPinyin_Pte_SetDefault(_PY_PINYIN *p) {
  // Reads pData, so the record must be in the handle before this runs. The scheme may come out
  // null when the record has no such entry.
  p->pScheme = PYPinyin_Pte_BuiltIn(p->pData, PY_SCHEME_FULL_PINYIN);
  p->nKeyboardType = PY_KEYBOARD_LETTERS;
  // The old indexes point into the previous scheme's keymap and would name wrong entries in the
  // next one.
  for (u32 i = 0; i < PY_PINYIN_ID_CAPACITY; i++) p->aSpelling[i] = PY_PINYIN_NO_ENTRY;
}

/* The encode record over the Pinyin record's shared fields: the built-in
** one for the built-in record, else the handle's own copy. */
static const _PY_ENCODE_DATA *PYPinyin_Pte_EncodeData(_PY_PINYIN *p, const _PY_PINYIN_DATA *d) {
  // Compared by address: a copy of the built-in record with the same contents still takes the path
  // below.
  if (d == &G_PY_PINYIN_DATA) return PYEncode_GetEncodeData();
  // Only counts and pointers are copied. The tables stay where the caller has them and must
  // outlive the handle's use.
  _PY_ENCODE_DATA *e = &p->stEncodeData;
  // Initialize has cleared this record, so a field added to the encode record but forgotten here
  // would stay zero or null.
  e->nPinyinItemTotal = d->nPinyinTotal;
  e->nPinyinStrSize = d->nPinyinStrSize;
  e->nPinyinMaxLen = d->nPinyinMaxLen;
  e->nEncodeItemTotal = d->nEncodeTotal;
  e->nAlphaItemTotal = d->nAlphaTotal;
  e->nHanItemTotal = d->nHanTotal;
  e->nToneStrSize = d->nToneStrSize;
  e->nToneItemTotal = d->nToneItemTotal;
  e->nToneDataTotal = d->nToneDataTotal;
  e->pPinyinItem = d->pPinyinItem;
  e->pPinyinStr = d->pPinyinStr;
  e->pEncodeItem = d->pEncodeItem;
  e->pToneStr = d->pToneStr;
  e->pToneItem = d->pToneItem;
  e->pToneData = d->pToneData;
  return e;
}

// Returns 1 only when the record given is accepted. A null or refused record still leaves a handle
// that can be called: no record, no scheme, the letter keyboard and no spellings.
u32 PYPinyin_Initialize(_PY_PINYIN *pPinyin, const _PY_PINYIN_DATA *pData) {
  if (!pPinyin) return 0;
  // Done before any table is taken over, so nothing from an earlier use of the handle remains in
  // the copy.
  pPinyin->stEncodeData = _PY_ENCODE_DATA{};
  /* The spelling table is indexed by syllable id. */
  if (pData && pData->nPinyinTotal > PY_PINYIN_ID_CAPACITY) pData = nullptr;
  /* Shared fields the encode module refuses (counts that disagree, a table
  ** missing) would make every syllable lookup answer nothing: refuse the
  ** record as a whole. */
  if (pData && !PYEncode_Initialize(&pPinyin->stEncode, PYPinyin_Pte_EncodeData(pPinyin, pData)))
    pData = nullptr;
  // Reached for a null record and for both refusals above. The second call is needed because a
  // refused record has already been offered to the encode handle.
  if (!pData) PYEncode_Initialize(&pPinyin->stEncode, nullptr);
  // Must come before the default is set, which looks up the full Pinyin scheme through this
  // pointer. PYPinyin_Pte_Encode also takes a null here as the sign that the handle has no data.
  pPinyin->pData = pData;
  PYPinyin_Pte_SetDefault(pPinyin);
  return pData != nullptr;
}

// The functions here allocate nothing themselves: tables and schemes are borrowed, and the
// spelling table is part of the handle.
void PYPinyin_Terminate(_PY_PINYIN *) {}

// Lookups leave no state behind in the handle, so there is nothing to clear. The scheme and its
// spellings stay as they were.
void PYPinyin_Reset(_PY_PINYIN *) {}

/* ---- Schemes and keys ---- */

/* A custom record is used in place, so everything a lookup reads must be
** there: a null key list would be searched by IsEncodeKey, and more than 9
** lead keys would be read past aLeadKey. */
static u32 PYPinyin_Pte_IsUsableCustom(const _PY_KEYMAP_SCHEME *s) {
  // The style must be nonzero too, so a record that was merely zeroed and given a custom id is
  // refused.
  return s->pKeymap && s->nKeymapTotal && s->nZeroInitialStyle && s->pKeys &&
         s->nLeadKeyTotal <= PY_SCHEME_LEAD_KEY_MAX;
}

// Builds the way back from syllable id to keymap index, so that ShuangpinGetPinyinEncode needs no
// search. The current scheme must have a keymap and the table must have been reset. If entry 40
// holds the keys vs for zhong, the slot of zhong's id becomes 40.
static void PYPinyin_Pte_FillSpellings(_PY_PINYIN *p) {
  const _PY_KEYMAP_SCHEME *s = p->pScheme;
  for (u32 i = 0; i < s->nKeymapTotal; i++) {
    const _PY_KEYMAP_ITEM *e = &s->pKeymap[i];
    // Only two-key entries count as spellings. A syllable the keymap gives with one key alone
    // keeps the empty mark.
    if (PYPinyin_Pte_FieldLen(e->szKey, sizeof e->szKey) != 2) continue;
    u16 id = PYPinyin_GetPinyinIdByStr(p, e->szPinyin, (u16)PYPinyin_Pte_FieldLen(e->szPinyin, sizeof e->szPinyin));
    /* A later entry for the same syllable replaces an earlier one. */
    if (id < PY_PINYIN_ID_CAPACITY) p->aSpelling[id] = (u16)i;
  }
}

// Returns 1 when the scheme asked for is now current. A refusal leaves the handle on full Pinyin
// and not on the scheme it had before, since the default is set first. Null asks for full Pinyin
// and fails only when the record lacks it.
u32 PYPinyin_SetScheme(_PY_PINYIN *pPinyin, const _PY_KEYMAP_SCHEME *pScheme) {
  if (!pPinyin) return 0;
  /* The default scheme. */
  PYPinyin_Pte_SetDefault(pPinyin);
  /* The scheme asked for. */
  if (!pScheme) return pPinyin->pScheme != nullptr;
  // For a built-in id only the id is read from the caller's record; keymap and keys come from the
  // data record. Ids from PY_SCHEME_TOTAL up mean a custom record.
  const _PY_KEYMAP_SCHEME *chosen;
  if (pScheme->nId < PY_SCHEME_TOTAL) {
    chosen = PYPinyin_Pte_BuiltIn(pPinyin->pData, pScheme->nId);
  } else {
    chosen = PYPinyin_Pte_IsUsableCustom(pScheme) ? pScheme : nullptr;
  }
  // The default set above stays in force, with the letter keyboard and an empty spelling table.
  if (!chosen) return 0;
  // Set before the spellings are filled, which read it. A custom record is kept by pointer, so it
  // must stay alive and unchanged until another scheme is set: the spelling table holds indexes
  // into its keymap.
  pPinyin->pScheme = chosen;
  /* Shuangpin spellings. */
  if (chosen->nId >= PY_SCHEME_SHUANGPIN_FIRST && chosen->pKeymap) {
    // The Shuangpin functions test this type. A scheme that has no keymap therefore stays on
    // letters, and they answer nothing for it.
    pPinyin->nKeyboardType = PY_KEYBOARD_SHUANGPIN;
    PYPinyin_Pte_FillSpellings(pPinyin);
  }
  return 1;
}

const _PY_KEYMAP_SCHEME *PYPinyin_GetScheme(const _PY_PINYIN *pPinyin) {
  return pPinyin ? pPinyin->pScheme : nullptr;
}

// Both sides are single unsigned bytes, so a scheme's key list must be sorted ascending in that
// sense.
static int PYPinyin_Pte_CompareChar(void *, const void *pKey, const void *pElem) {
  u8 a = *(const u8 *)pKey, b = *(const u8 *)pElem;
  return a == b ? 0 : (a < b ? -1 : 1);
}

// Says whether a key may enter the input under the current scheme. The apostrophe is accepted
// before the handle is looked at, so it passes with a null handle or no scheme too.
u32 PYPinyin_IsEncodeKey(const _PY_PINYIN *pPinyin, u16 key) {
  if (key == '\'') return 1;
  if (!pPinyin || !pPinyin->pScheme) return 0;
  // Capitals are tested as small letters: Q (0x51) is looked up as q (0x71). A capital listed in a
  // scheme's keys would thus never be found.
  if (key >= 'A' && key <= 'Z') key = (u16)(key - 'A' + 'a');
  const _PY_KEYMAP_SCHEME *s = pPinyin->pScheme;
  if (s->nId == PY_SCHEME_FULL_PINYIN) return key >= 'a' && key <= 'z';
  if (s->nId == PY_SCHEME_NINE_KEY) return key >= '0' && key <= '9';
  // The limit must be tested before the key is narrowed to a byte: 0x0161 would become 0x61 and
  // pass as the letter a. The null test on the keys is for built-in schemes, as only custom ones
  // are checked when set.
  if (s->nId >= PY_SCHEME_SHUANGPIN_FIRST && s->pKeys && key < 0x80) {
    u8 c = (u8)key;
    return KQGnuBsearch_s(&c, s->pKeys, s->nKeyTotal, 1, PYPinyin_Pte_CompareChar, nullptr) != nullptr;
  }
  return 0;
}

/* The current keymap, or null when no shuangpin scheme is current. */
static const _PY_KEYMAP_SCHEME *PYPinyin_Pte_Shuangpin(const _PY_PINYIN *p) {
  // The keymap functions below all pass through here, so callers need not check the scheme first,
  // and past it the keymap is never null.
  if (!p || p->nKeyboardType != PY_KEYBOARD_SHUANGPIN || !p->pScheme || !p->pScheme->pKeymap) return nullptr;
  return p->pScheme;
}

u16 PYPinyin_ShuangpinGetKeymapItemTotal(const _PY_PINYIN *pPinyin) {
  const _PY_KEYMAP_SCHEME *s = PYPinyin_Pte_Shuangpin(pPinyin);
  return s ? s->nKeymapTotal : 0;
}

// Points into the scheme's record, not at a copy. The field is padded with NULs, and one filled to
// its size would have no terminator.
const char *PYPinyin_ShuangpinGetKeyString(const _PY_PINYIN *pPinyin, u16 index) {
  const _PY_KEYMAP_SCHEME *s = PYPinyin_Pte_Shuangpin(pPinyin);
  return s && index < s->nKeymapTotal ? s->pKeymap[index].szKey : nullptr;
}

const char *PYPinyin_ShuangpinGetNodeString(const _PY_PINYIN *pPinyin, u16 index) {
  const _PY_KEYMAP_SCHEME *s = PYPinyin_Pte_Shuangpin(pPinyin);
  return s && index < s->nKeymapTotal ? s->pKeymap[index].szPinyin : nullptr;
}

// Compares the byte as given: unlike IsEncodeKey it does not fold capitals, so the caller passes
// the key in the case the list uses.
u32 PYPinyin_ShuangpinIsLeadKey(const _PY_PINYIN *pPinyin, u8 key) {
  const _PY_KEYMAP_SCHEME *s = PYPinyin_Pte_Shuangpin(pPinyin);
  if (!s) return 0;
  // The second limit matters for built-in schemes, whose lead key count is not checked when they
  // are set.
  for (u32 i = 0; i < s->nLeadKeyTotal && i < PY_SCHEME_LEAD_KEY_MAX; i++) {
    if ((u8)s->aLeadKey[i] == key) return 1;
  }
  return 0;
}

// Looks at the keys alone, so entries with the same keys and different syllables compare equal.
// GetKeymapRange relies on this to find them all.
static int PYPinyin_Pte_CompareKeymapKey(void *, const void *pKey, const void *pElem) {
  const _PY_PTE_KEY *k = (const _PY_PTE_KEY *)pKey;
  const _PY_KEYMAP_ITEM *e = (const _PY_KEYMAP_ITEM *)pElem;
  return PYPinyin_Pte_Compare(k->p, k->n, e->szKey, PYPinyin_Pte_FieldLen(e->szKey, sizeof e->szKey));
}

// Finds the run of entries with exactly these keys. The search may land anywhere in the run, so it
// is widened both ways: with equal entries at 10 to 12 and a hit at 11, first goes to 10 and end
// to 13, giving a count of 3. On failure the outputs are left untouched.
u32 PYPinyin_ShuangpinGetKeymapRange(const _PY_PINYIN *pPinyin, const char *keys, u8 length,
                                     u16 *pFirst, u16 *pCount) {
  const _PY_KEYMAP_SCHEME *s = PYPinyin_Pte_Shuangpin(pPinyin);
  // One key finds only one-key entries, not the two-key entries that begin with it.
  if (!s || !keys || !pFirst || !pCount || length < 1 || length > 2) return 0;
  _PY_PTE_KEY k = {keys, length};
  const _PY_KEYMAP_ITEM *hit = (const _PY_KEYMAP_ITEM *)KQGnuBsearch_s(
      &k, s->pKeymap, s->nKeymapTotal, sizeof *s->pKeymap, PYPinyin_Pte_CompareKeymapKey, nullptr);
  if (!hit) return 0;
  // The end is exclusive. Widening relies on equal entries being neighbours, which the sort order
  // ensures.
  u32 first = (u32)(hit - s->pKeymap), end = first + 1;
  while (first > 0 && PYPinyin_Pte_CompareKeymapKey(nullptr, &k, &s->pKeymap[first - 1]) == 0) first--;
  while (end < s->nKeymapTotal && PYPinyin_Pte_CompareKeymapKey(nullptr, &k, &s->pKeymap[end]) == 0) end++;
  *pFirst = (u16)first;
  *pCount = (u16)(end - first);
  return 1;
}

// The opposite direction of GetKeymapRange: from a syllable to the two keys that type it, or null
// when the scheme has no two-key spelling for it.
const _PY_KEYMAP_ITEM *PYPinyin_ShuangpinGetPinyinEncode(const _PY_PINYIN *pPinyin, u16 pinyinId) {
  const _PY_KEYMAP_SCHEME *s = PYPinyin_Pte_Shuangpin(pPinyin);
  if (!s || pinyinId >= PY_PINYIN_ID_CAPACITY) return nullptr;
  u16 index = pPinyin->aSpelling[pinyinId];
  // This one test also rejects the empty mark, so PY_PINYIN_NO_ENTRY must not be smaller than the
  // entry count of a keymap.
  return index < s->nKeymapTotal ? &s->pKeymap[index] : nullptr;
}

/* ---- Syllables, encode ids and tones ---- */

/* Null before Initialize succeeded: every encode operation then answers 0
** or none. */
static const _PY_ENCODE_HANDLE *PYPinyin_Pte_Encode(const _PY_PINYIN *p) {
  return p && p->pData ? &p->stEncode : nullptr;
}

u16 PYPinyin_GetPinyinTotal(const _PY_PINYIN *pPinyin) {
  return PYEncode_GetPinyinItemTotal(PYPinyin_Pte_Encode(pPinyin));
}

const char *PYPinyin_GetPinyinPtr(const _PY_PINYIN *pPinyin, u16 pinyinId) {
  return PYEncode_GetPinyinStringPtr(PYPinyin_Pte_Encode(pPinyin), pinyinId);
}

u16 PYPinyin_GetPinyinLen(const _PY_PINYIN *pPinyin, u16 pinyinId) {
  return PYEncode_GetPinyinStringLen(PYPinyin_Pte_Encode(pPinyin), pinyinId);
}

u16 PYPinyin_GetPinyin(const _PY_PINYIN *pPinyin, u16 pinyinId, u16 *out, u16 max) {
  return PYEncode_GetPinyinString(PYPinyin_Pte_Encode(pPinyin), pinyinId, out, max);
}

u16 PYPinyin_GetPinyinIdByStr(const _PY_PINYIN *pPinyin, const char *letters, u16 length) {
  /* Longer strings never match: comparing only their first letters would
  ** read zhuangg as zhuang. */
  return PYEncode_GetPinyinIdByAsciiString(PYPinyin_Pte_Encode(pPinyin), letters, length);
}

// The length is checked as well as the pointer, so an empty syllable gives 0 and not a byte that
// belongs to something else.
u8 PYPinyin_GetLeadChar(const _PY_PINYIN *pPinyin, u16 pinyinId) {
  const char *s = PYPinyin_GetPinyinPtr(pPinyin, pinyinId);
  return s && PYPinyin_GetPinyinLen(pPinyin, pinyinId) ? (u8)s[0] : 0;
}

// True for syllables such as ai, en and ou. No Pinyin syllable begins with i or u, so three
// letters are enough. An id without a syllable has lead character 0 and answers 0.
u32 PYPinyin_IsNonJianPinyin(const _PY_PINYIN *pPinyin, u16 pinyinId) {
  u8 c = PYPinyin_GetLeadChar(pPinyin, pinyinId);
  return c == 'a' || c == 'e' || c == 'o';
}

u16 PYPinyin_GetToneItemTotal(const _PY_PINYIN *pPinyin) {
  return PYEncode_GetToneItemTotal(PYPinyin_Pte_Encode(pPinyin));
}

const u16 *PYPinyin_GetToneItemPtr(const _PY_PINYIN *pPinyin, u16 toneItem) {
  return PYEncode_GetToneItemPtr(PYPinyin_Pte_Encode(pPinyin), toneItem);
}

u16 PYPinyin_GetToneItemLen(const _PY_PINYIN *pPinyin, u16 toneItem) {
  return PYEncode_GetToneItemLen(PYPinyin_Pte_Encode(pPinyin), toneItem);
}

u16 PYPinyin_GetToneDataTotal(const _PY_PINYIN *pPinyin) {
  return PYEncode_GetToneDataTotal(PYPinyin_Pte_Encode(pPinyin));
}

u32 PYPinyin_GetToneDataRange(const _PY_PINYIN *pPinyin, u16 unicode, u16 *pFirst, u16 *pCount) {
  return PYEncode_GetToneDataRange(PYPinyin_Pte_Encode(pPinyin), unicode, pFirst, pCount);
}

u16 PYPinyin_GetToneDataUnicode(const _PY_PINYIN *pPinyin, u16 index) {
  return PYEncode_GetToneDataUnicode(PYPinyin_Pte_Encode(pPinyin), index);
}

u16 PYPinyin_GetToneDataToneId(const _PY_PINYIN *pPinyin, u16 index) {
  return PYEncode_GetToneDataToneId(PYPinyin_Pte_Encode(pPinyin), index);
}

u32 PYPinyin_GetEncodeRange(const _PY_PINYIN *pPinyin, u16 unicode, u16 *pFirst, u16 *pCount) {
  return PYEncode_GetEncodeRange(PYPinyin_Pte_Encode(pPinyin), unicode, pFirst, pCount);
}

u32 PYPinyin_IsSameUnicode(const _PY_PINYIN *pPinyin, u16 firstId, u16 secondId) {
  return PYEncode_IsSameUnicode(PYPinyin_Pte_Encode(pPinyin), firstId, secondId);
}

u16 PYPinyin_GetEncodeId(const _PY_PINYIN *pPinyin, u16 unicode, u16 pinyinId) {
  return PYEncode_GetEncodeId(PYPinyin_Pte_Encode(pPinyin), unicode, pinyinId);
}

u16 PYPinyin_GetDefEncodeId(const _PY_PINYIN *pPinyin, u16 unicode) {
  return PYEncode_GetDefEncodeId(PYPinyin_Pte_Encode(pPinyin), unicode);
}

u32 PYPinyin_IsAlphaString(const _PY_PINYIN *pPinyin, const u16 *ids, u8 length) {
  return PYEncode_IsAlphaString(PYPinyin_Pte_Encode(pPinyin), ids, length);
}

u32 PYPinyin_HasAlphaString(const _PY_PINYIN *pPinyin, const u16 *ids, u8 length) {
  return PYEncode_HasAlphaString(PYPinyin_Pte_Encode(pPinyin), ids, length);
}

u32 PYPinyin_IsHan(const _PY_PINYIN *pPinyin, u16 encodeId) {
  return PYEncode_IsHan(PYPinyin_Pte_Encode(pPinyin), encodeId);
}

u8 PYPinyin_GetEncodeString(const _PY_PINYIN *pPinyin, u16 *ids, u8 max, const u16 *text, u8 length,
                            const u16 *pinyin, u16 pinyinLength, u16 separator) {
  /* The syllable lookup finds nothing longer than the longest syllable, and
  ** one character without its reading fails the whole string. */
  return PYEncode_GetEncodeString(PYPinyin_Pte_Encode(pPinyin), ids, max, text, length, pinyin, pinyinLength,
                                  separator);
}

u8 PYPinyin_GetUnicodeString(const _PY_PINYIN *pPinyin, const u16 *ids, u8 length, u16 *out, u8 max) {
  return PYEncode_GetUnicodeString(PYPinyin_Pte_Encode(pPinyin), ids, length, out, max);
}

u16 PYPinyin_GetPinyinString(const _PY_PINYIN *pPinyin, const u16 *ids, u8 length, u16 *out, u16 max) {
  return PYEncode_GetPinyinsString(PYPinyin_Pte_Encode(pPinyin), ids, length, out, max);
}

// Both counts work in two directions: the room in the buffer on entry, the amount written on
// return. A caller that reuses the variables must set them again before the next call.
u32 PYPinyin_GetUnicodeAndPinyinString(const _PY_PINYIN *pPinyin, const u16 *ids, u8 length, u16 *text,
                                       u8 *pTextMax, u16 *pinyin, u16 *pPinyinMax) {
  /* Unlike the encode module's, both outputs are required, and whole: a
  ** short text buffer would give a text that no longer matches its pinyin. */
  const _PY_ENCODE_HANDLE *h = PYPinyin_Pte_Encode(pPinyin);
  // The null tests come first so that the counts can be read in the same condition. Four ids with
  // room for three characters are refused here, before anything is written to the buffers.
  if (!h || !ids || !text || !pTextMax || !pinyin || !pPinyinMax || *pTextMax < length || *pPinyinMax == 0) {
    // Either pointer may be the null one that led here, so each is tested by itself.
    if (pTextMax) *pTextMax = 0;
    if (pPinyinMax) *pPinyinMax = 0;
    return 0;
  }
  /* Past the checks above both counts are always written. */
  PYEncode_GetUnicodeAndPinyinString(h, ids, length, text, pTextMax, pinyin, pPinyinMax);
  return *pTextMax > 0 && *pPinyinMax > 0;
}

// Takes the ASCII digits alone: a full-width digit such as U+FF11 fails. An empty or null text is
// not a digit string. The handle is not used and may be null.
u32 PYPinyin_IsDigitString(const _PY_PINYIN *, const u16 *text, u8 length) {
  if (!text || length == 0) return 0;
  for (u8 i = 0; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return 0;
  }
  return 1;
}

/* ---- Split nodes ---- */

static int PYPinyin_Pte_CompareNode(void *pContext, const void *pKey, const void *pElem) {
  // The context is the start of the string pool. Nodes hold an offset and a length into it, so the
  // searched elements cannot be compared without it.
  const _PY_PTE_KEY *k = (const _PY_PTE_KEY *)pKey;
  const _PY_NODE_ITEM *it = (const _PY_NODE_ITEM *)pElem;
  return PYPinyin_Pte_Compare(k->p, k->n, (const char *)pContext + it->nOffset, it->nLength);
}

// The bounds check for the node accessors: a node past the table gives null here, which they turn
// into 0 or null.
static const _PY_NODE_ITEM *PYPinyin_Pte_Node(const _PY_PINYIN *p, u16 node) {
  if (!p || !p->pData || !p->pData->pNodeItem || node >= p->pData->nNodeItemTotal) return nullptr;
  return &p->pData->pNodeItem[node];
}

static const _PY_NODE_DATA *PYPinyin_Pte_NodeData(const _PY_PINYIN *p, u16 data) {
  if (!p || !p->pData || !p->pData->pNodeData || data >= p->pData->nNodeDataTotal) return nullptr;
  return &p->pData->pNodeData[data];
}

// The segment table is indexed by string length, with nNodeMaxLen itself allowed, so it needs
// nNodeMaxLen + 1 entries. A refused length gives 0 here and in GetNodeSegEnd, which reads as an
// empty segment.
u16 PYPinyin_GetNodeSegBegin(const _PY_PINYIN *pPinyin, u16 length) {
  if (!pPinyin || !pPinyin->pData || !pPinyin->pData->pNodeSeg || length > pPinyin->pData->nNodeMaxLen) return 0;
  return pPinyin->pData->pNodeSeg[length].nFirst;
}

u16 PYPinyin_GetNodeSegEnd(const _PY_PINYIN *pPinyin, u16 length) {
  if (!pPinyin || !pPinyin->pData || !pPinyin->pData->pNodeSeg || length > pPinyin->pData->nNodeMaxLen) return 0;
  return pPinyin->pData->pNodeSeg[length].nEnd;
}

// Picks the segment for the length, then searches only there. If three-letter nodes fill 120 to
// 179, the search covers 60 items, and a match at the 31st returns 150: the id counts from the
// start of the table, not of the segment.
u16 PYPinyin_GetNodeId(const _PY_PINYIN *pPinyin, const char *letters, u16 length) {
  if (!pPinyin || !pPinyin->pData || !letters || length == 0) return PY_NODE_NONE;
  const _PY_PINYIN_DATA *d = pPinyin->pData;
  if (length > d->nNodeMaxLen || !d->pNodeItem) return PY_NODE_NONE;
  u16 first = PYPinyin_GetNodeSegBegin(pPinyin, length), end = PYPinyin_GetNodeSegEnd(pPinyin, length);
  // Catches an empty or refused segment, and one that reaches past the node table, before the
  // search turns its bounds into a pointer and a count.
  if (first >= end || end > d->nNodeItemTotal) return PY_NODE_NONE;
  _PY_PTE_KEY k = {letters, length};
  // The cast only fits the pool into the search's untyped context; the comparison does not write
  // to it.
  const _PY_NODE_ITEM *hit =
      (const _PY_NODE_ITEM *)KQGnuBsearch_s(&k, d->pNodeItem + first, end - first, sizeof *d->pNodeItem,
                                            PYPinyin_Pte_CompareNode, const_cast<char *>(d->pNodeStr));
  return hit ? (u16)(hit - d->pNodeItem) : PY_NODE_NONE;
}

// The strings lie in a shared pool, so the end must be taken from GetNodeStrLen and not from a
// terminator.
const char *PYPinyin_GetNodeStrPtr(const _PY_PINYIN *pPinyin, u16 node) {
  const _PY_NODE_ITEM *it = PYPinyin_Pte_Node(pPinyin, node);
  return it ? pPinyin->pData->pNodeStr + it->nOffset : nullptr;
}

u16 PYPinyin_GetNodeStrLen(const _PY_PINYIN *pPinyin, u16 node) {
  const _PY_NODE_ITEM *it = PYPinyin_Pte_Node(pPinyin, node);
  return it ? it->nLength : 0;
}

// Copies one byte to one 16-bit unit and returns how many were written. A string longer than max
// is cut without notice, and no terminator is added. A null source, as an unknown node gives,
// counts as empty.
static u16 PYPinyin_Pte_Widen(const char *s, u16 n, u16 *out, u16 max) {
  if (!s || !out) return 0;
  if (n > max) n = max;
  // Widened through u8 so that a byte such as 0xE9 becomes 0x00E9; a signed char would give
  // 0xFFE9.
  for (u16 i = 0; i < n; i++) out[i] = (u8)s[i];
  return n;
}

u16 PYPinyin_GetNodeString(const _PY_PINYIN *pPinyin, u16 node, u16 *out, u16 max) {
  return PYPinyin_Pte_Widen(PYPinyin_GetNodeStrPtr(pPinyin, node), PYPinyin_GetNodeStrLen(pPinyin, node), out, max);
}

// An unknown node gives 0 here and in GetNodeDataIdEnd, so a loop that runs while below the end
// makes no turn.
u16 PYPinyin_GetNodeDataIdBegin(const _PY_PINYIN *pPinyin, u16 node) {
  const _PY_NODE_ITEM *it = PYPinyin_Pte_Node(pPinyin, node);
  return it ? it->nDataBegin : 0;
}

u16 PYPinyin_GetNodeDataIdEnd(const _PY_PINYIN *pPinyin, u16 node) {
  const _PY_NODE_ITEM *it = PYPinyin_Pte_Node(pPinyin, node);
  return it ? it->nDataEnd : 0;
}

// The 0 for an index past the table looks the same as a stored 0, so callers should keep to the
// range the node gives.
u16 PYPinyin_GetNodeDataPinyinId(const _PY_PINYIN *pPinyin, u16 data) {
  const _PY_NODE_DATA *e = PYPinyin_Pte_NodeData(pPinyin, data);
  return e ? e->nPinyinId : 0;
}

u32 PYPinyin_GetNodeDataFuzzyFlags(const _PY_PINYIN *pPinyin, u16 data) {
  const _PY_NODE_DATA *e = PYPinyin_Pte_NodeData(pPinyin, data);
  return e ? e->nFuzzyFlags : 0;
}

u16 PYPinyin_GetNodeDataType(const _PY_PINYIN *pPinyin, u16 data) {
  const _PY_NODE_DATA *e = PYPinyin_Pte_NodeData(pPinyin, data);
  return e ? e->nType : PY_NODE_TYPE_NONE;
}

/* ---- Correction nodes ---- */

static int PYPinyin_Pte_CompareCortNode(void *pContext, const void *pKey, const void *pElem) {
  // The same comparison as for split nodes, but over a different item type, so the two cannot be
  // swapped even though both read a pool through the context.
  const _PY_PTE_KEY *k = (const _PY_PTE_KEY *)pKey;
  const _PY_CORRECT_NODE_ITEM *it = (const _PY_CORRECT_NODE_ITEM *)pElem;
  return PYPinyin_Pte_Compare(k->p, k->n, (const char *)pContext + it->nOffset, it->nLength);
}

static const _PY_CORRECT_NODE_ITEM *PYPinyin_Pte_CortNode(const _PY_PINYIN *p, u16 node) {
  if (!p || !p->pData || !p->pData->pCortNodeItem || node >= p->pData->nCortNodeItemTotal) return nullptr;
  return &p->pData->pCortNodeItem[node];
}

static const _PY_CORRECT_NODE_DATA *PYPinyin_Pte_CortData(const _PY_PINYIN *p, u16 data) {
  if (!p || !p->pData || !p->pData->pCortNodeData || data >= p->pData->nCortNodeDataTotal) return nullptr;
  return &p->pData->pCortNodeData[data];
}

// Derived from the longest syllable and not from the correction table: with zhuang, 6 letters, as
// the longest, it gives 7. GetCortNodeId applies the table's own limit, nCortNodeMaxLen.
u16 PYPinyin_GetCortNodeMaxLen(const _PY_PINYIN *pPinyin) {
  return pPinyin && pPinyin->pData ? (u16)(pPinyin->pData->nPinyinMaxLen + 1) : 0;
}

u16 PYPinyin_GetCortNodeSegBegin(const _PY_PINYIN *pPinyin, u16 length) {
  if (!pPinyin || !pPinyin->pData || !pPinyin->pData->pCortNodeSeg || length > pPinyin->pData->nCortNodeMaxLen)
    return 0;
  return pPinyin->pData->pCortNodeSeg[length].nFirst;
}

u16 PYPinyin_GetCortNodeSegEnd(const _PY_PINYIN *pPinyin, u16 length) {
  if (!pPinyin || !pPinyin->pData || !pPinyin->pData->pCortNodeSeg || length > pPinyin->pData->nCortNodeMaxLen)
    return 0;
  return pPinyin->pData->pCortNodeSeg[length].nEnd;
}

// Works as GetNodeId does, over the correction tables. The id it returns counts correction nodes
// and is meaningful only to the CortNode functions, though both lookups share PY_NODE_NONE for no
// match.
u16 PYPinyin_GetCortNodeId(const _PY_PINYIN *pPinyin, const char *letters, u16 length) {
  if (!pPinyin || !pPinyin->pData || !letters || length == 0) return PY_NODE_NONE;
  const _PY_PINYIN_DATA *d = pPinyin->pData;
  if (length > d->nCortNodeMaxLen || !d->pCortNodeItem) return PY_NODE_NONE;
  u16 first = PYPinyin_GetCortNodeSegBegin(pPinyin, length), end = PYPinyin_GetCortNodeSegEnd(pPinyin, length);
  // The end is checked against the correction table's own total, which is separate from that of
  // the split nodes.
  if (first >= end || end > d->nCortNodeItemTotal) return PY_NODE_NONE;
  _PY_PTE_KEY k = {letters, length};
  const _PY_CORRECT_NODE_ITEM *hit = (const _PY_CORRECT_NODE_ITEM *)KQGnuBsearch_s(
      &k, d->pCortNodeItem + first, end - first, sizeof *d->pCortNodeItem, PYPinyin_Pte_CompareCortNode,
      const_cast<char *>(d->pCortNodeStr));
  return hit ? (u16)(hit - d->pCortNodeItem) : PY_NODE_NONE;
}

// Not terminated, like the split node strings: use it together with GetCortNodeStrLen.
const char *PYPinyin_GetCortNodeStrPtr(const _PY_PINYIN *pPinyin, u16 node) {
  const _PY_CORRECT_NODE_ITEM *it = PYPinyin_Pte_CortNode(pPinyin, node);
  return it ? pPinyin->pData->pCortNodeStr + it->nOffset : nullptr;
}

u16 PYPinyin_GetCortNodeStrLen(const _PY_PINYIN *pPinyin, u16 node) {
  const _PY_CORRECT_NODE_ITEM *it = PYPinyin_Pte_CortNode(pPinyin, node);
  return it ? it->nLength : 0;
}

u16 PYPinyin_GetCortNodeString(const _PY_PINYIN *pPinyin, u16 node, u16 *out, u16 max) {
  return PYPinyin_Pte_Widen(PYPinyin_GetCortNodeStrPtr(pPinyin, node), PYPinyin_GetCortNodeStrLen(pPinyin, node),
                            out, max);
}

u16 PYPinyin_GetCortNodeDataIdBegin(const _PY_PINYIN *pPinyin, u16 node) {
  const _PY_CORRECT_NODE_ITEM *it = PYPinyin_Pte_CortNode(pPinyin, node);
  return it ? it->nDataBegin : 0;
}

u16 PYPinyin_GetCortNodeDataIdEnd(const _PY_PINYIN *pPinyin, u16 node) {
  const _PY_CORRECT_NODE_ITEM *it = PYPinyin_Pte_CortNode(pPinyin, node);
  return it ? it->nDataEnd : 0;
}

u16 PYPinyin_GetCortNodeDataPinyinId(const _PY_PINYIN *pPinyin, u16 data) {
  const _PY_CORRECT_NODE_DATA *e = PYPinyin_Pte_CortData(pPinyin, data);
  return e ? e->nPinyinId : 0;
}

// The value comes from the field nKind. An index past the table gives 0.
u8 PYPinyin_GetCortNodeDataType(const _PY_PINYIN *pPinyin, u16 data) {
  const _PY_CORRECT_NODE_DATA *e = PYPinyin_Pte_CortData(pPinyin, data);
  return e ? e->nKind : 0;
}

u8 PYPinyin_GetCortNodeDataPlatform(const _PY_PINYIN *pPinyin, u16 data) {
  const _PY_CORRECT_NODE_DATA *e = PYPinyin_Pte_CortData(pPinyin, data);
  return e ? e->nPlatform : 0;
}

/* ---- Correction rules ---- */

static int PYPinyin_Pte_CompareRule(void *, const void *pKey, const void *pElem) {
  // A rule carries its string inside the item, so no pool is needed as context and the length is
  // measured from the padding.
  const _PY_PTE_KEY *k = (const _PY_PTE_KEY *)pKey;
  const _PY_CORRECT_RULE_ITEM *it = (const _PY_CORRECT_RULE_ITEM *)pElem;
  return PYPinyin_Pte_Compare(k->p, k->n, it->szString, PYPinyin_Pte_FieldLen(it->szString, sizeof it->szString));
}

static const _PY_CORRECT_RULE_ITEM *PYPinyin_Pte_Rule(const _PY_PINYIN *p, u16 index) {
  if (!p || !p->pData || !p->pData->pCortRuleItem || index >= p->pData->nCortRuleTotal) return nullptr;
  return &p->pData->pCortRuleItem[index];
}

// Searches the whole rule table, as rules have no segments by length. A string of 7 letters is
// still looked up, one of 8 is refused. The result is the index that GetCortRuleItemPinyin and
// GetCortRuleItemRule take.
u16 PYPinyin_GetCortRuleItemId(const _PY_PINYIN *pPinyin, const char *letters, u16 length) {
  if (!pPinyin || !pPinyin->pData || !pPinyin->pData->pCortRuleItem || !letters || length == 0) return PY_NODE_NONE;
  /* A rule string fills at most 7 of its 8 bytes. */
  if (length >= sizeof(_PY_CORRECT_RULE_ITEM::szString)) return PY_NODE_NONE;
  const _PY_PINYIN_DATA *d = pPinyin->pData;
  _PY_PTE_KEY k = {letters, length};
  const _PY_CORRECT_RULE_ITEM *hit = (const _PY_CORRECT_RULE_ITEM *)KQGnuBsearch_s(
      &k, d->pCortRuleItem, d->nCortRuleTotal, sizeof *d->pCortRuleItem, PYPinyin_Pte_CompareRule, nullptr);
  return hit ? (u16)(hit - d->pCortRuleItem) : PY_NODE_NONE;
}

// PY_NODE_NONE from a failed lookup should be tested for first: an index past the table answers 0,
// which cannot be told from a stored 0.
u16 PYPinyin_GetCortRuleItemPinyin(const _PY_PINYIN *pPinyin, u16 index) {
  const _PY_CORRECT_RULE_ITEM *it = PYPinyin_Pte_Rule(pPinyin, index);
  return it ? it->nPinyinId : 0;
}

u16 PYPinyin_GetCortRuleItemRule(const _PY_PINYIN *pPinyin, u16 index) {
  const _PY_CORRECT_RULE_ITEM *it = PYPinyin_Pte_Rule(pPinyin, index);
  return it ? it->nRule : 0;
}
