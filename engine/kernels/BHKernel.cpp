/*
** Stroke kernel: one stroke input. See BHKernel.h for what it keeps and
** how segments, selections and component levels relate.
*/
#include "BHKernel.h"

#include <stdint.h>
#include <string.h>

#include "KQText.h"

/* The composition's glyphs for the keys "1".."6". */
static const u16 kBHKernelGlyph[6] = {0x4E00, 0x4E28, 0x4E3F, 0x4E36, 0x4E5B, 0x2A};

// BHKernel_Aux_SelItem writes it into the levels below a pick, and
// BHKernel_Pte_DropTrailingPlaceholders later recognises it by its radical id.
static const _BH_COMPONENT_ITEM kBHKernelPlaceholder = {BH_RADICAL_NONE, BH_RADICAL_NONE, 0, 0, 0};

/* ---- Lifecycle ---- */

u32 BHKernel_GetInstanceSize(u32) { return (u32)((sizeof(_BH_KERNEL) + 7u) & ~(size_t)7u); }

// The block must be 8-aligned and at least the instance size. The level does not change that size,
// so it plays no part in the layout.
_BH_KERNEL *BHKernel_Initialize(void *pMemory, u32 size, u32 level, _KQ_DICT_REGISTRY *pReg, const u32 *pOption) {
  if (!pMemory || ((uintptr_t)pMemory & 7u) || size < BHKernel_GetInstanceSize(level)) return nullptr;
  _BH_KERNEL *k = (_BH_KERNEL *)pMemory;
  memset(k, 0, sizeof *k);
  k->pReg = pReg;
  k->pOption = pOption;
  // The encoder comes first because the three lists below are handed its address inside this same
  // block.
  BHEncode_Initialize(&k->stEncode);
  BHCandAux_Initialize(&k->stAux, &k->stEncode);
  BHCandPri_Initialize(&k->stCand, &k->stEncode, pReg, pOption);
  BHCandAsn_Initialize(&k->stAsn, &k->stEncode, pReg);
  BHKernel_Reset(k);
  return k;
}

// Nothing to release: the whole instance lies in the caller's block.
void BHKernel_Terminate(_BH_KERNEL *) {}

// The keys, selections and picks stay as they are. Selections hold a phrase id and a dictionary
// index, not text, so their texts are looked up again whenever they are needed.
void BHKernel_UpdateDict(_BH_KERNEL *k) {
  if (!k) return;
  BHCandPri_UpdateDict(&k->stCand, k->pReg);
  BHCandAsn_UpdateDict(&k->stAsn, k->pReg);
}

void BHKernel_Reset(_BH_KERNEL *k) {
  if (!k) return;
  k->nLastAction = BH_ACTION_NONE;
  k->nKeyCount = 0;
  // The arrays keep their old contents. The counts alone say which entries are valid, so zeroing
  // them empties the input.
  k->nLevels = k->nSelections = 0;
  k->nContextLen = k->nConvertedLen = 0;
  memset(k->aAltCount, 0, sizeof k->aAltCount);
  BHCandPri_Reset(&k->stCand);
  BHCandAux_Reset(&k->stAux);
  BHCandAsn_Reset(&k->stAsn);
}

/* ---- Keys ---- */

void BHKernel_AddKeyOperation(_BH_KERNEL *k) {
  if (k) k->nLastAction = BH_ACTION_KEY;
}

/* Drops the chosen alternative of the last level; the level goes when
** none remains. */
static void BHKernel_Pte_DropAlternative(_BH_KERNEL *k) {
  // Needs at least one level, which both callers check; at zero the index would wrap to 255.
  const u8 level = (u8)(k->nLevels - 1u);
  // With three alternatives the count drops to 2 and aAlt[level][1] becomes the chosen one again.
  // With one alternative the count reaches 0 and the level itself goes.
  if (k->aAltCount[level] > 0) k->aAltCount[level]--;
  if (k->aAltCount[level] > 0)
    k->aChosen[level] = k->aAlt[level][k->aAltCount[level] - 1u];
  else
    k->nLevels--;
}

/* Levels that only stand in for converted segments index nothing once no
** real pick follows them. */
static void BHKernel_Pte_DropTrailingPlaceholders(_BH_KERNEL *k) {
  // Runs from the top down and stops at the first level holding a real pick. After two plain
  // selections and a pick, the levels are placeholder, placeholder, pick; once the pick is undone,
  // both placeholders go too and no level is left.
  while (k->nLevels > 0) {
    const u8 level = (u8)(k->nLevels - 1u);
    if (k->aAltCount[level] != 1 || k->aAlt[level][0].nRadicalId != BH_RADICAL_NONE) break;
    k->aAltCount[level] = 0;
    k->nLevels--;
  }
}

