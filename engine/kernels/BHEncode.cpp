/*
** Stroke encoding: segments, marks, group ids, phrase matching and the
** component lists over the built-in stroke tables.
**
** A search rebuilds everything from the keys: the segments, their value and
** mask words, and the marks of up to four segments from the current one. A
** segment without a wildcard finds its sequences as one range of the sorted
** sequence table (two binary searches); a wildcard segment scans all of
** them. Marks are cleared only over the table's Han ids.
*/
#include "BHEncode.h"

#include <string.h>

#include "BHEncodeInt.h"
#include "KQSort.h"

// Turns typed stroke keys into matches by comparing packed words, five 3-bit stroke codes to a
// word, with sorted tables. A state must be bound to its tables first. BHEncode_Search then splits
// the keys, packs them and marks the fitting characters; phrase matching, the group ids of the
// input and the component lists read what it left, so they answer for the last search. Functions
// given Han ids or text need only the bound tables, and go from code point to Han id, to sequence
// index, to packed words. Comparators at the end drive the binary searches.
static const u16 s_aFieldFlags[5] = {BH_FIELD_1, BH_FIELD_2, BH_FIELD_3, BH_FIELD_4, BH_FIELD_5};

/* A key as a stroke code: 1..5, 0 for "6" and "'" (any stroke), -1 for any
** other key. */
static int BHEncode_Pte_Code(u16 key) {
  if (key >= '1' && key <= '5') return key - '0';
  if (key == BH_KEY_WILDCARD || key == BH_KEY_SEPARATOR) return 0;
  return -1;
}

/* ---- Table access ---- */

static const u16 *BHEncode_Pte_Words(const _BH_ENCODE_DATA *d, u16 e, u16 *pCount) {
  // An item stores only where its words begin; the next item's offset ends them. Entry e + 1 must
  // therefore exist even for the last sequence, which is why the table carries a closing item.
  // Callers keep e below nEncodeTotal.
  const _BH_ENCODE_ITEM *it = d->pEncodeItem + e;
  *pCount = (u16)(it[1].nBihuaOffset - it[0].nBihuaOffset);
  return d->pBihua + it->nBihuaOffset;
}

/* The character's sequences: their first index in pHanEncodeOffset and
** their number (0 for an id outside the table). */
static u16 BHEncode_Pte_Sequences(const _BH_ENCODE_DATA *d, u16 h, u16 *pFirst) {
  if (!d || h >= d->nHanTotal) return 0;
  u16 first = d->pHanEncodeItem[h];
  // This table has no closing item, so the last character's range ends at nHanEncodeTotal instead
  // of at a following entry.
  u32 end = h + 1u < d->nHanTotal ? d->pHanEncodeItem[h + 1] : d->nHanEncodeTotal;
  // A falling or overlong range counts as no sequences and leaves *pFirst unwritten; callers that
  // go on to use it preset it to 0.
  if (end < first || end > d->nHanEncodeTotal) return 0;
  *pFirst = first;
  return (u16)(end - first);
}

/* The code of stroke k (from 0) of packed words. */
static u32 BHEncode_Pte_StrokeAt(const u16 *pWords, u32 k) {
  // The first stroke of a word sits in bits 14 to 12 and the fifth in bits 2 to 0. Stroke k = 6 is
  // the second field of word 1, read with a shift of 9. The caller keeps k below the sequence's
  // stroke count.
  return (pWords[k / 5] >> (12 - 3 * (k % 5))) & 7u;
}

// A character's id is its position in pUnicode, which must be sorted ascending for this binary
// search.
static u16 BHEncode_Pte_HanId(const _BH_ENCODE_DATA *d, u16 unicode) {
  const u16 *p = (const u16 *)KQGnuBsearch_s(&unicode, d->pUnicode, d->nHanTotal, sizeof(u16),
                                             _BHEncode_CompareUnicode, nullptr);
  return p ? (u16)(p - d->pUnicode) : (u16)BH_HAN_NONE;
}

/* ---- Tables and lifecycle ---- */

const _BH_ENCODE_DATA *BHEncode_GetEncodeData(void) { return &G_BH_ENCODE_DATA; }

u32 BHEncode_Pte_Bind(_BH_ENCODE_STATE *pState, const _BH_ENCODE_DATA *d) {
  if (!pState) return 0;
  // The state is wiped before the tables are checked, so after a refusal pData is null and the
  // calls that test it answer 0 or null.
  memset(pState, 0, sizeof *pState);
  PYEncode_Initialize(&pState->stEncode, PYEncode_GetEncodeData());
  /* The marks are arrays of BH_HAN_MAX, and 0xFFFF is every list's "none":
  ** tables beyond either would let a lookup write past the state. */
  if (!d || d->nHanTotal > BH_HAN_MAX || d->nEncodeTotal < 1 || d->nEncodeTotal == 0xFFFF ||
      d->nRadicalTotal == 0xFFFF || !d->pEncodeItem || !d->pUnicode || !d->pBihua || !d->pEncodeHan ||
      !d->pHanEncodeItem || !d->pHanFlags || !d->pHanEncodeOffset || !d->pRadicalItem || !d->pRadicalHan ||
      !d->pRadicalRadical || !d->pEncodeRadicalItem || !d->pEncodeRadical)
    return 0;
  const _BH_ENCODE_ITEM *end = d->pEncodeItem + d->nEncodeTotal;
  // Ranges are read as item[i] to item[i + 1], so each table must end in the closing item checked
  // here. Sequence 0 must have no strokes: the scans over sequences start at 1 and leave it out.
  if (d->pEncodeItem[0].nBihuaCount || end->nHanIndex != d->nHanEncodeTotal ||
      d->pRadicalItem[d->nRadicalTotal].nUnicode != 0xFFFF ||
      d->pEncodeRadicalItem[d->nEncodeRadicalTotal].nEncodeIndex != 0xFFFF)
    return 0;
  // Set last, because a non-null pData is what the other functions take as proof that the tables
  // passed the checks above.
  pState->pData = d;
  return 1;
}

u32 BHEncode_Initialize(_BH_ENCODE_STATE *pState) { return BHEncode_Pte_Bind(pState, &G_BH_ENCODE_DATA); }

void BHEncode_Terminate(_BH_ENCODE_STATE *pState) { (void)pState; }

/* ---- Keys and stroke words ---- */

u32 BHEncode_IsBihua(u16 key) { return key >= '1' && key <= '6'; }

// Packs keys into value and mask words and returns the number of words. Only "1" to "5" set mask
// bits, so other keys compare equal to any stroke. "16" gives value 0x1C00 and mask 0x7000;
// "12345" gives 0x14E5 and 0x7FFF. The result is 0 for no keys, more than BH_KEY_MAX keys or a
// null array.
u16 BHEncode_GetEncodeValue(const u16 *pKeys, u16 count, u16 *pValues, u16 *pMasks, u8 *pWildcard) {
  if (!pKeys || !pValues || !pMasks || count > BH_KEY_MAX) return 0;
  // Rounds up: five keys take one word, six take two.
  const u16 words = (u16)((count + 4) / 5);
  for (u16 w = 0; w < words; w++) pValues[w] = pMasks[w] = 0;
  for (u16 i = 0; i < count; i++) {
    const u32 shift = 12 - 3 * (i % 5);
    const u16 key = pKeys[i];
    if (key >= '1' && key <= '5') {
      pValues[i / 5] |= (u16)((key - '0') << shift);
      pMasks[i / 5] |= (u16)(7u << shift);
      continue;
    }
    if (key == BH_KEY_WILDCARD) pValues[i / 5] |= (u16)(6u << shift);
    // Reached by any key outside "1" to "5", an invalid one included; the caller tells those apart
    // with its own test. The flag is only raised here, so the caller must clear it beforehand.
    if (pWildcard) *pWildcard = 1;
  }
  return words;
}

