/*
** The Pinyin kernel: wiring of the conversion modules, the shown list, the
** user weight rule and the composition string.
**
** The composition string is built in one pass over the candidate's
** syllable ranges (the kept prefix's first): the selected segments' text,
** any keys before the first range, each range's keys (or spelling), the
** chosen syllables behind the candidate, then the remaining keys. The same
** pass records, for every shown piece, where it starts in the string and
** which keys it shows, so that SetCompCaret maps a position back to a key
** with exactly the layout GetCompString produced. Everything is written
** through one cut at PY_KERNEL_COMP_MAX units: 64 segments of 64
** characters would otherwise reach 4096 units, far past the caller's
** buffer and the u8 region fields.
*/
#include "PYKernel.h"

#include <string.h>

#include "KQInstSize.h"
#include "PYEncode.h"

/* ---- Layout ---- */

/* The four capacity-sized areas behind the record, in this order. */
#define PY_KERNEL_AREA_SPLIT 0u
#define PY_KERNEL_AREA_GRAPH 1u
#define PY_KERNEL_AREA_SEARCH 2u
#define PY_KERNEL_AREA_PRI 3u
#define PY_KERNEL_AREAS 4u

// Where the areas lie, as byte offsets from the start of the caller's block. The total is kept in
// 64 bits, so a layout too large for a u32 size is seen as too large instead of wrapping to a
// small one.
struct _PY_KERNEL_LAYOUT {
  u64 aOffset[PY_KERNEL_AREAS];
  u32 aSize[PY_KERNEL_AREAS];
  u64 nTotal;
};

// Used both to report the size and to place the areas, so the two cannot disagree. Each area
// starts where the one before it ends, rounded up to 8: an area at 104 with 20 bytes ends at 124,
// and the next one starts at 128.
static void PYKernel_Pte_Layout(u32 level, _PY_KERNEL_LAYOUT *l) {
  l->aSize[PY_KERNEL_AREA_SPLIT] = PYSplit_GetInstanceSize(level);
  l->aSize[PY_KERNEL_AREA_GRAPH] = PYGraph_GetInstanceSize(level);
  l->aSize[PY_KERNEL_AREA_SEARCH] = PYCandSearch_GetInstanceSize(level);
  l->aSize[PY_KERNEL_AREA_PRI] = PYCandPri_GetInstanceSize(level);
  u64 at = KQ_Align8(sizeof(_PY_KERNEL));
  for (u32 a = 0; a < PY_KERNEL_AREAS; a++) {
    l->aOffset[a] = at;
    at = KQ_Align8(at + l->aSize[a]);
  }
  l->nTotal = at;
}

/* ---- Lifecycle ---- */

u32 PYKernel_GetInstanceSize(u32 level) {
  _PY_KERNEL_LAYOUT l;
  PYKernel_Pte_Layout(level, &l);
  // 0 stands for a level whose layout does not fit a u32 size.
  return l.nTotal > 0xFFFFFFFFu ? 0 : (u32)l.nTotal;
}

// Builds the kernel inside the caller's 8-aligned block and returns the block's own address as the
// kernel. Nothing is allocated here, so a failing step simply returns null and leaves a
// half-written block to the caller. pRegistry and pOption are passed on by pointer, and pOption is
// read again by later calls, so it has to outlive the kernel.
_PY_KERNEL *PYKernel_Initialize(void *pMemory, u32 nSize, u32 level, _KQ_DICT_REGISTRY *pRegistry,
                                const _KQ_ENGINE_OPTION *pOption) {
  if (!pMemory || ((uintptr_t)pMemory & 7u) || !pRegistry || !pOption) return nullptr;
  _PY_KERNEL_LAYOUT l;
  PYKernel_Pte_Layout(level, &l);
  if (nSize < l.nTotal) return nullptr;
  u8 *base = (u8 *)pMemory;
  _PY_KERNEL *k = (_PY_KERNEL *)pMemory;
  // Clears the record alone; the four areas behind it are left to the modules that receive them.
  memset(k, 0, sizeof *k);
  k->nLevel = level;
  k->pOption = pOption;
  // The order follows the dependencies: the split reads the pinyin data, and the graph, search and
  // ranking point at the split. The graph is handed the address of stSearch before the search is
  // set up, when that context is still all zero.
  if (!PYPinyin_Initialize(&k->stPinyin, &G_PY_PINYIN_DATA)) return nullptr;
  if (!PYSplit_Initialize(&k->stSplit, &k->stPinyin, pOption, base + l.aOffset[PY_KERNEL_AREA_SPLIT],
                          l.aSize[PY_KERNEL_AREA_SPLIT]))
    return nullptr;
  if (!PYGraph_Initialize(&k->stGraph, &k->stSplit, &k->stSearch, level,
                          base + l.aOffset[PY_KERNEL_AREA_GRAPH], l.aSize[PY_KERNEL_AREA_GRAPH]))
    return nullptr;
  if (!PYCandSearch_Initilize(&k->stSearch, &k->stSplit, 0, level, base + l.aOffset[PY_KERNEL_AREA_SEARCH],
                              l.aSize[PY_KERNEL_AREA_SEARCH], pRegistry, pOption))
    return nullptr;
  if (!PYCandPri_Initialize(&k->stPri, &k->stSplit, &k->stGraph, &k->stSearch, pOption,
                            base + l.aOffset[PY_KERNEL_AREA_PRI], l.aSize[PY_KERNEL_AREA_PRI]))
    return nullptr;
  if (!PYCandAux_Initialize(&k->stAux, &k->stSplit)) return nullptr;
  k->nShownCount = k->nShownPos = 0;
  return k;
}

// Nothing to release: the record and its areas lie in the caller's block.
void PYKernel_Terminate(_PY_KERNEL *) {}

// Empties the modules but keeps aShown and its count, so a phrase added after the reset is still
// weighed against the list that was last shown. The stored key, segment and context pointers stay
// as well.
void PYKernel_Input_Reset(_PY_KERNEL *pKernel) {
  if (!pKernel) return;
  PYSplit_Reset(&pKernel->stSplit);
  PYGraph_Reset(&pKernel->stGraph);
  PYCandSearch_Reset(&pKernel->stSearch);
  PYCandPri_Reset(&pKernel->stPri);
  PYCandAux_Reset(&pKernel->stAux);
  pKernel->nShownPos = 0;
}

// Passes on two values of the given record. k->pOption is not replaced, so the page size, platform
// mode and kept prefix are still read from the record given at initialization.
void PYKernel_SetOption(_PY_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption) {
  if (!pKernel || !pOption) return;
  PYSplit_SetCortPinMaxNum(&pKernel->stSplit, pOption->nCorrection, pOption->nPlatformMode);
}

u32 PYKernel_SetScheme(_PY_KERNEL *pKernel, const _PY_KEYMAP_SCHEME *pScheme) {
  return pKernel ? PYSplit_SetScheme(&pKernel->stSplit, pScheme) : 0;
}

const _PY_KEYMAP_SCHEME *PYKernel_GetScheme(const _PY_KERNEL *pKernel) {
  return pKernel ? PYPinyin_GetScheme(&pKernel->stPinyin) : nullptr;
}