/* Undoes the last action, or else the selection or component that ends
** at the last key; 0 when nothing is undone. */
static u32 BHKernel_Pte_Undo(_BH_KERNEL *k) {
  const u32 last = k->nLastAction;
  // Cleared whatever the outcome, so an action is undone by this route once. A further Backspace
  // falls through to the checks by key position below.
  k->nLastAction = BH_ACTION_NONE;
  if (last == BH_ACTION_KEY) return 0;
  if (last == BH_ACTION_COMPONENT) {
    if (k->nLevels == 0) return 0;
    BHKernel_Pte_DropAlternative(k);
    return 1;
  }
  if (last == BH_ACTION_SELECT) {
    if (k->nSelections == 0) return 0;
    // Lowering the count is enough: the keys stay, and the next search starts at the segment that
    // is open again.
    k->nSelections--;
    return 1;
  }
  // No pending pick lies above the selections here, so the last selection is the one to consider.
  if (k->nSelections >= k->nLevels) {
    if (k->nSelections == 0) return 0;
    const u32 end = k->aSel[k->nSelections - 1u].nKeyEnd;
    const u32 n = k->nKeyCount;
    // The selection must reach the last key, or the last key but one when an apostrophe follows.
    // With an end of 3 and 4 keys it is undone if key 3 is an apostrophe; otherwise the caller
    // deletes that key first.
    if (end != n && !(end + 1u == n && k->aKeys[n - 1u] == BH_KEY_SEPARATOR)) return 0;
    k->nSelections--;
    return 1;
  }
  if (k->aAltCount[k->nLevels - 1u] == 0) return 0;
  // Keys typed after the component's range are deleted before the component itself is dropped.
  if (k->aChosen[k->nLevels - 1u].nKeyEnd < k->nKeyCount) return 0;
  BHKernel_Pte_DropAlternative(k);
  return 1;
}

u32 BHKernel_Backspace(_BH_KERNEL *k) {
  if (!k || !BHKernel_Pte_Undo(k)) return 0;
  // The text was converted from the selections as they stood before the undo, so it no longer
  // holds.
  k->nConvertedLen = 0;
  BHKernel_Pte_DropTrailingPlaceholders(k);
  return 1;
}

u16 BHKernel_Search(_BH_KERNEL *k, const u16 *pKeys, u16 n) {
  if (!k) return 0;
  // Both lists are emptied before the key check, so an empty input leaves no candidates or
  // components from the search before.
  BHCandPri_Reset(&k->stCand);
  BHCandAux_Reset(&k->stAux);
  if (n == 0 || !pKeys) {
    k->nKeyCount = 0;
    return 0;
  }
  if (n > BH_KEY_MAX) n = BH_KEY_MAX;
  KQWcsncpy(k->aKeys, pKeys, n);
  k->nKeyCount = n;
  // Selections and picks outlive a search: the encoder resumes at the segment after the last
  // selection. The component list gets a chosen component only when a level lies above the
  // selections, that is, when a pick is pending.
  const u8 s = k->nSelections, c = k->nLevels;
  BHEncode_Search(&k->stEncode, k->aKeys, n, 0, s, k->aChosen, c);
  BHCandAux_Generate(&k->stAux, s, c > s ? &k->aChosen[c - 1u] : nullptr);
  return BHCandPri_Generate(&k->stCand, k->aChosen, c);
}

/* ---- Candidates ---- */

u16 BHKernel_Cand_Prepare(_BH_KERNEL *k, u16 n) {
  if (!k || k->nKeyCount == 0) return 0;
  return BHCandPri_Prepare(&k->stCand, k->aChosen, k->nLevels, n);
}

u16 BHKernel_Cand_GetItemTotal(const _BH_KERNEL *k) { return k ? BHCandPri_GetItemTotal(&k->stCand) : 0; }

u16 BHKernel_Cand_GetItemPhrase(const _BH_KERNEL *k, u16 i, u16 *pOut, u16 max) {
  return k && pOut ? BHCandPri_GetItemPhrase(&k->stCand, i, pOut, max) : 0;
}

u32 BHKernel_Cand_GetItemInfo(const _BH_KERNEL *k, u16 i) {
  return k ? BHCandPri_GetItemInfo(&k->stCand, i) : 0;
}

