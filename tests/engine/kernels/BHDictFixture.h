// Stroke dictionary blocks for the tests and the kernel-block fuzz target:
// an 8-aligned block with guard bytes, a system dictionary built by
// BHDict_Build and BHDict_Append from (text, weight) pairs, a user
// dictionary formatted and seeded from one, and the whole-dictionary
// invariants every edit must keep.
#ifndef BHDICTFIXTURE_H
#define BHDICTFIXTURE_H

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BHDict.h"
#include "BHDictInt.h"
#include "BHEncode.h"
#include "BHEncodeInt.h"
#include "KQBlockView.h"
#include "KQDict.h"

namespace kq_test {

// One encoder state over the shipped tables (61 KB, so on the heap).
inline _BH_ENCODE_STATE *BHState() {
  static std::unique_ptr<_BH_ENCODE_STATE> st = [] {
    auto s = std::make_unique<_BH_ENCODE_STATE>();
    BHEncode_Initialize(s.get());
    return s;
  }();
  return st.get();
}

// Han ids of a text; an unknown character gives 0xFFFF in its place.
inline std::vector<u16> HanIds(const std::u16string &s) {
  std::vector<u16> ids(s.size(), BH_HAN_NONE);
  for (size_t i = 0; i < s.size(); i++) {
    const u16 c = (u16)s[i];
    BHEncode_GetHanIdString(BHState(), &c, 1, &ids[i], 1);
  }
  return ids;
}

inline std::u16string HanText(const u16 *ids, size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n; i++) s += (char16_t)BHEncode_GetUnicode(BHState(), ids[i]);
  return s;
}

constexpr size_t kBHGuard = 64;
constexpr u8 kBHPoison = 0xA5;

// A block with guard bytes behind it and the dictionary opened over it.
struct BHBlock {
  std::vector<u64> words;
  u32 size = 0;
  _BH_DICT dict{};

  explicit BHBlock(u32 n) : words((n + kBHGuard + 7) / 8), size(n) {
    std::memset(words.data(), kBHPoison, words.size() * 8);
  }
  BHBlock(const BHBlock &) = delete;
  BHBlock &operator=(const BHBlock &) = delete;
  u8 *data() { return reinterpret_cast<u8 *>(words.data()); }
  _KQ_BLOCK Block() { return {data(), size}; }
  u32 Check() {
    _KQ_BLOCK b = Block();
    return BHDict_CheckBlock(&b);
  }
  bool Open() {
    _KQ_BLOCK b = Block();
    return BHDict_Initialize(&dict, &b) == 1;
  }
  bool GuardIntact() const {
    const u8 *b = reinterpret_cast<const u8 *>(words.data());
    for (size_t i = size; i < words.size() * 8; i++)
      if (b[i] != kBHPoison) return false;
    return true;
  }
  std::vector<u8> Bytes() { return std::vector<u8>(data(), data() + size); }
  u32 Word(u32 at) {
    u32 w;
    std::memcpy(&w, data() + at, 4);
    return w;
  }
  void Put(u32 at, u32 v) { std::memcpy(data() + at, &v, 4); }
  // The offset of a section from the block's start, by its table entry.
  u32 SectionAt(u32 index) { return Word(16) + Word(64 + 12 * index + 4); }
};

struct BHPhrase {
  std::u16string text;
  u32 weight;
};

// A system dictionary of the phrases, appended heaviest first through the
// module (phrases of an unknown character are left out).
inline std::unique_ptr<BHBlock> BHSystemDict(std::vector<BHPhrase> phrases, u32 threshold = 0) {
  std::stable_sort(phrases.begin(), phrases.end(),
                   [](const BHPhrase &a, const BHPhrase &b) { return a.weight > b.weight; });
  _BH_DICT_BUILD_INFO info{};
  std::vector<std::vector<u16>> ids;
  for (const BHPhrase &p : phrases) {
    std::vector<u16> h = HanIds(p.text);
    if (std::count(h.begin(), h.end(), (u16)BH_HAN_NONE)) continue;
    u16 groups[BH_DICT_GROUPS_MAX];
    const u16 n =
        _BHEncode_GetBihuaIdListOf(BHState()->pData, h.data(), (u16)h.size(), groups, BH_DICT_GROUPS_MAX);
    info.aInfo[0] = std::max<u32>(info.aInfo[0], (u32)h.size());
    info.aInfo[h.size()]++;
    info.aInfo[BH_BUILD_ENTRIES] += n;
    if (h.size() >= 2) info.aInfo[BH_BUILD_PHRASES2]++;
    ids.push_back(h);
  }
  info.aInfo[BH_BUILD_THRESHOLD] = threshold;
  auto block = std::make_unique<BHBlock>(BHDict_GetSize(KQ_DICT_ID_BH_SYSTEM, &info));
  _KQ_BLOCK b = block->Block();
  BHDict_Build(KQ_DICT_ID_BH_SYSTEM, &info, &b);
  block->Open();
  size_t k = 0;
  for (const BHPhrase &p : phrases) {
    std::vector<u16> h = HanIds(p.text);
    if (std::count(h.begin(), h.end(), (u16)BH_HAN_NONE)) continue;
    BHDict_Append(&block->dict, BHState(), ids[k].data(), (u8)ids[k].size(), p.weight, 0);
    k++;
  }
  return block;
}