// Anything but shuangpin counts as the letter keyboard, a null kernel included.
u32 PYKernel_GetSchemeType(const _PY_KERNEL *pKernel) {
  return pKernel && pKernel->stPinyin.nKeyboardType == PY_KEYBOARD_SHUANGPIN ? PY_KEYBOARD_SHUANGPIN
                                                                             : PY_KEYBOARD_LETTERS;
}

_PY_PINYIN *PYKernel_GetPinyinData(_PY_KERNEL *pKernel) { return pKernel ? &pKernel->stPinyin : nullptr; }

/* ---- Input ---- */

static bool PYKernel_Pte_ShownOpen(const _PY_KERNEL *k) {
  // True while the list is the plain one for the whole input. In other states (a segment selected,
  // letters mode, a filter set) nothing is recorded or cleared, so the earlier record survives for
  // the learning rule.
  return k->nSegmentCount == 0 && k->nLettersMode == 0 && PYCandPri_GetFilter(&k->stPri) == 0;
}

/* Ranks the stored input from the conversion start with filter 0. */
static void PYKernel_Pte_Rank(_PY_KERNEL *k) {
  // The left context the ranking weighs phrases against: the committed text, unless a segment of
  // this input is already selected.
  const u16 *left = k->pContext;
  u8 leftLength = k->nContextLength;
  // The last selected segment stands directly before the keys still to be converted, so its ids
  // take the place of the committed context. Its length is cut to what a segment may hold.
  if (k->nSegmentCount) {
    const _PY_METHOD_FIXED_ITEM *last = &k->pSegments[k->nSegmentCount - 1];
    left = last->aData;
    leftLength = last->nLength > PY_KERNEL_SEGMENT_MAX ? PY_KERNEL_SEGMENT_MAX : last->nLength;
  }
  PYCandPri_Search(&k->stPri, k->nStart, k->nKeyCount, k->nCaret, left, leftLength, 0, k->nLettersMode);
  k->nShownPos = 0;
  // The record restarts only for a plain list. After a first segment is selected, the phrases
  // shown before that selection stay recorded.
  if (PYKernel_Pte_ShownOpen(k)) k->nShownCount = 0;
}

// Takes over the whole input state, then splits and ranks it; the result is read through the
// candidate calls, and the return value is 0 in each case. Keys, flags, segments, syllables and
// context are kept by pointer, not copied, so they must stay valid and unchanged until the next
// search.
u32 PYKernel_Input_Search(_PY_KERNEL *pKernel, const u16 *keys, const u16 *keyFlags, u8 count, u8 caret,
                          const _PY_METHOD_FIXED_ITEM *segments, u8 segmentCount,
                          const _PY_METHOD_AUX_FIXED_ITEM *syllables, u8 syllableCount, const u16 *context,
                          u8 contextLength, u32 lettersMode) {
  _PY_KERNEL *k = pKernel;
  if (!k) return 0;
  u8 max = KQInstSize_GetInputMaxLen(k->nLevel);
  if (max > PY_SPLIT_KEY_MAX) max = PY_SPLIT_KEY_MAX;
  /* No flags: every key may join a syllable. */
  static const u16 s_aNoFlags[PY_SPLIT_KEY_MAX] = {0};
  // The zero array is static because its address is kept in pKeyFlags after this call returns.
  if (!keyFlags) keyFlags = s_aNoFlags;
  // A null array is treated as an empty one, so the stored counts never promise entries behind a
  // null pointer.
  if (!keys) count = 0;
  if (count > max) count = max;
  if (!segments) segmentCount = 0;
  if (!syllables) syllableCount = 0;
  if (!context) contextLength = 0;
  if (contextLength > PY_KERNEL_SEGMENT_MAX) contextLength = PY_KERNEL_SEGMENT_MAX;
  u8 start = 0;
  // Conversion starts behind the last segment; the earlier ones are not looked at, so segments
  // must come in key order. The sum is taken in 32 bits and cut to the key count: first key 3 with
  // 2 keys gives 5, or 4 when just 4 keys are left.
  if (segmentCount) {
    const _PY_METHOD_FIXED_ITEM *last = &segments[segmentCount - 1];
    u32 end = (u32)last->nFirstKey + last->nKeyCount;
    start = (u8)(end < count ? end : count);
  }
  /* The caret never stands inside the selected segments: the composition
  ** caret is counted from the converted end. */
  if (caret > count) caret = count;
  // start is at most count, so raising the caret cannot push it past the keys: 6 keys, start 4 and
  // caret 2 give caret 4.
  if (caret < start) caret = start;
  k->pKeys = keys;
  k->pKeyFlags = keyFlags;
  k->nKeyCount = count;
  k->nCaret = caret;
  k->pSegments = segments;
  k->nSegmentCount = segmentCount;
  k->pSyllables = syllables;
  k->nSyllableCount = syllableCount;
  k->pContext = context;
  k->nContextLength = contextLength;
  k->nLettersMode = lettersMode;
  k->nStart = start;
  // The split must come before the ranking, which works on the same split context.
  PYSplit_Process(&k->stSplit, keys, keyFlags, count, caret, start, syllables, syllableCount);
  PYKernel_Pte_Rank(k);
  return 0;
}

u32 PYKernel_Input_IsQuanpinPath(const _PY_KERNEL *pKernel) {
  // Without nodes the index nNodeCount - 1 below would wrap to 255.
  if (!pKernel || pKernel->stSplit.nNodeCount == 0) return 0;
  return PYSplit_IsQuanpinPath(&pKernel->stSplit, (u8)(pKernel->stSplit.nNodeCount - 1)) ? 1 : 0;
}

u32 PYKernel_Input_HasPinyinNode(const _PY_KERNEL *pKernel) {
  return pKernel && PYSplit_HasPinyinNode(&pKernel->stSplit) ? 1 : 0;
}

/* ---- Candidates ---- */

void PYKernel_Cand_Reset(_PY_KERNEL *pKernel) {
  if (!pKernel) return;
  PYCandPri_ResetCand(&pKernel->stPri);
  pKernel->nShownPos = 0;
  if (PYKernel_Pte_ShownOpen(pKernel)) pKernel->nShownCount = 0;
}

// Asks the ranking for more items and records the new ones. nShownPos is the number of listed
// items already looked at, so repeated calls do not record an item twice: with totals of 9 and
// then 18, the second call looks at places 9 to 17.
u16 PYKernel_Cand_PrepareItems(_PY_KERNEL *pKernel, u16 n) {
  _PY_KERNEL *k = pKernel;
  if (!k) return 0;
  u16 given = PYCandPri_PrepareItems(&k->stPri, n);
  u16 total = PYCandPri_GetItemTotal(&k->stPri);
  if (PYKernel_Pte_ShownOpen(k)) {
    for (u16 i = k->nShownPos; i < total && k->nShownCount < PY_KERNEL_SHOWN_MAX; i++) {
      const _PY_CAND_PRI_ITEM *it = PYCandPri_GetItem(&k->stPri, i);
      // Recorded are items of pass 0 that carry the full flag; the others are passed over but
      // still counted as looked at.
      if (!it || it->nPass != 0 || !(PYCandPri_GetItemInfo(&k->stPri, i) & KQ_CAND_INFO_FULL)) continue;
      // A copy, so the record outlives the ranking's list, which later searches rebuild.
      k->aShown[k->nShownCount++] = *it;
    }
  }
  // Moves on even when nothing was recorded or the record is full, so items passed over once are
  // not taken up later.
  if (total > k->nShownPos) k->nShownPos = total;
  return given;
}

