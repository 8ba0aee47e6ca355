// The English trie search over a trie: an operator, a corrector and a
// result heap in caller memory, for the search's tests and fuzz target.
// Results come back sorted, cheapest first, with their words spelt.
#ifndef ENSEARCHFIXTURE_H
#define ENSEARCHFIXTURE_H

#include <string>
#include <vector>

#include "EnCorrector.h"
#include "EnDATOperator.h"
#include "EnDict.h"
#include "EnDictFixture.h"

namespace kq_test {

// The search's fixture words: costs for modes 0/1 and mode 2. The fixture's
// correction data: every extra letter 120, every missing one 130, no
// substitutions (EnDictFixture.h).
inline const std::vector<EnWord> &EnSearchWords() {
  static const std::vector<EnWord> words = {
      {"hello", 40, 40}, {"help", 50, 50}, {"hell", 90, 90},  {"he", 30, 30},        {"its", 60, 0},
      {"it's", 45, 45},  {"I'm", 50, 50},  {"don't", 55, 55}, {"world", 70, 70},     {"you'll", 65, 65},
      {"we've", 75, 75}, {"the", 20, 20},  {"their", 35, 35}, {"NASA", 90, 90},      {"an", 25, 25},
      {"and", 15, 15},   {"go", 45, 45},   {"a", 10, 10},     {"@gmail.com", 60, 0}, {"x-ray", 120, 0},
  };
  return words;
}

struct EnFound {
  std::string sWord;
  u32 nCost, nNode;
  u8 nTag, nEnd;
};

// The case class of a typed string, by the splitter's rules.
inline u32 EnCaseClass(const std::string &s) {
  u32 capitals = 0, smalls = 0;
  for (unsigned char c : s) capitals += c >= 'A' && c <= 'Z', smalls += c >= 'a' && c <= 'z';
  const bool firstCapital = !s.empty() && s[0] >= 'A' && s[0] <= 'Z';
  if (capitals >= 2 && smalls == 0) return EN_CASE_UPPER;
  if (capitals == 0) return EN_CASE_LOWER;
  if (firstCapital && capitals == 1) return EN_CASE_TITLE;
  if (!firstCapital) return EN_CASE_MIXED_SMALL;
  return EN_CASE_MIXED_CAPITAL;
}

struct EnSearcher {
  alignas(8) u8 aOperator[EN_DAT_OPERATOR_SIZE];
  alignas(8) u8 aCorrector[EN_CORRECTOR_SIZE];
  _EN_DAT_OPERATOR *pOp;
  _EN_CORRECTOR *pCorr;
  std::vector<_EN_RESULT> aItems;
  _EN_HEAP stHeap;
  u32 nSteps = 0;

  // The trie's nodes and correction data (either may be null).
  EnSearcher(const _EN_DAT_NODE *nodes, u32 count, const u8 *correction, u32 capacity = 64) {
    pOp = EnDATOperator_Initialize(aOperator, nullptr);
    EnDATOperator_AddSystemDictData(pOp, nodes, count);
    pCorr = EnCorrector_Initialize(aCorrector, pOp);
    EnCorrector_AddDictData(pCorr, correction);
    Capacity(capacity);
  }
  explicit EnSearcher(const _EN_SYSTEM_DICT &d, u32 capacity = 64)
      : EnSearcher(d.pNodes, d.nNodes, d.pCorrection, capacity) {}

  void Capacity(u32 capacity) {
    aItems.assign(capacity + 2, _EN_RESULT{});
    EnDATOperator_InitResultHeap(&stHeap, aItems.data(), capacity);
  }

  std::string Spell(u32 node) {
    u8 buf[80];
    const u8 n = EnDATOperator_DAT_GetNodeString(pOp, node, buf, sizeof buf);
    return std::string(reinterpret_cast<char *>(buf), n);
  }

  // The heap's results, cheapest first (the heap is emptied).
  std::vector<EnFound> Take() {
    const u32 n = EnHeap_SortItems(&stHeap);
    std::vector<EnFound> out;
    for (u32 i = 0; i < n; i++) {
      const _EN_RESULT &r = aItems[i];
      out.push_back({Spell(r.nNode), r.nCost, r.nNode, r.nTag, r.nEnd});
    }
    return out;
  }

  std::vector<EnFound> Search(const std::string &typed, u32 flags = EN_CORRECT_ALL, u8 fixed = 0,
                              u32 mode = EN_SEARCH_MODE_WORD, u8 tag = 0, u8 minDepth = 0) {
    return Search(typed, flags, fixed, mode, tag, minDepth, EnCaseClass(typed));
  }
  std::vector<EnFound> Search(const std::string &typed, u32 flags, u8 fixed, u32 mode, u8 tag, u8 minDepth,
                              u32 caseClass) {
    nSteps = EnCorretor_SearchString(pCorr, reinterpret_cast<const u8 *>(typed.data()), (u8)typed.size(),
                                     flags, fixed, mode, tag, minDepth, caseClass, &stHeap);
    return Take();
  }
};

// The cheapest result for the word, or null.
inline const EnFound *EnFind(const std::vector<EnFound> &found, const std::string &word) {
  for (const EnFound &f : found)
    if (f.sWord == word) return &f;
  return nullptr;
}

}  // namespace kq_test

#endif
