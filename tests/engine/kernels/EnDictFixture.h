// Small English system and pair blocks laid out with the stored layout, for
// the module's tests and the kernel-block fuzz target. Each node with
// children gets 67 slots of its own (no packing), so a fixture's node ids
// are easy to follow: the root's children are 1 + code.
#ifndef ENDICTFIXTURE_H
#define ENDICTFIXTURE_H

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "EnDictLayout.h"

namespace kq_test {

// Turns lists of words and word pairs into the bytes of stored blocks that tests can open, edit
// and compare. EnSystemBlock grows a trie of maps, works out the subtree minima, numbers the nodes
// breadth-first and copies them behind the header, with the correction costs last. The ids it
// reports through pNodes are what EnBigramBlock's pairs refer to, so a test that needs both builds
// the system block first. Both return an EnImage that owns the bytes; what Block() returns points
// into that image and is good only while its buffer lives.
struct EnWord {
  std::string sText;
  u8 nCost, nCost2;
};

struct EnPair {
  u32 nFirst, nSecond;
  u8 nCost;
};

struct EnImage {
  std::vector<u64> aWords;
  u32 nSize = 0;
  u8 *data() { return reinterpret_cast<u8 *>(aWords.data()); }
  _KQ_BLOCK Block() { return {data(), nSize}; }
  void Put(u32 at, u32 v) { EnLayout_SetU32(data(), at, v); }
  u32 Word(u32 at) { return EnLayout_U32(data(), at); }
  // Rounds the storage up to whole u64 words so the bytes start 8-aligned; 63 bytes take 8 words,
  // while nSize keeps the exact 63 that Block() reports.
  void Make(u32 bytes) {
    aWords.assign((bytes + 7) / 8, 0);
    nSize = bytes;
  }
};

// The system block of the words; their nodes by text in *pNodes.
inline EnImage EnSystemBlock(const std::vector<EnWord> &words, std::map<std::string, u32> *pNodes = nullptr) {
  struct Node {
    std::map<u8, size_t> children;
    u8 cost = 0, cost2 = 0, min = EN_NO_WORD_BELOW, min2 = EN_NO_WORD_BELOW;
    u32 slot = 0;
  };
  std::vector<Node> trie(1);
  for (const EnWord &w : words) {
    size_t t = 0;
    for (unsigned char c : w.sText) {
      const u8 code = EnLayout_Code(c);
      auto it = trie[t].children.find(code);
      if (it == trie[t].children.end()) {
        // Growing trie may move its nodes, so t is an index and the iterator is fetched again
        // afterwards.
        trie.emplace_back();
        it = trie[t].children.emplace(code, trie.size() - 1).first;
      }
      t = it->second;
    }
    trie[t].cost = w.nCost;
    trie[t].cost2 = w.nCost2;
  }
  // A child is appended after its parent, so walking from the end finishes each child's minima
  // before its parent reads them. A cost of 0 means no word and must not win the minimum.
  for (size_t i = trie.size(); i-- > 0;) {
    Node &n = trie[i];
    n.min = n.cost ? n.cost : EN_NO_WORD_BELOW;
    n.min2 = n.cost2 ? n.cost2 : EN_NO_WORD_BELOW;
    for (const auto &c : n.children) {
      n.min = std::min(n.min, trie[c.second].min);
      n.min2 = std::min(n.min2, trie[c.second].min2);
    }
  }
  std::vector<_EN_DAT_NODE> nodes;
  trie[0].slot = EN_SYSTEM_ROOT;
  u32 nextBase = 1;
  std::deque<size_t> queue{0};
  std::vector<std::pair<u32, u32>> bases;
  while (!queue.empty()) {
    Node &n = trie[queue.front()];
    queue.pop_front();
    if (n.children.empty()) continue;
    bases.push_back({n.slot, nextBase});
    for (const auto &c : n.children) {
      trie[c.second].slot = nextBase + c.first;
      queue.push_back(c.second);
    }
    nextBase += EN_CODE_COUNT;
  }
  // Unused slots stay zero. The last range already ends below nextBase; the extra one matters for
  // an empty word list, where nextBase is still 1 and the root's slot 1 would otherwise have no
  // room.
  nodes.assign(nextBase + EN_CODE_COUNT, _EN_DAT_NODE{0, 0, 0, 0, 0, 0});
  for (const auto &b : bases) nodes[b.first].nBase = (i32)b.second;
  for (const Node &n : trie) {
    _EN_DAT_NODE &d = nodes[n.slot];
    d.nCost = n.cost, d.nCost2 = n.cost2, d.nMinCost = n.min, d.nMinCost2 = n.min2;
    for (const auto &c : n.children) nodes[trie[c.second].slot].nCheck = n.slot;
  }
  if (pNodes) {
    for (const EnWord &w : words) {
      size_t t = 0;
      for (unsigned char c : w.sText) t = trie[t].children[EnLayout_Code(c)];
      (*pNodes)[w.sText] = trie[t].slot;
    }
  }
  const u32 n = (u32)nodes.size(), nodeBytes = n * (u32)sizeof(_EN_DAT_NODE);
  EnImage img;
  img.Make(EN_SYSTEM_HEAD_SIZE + nodeBytes + EN_CORRECTION_SIZE);
  img.Put(EN_SYSTEM_HEAD_NODES, n);
  img.Put(EN_SYSTEM_HEAD_NODE_AT, EN_SYSTEM_HEAD_SIZE);
  img.Put(EN_SYSTEM_HEAD_CORRECTION_AT, EN_SYSTEM_HEAD_SIZE + nodeBytes);
  std::memcpy(img.data() + EN_SYSTEM_HEAD_SIZE, nodes.data(), nodeBytes);
  u8 *cd = img.data() + EN_SYSTEM_HEAD_SIZE + nodeBytes;
  for (u32 i = 0; i < 26; i++) cd[EN_CORRECTION_DELETE + i] = 120, cd[EN_CORRECTION_INSERT + i] = 130;
  for (u32 i = 0; i < 26 * 26; i++) cd[EN_CORRECTION_REPLACE + i] = EN_CORRECTION_NONE;
  return img;
}

// The pair block of a trie of `nodes` nodes, the pairs as given.
inline EnImage EnBigramBlock(u32 nodes, const std::vector<EnPair> &pairs) {
  const u32 m = (u32)pairs.size();
  EnImage img;
  // Each pair takes 8 bytes of ids and, behind all the ids, one cost byte. A table without pairs
  // gets one padding byte, 37 in all, because the checker refuses 36.
  img.Make(EN_BIGRAM_HEAD_SIZE + m * (EN_BIGRAM_PAIR_SIZE + 1) + (m ? 0 : 1));
  img.Put(0, EN_BIGRAM_MAGIC);
  img.Put(EN_BIGRAM_HEAD_NODES, nodes);
  img.Put(EN_BIGRAM_HEAD_COUNT, m);
  for (u32 i = 0; i < m; i++) {
    img.Put(EN_BIGRAM_HEAD_SIZE + 8 * i, pairs[i].nFirst);
    img.Put(EN_BIGRAM_HEAD_SIZE + 8 * i + 4, pairs[i].nSecond);
    img.data()[EN_BIGRAM_HEAD_SIZE + 8 * m + i] = pairs[i].nCost;
  }
  return img;
}

}  // namespace kq_test

#endif