u32 BHKernel_Cand_DelItem(_BH_KERNEL *k, u16 i) { return k ? BHCandPri_DelItem(&k->stCand, i) : 0; }

u32 BHKernel_DelPhrase(_BH_KERNEL *k, const u16 *pText, u8 len) {
  return k && pText && len ? BHCandPri_DelPhrase(&k->stCand, pText, len) : 0;
}

void BHKernel_ResetContext(_BH_KERNEL *k) {
  if (k) BHCandPri_ResetContext(&k->stCand);
}

u16 BHKernel_Cand_GetItemEncode(const _BH_KERNEL *, u16, u16 *, u16) { return 0; }
u16 BHKernel_GetConvertedEncode(const _BH_KERNEL *, u16 *, u16) { return 0; }

u32 BHKernel_Cand_SetFilter(_BH_KERNEL *k, u32 filter) {
  if (!k) return 0;
  // Filters the candidates already found, without running the encoder again.
  k->stCand.nFilter = filter;
  return BHCandPri_FilterCand(&k->stCand, k->aChosen, k->nLevels);
}

u32 BHKernel_Cand_GetFilter(const _BH_KERNEL *k) { return k ? k->stCand.nFilter : 0; }

u16 BHKernel_GetConvertedPhrase(const _BH_KERNEL *k, u16 *pOut, u16 max) {
  if (!k) return 0;
  // A null buffer asks for the length just as a max of 0 does.
  if (max == 0 || !pOut) return k->nConvertedLen;
  const u16 n = k->nConvertedLen < max ? k->nConvertedLen : max;
  for (u16 i = 0; i < n; i++) pOut[i] = BHEncode_GetUnicode(&k->stEncode, k->aConverted[i]);
  return n;
}

u8 BHKernel_Cand_GetCompString(const _BH_KERNEL *k, u16, u16 *pOut, u8 max, u8 *,
                               _KQ_COMP_SEGMENTS *pSegments) {
  if (!k || !pOut || max == 0) return 0;
  const u8 s = k->nSelections, c = k->nLevels;
  // Filled before any text is written, so the early return below still leaves valid regions, with
  // an empty chosen one.
  if (pSegments) {
    pSegments->stConverted = {0, s};
    pSegments->stCandidate = {0, (u8)k->nKeyCount};
    pSegments->stRemain = {(u8)k->nKeyCount, 0};
    pSegments->stChosen = {0, 0};
  }
  u32 n = 0;
  for (u8 i = 0; i < s; i++) {
    const _BH_SELECTION *sel = &k->aSel[i];
    u16 text[BH_KERNEL_CONVERTED_MAX];
    const u16 len = BHCandPri_GetItemByPhraseId(&k->stCand, sel->nPhraseId, sel->nDictIndex, text,
                                                BH_KERNEL_CONVERTED_MAX);
    // An exact fit is cut as well, to keep a unit for the terminator. With max 10, 6 units written
    // and a text of 4, room is 3, the terminator goes to pOut[9] and 9 is returned. The normal end
    // writes no terminator, so callers go by the length.
    if (n + len >= max) {
      /* What fits, then a terminator in the last unit. */
      const u32 room = max - 1u - n;
      memcpy(pOut + n, text, room * sizeof(u16));
      n += room;
      pOut[n] = 0;
      return (u8)n;
    }
    memcpy(pOut + n, text, len * sizeof(u16));
    n += len;
  }
  // Keys under a selection or the pending component are already shown by its text, so the glyphs
  // start after the last of them.
  u32 from = s ? k->aSel[s - 1u].nKeyEnd : 0;
  const u32 chosenAt = n;
  u32 component = 0;
  if (c > s && n < max) {
    pOut[n++] = k->aChosen[c - 1u].nUnicode;
    from = k->aChosen[c - 1u].nKeyEnd;
    component = 1;
  }
  if (pSegments) pSegments->stChosen = {(u8)chosenAt, (u8)component};
  for (u32 i = from; i < k->nKeyCount && n < max; i++) {
    const u16 key = k->aKeys[i];
    // Key '3' gives index 2, the glyph 0x4E3F. Other keys, such as the apostrophe, appear as
    // typed.
    pOut[n++] = key >= '1' && key <= '6' ? kBHKernelGlyph[key - '1'] : key;
  }
  return (u8)n;
}

/* Appends Han ids to the association context when all of them fit. */
static void BHKernel_Pte_AddContext(_BH_KERNEL *k, const u16 *pHanIds, u32 n) {
  // All or nothing: with 60 ids held, 5 more are dropped whole and the context stays at 60.
  if (k->nContextLen + n > BH_KERNEL_CONTEXT_MAX) return;
  memcpy(k->aContext + k->nContextLen, pHanIds, n * sizeof(u16));
  k->nContextLen = (u8)(k->nContextLen + n);
}