u16 PYKernel_Cand_GetItemTotal(const _PY_KERNEL *pKernel) {
  return pKernel ? PYCandPri_GetItemTotal(&pKernel->stPri) : 0;
}

u8 PYKernel_Cand_GetItemData(_PY_KERNEL *pKernel, u16 i, u16 *out, u8 max) {
  return pKernel ? PYCandPri_GetItemData(&pKernel->stPri, i, out, max) : 0;
}

u8 PYKernel_Cand_GetItemPhrase(_PY_KERNEL *pKernel, u16 i, u16 *out, u8 max) {
  return pKernel ? PYCandPri_GetItemPhrase(&pKernel->stPri, i, out, max) : 0;
}

u8 PYKernel_Cand_GetItemOrigin(_PY_KERNEL *pKernel, u16 i, u16 *out, u8 max) {
  return pKernel ? PYCandPri_GetItemOrigin(&pKernel->stPri, i, out, max) : 0;
}

u16 PYKernel_Cand_GetItemEncode(_PY_KERNEL *pKernel, u16 i, u16 *out, u32 max) {
  return pKernel ? PYCandPri_GetItemEncode(&pKernel->stPri, i, out, max) : 0;
}

u16 PYKernel_Cand_GetItemDisplay(_PY_KERNEL *pKernel, u16 i, u16 *out, u16 max) {
  return pKernel ? PYCandPri_GetItemDisplay(&pKernel->stPri, i, out, max) : 0;
}

u32 PYKernel_Cand_GetItemInfo(_PY_KERNEL *pKernel, u16 i) {
  return pKernel ? PYCandPri_GetItemInfo(&pKernel->stPri, i) : 0;
}

u8 PYKernel_Cand_GetItemMatchRange(_PY_KERNEL *pKernel, u16 i, _PY_CHAR_RANGE *pOverall,
                                   _PY_CHAR_RANGE *pRanges, u8 max) {
  return pKernel ? PYCandPri_GetItemMatchRange(&pKernel->stPri, i, pOverall, pRanges, max) : 0;
}

u32 PYKernel_Cand_SetFilter(_PY_KERNEL *pKernel, u32 filter) {
  if (!pKernel) return 0;
  u32 r = PYCandPri_SetFilter(&pKernel->stPri, filter);
  /* The list starts again: what is handed out now is recorded afresh. */
  pKernel->nShownPos = 0;
  // Asked after the filter has been set, so the filter now in force decides: going to a filter
  // keeps the record of the plain list, and returning to 0 starts it again.
  if (PYKernel_Pte_ShownOpen(pKernel)) pKernel->nShownCount = 0;
  return r;
}

u32 PYKernel_Cand_GetFilter(const _PY_KERNEL *pKernel) {
  return pKernel ? PYCandPri_GetFilter(&pKernel->stPri) : 0;
}

// The list is read from place 0 again afterwards, whether or not the deletion succeeded.
u32 PYKernel_Cand_DeleteItem(_PY_KERNEL *pKernel, u16 i) {
  if (!pKernel) return 0;
  u32 r = PYCandPri_DeleteItem(&pKernel->stPri, i);
  pKernel->nShownPos = 0;
  if (PYKernel_Pte_ShownOpen(pKernel)) pKernel->nShownCount = 0;
  return r;
}

u8 PYKernel_Cand_GetChaiziItemData(_PY_KERNEL *pKernel, u16 i, u16 *out, u8 max) {
  return pKernel ? PYCandPri_GetChaiziItemData(&pKernel->stPri, i, out, max) : 0;
}

u8 PYKernel_Cand_GetChaiziItemMatchRange(_PY_KERNEL *pKernel, u16 i, _PY_CHAR_RANGE *pOverall,
                                         _PY_CHAR_RANGE *pRanges, u8 max) {
  return pKernel ? PYCandPri_GetChaiziItemMatchRange(&pKernel->stPri, i, pOverall, pRanges, max) : 0;
}

// Gate of the four prefix calls and also their null check. With the option off each gives 0, so
// the prefix ids and ranges still pair up as two empty lists.
static bool PYKernel_Pte_KeepPrefix(const _PY_KERNEL *k) {
  return k && k->pOption && k->pOption->nKeepPrefix;
}

u8 PYKernel_Cand_GetPrefixPhrase(_PY_KERNEL *pKernel, u16 *out, u8 max) {
  return PYKernel_Pte_KeepPrefix(pKernel) ? PYCandPri_GetPrefixPhrase(&pKernel->stPri, out, max) : 0;
}

u8 PYKernel_Cand_GetPrefixDisplay(_PY_KERNEL *pKernel, u16 *out, u8 max) {
  return PYKernel_Pte_KeepPrefix(pKernel) ? PYCandPri_GetPrefixDisplay(&pKernel->stPri, out, max) : 0;
}

u8 PYKernel_Cand_GetPrefixData(_PY_KERNEL *pKernel, u16 *out, u8 max) {
  return PYKernel_Pte_KeepPrefix(pKernel) ? PYCandPri_GetPrefixData(&pKernel->stPri, out, max) : 0;
}

u8 PYKernel_Cand_GetPrefixMatchRange(_PY_KERNEL *pKernel, _PY_CHAR_RANGE *out, u8 max) {
  return PYKernel_Pte_KeepPrefix(pKernel) ? PYCandPri_GetPrefixMatchRange(&pKernel->stPri, out, max) : 0;
}

u16 PYKernel_Cand_GetShownTotal(const _PY_KERNEL *pKernel) { return pKernel ? pKernel->nShownCount : 0; }

// The pointer leads into the record itself: a restarted record overwrites the entry, so it should
// not be held across searches.
const _PY_CAND_PRI_ITEM *PYKernel_Cand_GetShownItem(const _PY_KERNEL *pKernel, u16 i) {
  return pKernel && i < pKernel->nShownCount ? &pKernel->aShown[i] : nullptr;
}

/* ---- Composition ---- */

#define PY_KERNEL_IDS_MAX (2u * PY_CANDPRI_TEXT_MAX) /* kept prefix and the candidate's own */
#define PY_KERNEL_SPAN_MAX 256u

/* One shown piece: composition position, first key and keys shown. */
struct _PY_KERNEL_SPAN {
  u8 nPos;
  u8 nKey;
  // Serves as the piece's width in positions too, since SetCompCaret counts one position per key.
  u8 nKeys;
};

// Working state of one build, held on the stack of the call that needs it. Nothing of it is kept
// between GetCompString and SetCompCaret; each builds its own.
struct _PY_KERNEL_COMP {
  u16 aText[PY_KERNEL_COMP_MAX];
  u32 nLength;
  u32 nCaret;
  // Needed because position 0 is a valid caret: later stages place the caret only while this is
  // false.
  bool bCaretSet;
  _KQ_COMP_SEGMENTS stSeg;
  _PY_KERNEL_SPAN aSpan[PY_KERNEL_SPAN_MAX];
  u32 nSpanCount;
};

static void PYKernel_Pte_Put(_PY_KERNEL_COMP *c, u16 unit) {
  // Units past the cut are dropped and nLength stays there, so whatever follows gets the cut
  // itself as its position.
  if (c->nLength < PY_KERNEL_COMP_MAX) c->aText[c->nLength++] = unit;
}