// Unpacks words into digit keys. A zero field ends only its own word, and the next word is still
// read. A code 6 comes back as "6". The caller provides room for five keys per word.
u16 BHEncode_GetEncodeString(const u16 *pWords, u16 wordCount, u16 *pOut) {
  if (!pWords || !pOut) return 0;
  u16 n = 0;
  for (u16 w = 0; w < wordCount; w++) {
    for (u32 f = 0; f < 5; f++) {
      u32 code = (pWords[w] >> (12 - 3 * f)) & 7u;
      if (!code) break;
      pOut[n++] = (u16)('0' + code);
    }
  }
  return n;
}

// A prefix test: the first n strokes must agree and the sequence may go on. Typed "16" has value
// 0x1C00 and mask 0x7000; against the strokes 1, 2 (0x1400) the XOR is 0x0800, which the mask
// removes, so it matches.
u32 BHEncode_MatchEncodeValue(const u16 *pValues, const u16 *pMasks, u16 n, const u16 *pWords,
                              u16 wordCount) {
  if (!n || !pValues || !pMasks || !pWords) return 0;
  const u16 words = (u16)((n + 4) / 5);
  // Must come before the field test below, which reads word (n - 1) / 5: with n = 6 that is word
  // 1, which a one-word sequence does not have.
  if (wordCount < words) return 0;
  /* The sequence has at least n strokes when its field n is set. */
  if (!(pWords[(n - 1) / 5] & s_aFieldFlags[(n - 1) % 5])) return 0;
  for (u16 w = 0; w < words; w++)
    if ((pValues[w] ^ pWords[w]) & pMasks[w]) return 0;
  return 1;
}

// Orders typed strokes against a sequence: positive when the sequence sorts before them. Typed
// "12" is greater than the sequence 1 and equal to 12 and 123, since the mask hides what follows.
// Sequences that begin with the typed strokes thus form one run of zeros in the sorted table.
int BHEncode_CompareEncodeValue(const u16 *pValues, const u16 *pMasks, u16 n, const u16 *pWords,
                                u16 wordCount) {
  const u16 words = (u16)((n + 4) / 5);
  for (u16 w = 0; w < words; w++) {
    const int typed = pValues[w] & pMasks[w];
    // The sequence ran out of words while strokes remain, so it sorts before the typed ones. With
    // a full mask the typed word is not 0 here, and the result is positive.
    if (w >= wordCount) return typed;
    const int seq = pWords[w] & pMasks[w];
    if (typed != seq) return typed - seq;
  }
  return 0;
}

/* ---- Segments ---- */

void _BHEncode_ProcessSplit(_BH_ENCODE_STATE *st) {
  const u16 n = st->nKeyLen;
  u16 count = 0;
  st->aSegStart[0] = 0;
  if (n) {
    count = 1;
    // An apostrophe opens a segment at the key after it; when that key is missing or another
    // apostrophe, the apostrophe itself becomes the segment. "12'3" gives the starts 0 and 3,
    // "12'" gives 0 and 2, and "12''3" gives 0, 2 and 4.
    for (u16 i = 0; i < n; i++) {
      if (st->aKeys[i] != BH_KEY_SEPARATOR) continue;
      u8 start = (u8)(i + 1 < n && st->aKeys[i + 1] != BH_KEY_SEPARATOR ? i + 1 : i);
      /* Starts rise, so only "''" at key 0 could repeat segment 0's; it
      ** makes segment 0 an apostrophe segment instead of an empty one, and
      ** 64 apostrophes stay 64 segments. */
      if (start == st->aSegStart[count - 1]) continue;
      st->aSegStart[count++] = start;
    }
  }
  // Closing entry: a segment's length is the next start minus its own, so the last segment needs
  // the key count behind it. With no keys this overwrites start 0 with 0.
  st->aSegStart[count] = (u8)n;
  st->nSegCount = count;
}

u8 BHEncode_GetSplitLen(const _BH_ENCODE_STATE *st, u16 segment) {
  if (!st || segment >= st->nSegCount) return 0;
  const u8 start = st->aSegStart[segment], next = st->aSegStart[segment + 1];
  u8 d = (u8)(next - start);
  // The apostrophe that closes a segment is not one of its strokes. In "12'3" segment 0 spans
  // three keys and has length 2. A segment that is a lone apostrophe keeps length 1 and acts as a
  // wildcard.
  if (d > 1 && st->aKeys[next - 1] == BH_KEY_SEPARATOR) d--;
  return d;
}

static u8 BHEncode_Pte_SegFlags(const _BH_ENCODE_STATE *st, u16 s) {
  // Flags are stored under the index of the segment's first word, not under its number. Each
  // segment holds at least one key and so at least one word, which keeps two segments from sharing
  // a slot.
  return st->aSegFlags[st->aSegFirstWord[s]];
}

/* The key after a segment's strokes: where a component that covers them ends. */
static u16 BHEncode_Pte_SegStrokeEnd(const _BH_ENCODE_STATE *st, u16 s) {
  return (u16)(st->aSegStart[s] + st->aSegBihuaCount[s]);
}

static u32 BHEncode_Pte_SegMatches(const _BH_ENCODE_STATE *st, u16 s, u16 e) {
  u16 wc;
  const u16 *w = BHEncode_Pte_Words(st->pData, e, &wc);
  const u16 fw = st->aSegFirstWord[s];
  // Reads the words _BHEncode_WordsMark stored for the segment, so it may run only after those are
  // written for the current keys.
  return BHEncode_MatchEncodeValue(st->aValue + fw, st->aMask + fw, st->aSegBihuaCount[s], w, wc);
}

static int BHEncode_Pte_SegCompare(const _BH_ENCODE_STATE *st, u16 s, u16 e) {
  u16 wc;
  const u16 *w = BHEncode_Pte_Words(st->pData, e, &wc);
  const u16 fw = st->aSegFirstWord[s];
  return BHEncode_CompareEncodeValue(st->aValue + fw, st->aMask + fw, st->aSegBihuaCount[s], w, wc);
}

/* A chosen component of a segment, or null: placeholders and ids outside
** the table count as none. */
static const _BH_COMPONENT_ITEM *BHEncode_Pte_Chosen(const _BH_ENCODE_STATE *st,
                                                     const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount,
                                                     u32 segment) {
  if (!pChosen || segment >= chosenCount) return nullptr;
  const _BH_COMPONENT_ITEM *c = pChosen + segment;
  // The table limit also turns a placeholder id into null, so callers can index pRadicalItem with
  // the result without another check.
  return c->nRadicalId < st->pData->nRadicalTotal ? c : nullptr;
}