/* The group a completed text is learned under (0xFFFF: none): the first
** selection's, or with two selections or more the group of its first two
** characters. */
static u16 BHKernel_Pte_LearnGroup(const _BH_KERNEL *k) {
  const _BH_SELECTION *first = &k->aSel[0];
  // Reads the first selection and the converted length, so both must be set before the call. A
  // group beyond the first layer is taken as it is.
  if (k->nSelections == 1 || k->nConvertedLen == 1 || first->nGroup > BH_GROUP_FIRST_LAYER) return first->nGroup;
  // A first-layer group 3 followed by a selection whose first layer is 4 gives 3 + 25 * 4 = 103, a
  // second-layer id.
  return (u16)(first->nGroup + 25u * k->aSel[1].nFirstLayer);
}

/* The selections' Han ids into the converted text; then the context, the
** input cache and learning. */
static void BHKernel_Pte_Complete(_BH_KERNEL *k) {
  u32 n = 0;
  for (u8 i = 0; i < k->nSelections; i++) {
    const _BH_SELECTION *sel = &k->aSel[i];
    const u16 len = BHCandPri_GetPhraseLen(&k->stCand, sel->nDictIndex, sel->nPhraseId);
    const u16 *p = BHCandPri_GetPhraseDataPtr(&k->stCand, sel->nDictIndex, sel->nPhraseId);
    if (!p) continue;
    memcpy(k->aConverted + n, p, len * sizeof(u16)); /* the selection bounded the sum */
    n += len;
  }
  // Set before learning, since BHKernel_Pte_LearnGroup reads it.
  k->nConvertedLen = (u8)n;
  if (n == 0) return;
  BHKernel_Pte_AddContext(k, k->aConverted, n);
  BHCandPri_AddCachePhrase(&k->stCand, k->aConverted, (u8)n);
  // Longer texts still reach the context and the input cache, but not the user dictionary.
  if (n <= BH_KERNEL_LEARN_MAX) {
    const u16 group = BHKernel_Pte_LearnGroup(k);
    if (group != 0xFFFF) BHCandPri_InsertPhrase(&k->stCand, k->aConverted, (u8)n, group);
  }
}

u32 BHKernel_Cand_SelItem(_BH_KERNEL *k, u16 i, u32 *pCompleted) {
  if (!k) return 0;
  const _BH_CAND_ITEM *it = BHCandPri_GetItem(&k->stCand, i);
  if (!it || k->nSelections >= BH_KEY_MAX) return 0;
  /* The converted text holds the selections whole, never cut. */
  u32 total = BHCandPri_GetPhraseLen(&k->stCand, (u8)it->nDictIndex, it->nPhraseId);
  for (u8 s = 0; s < k->nSelections; s++)
    total += BHCandPri_GetPhraseLen(&k->stCand, k->aSel[s].nDictIndex, k->aSel[s].nPhraseId);
  // Checked before anything is written, so a refused selection leaves the kernel unchanged.
  if (total > BH_KERNEL_CONVERTED_MAX) return 0;
  _BH_SELECTION *sel = &k->aSel[k->nSelections];
  memset(sel, 0, sizeof *sel);
  sel->nPhraseId = it->nPhraseId;
  sel->nGroup = it->nGroup;
  sel->nDictIndex = (u8)it->nDictIndex;
  sel->nKeyFirst = k->nSelections ? k->aSel[k->nSelections - 1u].nKeyEnd : 0;
  /* Anything but a single character covers the rest of the input. */
  sel->nKeyEnd = (u8)(it->nPhraseId >> 24 == 1 && it->nEnd < k->nKeyCount ? it->nEnd : k->nKeyCount);
  sel->nFirstLayer = (u8)it->nFirstLayer;
  // Counted before BHKernel_Pte_Complete runs, which walks the selections up to this count and
  // must include the new one.
  k->nSelections++;
  if (pCompleted) *pCompleted = 0;
  // A single character ending at key 3 of 7 leaves the input open; a longer phrase had its end set
  // to the key count and completes it.
  if (sel->nKeyEnd >= k->nKeyCount) {
    BHKernel_Pte_Complete(k);
    if (pCompleted) *pCompleted = 1;
  }
  k->nLastAction = BH_ACTION_SELECT;
  return 1;
}

/* ---- Components ---- */