static void PYKernel_Pte_Span(_PY_KERNEL_COMP *c, u8 key, u32 keys) {
  // The position is the current output length, so a span has to be recorded after the separator
  // and before the piece's own text.
  if (c->nSpanCount < PY_KERNEL_SPAN_MAX)
    c->aSpan[c->nSpanCount++] = {(u8)c->nLength, key, (u8)(keys > 255 ? 255 : keys)};
}

/* The caret of a piece that shows keys [from, end) starting at the current
** output: set when the key caret lies inside (from, end]. */
static void PYKernel_Pte_MapCaret(_PY_KERNEL_COMP *c, u8 caret, u32 from, u32 end) {
  // The lower bound is exclusive, so a caret between two pieces belongs to the end of the first,
  // before the "'". For "ni'hao" with ranges [0,2) and [2,5), caret 2 maps to position 2 in the
  // first piece, and caret 3 maps to 3 + (3 - 2) = 4 in the second.
  if (caret > from && caret <= end) {
    u32 p = c->nLength + (caret - from);
    c->nCaret = p < PY_KERNEL_COMP_MAX ? p : PY_KERNEL_COMP_MAX;
    c->bCaretSet = true;
  }
}

static void PYKernel_Pte_PutKeys(const _PY_KERNEL *k, _PY_KERNEL_COMP *c, u32 from, u32 end) {
  for (u32 q = from; q < end && q < k->nKeyCount; q++) PYKernel_Pte_Put(c, k->pKeys[q]);
}

/* "'" in front of a piece: not between two letters, not at the start or
** after a "'", not at the end of the keys, and not where the user typed
** one. */
static void PYKernel_Pte_Separator(const _PY_KERNEL *k, _PY_KERNEL_COMP *c, u32 separators, bool letters,
                                   u32 kp) {
  // The empty test stands before the look at the last unit, which would otherwise index before the
  // text. kp is the first key of the piece about to be shown.
  if (!separators || letters || c->nLength == 0 || c->aText[c->nLength - 1] == '\'' || kp >= k->nKeyCount ||
      k->pKeys[kp] == '\'')
    return;
  PYKernel_Pte_Put(c, '\'');
}

// Counts up to the terminating zero or the array's end, so a text that fills the array needs no
// zero.
static u32 PYKernel_Pte_SyllableLetters(const _PY_METHOD_AUX_FIXED_ITEM *s) {
  u32 n = 0;
  while (n < PY_SPLIT_FIXED_TEXT_MAX && s->szText[n]) n++;
  return n;
}

// The syllable must start exactly at the key and hold at least one key; the first match is taken.
static const _PY_METHOD_AUX_FIXED_ITEM *PYKernel_Pte_SyllableAt(const _PY_KERNEL *k, u32 key) {
  for (u32 s = 0; s < k->nSyllableCount; s++)
    if (k->pSyllables[s].nFirstKey == key && k->pSyllables[s].nKeyCount) return &k->pSyllables[s];
  return nullptr;
}

/* The candidate's encode ids and syllable ranges, kept prefix first; the
** overall end key. 0 ids when they do not pair up. */
static u32 PYKernel_Pte_Ranges(_PY_KERNEL *k, u16 i, u16 *ids, _PY_CHAR_RANGE *ranges, u32 *pEnd) {
  // Fills two parallel arrays: ids[j] is the reading shown over ranges[j]. Both need room for
  // PY_KERNEL_IDS_MAX entries, one PY_CANDPRI_TEXT_MAX share for the prefix and one for the
  // candidate. *pEnd is written only when the candidate's own counts agree.
  u32 info = PYCandPri_GetItemInfo(&k->stPri, i);
  if (!PYCandPri_GetItem(&k->stPri, i)) return 0;
  u32 n = PYKernel_Cand_GetPrefixData(k, ids, PY_CANDPRI_TEXT_MAX);
  u32 r = PYKernel_Cand_GetPrefixMatchRange(k, ranges, PY_CANDPRI_TEXT_MAX);
  if (n != r) return 0;
  // The start value makes the end key the conversion start if the range call leaves it untouched.
  _PY_CHAR_RANGE overall = {k->nStart, 0};
  u32 own, ownRanges;
  // Such items have their own data and range calls; ids and ranges must come from the same pair,
  // or their counts would not match.
  if (info & KQ_CAND_INFO_CHAIZI) {
    own = PYCandPri_GetChaiziItemData(&k->stPri, i, ids + n, PY_CANDPRI_TEXT_MAX);
    ownRanges = PYCandPri_GetChaiziItemMatchRange(&k->stPri, i, &overall, ranges + r, PY_CANDPRI_TEXT_MAX);
  } else {
    own = PYCandPri_GetItemData(&k->stPri, i, ids + n, PY_CANDPRI_TEXT_MAX);
    ownRanges = PYCandPri_GetItemMatchRange(&k->stPri, i, &overall, ranges + r, PY_CANDPRI_TEXT_MAX);
  }
  if (own != ownRanges) return 0;
  *pEnd = (u32)overall.nFirstKey + overall.nKeyCount;
  if (*pEnd > k->nKeyCount) *pEnd = k->nKeyCount;
  return n + own;
}

/* Digit scheme: a range shows its letter, its chosen syllable or the
** spelling of its reading over its keys, padded with "'" to its keys. */
static void PYKernel_Pte_DigitRange(_PY_KERNEL *k, _PY_KERNEL_COMP *c, u16 id, u32 start, u32 end, u32 *pKp) {
  // kp advances by one for each unit written, so that the padding at the end knows how many keys
  // are still uncovered.
  u32 kp = *pKp;
  const _PY_ENCODE_HANDLE *h = &k->stPinyin.stEncode;
  const _PY_METHOD_AUX_FIXED_ITEM *s = PYKernel_Pte_SyllableAt(k, start);
  if (PYEncode_IsAlpha(h, id)) {
    u16 ch = 0;
    // If no letter comes back, kp stays and the padding fills the range.
    if (PYPinyin_GetUnicodeString(&k->stPinyin, &id, 1, &ch, 1) == 1) {
      PYKernel_Pte_Put(c, ch);
      kp++;
    }
  } else if (s) {
    // A syllable the user chose is shown in its own spelling, ahead of the candidate's reading.
    u32 n = PYKernel_Pte_SyllableLetters(s);
    for (u32 q = 0; q < n; q++) PYKernel_Pte_Put(c, s->szText[q]);
    kp += n;
  } else {
    u16 buf[PY_CANDAUX_TEXT_MAX];
    _PY_CHAR_RANGE range = {(u8)start, (u8)(end - start)};
    u16 pinyinId = PYEncode_GetPinyinIdByEncodeId(h, id);
    u8 n = pinyinId == PY_ENCODE_NONE ? 0 : PYCandAux_GetSplitNodeString(&k->stAux, pinyinId, range, buf, 8);
    if (n) {
      for (u32 q = 0; q < n; q++) PYKernel_Pte_Put(c, buf[q]);
      kp += n;
    } else {
      // Without a spelling the keys themselves are shown, which leaves nothing to pad.
      PYKernel_Pte_PutKeys(k, c, kp, end);
      kp = end;
    }
  }
  // Keeps one unit per key, which the spans and the caret mapping count on: keys 2 to 4 (end 5)
  // spelt with two units leave kp at 4 and get one "'". A longer spelling is not cut; the next
  // range still starts at end.
  for (; kp < end; kp++) PYKernel_Pte_Put(c, '\'');
  *pKp = end;
}