/* The sequences whose first stroke is code: entries lo..hi-1. */
static void BHEncode_Pte_FirstStrokeRange(const _BH_ENCODE_DATA *d, u32 code, u16 *pLo, u16 *pHi) {
  u16 bound[2];
  // Two lower-bound searches: side 0 finds the first entry whose first stroke is at least code,
  // side 1 the first with at least code + 1. For code 3 these are the start of the 3s and the
  // start of the 4s. Equal bounds mean that no sequence starts with the stroke.
  for (u32 side = 0; side < 2; side++) {
    // Starts at 1 because sequence 0 has no strokes, and so no first word of its own to read.
    u32 lo = 1, hi = d->nEncodeTotal;
    while (lo < hi) {
      const u32 mid = lo + (hi - lo) / 2;
      if ((d->pBihua[d->pEncodeItem[mid].nBihuaOffset] >> 12) < code + side) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    bound[side] = (u16)lo;
  }
  *pLo = bound[0];
  *pHi = bound[1];
}

static void BHEncode_Pte_MarkSequence(_BH_ENCODE_STATE *st, u16 e, u32 k, u32 withComponent, u16 segStrokes) {
  const _BH_ENCODE_DATA *d = st->pData;
  const _BH_ENCODE_ITEM *it = d->pEncodeItem + e;
  // A mark byte holds four segments: bit k says the character fits segment k, bit 4 + k that one
  // of its sequences has just as many strokes as the segment. For k = 2 these are 0x04 and 0x40.
  const u8 bit = (u8)(1u << k), exact = it->nBihuaCount == segStrokes ? (u8)(0x10u << k) : (u8)0;
  for (u32 i = it[0].nHanIndex; i < it[1].nHanIndex; i++) {
    const u16 h = d->pEncodeHan[i];
    if (h >= d->nHanTotal) continue;
    // With a chosen component only characters that hold it qualify, so the component marks of slot
    // k have to be set before this runs.
    if (withComponent && !(st->aRadicalMark[h] & bit)) continue;
    st->aHanMark[h] |= (u8)(bit | exact);
  }
}

// Works in two passes. The first packs the words and flags of each segment, since later calls read
// those for any segment; the second marks characters for up to four segments from the current one.
// pChosen is indexed by segment number, not by mark slot.
void _BHEncode_WordsMark(_BH_ENCODE_STATE *st, const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount) {
  const _BH_ENCODE_DATA *d = st->pData;
  u16 word = 0;
  for (u16 s = 0; s < st->nSegCount; s++) {
    const u8 start = st->aSegStart[s];
    const u8 strokes = BHEncode_GetSplitLen(st, s);
    u8 wildcard = 0, flags = 0;
    for (u8 i = start; i < start + strokes; i++)
      if (BHEncode_Pte_Code(st->aKeys[i]) < 0) flags |= BH_SEGMENT_INVALID;
    const u16 words =
        BHEncode_GetEncodeValue(st->aKeys + start, strokes, st->aValue + word, st->aMask + word, &wildcard);
    if (wildcard) flags |= BH_SEGMENT_WILDCARD;
    st->aSegFirstWord[s] = word;
    st->aSegWordCount[s] = words;
    st->aSegBihuaCount[s] = strokes;
    st->aSegFlags[word] = flags;
    word = (u16)(word + words);
  }
  // Closing entry, equal to the number of words in use.
  st->aSegFirstWord[st->nSegCount] = word;
  st->nAnalysedCount = st->nSegCount;
  memset(st->aHanMark, 0, d->nHanTotal);
  memset(st->aRadicalMark, 0, d->nHanTotal);

  // k is the distance from the current segment and picks the mark bit, so segment nCurrent uses
  // bit 0. Four slots fill the byte, because the upper half holds the exact marks. When nCurrent
  // equals nSegCount nothing is marked.
  for (u16 s = st->nCurrent; s < st->nSegCount && s - st->nCurrent < BH_SEGMENT_MARKS; s++) {
    const u32 k = s - st->nCurrent;
    const u8 bit = (u8)(1u << k);
    const u16 strokes = st->aSegBihuaCount[s];
    const _BH_COMPONENT_ITEM *c = BHEncode_Pte_Chosen(st, pChosen, chosenCount, s);
    if (c) {
      /* A component that ends where the segment's strokes end stands for
      ** the whole segment: every character holding it fits. */
      const _BH_RADICAL_ITEM *r = d->pRadicalItem + c->nRadicalId;
      const u32 whole = c->nKeyEnd == BHEncode_Pte_SegStrokeEnd(st, s);
      for (u32 i = r[0].nHanIndex; i < r[1].nHanIndex; i++) {
        const u16 h = d->pRadicalHan[i];
        if (h >= d->nHanTotal) continue;
        st->aRadicalMark[h] |= bit;
        if (whole) st->aHanMark[h] |= bit;
      }
    }
    const u8 flags = BHEncode_Pte_SegFlags(st, s);
    // Strokes with an unknown key fit no sequence; only marks already set above for a component
    // that covers the segment remain.
    if (flags & BH_SEGMENT_INVALID) continue;
    if (flags & BH_SEGMENT_WILDCARD) {
      /* Sequences are sorted, so those that start with the segment's first
      ** stroke are one range; a segment of wildcards alone (an apostrophe)
      ** fits every sequence long enough. */
      u16 lo = 1, hi = d->nEncodeTotal;
      const int first = BHEncode_Pte_Code(st->aKeys[st->aSegStart[s]]);
      // A leading wildcard has code 0 and leaves the range at the whole table, because its fitting
      // sequences may start with any stroke.
      if (first > 0) BHEncode_Pte_FirstStrokeRange(d, (u32)first, &lo, &hi);
      u32 anyStroke = 1;
      // When the mask words are all 0 the strokes cannot rule anything out, so the stroke count
      // alone decides and the word comparison is skipped.
      for (u16 w = 0; w < st->aSegWordCount[s]; w++) anyStroke &= st->aMask[st->aSegFirstWord[s] + w] == 0;
      for (u16 e = lo; e < hi; e++)
        if (d->pEncodeItem[e].nBihuaCount >= strokes && (anyStroke || BHEncode_Pte_SegMatches(st, s, e)))
          BHEncode_Pte_MarkSequence(st, e, k, c != nullptr, strokes);
      continue;
    }
    // The search key is the segment number; the comparators take the strokes from the state passed
    // as context. This works only without wildcards, since a gap in the mask would break the
    // fitting sequences into several runs.
    const _BH_ENCODE_ITEM *b = (const _BH_ENCODE_ITEM *)KQGnuBsearch_s(
        &s, d->pEncodeItem, d->nEncodeTotal, sizeof(_BH_ENCODE_ITEM), BHEncode_CompareBegin, st);
    const _BH_ENCODE_ITEM *e = (const _BH_ENCODE_ITEM *)KQGnuBsearch_s(
        &s, d->pEncodeItem, d->nEncodeTotal, sizeof(_BH_ENCODE_ITEM), BHEncode_CompareEnd, st);
    // With no fitting sequence the two searches can still both succeed, with crossed results. If
    // entries 0 and 1 sort before the segment and 2 and 3 after it, Begin stops at 2 and End at 1,
    // so b > e means an empty range.
    if (!b || !e || b > e) continue;
    for (const _BH_ENCODE_ITEM *p = b; p <= e; p++)
      BHEncode_Pte_MarkSequence(st, (u16)(p - d->pEncodeItem), k, c != nullptr, strokes);
  }
}

u32 BHEncode_Search(_BH_ENCODE_STATE *st, const u16 *pKeys, u16 count, u32 reserved, u16 current,
                    const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount) {
  (void)reserved;
  if (!st || !st->pData) return 0;
  /* Everything after this indexes by key and segment: a longer string is
  ** cut to the arrays' length. */
  const u16 n = pKeys ? (count < BH_KEY_MAX ? count : (u16)BH_KEY_MAX) : 0;
  // memmove allows pKeys to point into aKeys itself, as when a caller searches the stored keys
  // again.
  if (n) memmove(st->aKeys, pKeys, n * sizeof(u16));
  st->nKeyLen = n;
  _BHEncode_ProcessSplit(st);
  // The split must come first, because it sets nSegCount. A position past the last segment becomes
  // nSegCount, which later calls read as nothing left to match.
  st->nCurrent = current < st->nSegCount ? current : st->nSegCount;
  _BHEncode_WordsMark(st, pChosen, chosenCount);
  return 1;
}

/* ---- Characters ---- */

u16 BHEncode_GetHanIdString(const _BH_ENCODE_STATE *st, const u16 *pText, u16 len, u16 *pOut, u16 max) {
  if (!st || !st->pData || !pText || !pOut) return 0;
  const u16 n = len < max ? len : max;
  for (u16 i = 0; i < n; i++) {
    pOut[i] = BHEncode_Pte_HanId(st->pData, pText[i]);
    // Stops at the first unknown character with BH_HAN_NONE already written at that place. A
    // result below len means either this or that max cut the text.
    if (pOut[i] == BH_HAN_NONE) return i;
  }
  return n;
}

u16 BHEncode_GetUnicode(const _BH_ENCODE_STATE *st, u16 hanId) {
  return st && st->pData && hanId < st->pData->nHanTotal ? st->pData->pUnicode[hanId] : 0;
}

u32 _BHEncode_GetHanIdStringBihuaCountMax(const _BH_ENCODE_STATE *st, const u16 *pHanIds, u16 n) {
  return st && pHanIds ? _BHEncode_GetHanIdStringBihuaCount(st, pHanIds, n) >> 16 : 0;
}

// Adds up each character's longest and shortest sequence, with the longest sum in the high half.
// Characters with counts {3, 5} and {4} give 9 and 7, returned as 0x00090007.
u32 _BHEncode_GetHanIdStringBihuaCount(const _BH_ENCODE_STATE *st, const u16 *pHanIds, u16 n) {
  if (!st || !st->pData || !pHanIds) return 0;
  const _BH_ENCODE_DATA *d = st->pData;
  u32 longest = 0, shortest = 0;
  for (u16 i = 0; i < n; i++) {
    u16 first = 0, count = BHEncode_Pte_Sequences(d, pHanIds[i], &first);
    // A character without usable sequences keeps these start values and adds 0 to the longest sum
    // but 255 to the shortest.
    u32 lo = 255, hi = 0;
    for (u16 j = 0; j < count; j++) {
      const u16 e = d->pHanEncodeOffset[first + j];
      if (e >= d->nEncodeTotal) continue;
      const u32 c = d->pEncodeItem[e].nBihuaCount;
      if (c > hi) hi = c;
      if (c < lo) lo = c;
    }
    longest += hi;
    shortest += lo;
  }
  return (longest << 16) | (shortest & 0xFFFFu);
}

// A character may have several sequences; one with exactly n strokes is enough.
u32 _BHEncode_IsBihuaCountMatch(const _BH_ENCODE_STATE *st, u16 hanId, u16 n) {
  if (!st || !st->pData) return 0;
  const _BH_ENCODE_DATA *d = st->pData;
  u16 first = 0, count = BHEncode_Pte_Sequences(d, hanId, &first);
  for (u16 j = 0; j < count; j++) {
    const u16 e = d->pHanEncodeOffset[first + j];
    if (e < d->nEncodeTotal && d->pEncodeItem[e].nBihuaCount == n) return 1;
  }
  return 0;
}

u16 BHEncode_GetEncodeByPhraseString(const _BH_ENCODE_STATE *st, const u16 *pText, u16 len, u16 *pOut,
                                     u16 max) {
  if (!st || !st->pData || !pText || !pOut) return 0;
  const _BH_ENCODE_DATA *d = st->pData;
  /* Every character first, so that an unknown one writes nothing. */
  for (u16 i = 0; i < len; i++) {
    u16 first = 0;
    const u16 h = BHEncode_Pte_HanId(d, pText[i]);
    if (!BHEncode_Pte_Sequences(d, h, &first) || d->pHanEncodeOffset[first] >= d->nEncodeTotal ||
        !d->pEncodeItem[d->pHanEncodeOffset[first]].nBihuaCount)
      return 0;
  }
  u16 n = 0;
  // Only each character's first sequence is written, with an apostrophe between characters:
  // sequences 12 and 34 give "12'34". When max is reached the output is simply cut, so max = 3
  // leaves "12'".
  for (u16 i = 0; i < len && n < max; i++) {
    u16 first = 0, wc;
    BHEncode_Pte_Sequences(d, BHEncode_Pte_HanId(d, pText[i]), &first);
    const u16 e = d->pHanEncodeOffset[first];
    const u16 *w = BHEncode_Pte_Words(d, e, &wc);
    if (i) pOut[n++] = BH_KEY_SEPARATOR;
    for (u32 k = 0; k < d->pEncodeItem[e].nBihuaCount && n < max; k++)
      pOut[n++] = (u16)('0' + BHEncode_Pte_StrokeAt(w, k));
  }
  return n;
}

/* ---- Group ids ---- */

/* The codes a key stands for at a walk position: one stroke, all five for
** "6" and "'", none for any other key (which ends the walk). */
static u32 BHEncode_Pte_Codes(u16 key, u32 *pFirst) {
  const int c = BHEncode_Pte_Code(key);
  if (c < 0) return 0;
  *pFirst = c ? (u32)c : 1u;
  // The codes are first to first + count - 1, so a wildcard gives 1 to 5 and a digit only itself.
  return c ? 1u : 5u;
}

u16 _BHEncode_GetBhGroupIdByLayer(u32 reserved, u16 base, u32 layer, const u16 *pKeys, u16 count, u16 *pOut,
                                  u16 max) {
  (void)reserved;
  if (!pKeys || !pOut || !count || !max) return 0;
  // An id is a sum of stroke codes with weights 1 and 5 for the first character, 25 and 125 for
  // the second. "34" gives 3 + 4 * 5 = 23; with 23 as base and "12" in layer 1 the id is 23 + 25 +
  // 250 = 298. Four strokes of 5 give the largest, 780.
  const u32 w0 = layer ? 25u : 1u, w1 = 5u * w0;
  u32 first0 = 1, first1 = 1, n1 = 5;
  const u32 n0 = BHEncode_Pte_Codes(pKeys[0], &first0);
  if (count >= 2) n1 = BHEncode_Pte_Codes(pKeys[1], &first1);
  u16 n = 0;
  for (u32 c0 = first0; c0 < first0 + n0; c0++) {
    const u32 id0 = base + c0 * w0;
    // A single key stands for the one-stroke id and for each possible second stroke: "3" in layer
    // 0 gives 3, 8, 13, 18, 23 and 28. The one-stroke id comes first, and callers that pass max =
    // 1 rely on that.
    if (count == 1) {
      pOut[n++] = (u16)id0;
      if (n == max) return n;
    }
    for (u32 c1 = first1; c1 < first1 + n1; c1++) {
      pOut[n++] = (u16)(id0 + c1 * w1);
      if (n == max) return n;
    }
  }
  return n;
}

/* The first two keys of a sequence, and how many it has (at most 2: the
** walk reads no further). */
static u16 BHEncode_Pte_LeadKeys(const _BH_ENCODE_DATA *d, u16 e, u16 *pKeys) {
  u16 wc;
  const u16 *w = BHEncode_Pte_Words(d, e, &wc);
  const u16 n = d->pEncodeItem[e].nBihuaCount < 2 ? d->pEncodeItem[e].nBihuaCount : 2;
  for (u16 k = 0; k < n; k++) pKeys[k] = (u16)('0' + BHEncode_Pte_StrokeAt(w, k));
  return n;
}

// Does not check for room: the caller tests n < max before each call.
static u16 BHEncode_Pte_AddDistinct(u16 *pOut, u16 n, u16 id) {
  for (u16 i = 0; i < n; i++)
    if (pOut[i] == id) return n;
  pOut[n] = id;
  return (u16)(n + 1);
}

u16 _BHEncode_GetBihuaIdListOf(const _BH_ENCODE_DATA *d, const u16 *pHanIds, u16 len, u16 *pOut, u16 max) {
  if (!d || !pHanIds || !pOut || !len || !max) return 0;
  u16 f0 = 0, f1 = 0, n = 0;
  const u16 c0 = BHEncode_Pte_Sequences(d, pHanIds[0], &f0);
  // Only the first two characters decide the groups. If the second has no sequences, c1 is 0 and a
  // longer phrase gets no ids at all.
  const u16 c1 = len >= 2 ? BHEncode_Pte_Sequences(d, pHanIds[1], &f1) : 0;
  for (u16 a = 0; a < c0 && n < max; a++) {
    u16 keys[2], base;
    const u16 e0 = d->pHanEncodeOffset[f0 + a];
    if (e0 >= d->nEncodeTotal) continue;
    const u16 k0 = BHEncode_Pte_LeadKeys(d, e0, keys);
    // With max = 1 this yields the single id of the sequence's own lead strokes, without the ids a
    // lone key is widened to. A sequence without strokes gives no keys and is skipped.
    if (!_BHEncode_GetBhGroupIdByLayer(0, 0, 0, keys, k0, &base, 1)) continue;
    if (len == 1) {
      n = BHEncode_Pte_AddDistinct(pOut, n, base);
      continue;
    }
    for (u16 b = 0; b < c1 && n < max; b++) {
      u16 id;
      const u16 e1 = d->pHanEncodeOffset[f1 + b];
      if (e1 >= d->nEncodeTotal) continue;
      const u16 k1 = BHEncode_Pte_LeadKeys(d, e1, keys);
      if (_BHEncode_GetBhGroupIdByLayer(0, base, 1, keys, k1, &id, 1))
        n = BHEncode_Pte_AddDistinct(pOut, n, id);
    }
  }
  return n;
}

u16 BHEncode_GetBihuaIdList(_BH_ENCODE_STATE *st, const u16 *pHanIds, u16 len, u16 *pOut, u16 max) {
  return st ? _BHEncode_GetBihuaIdListOf(st->pData, pHanIds, len, pOut, max) : 0;
}

u16 BHEncode_GetBihuaIdListByUnicode(_BH_ENCODE_STATE *st, const u16 *pText, u16 len, u16 *pOut, u16 max) {
  u16 ids[BH_KEY_MAX];
  if (!st || !st->pData || !pText || len > BH_KEY_MAX) return 0;
  // The whole text must be known, although only its first two characters choose the groups.
  if (BHEncode_GetHanIdString(st, pText, len, ids, len) != len) return 0;
  return BHEncode_GetBihuaIdList(st, ids, len, pOut, max);
}

/* The input's list: ids of at most BH_GROUP_LAST, each once. */
struct _BH_GROUP_LIST {
  _BH_ENCODE_STATE *pState;
  // Both arrays belong to the caller and are filled in step. pFirst may be null; otherwise it
  // holds, for each id, the first-character id it was built from.
  u16 *pIds, *pFirst;
  u16 nMax, nCount;
};

static void BHEncode_Pte_Emit(_BH_GROUP_LIST *l, u16 id, u16 first) {
  // The range test has to precede the aGroupUsed lookup, which is indexed by the id. A repeated id
  // keeps its first place and its first pFirst value.
  if (l->nCount >= l->nMax || !id || id > BH_GROUP_LAST || l->pState->aGroupUsed[id]) return;
  l->pState->aGroupUsed[id] = 1;
  l->pIds[l->nCount] = id;
  if (l->pFirst) l->pFirst[l->nCount] = first;
  l->nCount++;
}

/* Part one as the first character (its ids emitted when it is the whole
** segment), part two, when there are keys for it, as the second. */
static void BHEncode_Pte_EmitParts(_BH_GROUP_LIST *l, const u16 *p1, u16 n1, u32 whole, const u16 *p2,
                                   u16 n2) {
  u16 ids0[BH_GROUP_FIRST_LAYER], ids1[BH_GROUP_FIRST_LAYER];
  const u16 m0 = _BHEncode_GetBhGroupIdByLayer(0, 0, 0, p1, n1, ids0, BH_GROUP_FIRST_LAYER);
  for (u16 i = 0; i < m0 && l->nCount < l->nMax; i++) {
    // Emitting the first-character id before its extensions puts it ahead of the longer ids built
    // on it, which matters when the list fills up.
    if (whole) BHEncode_Pte_Emit(l, ids0[i], ids0[i]);
    if (!n2) continue;
    const u16 m1 = _BHEncode_GetBhGroupIdByLayer(0, ids0[i], 1, p2, n2, ids1, BH_GROUP_FIRST_LAYER);
    for (u16 j = 0; j < m1; j++) BHEncode_Pte_Emit(l, ids1[j], ids0[i]);
  }
}

u16 BHEncode_GetBihuaIdListByEncode(_BH_ENCODE_STATE *st, u16 *pGroupIds, u16 *pFirstLayerIds, u16 max) {
  if (!st || !st->pData || !pGroupIds || !max || st->nCurrent >= st->nSegCount) return 0;
  // The used flags belong to one call; left over from an earlier list they would suppress its ids
  // in this one.
  memset(st->aGroupUsed, 0, sizeof st->aGroupUsed);
  _BH_GROUP_LIST l = {st, pGroupIds, pFirstLayerIds, (u16)(max < BH_GROUP_LAST ? max : BH_GROUP_LAST), 0};
  const u16 s = st->nCurrent;
  const u16 *keys = st->aKeys + st->aSegStart[s];
  const u16 strokes = st->aSegBihuaCount[s];
  // With a further segment typed, the apostrophe fixes where the first character ends, so there is
  // one division to try. Segments after the second do not affect the ids.
  if (st->nSegCount - s >= 2) {
    BHEncode_Pte_EmitParts(&l, keys, strokes, 1, st->aKeys + st->aSegStart[s + 1], st->aSegBihuaCount[s + 1]);
  } else {
    /* One segment left: it may hold one character or two. */
    for (u16 j = 1; j <= strokes && l.nCount < l.nMax; j++)
      BHEncode_Pte_EmitParts(&l, keys, j, j == strokes, keys + j, (u16)(strokes - j));
  }
  return l.nCount;
}

/* ---- Stroke-pair mask ---- */

static void BHEncode_Pte_Flag(u8 *pMask, u32 x, u32 y) {
  // Row y is the following stroke and column x the leading one: stroke 2 followed by 4 sets entry
  // 1 + 5 * 3 = 16. BHEncode_Pte_PairAllowed reads the same layout, so both must change together.
  if (x >= 1 && x <= 5 && y >= 1 && y <= 5) pMask[(x - 1) + 5 * (y - 1)] = 1;
}

u32 BHEncode_GetBihuaMask(const _BH_ENCODE_STATE *st, const u16 *pHanIds, u16 len, u8 *pMask) {
  return _BHEncode_GetBihuaMaskOf(st ? st->pData : nullptr, pHanIds, len, pMask);
}

u32 _BHEncode_GetBihuaMaskOf(const _BH_ENCODE_DATA *d, const u16 *pHanIds, u16 len, u8 *pMask) {
  if (!pMask) return 0;
  // Cleared before the other arguments are tested, so a call without tables or ids still leaves a
  // defined, empty mask.
  memset(pMask, 0, BH_MASK_SIZE);
  if (!d || !pHanIds) return 1;
  // Pairs are gathered from the first four characters at most; later ones add nothing.
  const u16 n = len < 4 ? len : 4;
  u16 first[4] = {0}, count[4] = {0};
  /* Every combination of one sequence per character: a character without
  ** sequences leaves none. */
  for (u16 i = 0; i < n; i++)
    if (!(count[i] = BHEncode_Pte_Sequences(d, pHanIds[i], &first[i]))) return 1;
  /* Pairs inside a sequence do not depend on the combination, and a pair
  ** across two characters only on their two sequences. */
  for (u16 i = 0; i < n; i++) {
    for (u16 a = 0; a < count[i]; a++) {
      const u16 e = d->pHanEncodeOffset[first[i] + a];
      if (e >= d->nEncodeTotal) continue;
      u16 wc;
      const u16 *w = BHEncode_Pte_Words(d, e, &wc);
      const u32 strokes = d->pEncodeItem[e].nBihuaCount;
      for (u32 k = 1; k < strokes; k++)
        BHEncode_Pte_Flag(pMask, BHEncode_Pte_StrokeAt(w, k - 1), BHEncode_Pte_StrokeAt(w, k));
      if (!i || !strokes) continue;
      for (u16 b = 0; b < count[i - 1]; b++) {
        const u16 p = d->pHanEncodeOffset[first[i - 1] + b];
        if (p >= d->nEncodeTotal || !d->pEncodeItem[p].nBihuaCount) continue;
        u16 pc;
        const u16 *pw = BHEncode_Pte_Words(d, p, &pc);
        // The pair across a boundary is the last stroke of a previous character's sequence and the
        // first stroke of this one, taken for each combination of the two characters' sequences.
        BHEncode_Pte_Flag(pMask, BHEncode_Pte_StrokeAt(pw, d->pEncodeItem[p].nBihuaCount - 1u),
                          BHEncode_Pte_StrokeAt(w, 0));
      }
    }
  }
  return 1;
}

/* ---- Matching a phrase ---- */

/* Whether two neighbouring keys of a run may follow each other in the
** phrase: a wildcard stands for any stroke. */
static u32 BHEncode_Pte_PairAllowed(const u8 *pMask, u16 a, u16 b) {
  const int x = BHEncode_Pte_Code(a), y = BHEncode_Pte_Code(b);
  if (x < 0 || y < 0) return 0;
  // Without a mask every pair of valid keys passes, and two wildcards pass without a lookup.
  if (!pMask || (!x && !y)) return 1;
  if (x && y) return pMask[(x - 1) + 5 * (y - 1)];
  // With one wildcard it is enough that some stroke z makes a permitted pair with the known one,
  // on whichever side that stands.
  for (int z = 1; z <= 5; z++)
    if (x ? pMask[(x - 1) + 5 * (z - 1)] : pMask[(z - 1) + 5 * (y - 1)]) return 1;
  return 0;
}

// Tests whether character i can take the keys start to start + length - 1: 0 for no, 1 when the
// keys begin one of its sequences, 2 when they are a complete one. Only the 2 is counted as exact
// by the recursion.
u32 _BHEncode_MatchWord(const _BH_SPLIT_SEARCH *sr, u8 i, u8 start, u8 length) {
  const _BH_ENCODE_STATE *st = sr->pState;
  const _BH_ENCODE_DATA *d = st->pData;
  const u16 h = sr->pHanIds[i];
  if (h >= d->nHanTotal) return 0;
  /* The characters of a split share one segment, so the component of
  ** segment current + i may not exist; marks exist for four segments. */
  const _BH_COMPONENT_ITEM *c =
      i < BH_SEGMENT_MARKS ? BHEncode_Pte_Chosen(st, sr->pChosen, sr->nChosenCount, st->nCurrent + (u32)i)
                           : nullptr;
  if (c) {
    // A run may not end inside the chosen component's keys. Ending with them, the component mark
    // alone decides; running past them, the strokes are compared as usual.
    const u32 end = (u32)start + length;
    if (end < c->nKeyEnd) return 0;
    if (end == c->nKeyEnd) return (st->aRadicalMark[h] >> i) & 1u;
  }
  u16 first = 0;
  const u16 count = BHEncode_Pte_Sequences(d, h, &first);
  u32 longest = 0;
  for (u16 j = 0; j < count; j++) {
    const u16 e = d->pHanEncodeOffset[first + j];
    if (e < d->nEncodeTotal && d->pEncodeItem[e].nBihuaCount > longest)
      longest = d->pEncodeItem[e].nBihuaCount;
  }
  if (length > longest || start + length > st->nKeyLen) return 0;
  u32 strokes = 0;
  for (u8 k = 0; k < length; k++) {
    const int code = BHEncode_Pte_Code(st->aKeys[start + k]);
    if (code < 0) return 0;
    if (code) strokes++;
  }
  // Wildcards alone fit any character with enough strokes, which the length test above has
  // established; such a run counts as a fit and not as exact.
  if (!strokes) return 1;
  u16 values[BH_KEY_MAX / 5 + 1], masks[BH_KEY_MAX / 5 + 1];
  BHEncode_GetEncodeValue(st->aKeys + start, length, values, masks, nullptr);
  u32 fits = 0;
  for (u16 j = 0; j < count; j++) {
    const u16 e = d->pHanEncodeOffset[first + j];
    if (e >= d->nEncodeTotal) continue;
    u16 wc;
    const u16 *w = BHEncode_Pte_Words(d, e, &wc);
    if (!BHEncode_MatchEncodeValue(values, masks, length, w, wc)) continue;
    // A complete sequence ends the search at once. A mere prefix is only remembered, because a
    // later sequence of the same character may still be complete.
    if (d->pEncodeItem[e].nBihuaCount == length) return 2;
    fits = 1;
  }
  return fits;
}

// Hands the keys start to end - 1 to the characters from i on, trying short runs first and
// backtracking. "1234" over two characters is tried as 1|234, 12|34 and 123|4. It returns 1 once
// each character has keys; failing that, the nBest fields keep the widest division found.
u32 _BHEncode_MatchPhraseRecursion(_BH_SPLIT_SEARCH *sr, u8 start, u8 end, u8 i, u8 depth, u8 exact) {
  if (i >= sr->nLen) return 1;
  if (end < start || sr->nBestCount > 3) return 0;
  const u8 remaining = (u8)(end - start);
  // The last character must take whatever keys remain. From the fourth level down a character does
  // so too, which bounds the depth of the search at the price of not dividing those keys further.
  const u32 whole = i + 1u == sr->nLen || depth >= 3;
  if (whole && !remaining) return 0;
  const u16 *keys = sr->pState->aKeys;
  if (whole) {
    // A whole run skips the shorter lengths, where pairs are otherwise checked one by one, so its
    // pairs are checked here in one go.
    for (u8 p = start; p + 1 < end; p++)
      if (!BHEncode_Pte_PairAllowed(sr->pMask, keys[p], keys[p + 1])) return 0;
  }
  for (u8 run = whole ? remaining : 1; run <= remaining; run++) {
    /* Each longer run adds one pair; once one is refused every longer run
    ** holds it too. */
    if (!whole && run >= 2 &&
        !BHEncode_Pte_PairAllowed(sr->pMask, keys[start + run - 2], keys[start + run - 1]))
      return 0;
    const u32 m = _BHEncode_MatchWord(sr, i, start, run);
    if (!m) continue;
    const u8 e = (u8)(exact + (m == 2));
    // Only a division that uses up the keys counts, and only if it covers more characters than the
    // best so far; among equals the first one found stays. Characters are counted from the start
    // of the phrase, not of the segment.
    if (start + run == end && i + 1u > sr->nBestCount) {
      sr->nBestEnd = end;
      sr->nBestCount = (u8)(i + 1);
      sr->nBestExact = e;
    }
    // The exact count travels by value, so a failed branch leaves the count of its siblings
    // untouched.
    if (_BHEncode_MatchPhraseRecursion(sr, (u8)(start + run), end, (u8)(i + 1), (u8)(depth + 1), e)) return 1;
  }
  return 0;
}

u32 BHEncode_Match(_BH_ENCODE_STATE *st, const u16 *pHanIds, u8 len, _BH_MATCH_STATE *pRecord,
                   const _BH_COMPONENT_ITEM *pChosen, u8 chosenCount, const u8 *pMask) {
  if (!st || !st->pData || !pRecord) return 0;
  // An input with nothing left to match succeeds with this empty record. After a result of 0 the
  // record may hold the characters matched before the failure, so it is meaningful only with a
  // result of 1.
  pRecord->nEnd = pRecord->nMatched = pRecord->nExact = 0;
  if (st->nCurrent >= st->nSegCount) return 1;
  if (!pHanIds) return 0;
  const _BH_ENCODE_DATA *d = st->pData;
  // Each segment takes one character. A phrase with fewer characters than there are segments still
  // matches: the loop ends with nEnd at the start of the first unused segment.
  for (u16 s = st->nCurrent, k = 0; s < st->nSegCount && k < len; s++, k++) {
    const u32 last = s + 1u == st->nSegCount;
    if (len < 2 || !last || len - k < 2) {
      // Marks exist for four segments only, so a fifth character matched one to one cannot be
      // tested and fails.
      if (k > 3) return 0;
      const u16 h = pHanIds[k];
      if (h >= d->nHanTotal || !(st->aHanMark[h] & (1u << k))) return 0;
      pRecord->nEnd = last ? (u8)st->nKeyLen : st->aSegStart[s + 1];
      pRecord->nMatched = (u8)(k + 1);
      if (st->aHanMark[h] & (0x10u << k)) pRecord->nExact++;
      continue;
    }
    /* The last segment, with two or more characters left: its strokes are
    ** shared out among them. */
    if (_BHEncode_GetHanIdStringBihuaCountMax(st, pHanIds, len) < st->aSegBihuaCount[s]) return 0;
    // The zeros start the best end, count and exact count. The recursion's own result is not
    // needed, since these fields also describe a phrase that the keys cover only in part.
    _BH_SPLIT_SEARCH sr = {st, pHanIds, len, pChosen, chosenCount, pMask, 0, 0, 0};
    _BHEncode_MatchPhraseRecursion(&sr, st->aSegStart[s], (u8)st->nKeyLen, (u8)k, 0, 0);
    // A phrase longer than the input passes when at least two of its characters are covered: five
    // characters with strokes for three gives nMatched = 3. One covered character is not enough.
    if (sr.nBestCount != len && sr.nBestCount < 2) return 0;
    pRecord->nEnd = sr.nBestEnd;
    pRecord->nMatched = sr.nBestCount;
    pRecord->nExact = (u8)(pRecord->nExact + sr.nBestExact);
    break;
  }
  return 1;
}

/* ---- Components ---- */

const u16 *BHEncode_GetRadicalRadicalPtr(const _BH_ENCODE_STATE *st, u16 radicalId) {
  if (!st || !st->pData || radicalId >= st->pData->nRadicalTotal) return nullptr;
  return st->pData->pRadicalRadical + st->pData->pRadicalItem[radicalId].nRadicalIndex;
}

u16 BHEncode_GetRadicalRadicalTotal(const _BH_ENCODE_STATE *st, u16 radicalId) {
  if (!st || !st->pData || radicalId >= st->pData->nRadicalTotal) return 0;
  const _BH_RADICAL_ITEM *r = st->pData->pRadicalItem + radicalId;
  // The next item's index closes the range; the comparison turns a falling pair into 0 instead of
  // a huge u16.
  return r[1].nRadicalIndex > r[0].nRadicalIndex ? (u16)(r[1].nRadicalIndex - r[0].nRadicalIndex) : 0;
}

// The caller has checked that the id is in the table and that n is below the list's limit.
static u16 BHEncode_Pte_Push(const _BH_ENCODE_DATA *d, u16 radicalId, _BH_COMPONENT_ITEM *pOut, u16 n) {
  const _BH_RADICAL_ITEM *r = d->pRadicalItem + radicalId;
  pOut[n].nRadicalId = radicalId;
  pOut[n].nUnicode = r->nUnicode;
  pOut[n].nKeyFirst = pOut[n].nKeyEnd = 0;
  pOut[n].nBihuaCount = r->nBihuaCount;
  return (u16)(n + 1);
}

/* The range of component sequences that begin with a segment: the items
** fewest strokes first (list order among equals), at most max. Taking them
** in range order instead would fill a small list with the alphabetically
** first ones and lose short components (人 after every 31.. for "3"). */
static u16 BHEncode_Pte_RangeList(const _BH_ENCODE_DATA *d, const _BH_ENCODE_RADICAL_ITEM *b,
                                  const _BH_ENCODE_RADICAL_ITEM *e, _BH_COMPONENT_ITEM *pOut, u16 max) {
  // Counts the components by stroke number, so the first pass can find the cut and the second can
  // fill the list in table order without sorting the full range.
  u32 hist[BH_SEQUENCE_STROKES_MAX + 1] = {0};
  for (const _BH_ENCODE_RADICAL_ITEM *p = b; p <= e; p++) {
    if (p->nEncodeIndex >= d->nEncodeTotal) continue;
    const u32 strokes = d->pEncodeItem[p->nEncodeIndex].nBihuaCount;
    if (strokes <= BH_SEQUENCE_STROKES_MAX && p[1].nRadicalIndex > p->nRadicalIndex)
      hist[strokes] += (u32)(p[1].nRadicalIndex - p->nRadicalIndex);
  }
  u32 cut = BH_SEQUENCE_STROKES_MAX, below = 0;
  for (u32 c = 0; c <= BH_SEQUENCE_STROKES_MAX; c++) {
    if (below + hist[c] >= max) {
      cut = c;
      break;
    }
    below += hist[c];
  }
  // With max = 10 and 3, 4 and 6 components of one, two and three strokes, the cut falls at 3 with
  // 7 below it, leaving room for 3 of the 6.
  u32 roomAtCut = max - below;
  u16 n = 0;
  for (const _BH_ENCODE_RADICAL_ITEM *p = b; p <= e && n < max; p++) {
    if (p->nEncodeIndex >= d->nEncodeTotal) continue;
    const u32 strokes = d->pEncodeItem[p->nEncodeIndex].nBihuaCount;
    if (strokes > cut) continue;
    for (u32 j = p->nRadicalIndex; j < p[1].nRadicalIndex && n < max; j++) {
      const u16 id = d->pEncodeRadical[j];
      if (id >= d->nRadicalTotal) continue;
      if (strokes == cut) {
        if (!roomAtCut) break;
        roomAtCut--;
      }
      n = BHEncode_Pte_Push(d, id, pOut, n);
    }
  }
  return n;
}

u16 BHEncode_GetSegmentRadicalList(_BH_ENCODE_STATE *st, u16 segment, const _BH_COMPONENT_ITEM *pChosen,
                                   _BH_COMPONENT_ITEM *pOut, u16 max, u32 chosenCovers) {
  if (!st || !st->pData || !pOut || !max) return 0;
  const _BH_ENCODE_DATA *d = st->pData;
  u16 n = 0;
  // Once the chosen component covers the strokes, its own list from the tables replaces the stroke
  // search, and the segment number is not used.
  if (pChosen && pChosen->nRadicalId < d->nRadicalTotal && chosenCovers) {
    const u16 *p = BHEncode_GetRadicalRadicalPtr(st, pChosen->nRadicalId);
    const u16 total = BHEncode_GetRadicalRadicalTotal(st, pChosen->nRadicalId);
    for (u16 i = 0; i < total && n < max; i++)
      if (p[i] < d->nRadicalTotal) n = BHEncode_Pte_Push(d, p[i], pOut, n);
  } else {
    if (!st->nKeyLen || segment >= st->nSegCount) return 0;
    const u8 flags = BHEncode_Pte_SegFlags(st, segment);
    if (flags & BH_SEGMENT_INVALID) return 0;
    if (flags & BH_SEGMENT_WILDCARD) {
      // Gaps in the mask rule out a range search, so each component is tested in turn until the
      // list is full. Those whose code point is missing from the character table are left out.
      for (u16 r = 0; r < d->nRadicalTotal && n < max; r++) {
        const _BH_RADICAL_ITEM *it = d->pRadicalItem + r;
        if (BHEncode_Pte_HanId(d, it->nUnicode) == BH_HAN_NONE || it->nEncodeIndex >= d->nEncodeTotal)
          continue;
        if (BHEncode_Pte_SegMatches(st, segment, it->nEncodeIndex)) n = BHEncode_Pte_Push(d, r, pOut, n);
      }
    } else {
      // Same paired search as for characters, over the component sequences; crossed or missing
      // ends again mean an empty range.
      const _BH_ENCODE_RADICAL_ITEM *b = (const _BH_ENCODE_RADICAL_ITEM *)KQGnuBsearch_s(
          &segment, d->pEncodeRadicalItem, d->nEncodeRadicalTotal, sizeof(_BH_ENCODE_RADICAL_ITEM),
          BHEncode_RadicalCompareBegin, st);
      const _BH_ENCODE_RADICAL_ITEM *e = (const _BH_ENCODE_RADICAL_ITEM *)KQGnuBsearch_s(
          &segment, d->pEncodeRadicalItem, d->nEncodeRadicalTotal, sizeof(_BH_ENCODE_RADICAL_ITEM),
          BHEncode_RadicalCompareEnd, st);
      if (!b || !e || b > e) return 0;
      n = BHEncode_Pte_RangeList(d, b, e, pOut, max);
    }
  }
  /* A later item with an earlier one's code point goes. */
  u16 kept = 0;
  // Compacts in place: kept does not exceed i, so no unread item is overwritten.
  for (u16 i = 0; i < n; i++) {
    u16 j = 0;
    while (j < kept && pOut[j].nUnicode != pOut[i].nUnicode) j++;
    if (j == kept) pOut[kept++] = pOut[i];
  }
  /* The key fields are 0 in a list: they carry each item's position while
  ** it sorts, so items of equal strokes keep their order. */
  for (u16 i = 0; i < kept; i++) {
    // The position is split over two byte fields because it can exceed 255: i = 300 is stored as
    // 44 and 1, and the comparator puts 44 + 256 together again.
    pOut[i].nKeyFirst = (u8)(i & 0xFF);
    pOut[i].nKeyEnd = (u8)(i >> 8);
  }
  KQGnuQsort_s(pOut, kept, sizeof(_BH_COMPONENT_ITEM), _BHEncode_RadicalCompare, nullptr);
  for (u16 i = 0; i < kept; i++) pOut[i].nKeyFirst = pOut[i].nKeyEnd = 0;
  // Duplicates are removed and the list sorted before this limit applies, so the reported items
  // are those with the fewest strokes. Entries of pOut past the returned count may hold leftovers.
  return kept < BH_RADICAL_REPORTED ? kept : (u16)BH_RADICAL_REPORTED;
}

/* ---- Comparators ---- */

int BHEncode_Compare(void *pContext, const void *pFirst, const void *pSecond) {
  (void)pContext;
  const u32 a = *(const u32 *)pFirst, b = *(const u32 *)pSecond;
  // Compared rather than subtracted: the difference of two u32 values may not fit an int.
  return a < b ? -1 : a > b ? 1 : 0;
}

int BHEncode_RadicalCompare(void *pContext, const void *pFirst, const void *pSecond) {
  (void)pContext;
  const u16 a = *(const u16 *)pFirst, b = *(const u16 *)pSecond;
  return a < b ? -1 : a > b ? 1 : 0;
}

int _BHEncode_CompareUnicode(void *pContext, const void *pFirst, const void *pSecond) {
  (void)pContext;
  // Two u16 values widened to int cannot overflow when subtracted, so the sign is reliable.
  return (int)*(const u16 *)pFirst - (int)*(const u16 *)pSecond;
}

int _BHEncode_HanItemCompare(void *pContext, const void *pFirst, const void *pSecond) {
  (void)pContext;
  return (int)*(const u16 *)pFirst - (int)*(const u16 *)pSecond;
}

int _BHEncode_RadicalCompare(void *pContext, const void *pFirst, const void *pSecond) {
  (void)pContext;
  const _BH_COMPONENT_ITEM *a = (const _BH_COMPONENT_ITEM *)pFirst, *b = (const _BH_COMPONENT_ITEM *)pSecond;
  if (a->nBihuaCount != b->nBihuaCount) return (int)a->nBihuaCount - (int)b->nBihuaCount;
  // The list position breaks ties, so the order does not depend on whether the sort is stable.
  // Both key fields must hold positions while it runs.
  return (int)(a->nKeyFirst | a->nKeyEnd << 8) - (int)(b->nKeyFirst | b->nKeyEnd << 8);
}

/* Begin: the first entry that compares equal or greater whose predecessor
** compares less; End: the last that compares equal or less whose successor
** compares greater. cmp(i) > 0 means entry i lies before the segment. */
static int BHEncode_Pte_Begin(u32 index, int (*cmp)(const _BH_ENCODE_STATE *, u16, u32),
                              const _BH_ENCODE_STATE *st, u16 s) {
  // A positive result sends the search to later entries, a negative one to earlier ones. With
  // orders +, +, 0, 0, -, entry 2 answers 0, and entry 3 answers -1 because its predecessor does
  // not lie before the segment.
  if (cmp(st, s, index) > 0) return 1;
  return index == 0 || cmp(st, s, index - 1) > 0 ? 0 : -1;
}

static int BHEncode_Pte_End(u32 index, u32 total, int (*cmp)(const _BH_ENCODE_STATE *, u16, u32),
                            const _BH_ENCODE_STATE *st, u16 s) {
  if (cmp(st, s, index) < 0) return -1;
  // Testing for the last entry first keeps the successor from being read past the table. With
  // orders +, +, 0, 0, -, entry 2 answers 1 and entry 3 answers 0.
  return index + 1 == total || cmp(st, s, index + 1) < 0 ? 0 : 1;
}

/* > 0 when sequence entry e lies before segment s. */
static int BHEncode_Pte_SequenceOrder(const _BH_ENCODE_STATE *st, u16 s, u32 e) {
  return BHEncode_Pte_SegCompare(st, s, (u16)e);
}

/* The same for a component sequence entry; one naming no sequence lies after. */
static int BHEncode_Pte_RadicalOrder(const _BH_ENCODE_STATE *st, u16 s, u32 i) {
  const u16 e = st->pData->pEncodeRadicalItem[i].nEncodeIndex;
  // Placing such entries after every segment keeps the order consistent only if they stand at the
  // end of the table, which the binary search depends on.
  return e < st->pData->nEncodeTotal ? BHEncode_Pte_SegCompare(st, s, e) : -1;
}

int BHEncode_CompareBegin(void *pContext, const void *pKey, const void *pElement) {
  const _BH_ENCODE_STATE *st = (const _BH_ENCODE_STATE *)pContext;
  // The entry's index is recovered from its address, because the test needs its neighbour too. The
  // search must therefore run on the state's own table and not on a copy.
  const u32 i = (u32)((const _BH_ENCODE_ITEM *)pElement - st->pData->pEncodeItem);
  return BHEncode_Pte_Begin(i, BHEncode_Pte_SequenceOrder, st, *(const u16 *)pKey);
}

int BHEncode_CompareEnd(void *pContext, const void *pKey, const void *pElement) {
  const _BH_ENCODE_STATE *st = (const _BH_ENCODE_STATE *)pContext;
  const u32 i = (u32)((const _BH_ENCODE_ITEM *)pElement - st->pData->pEncodeItem);
  return BHEncode_Pte_End(i, st->pData->nEncodeTotal, BHEncode_Pte_SequenceOrder, st, *(const u16 *)pKey);
}

int BHEncode_RadicalCompareBegin(void *pContext, const void *pKey, const void *pElement) {
  const _BH_ENCODE_STATE *st = (const _BH_ENCODE_STATE *)pContext;
  // The index counts entries of the component sequence table here, which has its own total and its
  // own order function.
  const u32 i = (u32)((const _BH_ENCODE_RADICAL_ITEM *)pElement - st->pData->pEncodeRadicalItem);
  return BHEncode_Pte_Begin(i, BHEncode_Pte_RadicalOrder, st, *(const u16 *)pKey);
}

int BHEncode_RadicalCompareEnd(void *pContext, const void *pKey, const void *pElement) {
  const _BH_ENCODE_STATE *st = (const _BH_ENCODE_STATE *)pContext;
  const u32 i = (u32)((const _BH_ENCODE_RADICAL_ITEM *)pElement - st->pData->pEncodeRadicalItem);
  return BHEncode_Pte_End(i, st->pData->nEncodeRadicalTotal, BHEncode_Pte_RadicalOrder, st,
                          *(const u16 *)pKey);
}
