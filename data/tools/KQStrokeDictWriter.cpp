/*
** The stroke system dictionary's one-pass layout: classes counted, the
** group entries placed by a counting sort over the groups, each group in
** list order, so that the result equals appending the list phrase by
** phrase.
*/
#include "KQStrokeDictWriter.h"

#include <string.h>

#include "BHDictInt.h"
#include "BHEncodeInt.h"
#include "KQBlockView.h"
#include "KQDict.h"

// Two passes over the list: the first validates each phrase and counts classes and groups, which
// fixes the block's exact size; the second writes texts, weights, masks and group entries straight
// to their final places. On false only error() is meaningful, as pImage may be half filled.
bool KQStrokeDictWriter::write(const std::vector<KQStrokePhrase> &phrases, u32 threshold,
                               KQStrokeImage *pImage) {
  const _BH_ENCODE_DATA *t = BHEncode_GetEncodeData();
  info_ = {};
  skipped_ = 0;
  /* Each phrase's groups, as BHDict_Append files it. */
  std::vector<u32> groupAt(phrases.size() + 1, 0);
  // All phrases' groups end to end: phrase i owns groups[groupAt[i]] up to groupAt[i + 1]. Phrases
  // with 2, 0 and 3 groups give offsets 0, 2, 2, 5.
  std::vector<u16> groups;
  std::vector<u64> perGroup(BH_GROUP_TOTAL, 0);
  u64 entries = 0, longer = 0;
  u32 classes = 0;
  std::vector<u64> perClass(BH_DICT_CLASS_MAX + 1, 0);
  for (size_t i = 0; i < phrases.size(); i++) {
    const std::vector<u16> &ids = phrases[i].aHanIds;
    groupAt[i] = (u32)groups.size();
    // Checked before the length is narrowed to u16 and used to index perClass.
    if (ids.empty() || ids.size() > BH_DICT_CLASS_MAX) {
      error_ = "phrase " + std::to_string(i) + ": not 1 to 65 characters";
      return false;
    }
    for (u16 h : ids) {
      if (h >= t->nHanTotal) {
        error_ = "phrase " + std::to_string(i) + ": a Han id outside the stroke tables";
        return false;
      }
    }
    u16 list[BH_DICT_GROUPS_MAX];
    const u16 n = _BHEncode_GetBihuaIdListOf(t, ids.data(), (u16)ids.size(), list, BH_DICT_GROUPS_MAX);
    if (!n) {
      skipped_++;
      continue;
    }
    for (u16 k = 0; k < n; k++) {
      groups.push_back(list[k]);
      perGroup[list[k]]++;
    }
    entries += n;
    perClass[ids.size()]++;
    if (ids.size() >= 2) longer++;
    if (ids.size() > classes) classes = (u32)ids.size();
  }
  groupAt[phrases.size()] = (u32)groups.size();
  // Summed in 64 bits so that the limit is tested before the count is narrowed for the header.
  if (entries > 0xFFFFFFFFull) {
    error_ = "more group entries than a block can count";
    return false;
  }
  info_.aInfo[0] = classes;
  for (u32 L = 1; L <= classes; L++) info_.aInfo[L] = (u32)perClass[L];
  info_.aInfo[BH_BUILD_ENTRIES] = (u32)entries;
  info_.aInfo[BH_BUILD_PHRASES2] = (u32)longer;
  info_.aInfo[BH_BUILD_THRESHOLD] = threshold;
  const u32 size = BHDict_GetSize(KQ_DICT_ID_BH_SYSTEM, &info_);
  if (!size) {
    error_ = "the phrases do not fit one block";
    return false;
  }
  pImage->reset(size);
  _BH_DICT d;
  if (!BHDict_Build(KQ_DICT_ID_BH_SYSTEM, &info_, &pImage->stBlock) ||
      !BHDict_Initialize(&d, &pImage->stBlock)) {
    error_ = "the empty layout does not open";
    return false;
  }

  std::vector<u32> cursor(BH_GROUP_TOTAL, 0);
  u32 at = 0;
  // Running sum of the counts: groups of 2, 0 and 3 entries start at 0, 2 and 2. The starts stay
  // put while the cursors advance.
  for (u32 g = 0; g < BH_GROUP_TOTAL; g++) {
    d.pGroupStart[g] = at;
    cursor[g] = at;
    at += (u32)perGroup[g];
  }
  u32 highest = 0;
  for (size_t i = 0; i < phrases.size(); i++) {
    // Equal offsets mark a phrase the first pass skipped; it was counted in no class, so it must
    // take no slot.
    if (groupAt[i] == groupAt[i + 1]) continue;
    const std::vector<u16> &ids = phrases[i].aHanIds;
    const u32 L = (u32)ids.size();
    _BH_DICT_CLASS &c = d.pClass[L - 1];
    // Length in the top byte, slot within the class below: the sixth phrase of length 2 gets
    // 0x02000005. nUsed moves on only after the slot is filled.
    const u32 id = L << 24 | c.nUsed;
    memcpy(BHDict_Pte_Text(&d, id), ids.data(), L * sizeof(u16));
    const u32 index = BHDict_Pte_Index(&d, id);
    d.pWeight[index] = phrases[i].nWeight;
    // Single characters have no mask, so rows are numbered after the first class's capacity: with
    // capacity 10, index 12 uses row 2.
    if (L >= 2)
      _BHEncode_GetBihuaMaskOf(t, ids.data(), (u16)L,
                               d.pMask + (u64)(index - d.pClass[0].nCapacity) * BH_MASK_SIZE);
    c.nUsed++;
    if (phrases[i].nWeight > highest) highest = phrases[i].nWeight;
    for (u32 k = groupAt[i]; k < groupAt[i + 1]; k++) d.pGroupEntry[cursor[groups[k]]++] = id;
  }
  d.pHeader->nEntryUsed = (u32)entries;
  d.pHeader->nHighest = highest;
  const u32 reason = BHDict_CheckBlock(&pImage->stBlock);
  if (reason != KQ_BLOCK_OK) {
    error_ = std::string("the written block does not open: ") + KQBlockView_ReasonName(reason);
    return false;
  }
  return true;
}