/* Builds the composition of candidate i; false for an empty one. forCaret
** lays the rest out by nPlatformMode alone, as SetCompCaret does.
**   - ids and ranges (kept prefix first) must pair up;
**   - the selected segments' text; the caret when it lies before the
**     first range;
**   - keys between the converted end and the first range, as typed;
**   - each range: its keys (digit scheme: a spelling), "'" between;
**   - the rest of a chosen syllable the candidate ends inside;
**   - chosen syllables behind the candidate;
**   - the remaining keys, as typed or by default spellings.
** The caret is a key caret below the converted end taken as that end. */
static bool PYKernel_Pte_BuildComp(_PY_KERNEL *k, u16 i, u32 separators, bool forCaret, _PY_KERNEL_COMP *c) {
  memset(&c->stSeg, 0, sizeof c->stSeg);
  // The text and span arrays are not cleared; entries beyond these counts are meaningless.
  c->nLength = c->nCaret = c->nSpanCount = 0;
  c->bCaretSet = false;
  u16 ids[PY_KERNEL_IDS_MAX];
  _PY_CHAR_RANGE ranges[PY_KERNEL_IDS_MAX];
  u32 overallEnd = 0;
  /* The ranges of the candidate's phrase. */
  u32 n = PYKernel_Pte_Ranges(k, i, ids, ranges, &overallEnd);
  if (n == 0 || !k->pKeys) return false;
  const u32 F = k->nStart, count = k->nKeyCount;
  const u8 caret = k->nCaret < F ? (u8)F : k->nCaret;
  // End key of the last chosen syllable, so syllables must come in key order. It stays 0 when none
  // is chosen, and then no range below can contain it.
  u32 A = 0;
  if (k->nSyllableCount) {
    const _PY_METHOD_AUX_FIXED_ITEM *s = &k->pSyllables[k->nSyllableCount - 1];
    A = (u32)s->nFirstKey + s->nKeyCount;
    if (A > count) A = count;
  }
  /* The selected segments. */
  for (u32 s = 0; s < k->nSegmentCount; s++) {
    const _PY_METHOD_FIXED_ITEM *seg = &k->pSegments[s];
    u32 len = seg->nLength > PY_KERNEL_SEGMENT_MAX ? PY_KERNEL_SEGMENT_MAX : seg->nLength;
    for (u32 q = 0; q < len; q++) PYKernel_Pte_Put(c, seg->aPhrase[q]);
  }
  const u32 L0 = c->nLength;
  c->stSeg.stConverted = {0, (u8)L0};
  c->stSeg.stChosen.nStart = c->stSeg.stCandidate.nStart = (u8)L0;
  u32 chosenEnd = L0;
  // A range may start before the conversion start; those keys are already represented by the
  // selected segments' text and must not be shown twice.
  u32 first = ranges[0].nFirstKey < F ? F : ranges[0].nFirstKey;
  if (first > count) first = count;
  // Handles the caret at the converted end as well, which MapCaret leaves out because of its
  // exclusive lower bound. With F 4, first 6, caret 5 and two units of selected text, the caret
  // lands at 3.
  if (caret <= first) {
    c->nCaret = L0 + (caret - F) < PY_KERNEL_COMP_MAX ? L0 + (caret - F) : PY_KERNEL_COMP_MAX;
    c->bCaretSet = true;
  }
  /* The keys before the phrase. */
  PYKernel_Pte_Span(c, (u8)F, first - F);
  // The span recorded just before exists even when there are no such keys; it lets position L0 map
  // back to key F.
  PYKernel_Pte_PutKeys(k, c, F, first);
  // From here on kp is the first key not yet shown. Every later piece starts there and moves it to
  // its own end, so the keys are laid out once and in order.
  u32 kp = first;
  /* The phrase's syllables. */
  const _PY_ENCODE_HANDLE *h = &k->stPinyin.stEncode;
  // With this scheme the typed keys are digits, so the ranges show spellings instead.
  bool digits = k->stSplit.nSchemeId == PY_SCHEME_NINE_KEY;
  bool shown = false;
  for (u32 j = 0; j < n; j++) {
    // A range without keys shows nothing and gets no separator.
    if (ranges[j].nKeyCount == 0) continue;
    u32 start = ranges[j].nFirstKey;
    // A piece runs up to the next range's start, not to its own last key, so keys between two
    // syllables, such as a typed "'", appear with the first one: ranges at 0 and 3 show keys 0 to
    // 2 even when the first covers two.
    u32 end = j + 1 < n ? ranges[j + 1].nFirstKey : overallEnd;
    if (end > count) end = count;
    // These steps give kp <= start <= end even for overlapping ranges, so the unsigned differences
    // below cannot wrap.
    if (start < kp) start = kp;
    if (end < start) end = start;
    if (shown) {
      // Neighbouring letters belong to one run of typed text and stay undivided.
      bool letters = j > 0 && PYEncode_IsAlpha(h, ids[j - 1]) && PYEncode_IsAlpha(h, ids[j]);
      PYKernel_Pte_Separator(k, c, separators, letters, kp);
    }
    shown = true;
    // The caret, the end of the chosen part and the span are all computed from the current output
    // length, so they come after the separator and before the keys.
    PYKernel_Pte_MapCaret(c, caret, kp, end);
    // The last chosen syllable ends inside this range, so the chosen region ends as many units
    // into the piece as there are keys from kp to A.
    if (A > start && A <= end) chosenEnd = c->nLength + (A - kp);
    PYKernel_Pte_Span(c, (u8)kp, end - kp);
    // An id of 0 is not looked up; its keys are shown as typed.
    if (digits && ids[j] != 0) {
      PYKernel_Pte_DigitRange(k, c, ids[j], start, end, &kp);
    } else {
      PYKernel_Pte_PutKeys(k, c, kp, end);
      kp = end;
    }
  }
  /* The candidate's region, and the syllables chosen inside it. */
  c->stSeg.stCandidate.nLength = (u8)(c->nLength - L0);
  for (u32 s = 0; s < k->nSyllableCount; s++) {
    const _PY_METHOD_AUX_FIXED_ITEM *sy = &k->pSyllables[s];
    u32 sEnd = (u32)sy->nFirstKey + sy->nKeyCount;
    if (sEnd > count) sEnd = count;
    // The candidate stopped in the middle of this syllable. Its missing letters are added behind
    // the candidate's region but inside the chosen one: for "hao" on keys 2 to 4 with kp 4, q
    // starts at 2, "o" is written and kp becomes 5.
    if (kp > sy->nFirstKey && kp < sEnd) {
      u32 letters = PYKernel_Pte_SyllableLetters(sy);
      for (u32 q = kp - sy->nFirstKey; q < letters && kp < sEnd; q++, kp++)
        PYKernel_Pte_Put(c, sy->szText[q]);
      chosenEnd = c->nLength;
    }
  }
  /* The syllables chosen after it. */
  for (u32 s = 0; s < k->nSyllableCount; s++) {
    const _PY_METHOD_AUX_FIXED_ITEM *sy = &k->pSyllables[s];
    // Syllables that start before kp are already shown, by the candidate or the step above. As kp
    // only grows, this loop also relies on key order.
    if (sy->nFirstKey < kp || sy->nFirstKey >= count || sy->nKeyCount == 0) continue;
    u32 sEnd = (u32)sy->nFirstKey + sy->nKeyCount;
    if (sEnd > count) sEnd = count;
    // Keys between kp and the syllable belong to no choice, so they form a piece of their own, as
    // typed.
    if (sy->nFirstKey > kp) {
      PYKernel_Pte_Separator(k, c, separators, false, kp);
      PYKernel_Pte_MapCaret(c, caret, kp, sy->nFirstKey);
      PYKernel_Pte_Span(c, (u8)kp, sy->nFirstKey - kp);
      PYKernel_Pte_PutKeys(k, c, kp, sy->nFirstKey);
      kp = sy->nFirstKey;
    }
    PYKernel_Pte_Separator(k, c, separators, false, kp);
    PYKernel_Pte_MapCaret(c, caret, kp, sEnd);
    PYKernel_Pte_Span(c, (u8)kp, sEnd - kp);
    u32 letters = PYKernel_Pte_SyllableLetters(sy);
    // A spelling shorter than its keys is padded with "'", so the pieces after it still start
    // where their keys do.
    u32 keys = sEnd - kp;
    for (u32 q = 0; q < letters; q++) PYKernel_Pte_Put(c, sy->szText[q]);
    for (u32 q = letters; q < keys; q++) PYKernel_Pte_Put(c, '\'');
    kp = sEnd;
    chosenEnd = c->nLength;
  }
  // Counted from L0, like the candidate's region, so the two overlap. It is 0 when no syllable is
  // chosen, because chosenEnd then still equals L0.
  c->stSeg.stChosen.nLength = (u8)(chosenEnd > L0 ? chosenEnd - L0 : 0);
  /* The remaining keys. */
  c->stSeg.stRemain.nStart = (u8)c->nLength;
  const _KQ_ENGINE_OPTION *o = k->pOption;
  bool asTyped = !o->nPlatformMode || (!forCaret && k->nLettersMode);
  if (kp < count && asTyped) {
    PYKernel_Pte_Separator(k, c, separators, false, kp);
    // Reached when no earlier piece held the caret. Here the keys stand one to one: kp 5, caret 7
    // and 8 units written give position 10.
    if (!c->bCaretSet && caret >= kp) {
      c->nCaret = c->nLength + (caret - kp);
      if (c->nCaret > PY_KERNEL_COMP_MAX) c->nCaret = PY_KERNEL_COMP_MAX;
      c->bCaretSet = true;
    }
    PYKernel_Pte_Span(c, (u8)kp, count - kp);
    PYKernel_Pte_PutKeys(k, c, kp, count);
    kp = count;
  }
  while (kp < count) {
    u16 buf[PY_CANDAUX_TEXT_MAX];
    _PY_CHAR_RANGE range = {(u8)kp, 1};
    // The range goes in as one key at kp and comes back with the number of keys the spelling
    // stands for.
    u8 m = PYCandAux_GetDefSplitNodeString(&k->stAux, (u8)kp, &range, buf, 8);
    u32 keys = range.nKeyCount;
    // Where no spelling exists, the typed key becomes a piece by itself.
    if (m == 0) {
      buf[0] = k->pKeys[kp];
      m = 1;
      keys = 1;
    }
    // Each round must take at least one key, or the loop would not end.
    if (keys == 0) keys = 1;
    if (kp + keys > count) keys = count - kp;
    // The spelling is cut to its keys and a shorter one is padded below, so this piece is exactly
    // as wide as its span says.
    if (m > keys) m = (u8)keys;
    PYKernel_Pte_Separator(k, c, separators, false, kp);
    // MapCaret excludes a caret at the piece's first key, so that case is placed here if no
    // earlier piece has taken it.
    if (!c->bCaretSet && caret == kp) {
      c->nCaret = c->nLength;
      c->bCaretSet = true;
    }
    PYKernel_Pte_MapCaret(c, caret, kp, kp + keys);
    PYKernel_Pte_Span(c, (u8)kp, keys);
    for (u32 q = 0; q < m; q++) PYKernel_Pte_Put(c, buf[q]);
    for (u32 q = m; q < keys; q++) PYKernel_Pte_Put(c, '\'');
    kp += keys;
  }
  c->stSeg.stRemain.nLength = (u8)(c->nLength - c->stSeg.stRemain.nStart);
  // The caret was computed from key counts; this keeps it within the text actually written.
  if (c->nCaret > c->nLength) c->nCaret = c->nLength;
  return true;
}