u16 BHKernel_Aux_GetItemTotal(const _BH_KERNEL *k) { return k ? BHCandAux_GetItemTotal(&k->stAux) : 0; }

u16 BHKernel_Aux_GetItemString(const _BH_KERNEL *k, u16 i, u16 *pOut, u16 max) {
  return k ? BHCandAux_GetItemPhrase(&k->stAux, i, pOut, max) : 0;
}

/* The first apostrophe at or after a key index, or the key count. */
static u8 BHKernel_Pte_NextSeparator(const _BH_KERNEL *k, u32 from) {
  // For the keys 1 2 ' 3, a start of 0 gives 2 and a start of 3 gives 4, the key count. A start
  // past the keys gives the key count too.
  for (u32 i = from; i < k->nKeyCount; i++)
    if (k->aKeys[i] == BH_KEY_SEPARATOR) return (u8)i;
  return (u8)k->nKeyCount;
}

u32 BHKernel_Aux_SelItem(_BH_KERNEL *k, u16 i) {
  if (!k) return 0;
  const _BH_COMPONENT_ITEM *picked = BHCandAux_GetItem(&k->stAux, i);
  if (!picked) return 0;
  const u8 s = k->nSelections;
  const u8 first = s ? k->aSel[s - 1u].nKeyEnd : 0;
  const bool leading = first < k->nKeyCount && k->aKeys[first] == BH_KEY_SEPARATOR;
  // A copy, because the key range belongs to this input and the list's own item must stay as it
  // is.
  _BH_COMPONENT_ITEM item = *picked;
  item.nKeyFirst = first;
  // The current segment has no level yet. With two selections and no levels, two placeholders are
  // added first, so the pick lands at index 2, its segment's.
  if (s >= k->nLevels) {
    while (k->nLevels < s) {
      k->aAlt[k->nLevels][0] = kBHKernelPlaceholder;
      k->aChosen[k->nLevels] = kBHKernelPlaceholder;
      k->aAltCount[k->nLevels++] = 1;
    }
    if (k->nLevels >= BH_KEY_MAX) return 0;
    if (s == 0)
      item.nKeyEnd = leading ? 1 : BHKernel_Pte_NextSeparator(k, 0);
    else
      item.nKeyEnd = BHKernel_Pte_NextSeparator(k, first + 1u);
    k->aAlt[k->nLevels][0] = item;
    k->aChosen[k->nLevels] = item;
    k->aAltCount[k->nLevels++] = 1;
  } else {
    const u8 level = (u8)(k->nLevels - 1u);
    /* A pick that does not happen leaves nothing for Backspace to undo. */
    if (k->aAltCount[level] >= BH_KERNEL_ALT_MAX) return 0;
    item.nKeyEnd = leading ? (u8)(first + 1u) : BHKernel_Pte_NextSeparator(k, first);
    // Appended rather than replaced, so Backspace can return to the alternative picked before.
    k->aAlt[level][k->aAltCount[level]++] = item;
    k->aChosen[level] = item;
  }
  k->nLastAction = BH_ACTION_COMPONENT;
  return 1;
}

/* ---- Association ---- */

u16 BHKernel_Asn_Search(_BH_KERNEL *k) {
  if (!k || k->nContextLen == 0) return 0;
  return BHCandAsn_Generate(&k->stAsn, k->aContext, k->nContextLen);
}

u16 BHKernel_Asn_GetItemTotal(const _BH_KERNEL *k) { return k ? BHCandAsn_GetItemTotal(&k->stAsn) : 0; }

u16 BHKernel_Asn_GetItemPhrase(const _BH_KERNEL *k, u16 i, u16 *pOut, u16 max) {
  return k && pOut ? BHCandAsn_GetItemPhrase(&k->stAsn, i, pOut, max) : 0;
}

u32 BHKernel_Asn_SelItem(_BH_KERNEL *k, u16 i) {
  if (!k || i >= BHCandAsn_GetItemTotal(&k->stAsn)) return 0;
  u16 more[BH_KERNEL_CONTEXT_MAX];
  const u16 n = BHCandAsn_GetPhraseData(&k->stAsn, i, (u16)k->stAsn.nCommitted, more, BH_KERNEL_CONTEXT_MAX);
  // The item has nothing left to add, yet the index was valid, so this still counts as selected.
  if (n == 0) return 1;
  BHCandPri_AddCachePhrase(&k->stCand, more, (u8)n);
  // The longer context is what the next BHKernel_Asn_Search continues from.
  BHKernel_Pte_AddContext(k, more, n);
  return 1;
}