// A user dictionary over size bytes, seeded from a source.
inline std::unique_ptr<BHBlock> BHUserDict(u32 size, BHBlock *source = nullptr, u32 seeds = 0) {
  auto block = std::make_unique<BHBlock>(size);
  _KQ_BLOCK b = block->Block();
  _KQ_BLOCK s = source ? source->Block() : _KQ_BLOCK{nullptr, 0};
  _BH_DICT_BUILD_INFO info{};
  info.aInfo[1] = seeds;
  BHDict_UserBuild(&b, &info, source ? &s : nullptr);
  block->Open();
  return block;
}

// A dictionary file read whole into a block (not opened); null when it
// cannot be read.
inline std::unique_ptr<BHBlock> BHReadDict(const char *path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return nullptr;
  const std::streamoff size = f.tellg();
  if (size <= 0 || size > 0x7FFFFFFF) return nullptr;
  auto block = std::make_unique<BHBlock>((u32)size);
  f.seekg(0);
  if (!f.read(reinterpret_cast<char *>(block->data()), size)) return nullptr;
  return block;
}

// What must hold of any opened dictionary after any edit; empty when all
// holds, else the first broken promise.
inline std::string BHBrokenInvariant(BHBlock &blk) {
  if (blk.Check() != KQ_BLOCK_OK) return "the block no longer opens";
  if (!blk.Open()) return "the block does not bind";
  const _BH_DICT &d = blk.dict;
  const bool user = BHDict_IsUser(&d);
  std::map<u32, u32> entriesOf;
  u32 total = 0;
  for (u16 g = 0; g < BH_GROUP_TOTAL; g++) {
    u32 n;
    const u32 *e = BHDict_GetGroupEntries(&d, g, &n);
    total += n;
    std::vector<u32> seen;
    for (u32 i = 0; i < n; i++) {
      if (i && BHDict_GetPhraseWeight(&d, e[i - 1]) < BHDict_GetPhraseWeight(&d, e[i]))
        return "group " + std::to_string(g) + " is not in descending weight at " + std::to_string(i);
      if (std::count(seen.begin(), seen.end(), e[i])) return "a phrase twice in group " + std::to_string(g);
      seen.push_back(e[i]);
      entriesOf[e[i]]++;
    }
  }
  if (total != d.pHeader->nEntryUsed) return "the groups do not cover the entries in use";
  std::map<std::vector<u16>, u32> texts;
  for (u32 L = 1; L <= d.pHeader->nClassCount; L++) {
    const _BH_DICT_CLASS &c = d.pClass[L - 1];
    u32 occupied = 0;
    for (u32 slot = 0; slot < c.nCapacity; slot++) {
      const u32 id = L << 24 | slot;
      const u16 *p = BHDict_GetPhraseData(&d, id);
      if (!p) continue;
      occupied++;
      if (texts[std::vector<u16>(p, p + L)]++) return "a text stored twice";
      if (!entriesOf.count(id)) return "a stored phrase in no group";
      if (user && d.pGroupCount[BHDict_Pte_Index(&d, id)] != std::min<u32>(entriesOf[id], BH_DICT_GROUPS_MAX))
        return "a group count that is not the phrase's entries";
    }
    if (occupied != c.nUsed) return "a class's used count is not its occupied slots";
  }
  if (d.pHeader->nEntryUsed > d.pHeader->nEntryLimit) return "entries beyond the limit";
  return "";
}

}  // namespace kq_test

#endif