// Returns the units written, without a terminating zero, or the full length when no buffer is
// given. Caret and segments describe the whole composition even if max cuts the copy. They are
// zeroed first, so an empty result leaves no old values with the caller.
u8 PYKernel_Cand_GetCompString(_PY_KERNEL *pKernel, u16 i, u16 *out, u8 max, u8 *pCaret,
                               _KQ_COMP_SEGMENTS *pSegments, u32 separators) {
  if (pCaret) *pCaret = 0;
  if (pSegments) memset(pSegments, 0, sizeof *pSegments);
  if (!pKernel) return 0;
  _PY_KERNEL_COMP c;
  if (!PYKernel_Pte_BuildComp(pKernel, i, separators, false, &c)) return 0;
  /* Copy what fits the caller's maximum; without a buffer, the length. */
  u32 n = c.nLength;
  if (out && max) {
    if (n > max) n = max;
    memcpy(out, c.aText, (size_t)n * 2);
  }
  if (pCaret) *pCaret = (u8)c.nCaret;
  if (pSegments) *pSegments = c.stSeg;
  return (u8)n;
}

// Translates a position into a key and returns it; the stored caret is not moved, so the caller
// has to search again with the new one. The layout is built with separators, so the position must
// refer to a string shown with them.
u8 PYKernel_Cand_SetCompCaret(_PY_KERNEL *pKernel, u16 i, u8 position) {
  if (!pKernel) return PY_KERNEL_CARET_NONE;
  _PY_KERNEL_COMP c;
  if (!PYKernel_Pte_BuildComp(pKernel, i, 1, true, &c)) return PY_KERNEL_CARET_NONE;
  for (u32 s = 0; s < c.nSpanCount; s++) {
    const _PY_KERNEL_SPAN *sp = &c.aSpan[s];
    // Both ends count and the first match wins. In "ni'hao" position 2 falls to the first piece
    // and 3 to the second, and both give key 2, so either side of the "'" is the same place. A
    // position inside the selected segments' text lies before the first span and finds none.
    if (position >= sp->nPos && position <= (u32)sp->nPos + sp->nKeys) {
      u32 key = (u32)sp->nKey + (position - sp->nPos);
      return key < PY_KERNEL_CARET_NONE ? (u8)key : PY_KERNEL_CARET_NONE;
    }
  }
  return PY_KERNEL_CARET_NONE;
}

/* ---- Syllable list ---- */

u32 PYKernel_Aux_Search(_PY_KERNEL *pKernel, u8 start, u32 lettersMode) {
  return pKernel ? PYCandAux_Search(&pKernel->stAux, start, lettersMode) : 0;
}

