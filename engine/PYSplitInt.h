/*
** Helpers shared by the files of the split module: PYSplit.cpp (lattice,
** costs, re-split, chosen syllables), PYSplitVariant.cpp (which syllables end
** at a new node: full Pinyin, shuangpin, nine-key, super jianpin, correction
** rules and corrected typos) and PYSplitMatch.cpp (phrase matchers and
** lattice queries). Nothing here is for other modules; tests may call it.
*/
#ifndef PYSPLITINT_H
#define PYSPLITINT_H

#include "PYSplit.h"

/* Fuzzy bits that are allowed without being fuzzy: the initial-only z c s
** read as zh ch sh. */
#define PY_SPLIT_FUZZY_FREE 0x700000u
/* Readings every split accepts: v typed for u and jv qv xv yv. */
#define PY_SPLIT_FUZZY_SPELLING 0x42000u

static inline _PY_SPLIT_NODE *PYSplit_Pte_Node(const _PY_SPLIT_CONTEXT *c, u32 i) { return &c->pNode[i]; }

/* Full Pinyin and nine-key digits share the letter splitter; shuangpin has
** its own. The keyboard type is the Pinyin handle's, so it always follows
** the scheme that is current. */
static inline u32 PYSplit_Pte_IsShuangpin(const _PY_SPLIT_CONTEXT *c) {
  return c->pPinyin->nKeyboardType == PY_KEYBOARD_SHUANGPIN;
}

/* Longest syllable spelling of the tables (6 in the built-in ones). */
static inline u32 PYSplit_Pte_MaxSpell(const _PY_SPLIT_CONTEXT *c) {
  u32 n = c->pPinyin->pData->nPinyinMaxLen;
  return n == 0 ? 1 : (n > 7 ? 7 : n);
}

/* Syllable ids the loops visit: the table's, never past the link arrays. */
static inline u32 PYSplit_Pte_PinyinTotal(const _PY_SPLIT_CONTEXT *c) {
  u32 n = c->pPinyin->pData->nPinyinTotal;
  return n > PY_PINYIN_ID_CAPACITY ? PY_PINYIN_ID_CAPACITY : n;
}

/* Lower-case ASCII letters; everything else as it is. */
static inline u16 PYSplit_Pte_Lower(u16 k) { return (k >= 'A' && k <= 'Z') ? (u16)(k - 'A' + 'a') : k; }

/* Position arithmetic on "node before": 255 is -1. */
static inline int PYSplit_Pte_Pos(u8 b) { return b == PY_SPLIT_NODE_NONE ? -1 : (int)b; }

/* Path cost of node b as the cost rules read it: 0 for the position before
** key 0 and for every node up to the one before the converted end. */
static inline u32 PYSplit_Pte_Cost(const _PY_SPLIT_CONTEXT *c, int b) {
  if (b < 0 || b + 1 <= (int)c->nConvertedEnd) return 0;
  return c->pNode[b].nPathCost;
}

static inline void PYSplit_Pte_MarkMatch(_PY_SPLIT_NODE *n, u32 id) {
  n->aMatchMask[id >> 6] |= (u64)1 << (id & 63);
}

static inline void PYSplit_Pte_MarkFore(_PY_SPLIT_NODE *n, u32 id) {
  n->aForeMask[id >> 6] |= (u64)1 << (id & 63);
}

/* Calls f(id) for every set bit of a 512-bit mask, in id order. */
template <typename F>
static inline void PYSplit_Pte_EachId(const u64 *mask, u32 total, F f) {
  for (u32 w = 0; w < PY_SPLIT_LINK_WORDS && w * 64 < total; w++) {
    u64 m = mask[w];
    while (m) {
      u32 id = w * 64 + (u32)__builtin_ctzll(m);
      m &= m - 1;
      if (id >= total) return;
      f(id);
    }
  }
}

/* ---- PYSplitVariant.cpp ---- */

u16 PYSplit_Pte_GetKeymapAtIndex(const _PY_SPLIT_CONTEXT *c, u16 key, u8 index);
u8 PYSplit_Pte_GetKeymapTotal(const _PY_SPLIT_CONTEXT *c, u16 key);
u32 PYSplit_Pte_DigitKeyMatch(u16 key, u16 letter);
/* Split data of a freshly cleared node i: links, key strings, node type,
** super-jianpin links and correction-rule matches. */
void PYSplit_Pte_SetNodeSplitData(_PY_SPLIT_CONTEXT *c, u32 i);
/* Clears the corrected matches ending at i and computes them again; 1 when
** the set of corrected links at i changed. */
u32 PYSplit_Pte_SetNodeCortData(_PY_SPLIT_CONTEXT *c, u32 i);
/* 1 when corrected syllables are computed at all. */
u32 PYSplit_Pte_CortActive(const _PY_SPLIT_CONTEXT *c);
/* Split nodes a chosen syllable's text stands for (its own under full Pinyin,
** those of its keymap entries under shuangpin), at most max; the count. */
u32 PYSplit_Pte_FixedTextNodes(const _PY_SPLIT_CONTEXT *c, const char *text, u32 n, u16 *aNode, u32 max);

#endif