u16 PYKernel_Aux_GetItemTotal(const _PY_KERNEL *pKernel) {
  return pKernel ? PYCandAux_GetItemTotal(&pKernel->stAux) : 0;
}

u16 PYKernel_Aux_GetItemString(const _PY_KERNEL *pKernel, u16 i, u16 *out, u16 max) {
  return pKernel ? PYCandAux_GetItemString(&pKernel->stAux, i, out, max) : 0;
}

u32 PYKernel_Aux_GetFixedItem(const _PY_KERNEL *pKernel, u16 i, _PY_SPLIT_FIXED_ITEM *pItem) {
  return pKernel ? PYCandAux_GetFixedItem(&pKernel->stAux, i, pItem) : 0;
}

u8 PYKernel_Aux_GetDefSplitNodeString(const _PY_KERNEL *pKernel, u8 key, _PY_CHAR_RANGE *pRange, u16 *out,
                                      u8 max) {
  return pKernel ? PYCandAux_GetDefSplitNodeString(&pKernel->stAux, key, pRange, out, max) : 0;
}

u8 PYKernel_Aux_GetSplitNodeString(const _PY_KERNEL *pKernel, u16 pinyinId, _PY_CHAR_RANGE range, u16 *out,
                                   u8 max) {
  return pKernel ? PYCandAux_GetSplitNodeString(&pKernel->stAux, pinyinId, range, out, max) : 0;
}

/* ---- Learning and the user dictionary ---- */

static _PY_DICT_STATE *PYKernel_Pte_User(const _PY_KERNEL *k) {
  const _PY_CAND_SEARCH_CONTEXT *s = &k->stSearch;
  // A slot outside the list means there is no user dictionary; the callers then learn nothing.
  if (s->nUserSlot >= s->nListCount || !s->pList) return nullptr;
  _PY_DICT_STATE *st = s->pList[s->nUserSlot].pState;
  return PYDict_IsValidDict(st) ? st : nullptr;
}

static u32 PYKernel_Pte_Sat(u64 v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)v; }

/* A quarter of the way from w to the top; one above when that is the top
** itself. The top is never below w: a stale stored top would otherwise
** wrap the difference. */
static u32 PYKernel_Pte_Quarter(u32 w, u32 top) {
  // With a top of 200, weight 100 becomes 125 and weight 200 becomes 201. The sum is taken in 64
  // bits and saturated, so a weight at the u32 maximum stays there.
  if (top < w) top = w;
  u64 v = (u64)w + (top - w) / 4u;
  if (v == top) v++;
  return PYKernel_Pte_Sat(v);
}

/* S: the shown user phrases, heaviest first, ties in shown order. */
static void PYKernel_Pte_CollectShownUser(_PY_KERNEL *k, _PY_DICT_STATE *user) {
  // The entries point at the phrase data inside the dictionary, so the list is collected anew for
  // each added phrase instead of being reused.
  k->nShownUserCount = 0;
  const u32 *top = PYDict_GetFixedBlock(user, PY_BLOCK_MAX_WEIGHT, nullptr);
  k->nShownUserTop = top ? top[0] : 0;
  for (u32 i = 0; i < k->nShownCount; i++) {
    const _PY_CAND_PRI_ITEM *it = &k->aShown[i];
    if (it->nSlot != k->stSearch.nUserSlot) continue;
    _PY_PHRASE_REF ref = {it->nRef, it->nSlot};
    const u16 *data = PYCandSearch_GetPhraseDataPtr(&k->stSearch, &ref);
    u8 len = PYCandSearch_GetPhraseLen(&k->stSearch, &ref);
    if (!data || len == 0) continue;
    _PY_KERNEL_SHOWN_USER e = {PYCandSearch_GetUserWeight(&k->stSearch, &ref), data, len};
    u32 at = k->nShownUserCount;
    // Insertion from the back. The strict comparison stops at an equal weight, which keeps ties in
    // shown order: weights 5, 9, 5 become 9, 5, 5 with the two fives unswapped.
    while (at > 0 && k->aShownUser[at - 1].nWeight < e.nWeight) {
      k->aShownUser[at] = k->aShownUser[at - 1];
      at--;
    }
    k->aShownUser[at] = e;
    k->nShownUserCount++;
  }
  // The dictionary's stored top may lag behind a phrase that is shown; the larger of the two is
  // used.
  if (k->nShownUserCount && k->aShownUser[0].nWeight > k->nShownUserTop)
    k->nShownUserTop = k->aShownUser[0].nWeight;
}

u32 PYKernel_CalcUserPhraseWeight(const _PY_KERNEL *pKernel, u16 from, u16 to) {
  // Works on the list of the last collection, with places counted among the shown user phrases and
  // not among all candidates.
  if (!pKernel || pKernel->nShownUserCount == 0) return PY_KERNEL_WEIGHT_EMPTY;
  const _PY_KERNEL_SHOWN_USER *S = pKernel->aShownUser;
  u32 n = pKernel->nShownUserCount;
  /* A phrase that was not shown (from = none) counts as past the end, so a
  ** new phrase aims at its target place instead of at place 0. */
  if (from != PY_KERNEL_PLACE_NONE && to > from) to = from ? (u16)(from - 1) : 0;
  // For a shown phrase the target is now at or before its own place, since a selection must not
  // move it down: from 3 to 5 became 2. Equality is left for a phrase staying where it is, which
  // gains weight through Quarter.
  bool fromIn = from != PY_KERNEL_PLACE_NONE && from < n;
  if (fromIn && to == from) return PYKernel_Pte_Quarter(S[from].nWeight, pKernel->nShownUserTop);
  // One more than the phrase at the target place puts the new one directly ahead of it: with
  // weights 90, 70, 50, target 1 gives 71.
  if (to < n) return PYKernel_Pte_Sat((u64)S[to].nWeight + 1);
  // The target lies behind the list, so the phrase goes one below the last entry, or to 0 when
  // that is already 0.
  u32 last = S[n - 1].nWeight;
  return last ? last - 1 : 0;
}

static bool PYKernel_Pte_SameIds(const _PY_KERNEL_SHOWN_USER *e, const u16 *ids, u8 length) {
  return e->nLength == length && memcmp(e->pData, ids, (size_t)length * 2) == 0;
}

static u32 PYKernel_Pte_TargetWeight(const _PY_KERNEL *k, u16 hint) {
  const _PY_KERNEL_SHOWN_USER *S = k->aShownUser;
  u32 n = k->nShownUserCount;
  // There is nothing to compare with, so a fixed starting weight is used.
  if (n == 0) return PY_KERNEL_WEIGHT_FIRST;
  if (n > hint) return PYKernel_Pte_Sat((u64)S[hint].nWeight + 1);
  u32 w0 = S[n - 1].nWeight;
  // Behind the last entry, the weight drops clearly when there is room and slightly when there is
  // not: 250 gives 150, 150 gives 100, 80 gives 79 and 0 stays 0.
  if (w0 >= 200) return w0 - 100;
  if (w0 > 100) return 100;
  return w0 ? w0 - 1 : 0;
}

// Weight for a selection without a stated place: the better the phrase already stands, the smaller
// its step forward. The page size, held between 1 and 10, sets how far it may jump.
static u32 PYKernel_Pte_AutoWeight(const _PY_KERNEL *k, const u16 *ids, u8 length) {
  const _PY_KERNEL_SHOWN_USER *S = k->aShownUser;
  u32 n = k->nShownUserCount;
  u32 P = k->pOption->nPageSize;
  if (P < 1) P = 1;
  if (P > 10) P = 10;
  u32 found = PY_KERNEL_PLACE_NONE;
  for (u32 i = 0; i < n; i++)
    if (PYKernel_Pte_SameIds(&S[i], ids, length)) found = i;
  if (found == PY_KERNEL_PLACE_NONE)
    return PYKernel_CalcUserPhraseWeight(k, PY_KERNEL_PLACE_NONE, (u16)(P - 1));
  // The first phrase has no one to pass, so it moves toward the heaviest weight in the dictionary.
  if (found == 0) return PYKernel_Pte_Quarter(S[0].nWeight, k->nShownUserTop);
  if (found == 1) {
    /* The second place passes the first only on the second selection. */
    i64 w0 = S[0].nWeight, w1 = S[1].nWeight;
    // With weights 100 and 60 the first selection gives 99, still second; the next finds 99 and
    // gives 102, which passes the first. Signed 64-bit values keep w0 - 1 from wrapping when w0 is
    // 0.
    if (w1 < w0 - 1) return (u32)(w0 - 1);
    if (w1 > w0) return PYKernel_Pte_Sat((u64)w1 + 1);
    return PYKernel_Pte_Sat((u64)w0 + 2);
  }
  // With a page size of 5, place 4 aims at 3, place 7 at 3, and place 10 or later at 9, the end of
  // the second page. From place 2 on, the target is smaller than the current place, so the phrase
  // moves forward.
  u32 t;
  if (found < P)
    t = 3 * found / 4;
  else if (found < 2 * P)
    t = found / 2;
  else
    t = 2 * P - 1;
  return PYKernel_CalcUserPhraseWeight(k, (u16)found, (u16)t);
}

// hint is either the wanted place among the shown user phrases or PY_KERNEL_HINT_AUTO for the
// selection rule. The list must be collected before the weight is computed, because both rules
// read it.
u32 PYKernel_AddPhraseByPhraseData(_PY_KERNEL *pKernel, const u16 *ids, u8 length, u16 hint) {
  if (!pKernel || !ids || length == 0) return PY_KERNEL_PHRASE_NONE;
  _PY_DICT_STATE *user = PYKernel_Pte_User(pKernel);
  if (!user) return PY_KERNEL_PHRASE_NONE;
  PYKernel_Pte_CollectShownUser(pKernel, user);
  u32 w = hint == PY_KERNEL_HINT_AUTO ? PYKernel_Pte_AutoWeight(pKernel, ids, length)
                                      : PYKernel_Pte_TargetWeight(pKernel, hint);
  return PYCandSearch_InsertByEncode(&pKernel->stSearch, 0, ids, length, w);
}

u32 PYKernel_AddPhrase(_PY_KERNEL *pKernel, const u16 *text, u8 length, const u16 *pinyin, u32 pinyinLength) {
  if (!pKernel || !text || !pinyin || length == 0 || length > PY_CANDPRI_TEXT_MAX || pinyinLength == 0 ||
      pinyinLength > 0xFFFFu)
    return PY_KERNEL_PHRASE_NONE;
  _PY_DICT_STATE *user = PYKernel_Pte_User(pKernel);
  // A phrase longer than the dictionary's length classes has no class to go into, so it is refused
  // before its reading is converted.
  if (!user || length > PYDict_GetClassCount(user)) return PY_KERNEL_PHRASE_NONE;
  u16 ids[PY_CANDPRI_TEXT_MAX];
  u8 n = PYPinyin_GetEncodeString(&pKernel->stPinyin, ids, PY_CANDPRI_TEXT_MAX, text, length, pinyin,
                                  (u16)pinyinLength, '\'');
  // One id per text unit is required; a reading with too few or too many syllables adds nothing.
  if (n != length) return PY_KERNEL_PHRASE_NONE;
  return PYKernel_AddPhraseByPhraseData(pKernel, ids, n, PY_KERNEL_HINT_AUTO);
}

u32 PYKernel_RollbackPhraseAdd(_PY_KERNEL *pKernel) {
  return pKernel ? PYCandSearch_RollbackLastInsert(&pKernel->stSearch) : 0;
}

u32 PYKernel_IsUsrPhrase(_PY_KERNEL *pKernel, const u16 *ids, u8 length) {
  if (!pKernel || !ids || length == 0) return 0;
  // An entry can still be found by its ids while marked as deleted, so both questions are asked.
  // FindUsrPhraseId below reports the id without the second one.
  if (PYCandSearch_FindUsrPhraseId(&pKernel->stSearch, ids, length) == PY_PHRASE_ID_NONE) return 0;
  return PYCandSearch_IsPhraseDeletedByEncode(&pKernel->stSearch, ids, length) ? 0 : 1;
}

u32 PYKernel_FindUsrPhraseId(_PY_KERNEL *pKernel, const u16 *ids, u8 length) {
  if (!pKernel || !ids || length == 0) return PY_KERNEL_PHRASE_NONE;
  return PYCandSearch_FindUsrPhraseId(&pKernel->stSearch, ids, length);
}

u32 PYKernel_AddContextPhrase(_PY_KERNEL *pKernel, u32 previousId, u32 id) {
  return pKernel ? PYCandSearch_AddContextPhrase(&pKernel->stSearch, previousId, id) : 0;
}

u32 PYKernel_DelPhrase(_PY_KERNEL *pKernel, const u16 *text, u32 length, const u16 *pinyin,
                       u32 pinyinLength) {
  if (!pKernel) return 0;
  u32 r = 0;
  // The lengths are checked before they are narrowed to u8 and u16, so a long input is refused
  // instead of being shortened.
  if (text && pinyin && length && length <= 0xFFu && pinyinLength && pinyinLength <= 0xFFFFu)
    r = PYCandSearch_Delete(&pKernel->stSearch, text, (u8)length, pinyin, (u16)pinyinLength);
  // Ranks the stored input again even when nothing was deleted, so the segments and context given
  // to the last search must still be valid.
  PYKernel_Pte_Rank(pKernel);
  return r;
}

/* Slots of listed and shown items refer to the old list: start over. */
static void PYKernel_Pte_DictChanged(_PY_KERNEL *k) {
  // The reset alone keeps the record, so its count is cleared separately here.
  PYKernel_Input_Reset(k);
  k->nShownCount = 0;
}

u32 PYKernel_UpdateSystemDict(_PY_KERNEL *pKernel) {
  return pKernel ? PYCandSearch_ReadSystemDict(&pKernel->stSearch) : 0;
}

u32 PYKernel_UpdateFixedDict(_PY_KERNEL *pKernel) {
  if (!pKernel) return 0;
  u32 r = PYCandSearch_UpdateFixedDict(&pKernel->stSearch);
  // Done whatever the update returned, since the list may have changed either way; the caller has
  // to search again to get candidates.
  PYKernel_Pte_DictChanged(pKernel);
  return r;
}

u32 PYKernel_UpdateUserDict(_PY_KERNEL *pKernel) {
  if (!pKernel) return 0;
  u32 r = PYCandSearch_UpdateUserDict(&pKernel->stSearch);
  PYKernel_Pte_DictChanged(pKernel);
  return r;
}
