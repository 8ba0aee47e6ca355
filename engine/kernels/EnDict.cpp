/*
** English dictionaries: opening the three blocks, the word pairs, and
** learning, ordering, searching and blacklisting in the user block.
** Layouts in EnDictLayout.h.
*/
#include "EnDict.h"

#include <string.h>

#include "KQBlockView.h"

/* ---- System block ---- */

static const _KQ_BLOCK_FORMAT s_stSystemFormat = {0, KQ_BLOCK_NO_FIELD, 0, EN_SYSTEM_HEAD_SIZE,
                                                  KQ_BLOCK_FORMAT_NO_MAGIC | KQ_BLOCK_FORMAT_NO_SIZE};

/* Every node a reader may step to stays inside the array: a leaf, or
** children |base| .. |base| + 66 inside it; a parent that is a node; the
** root under nobody, so walks down from it form a tree. */
static u32 EnDict_Pte_CheckNodes(_KQ_BLOCK_VIEW *v, const _EN_DAT_NODE *nodes, u32 n) {
  if (nodes[EN_SYSTEM_ROOT].nCheck != 0) return KQBlockView_Fail(v, KQ_BLOCK_ERR_LAYOUT);
  for (u32 i = 0; i < n; i++) {
    const i32 base = nodes[i].nBase;
    if (base == INT32_MIN) return KQBlockView_Fail(v, KQ_BLOCK_ERR_OFFSET);
    if (base != 0 && (u64)EnLayout_Base(&nodes[i]) + EN_CODE_MAX >= n)
      return KQBlockView_Fail(v, KQ_BLOCK_ERR_OFFSET);
    if (nodes[i].nCheck >= n) return KQBlockView_Fail(v, KQ_BLOCK_ERR_OFFSET);
  }
  return 1;
}

/* Fills *pOut when the block holds; the view's reason either way. */
static u32 EnDict_Pte_OpenSystem(_EN_SYSTEM_DICT *pOut, const _KQ_BLOCK *pBlock) {
  _KQ_BLOCK_VIEW v;
  memset(pOut, 0, sizeof *pOut);
  if (!KQBlockView_Open(&v, pBlock, &s_stSystemFormat)) return KQBlockView_Reason(&v);
  const u32 n = KQBlockView_U32(&v, EN_SYSTEM_HEAD_NODES);
  const u32 nodeAt = KQBlockView_U32(&v, EN_SYSTEM_HEAD_NODE_AT);
  const u32 correctionAt = KQBlockView_U32(&v, EN_SYSTEM_HEAD_CORRECTION_AT);
  /* Node 0 and the root at least. */
  if (n <= EN_SYSTEM_ROOT) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_COUNT);
  _KQ_BLOCK_SECTION nodes, correction;
  if (nodeAt <= correctionAt) {
    KQBlockView_Section(&v, nodeAt, (u64)n * sizeof(_EN_DAT_NODE), 4, &nodes);
    KQBlockView_Section(&v, correctionAt, EN_CORRECTION_SIZE, 1, &correction);
  } else {
    KQBlockView_Section(&v, correctionAt, EN_CORRECTION_SIZE, 1, &correction);
    KQBlockView_Section(&v, nodeAt, (u64)n * sizeof(_EN_DAT_NODE), 4, &nodes);
  }
  if (KQBlockView_Reason(&v)) return KQBlockView_Reason(&v);
  const _EN_DAT_NODE *pNodes = (const _EN_DAT_NODE *)(const void *)nodes.pData;
  if (!EnDict_Pte_CheckNodes(&v, pNodes, n)) return KQBlockView_Reason(&v);
  /* The missing-letter variant needs one letter it may put in. */
  u32 insertable = 0;
  for (u32 i = 0; i < 26; i++)
    if (correction.pData[EN_CORRECTION_INSERT + i] < EN_CORRECTION_NO_INSERT) insertable++;
  if (!insertable) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_KIND);
  pOut->pHeader = pBlock->pAddress;
  pOut->pNodes = pNodes;
  pOut->pCorrection = correction.pData;
  pOut->nNodes = n;
  return KQ_BLOCK_OK;
}

u32 EnDict_CheckSystem(const _KQ_BLOCK *pBlock) {
  _EN_SYSTEM_DICT d;
  return EnDict_Pte_OpenSystem(&d, pBlock);
}

u32 EnDict_InitializeSystem(_EN_SYSTEM_DICT *pDict, const _KQ_BLOCK *pBlock) {
  if (!pDict) return 0;
  return EnDict_Pte_OpenSystem(pDict, pBlock) == KQ_BLOCK_OK;
}

u32 EnDict_AttachSystem(void *pState, const _KQ_BLOCK *pBlock) {
  return EnDict_InitializeSystem((_EN_SYSTEM_DICT *)pState, pBlock);
}

u32 EnDict_Nodes_Find(const _EN_DAT_NODE *nodes, u32 count, const u8 *text, u32 length) {
  if (!nodes || count <= EN_SYSTEM_ROOT || (length && !text)) return 0;
  u32 node = EN_SYSTEM_ROOT;
  for (u32 i = 0; i < length && node; i++) node = EnLayout_Child(nodes, count, node, EnLayout_Code(text[i]));
  return node;
}

u8 EnDict_Nodes_GetString(const _EN_DAT_NODE *nodes, u32 count, u32 node, u8 *pOut, u8 max) {
  if (!nodes || !pOut || max == 0 || node <= EN_SYSTEM_ROOT || node >= count) return 0;
  /* Backwards from the node; a chain that is not a path of the trie (a
  ** parent without children there, a code outside the table) or does not
  ** reach the root within max - 1 and EN_DICT_WORD_STEPS steps gives
  ** nothing, so parent links that loop end there. */
  const u32 most = max - 1u < EN_DICT_WORD_STEPS ? max - 1u : EN_DICT_WORD_STEPS;
  u32 n = 0;
  while (node != EN_SYSTEM_ROOT) {
    const u32 parent = nodes[node].nCheck;
    if (n >= most || parent >= count || nodes[parent].nBase == 0) break;
    const u32 base = EnLayout_Base(&nodes[parent]);
    const u8 c = node < base || node - base > EN_CODE_MAX ? 0 : EnLayout_Char(node - base);
    if (c == 0) break;
    pOut[n++] = c;
    node = parent;
  }
  if (node != EN_SYSTEM_ROOT) {
    pOut[0] = 0;
    return 0;
  }
  for (u32 i = 0; i < n / 2; i++) {
    const u8 t = pOut[i];
    pOut[i] = pOut[n - 1 - i];
    pOut[n - 1 - i] = t;
  }
  pOut[n] = 0;
  return (u8)n;
}

u32 EnDict_System_FindNode(const _EN_SYSTEM_DICT *pDict, const u8 *text, u32 length) {
  return pDict ? EnDict_Nodes_Find(pDict->pNodes, pDict->nNodes, text, length) : 0;
}

u8 EnDict_System_GetNodeString(const _EN_SYSTEM_DICT *pDict, u32 node, u8 *pOut, u8 max) {
  return pDict ? EnDict_Nodes_GetString(pDict->pNodes, pDict->nNodes, node, pOut, max) : 0;
}

/* ---- Bigram block ---- */

static const _KQ_BLOCK_FORMAT s_stBigramFormat = {EN_BIGRAM_MAGIC, KQ_BLOCK_NO_FIELD, 0, EN_BIGRAM_HEAD_SIZE,
                                                  KQ_BLOCK_FORMAT_NO_SIZE};

static u32 EnDict_Pte_OpenBigram(_EN_BIGRAM_DICT *pOut, const _KQ_BLOCK *pBlock) {
  _KQ_BLOCK_VIEW v;
  memset(pOut, 0, sizeof *pOut);
  if (!KQBlockView_Open(&v, pBlock, &s_stBigramFormat)) return KQBlockView_Reason(&v);
  if (v.nSize <= EN_BIGRAM_HEAD_SIZE) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_SHORT);
  const u32 m = KQBlockView_U32(&v, EN_BIGRAM_HEAD_COUNT);
  const u32 nodes = KQBlockView_U32(&v, EN_BIGRAM_HEAD_NODES);
  _KQ_BLOCK_SECTION pairs, costs;
  KQBlockView_Section(&v, EN_BIGRAM_HEAD_SIZE, (u64)m * EN_BIGRAM_PAIR_SIZE, 4, &pairs);
  KQBlockView_Section(&v, (u64)EN_BIGRAM_HEAD_SIZE + (u64)m * EN_BIGRAM_PAIR_SIZE, m, 1, &costs);
  if (KQBlockView_Reason(&v)) return KQBlockView_Reason(&v);
  /* Words are nodes below the root's children; the binary search needs
  ** the first words ascending. */
  const u32 *p = (const u32 *)(const void *)pairs.pData;
  for (u32 i = 0; i < m; i++) {
    const u32 first = p[2 * i], second = p[2 * i + 1];
    if (first <= EN_SYSTEM_ROOT || first >= nodes || second <= EN_SYSTEM_ROOT || second >= nodes)
      return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_OFFSET);
    if (i && first < p[2 * i - 2]) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_ORDER);
  }
  pOut->nCount = m;
  pOut->nNodes = nodes;
  pOut->pPairs = m ? p : nullptr;
  pOut->pCost = m ? costs.pData : nullptr;
  return KQ_BLOCK_OK;
}

u32 EnDict_CheckBigram(const _KQ_BLOCK *pBlock) {
  _EN_BIGRAM_DICT d;
  return EnDict_Pte_OpenBigram(&d, pBlock);
}

u32 EnDict_InitializeBigram(_EN_BIGRAM_DICT *pDict, const _KQ_BLOCK *pBlock) {
  if (pDict) EnDict_Pte_OpenBigram(pDict, pBlock);
  return 1;
}

u32 EnDict_AttachBigram(void *pState, const _KQ_BLOCK *pBlock) {
  _EN_BIGRAM_DICT *d = (_EN_BIGRAM_DICT *)pState;
  EnDict_InitializeBigram(d, pBlock);
  return d->nCount != 0;
}

u32 EnDict_Bigram_FindStartIdByFirst(const _EN_BIGRAM_DICT *pDict, u32 first) {
  if (!pDict || !pDict->nCount) return EN_DICT_NONE;
  u32 lo = 0, hi = pDict->nCount;
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (pDict->pPairs[2 * mid] < first)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < pDict->nCount && pDict->pPairs[2 * lo] == first ? lo : EN_DICT_NONE;
}

u8 EnDict_Bigram_GetFreq(const _EN_BIGRAM_DICT *pDict, u32 first, u32 second) {
  u32 i = EnDict_Bigram_FindStartIdByFirst(pDict, first);
  if (i == EN_DICT_NONE) return 0;
  for (; i < pDict->nCount && pDict->pPairs[2 * i] == first; i++)
    if (pDict->pPairs[2 * i + 1] == second) return pDict->pCost[i];
  return 0;
}

/* ---- User block: opening ---- */

static const _KQ_BLOCK_FORMAT s_stUserFormat = {EN_USER_MAGIC, EN_USER_HEAD_VERSION, 1, EN_USER_HEAD_SIZE, 0};

/* The entries of one bucket tile its used text: each 2..32 bytes inside
** it, none overlapping, together all of it. Then deleting a word can move
** every offset behind it down by its length, and the text takes the
** longest word whenever the bucket has a free entry. */
static u32 EnDict_Pte_CheckBucket(_KQ_BLOCK_VIEW *v, const _EN_USER_COUNTER *c, const _EN_USER_ENTRY *index) {
  if (c->nCount > EN_USER_WORDS || c->nUsed > EN_USER_TEXT_BYTES)
    return KQBlockView_Fail(v, KQ_BLOCK_ERR_COUNT);
  u8 covered[EN_USER_TEXT_BYTES / 8];
  memset(covered, 0, sizeof covered);
  u32 total = 0;
  for (u32 i = 0; i < c->nCount; i++) {
    const u32 at = index[i].nOffset, length = index[i].nLength;
    if (length < EN_USER_WORD_MIN || length > EN_USER_WORD_MAX)
      return KQBlockView_Fail(v, KQ_BLOCK_ERR_LENGTH);
    if (at + length > c->nUsed) return KQBlockView_Fail(v, KQ_BLOCK_ERR_OFFSET);
    for (u32 b = at; b < at + length; b++) {
      if (covered[b >> 3] & (1u << (b & 7))) return KQBlockView_Fail(v, KQ_BLOCK_ERR_OFFSET);
      covered[b >> 3] = (u8)(covered[b >> 3] | (1u << (b & 7)));
    }
    total += length;
  }
  if (total != c->nUsed) return KQBlockView_Fail(v, KQ_BLOCK_ERR_OFFSET);
  return 1;
}

struct _EN_USER_AREA {
  u32 nAt;   /* stored offset */
  u32 nSize; /* fixed size */
  u32 nAlign;
  _KQ_BLOCK_SECTION stSection;
};

static u32 EnDict_Pte_OpenUser(_EN_USER_DICT *pOut, const _KQ_BLOCK *pBlock) {
  _KQ_BLOCK_VIEW v;
  memset(pOut, 0, sizeof *pOut);
  if (pBlock && pBlock->pAddress && pBlock->nSize && pBlock->nSize < EN_USER_SIZE) return KQ_BLOCK_ERR_SHORT;
  /* A longer block is used for its first EN_USER_SIZE bytes. */
  _KQ_BLOCK block = {};
  if (pBlock) block = *pBlock;
  if (block.nSize > EN_USER_SIZE && block.nSize != KQ_BLOCK_SIZE_UNKNOWN) block.nSize = EN_USER_SIZE;
  if (!KQBlockView_Open(&v, &block, &s_stUserFormat)) return KQBlockView_Reason(&v);
  if (v.nSize != EN_USER_SIZE) return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_SIZE);
  if (KQBlockView_U32(&v, EN_USER_HEAD_WORD12) != EN_USER_INDEX_AT ||
      KQBlockView_U32(&v, EN_USER_HEAD_WORD16) != EN_USER_TEXT_AT ||
      KQBlockView_U32(&v, EN_USER_HEAD_WORD32) != 1)
    return KQBlockView_Refuse(&v, KQ_BLOCK_ERR_LAYOUT);
  /* The three areas in the order of their offsets, which the view needs
  ** ascending; it refuses any overlap. */
  _EN_USER_AREA area[3] = {
      {KQBlockView_U32(&v, EN_USER_HEAD_COUNTERS), EN_USER_COUNTER_BYTES, 4, {}},
      {KQBlockView_U32(&v, EN_USER_HEAD_INDEX), EN_USER_INDEX_BYTES, 4, {}},
      {KQBlockView_U32(&v, EN_USER_HEAD_TEXT), EN_USER_ALL_TEXT_BYTES, 1, {}},
  };
  u32 order[3] = {0, 1, 2};
  for (u32 i = 1; i < 3; i++)
    for (u32 j = i; j > 0 && area[order[j]].nAt < area[order[j - 1]].nAt; j--) {
      const u32 t = order[j];
      order[j] = order[j - 1];
      order[j - 1] = t;
    }
  for (u32 i = 0; i < 3; i++) {
    _EN_USER_AREA &a = area[order[i]];
    KQBlockView_Section(&v, a.nAt, a.nSize, a.nAlign, &a.stSection);
  }
  if (KQBlockView_Reason(&v)) return KQBlockView_Reason(&v);
  _EN_USER_DICT d;
  d.pBlock = block.pAddress;
  d.pCounters = (_EN_USER_COUNTER *)(void *)area[0].stSection.pData;
  for (u32 b = 0; b < EN_USER_BUCKETS; b++) {
    d.apIndex[b] =
        (_EN_USER_ENTRY *)(void *)(area[1].stSection.pData + b * EN_USER_WORDS * sizeof(_EN_USER_ENTRY));
    d.apText[b] = area[2].stSection.pData + b * EN_USER_TEXT_BYTES;
    if (!EnDict_Pte_CheckBucket(&v, &d.pCounters[b], d.apIndex[b])) return KQBlockView_Reason(&v);
  }
  *pOut = d;
  return KQ_BLOCK_OK;
}

u32 EnDict_CheckUser(const _KQ_BLOCK *pBlock) {
  _EN_USER_DICT d;
  return EnDict_Pte_OpenUser(&d, pBlock);
}

u32 EnDict_InitializeUser(_EN_USER_DICT *pDict, const _KQ_BLOCK *pBlock) {
  if (!pDict) return 0;
  return EnDict_Pte_OpenUser(pDict, pBlock) == KQ_BLOCK_OK;
}

u32 EnDict_AttachUser(void *pState, const _KQ_BLOCK *pBlock) {
  return EnDict_InitializeUser((_EN_USER_DICT *)pState, pBlock);
}

u32 EnDict_User_GetSize(void) { return EN_USER_SIZE; }

u32 EnDict_User_BuildDict(const _KQ_BLOCK *pBlock) {
  if (!pBlock || !pBlock->pAddress || pBlock->nSize < EN_USER_SIZE || pBlock->nSize == KQ_BLOCK_SIZE_UNKNOWN)
    return 0;
  u8 *p = pBlock->pAddress;
  memset(p, 0, pBlock->nSize);
  EnLayout_SetU32(p, 0, EN_USER_MAGIC);
  EnLayout_SetU32(p, 4, EN_USER_SIZE);
  EnLayout_SetU32(p, EN_USER_HEAD_VERSION, 1);
  EnLayout_SetU32(p, EN_USER_HEAD_WORD12, EN_USER_INDEX_AT);
  EnLayout_SetU32(p, EN_USER_HEAD_WORD16, EN_USER_TEXT_AT);
  EnLayout_SetU32(p, EN_USER_HEAD_WORD32, 1);
  EnLayout_SetU32(p, EN_USER_HEAD_COUNTERS, EN_USER_COUNTERS_AT);
  EnLayout_SetU32(p, EN_USER_HEAD_INDEX, EN_USER_INDEX_AT);
  EnLayout_SetU32(p, EN_USER_HEAD_TEXT, EN_USER_TEXT_AT);
  return 1;
}

/* ---- User block: editing ---- */

static bool EnDict_Pte_IsOpen(const _EN_USER_DICT *d) { return d && d->pCounters; }

static u32 EnDict_Pte_Id(u32 bucket, u32 index) { return bucket << 16 | index; }

/* The entry of a valid id, else null. */
static const _EN_USER_ENTRY *EnDict_Pte_Entry(const _EN_USER_DICT *d, u32 id) {
  if (!EnDict_Pte_IsOpen(d)) return nullptr;
  const u32 bucket = id >> 16, index = id & 0xFFFFu;
  if (bucket >= EN_USER_BUCKETS || index >= d->pCounters[bucket].nCount) return nullptr;
  return &d->apIndex[bucket][index];
}

/* The index of the exact word in a bucket, or EN_DICT_NONE. */
static u32 EnDict_Pte_Find(const _EN_USER_DICT *d, u32 bucket, const u8 *word, u32 length) {
  const _EN_USER_ENTRY *index = d->apIndex[bucket];
  const u8 *text = d->apText[bucket];
  for (u32 i = 0; i < d->pCounters[bucket].nCount; i++)
    if (index[i].nLength == length && memcmp(text + index[i].nOffset, word, length) == 0) return i;
  return EN_DICT_NONE;
}

/* Puts the word in at index `at` and appends its text; the caller has made
** room for one more entry. 0 when the text cannot take it (never for a
** block that opened: its entries tile the text). */
static u32 EnDict_Pte_Insert(_EN_USER_DICT *d, u32 bucket, u32 at, const u8 *word, u32 length) {
  _EN_USER_COUNTER *c = &d->pCounters[bucket];
  if (c->nCount >= EN_USER_WORDS || (u32)c->nUsed + length > EN_USER_TEXT_BYTES || at > c->nCount) return 0;
  _EN_USER_ENTRY *index = d->apIndex[bucket];
  memmove(&index[at + 1], &index[at], (c->nCount - at) * sizeof *index);
  index[at].nOffset = c->nUsed;
  index[at].nLength = (u16)length;
  memcpy(d->apText[bucket] + c->nUsed, word, length);
  c->nUsed = (u16)(c->nUsed + length);
  c->nCount++;
  return 1;
}

/* Removes entry i of a bucket and its text; the text behind moves up and
** the freed bytes and entry are cleared. */
static void EnDict_Pte_Remove(_EN_USER_DICT *d, u32 bucket, u32 i) {
  _EN_USER_COUNTER *c = &d->pCounters[bucket];
  _EN_USER_ENTRY *index = d->apIndex[bucket];
  u8 *text = d->apText[bucket];
  const _EN_USER_ENTRY gone = index[i];
  const u32 end = (u32)gone.nOffset + gone.nLength;
  memmove(text + gone.nOffset, text + end, c->nUsed - end);
  c->nUsed = (u16)(c->nUsed - gone.nLength);
  memset(text + c->nUsed, 0, gone.nLength);
  memmove(&index[i], &index[i + 1], (c->nCount - i - 1) * sizeof *index);
  c->nCount--;
  memset(&index[c->nCount], 0, sizeof *index);
  for (u32 k = 0; k < c->nCount; k++)
    if (index[k].nOffset > gone.nOffset) index[k].nOffset = (u16)(index[k].nOffset - gone.nLength);
}

u32 EnDict_User_SelectItem(_EN_USER_DICT *pDict, u32 id) {
  if (!EnDict_Pte_Entry(pDict, id)) return EN_DICT_NONE;
  const u32 bucket = id >> 16, i = id & 0xFFFFu, to = i * 3 / 4;
  _EN_USER_ENTRY *index = pDict->apIndex[bucket];
  const _EN_USER_ENTRY moved = index[i];
  memmove(&index[to + 1], &index[to], (i - to) * sizeof *index);
  index[to] = moved;
  return to;
}

u32 EnDict_User_InsertPhrase(_EN_USER_DICT *pDict, const u8 *word, u32 length) {
  if (!EnDict_Pte_IsOpen(pDict) || !word || length < EN_USER_WORD_MIN || length > EN_USER_WORD_MAX)
    return EN_DICT_NONE;
  EnDict_User_BlackList_DeleteItem(pDict, word, length);
  const u32 bucket = EnLayout_Bucket(word[0]);
  /* A word the bucket holds moves up, even in a full bucket. */
  const u32 found = EnDict_Pte_Find(pDict, bucket, word, length);
  if (found != EN_DICT_NONE) {
    EnDict_User_SelectItem(pDict, EnDict_Pte_Id(bucket, found));
    return found;
  }
  _EN_USER_COUNTER *c = &pDict->pCounters[bucket];
  if (c->nCount >= EN_USER_WORDS) EnDict_Pte_Remove(pDict, bucket, c->nCount - 1u);
  const u32 at = (u32)c->nCount * 3 / 4;
  return EnDict_Pte_Insert(pDict, bucket, at, word, length) ? at : EN_DICT_NONE;
}

u32 EnDict_User_DeleteItem(_EN_USER_DICT *pDict, u32 id) {
  if (!EnDict_Pte_Entry(pDict, id)) return 0;
  EnDict_Pte_Remove(pDict, id >> 16, id & 0xFFFFu);
  return 1;
}

/* ---- User block: reading and search ---- */

bool EnDict_User_IsWordEqual(const u8 *stored, u32 length, const u8 *word, u8 wordLength) {
  if (!stored || !word) return false;
  u32 i = 0;
  for (u32 j = 0; j < wordLength; j++, i++) {
    while (i < length && stored[i] == ' ' && word[j] != ' ') i++;
    if (i >= length) return false;
    const u8 s = stored[i], w = word[j];
    if (s != w && !(s >= 'A' && s <= 'Z' && (u8)(s + ('a' - 'A')) == w)) return false;
  }
  return true;
}

/* Longest common subsequence of two texts of at most EN_USER_WORD_MAX
** bytes each; longer ones are cut there, so the table never overflows. */
static u32 EnDict_Pte_Lcs(const u8 *a, u32 na, const u8 *b, u32 nb) {
  if (na > EN_USER_WORD_MAX) na = EN_USER_WORD_MAX;
  if (nb > EN_USER_WORD_MAX) nb = EN_USER_WORD_MAX;
  u8 row[EN_USER_WORD_MAX + 1], prev[EN_USER_WORD_MAX + 1];
  memset(prev, 0, sizeof prev);
  for (u32 i = 1; i <= na; i++) {
    row[0] = 0;
    for (u32 j = 1; j <= nb; j++)
      row[j] = a[i - 1] == b[j - 1] ? (u8)(prev[j - 1] + 1) : (prev[j] > row[j - 1] ? prev[j] : row[j - 1]);
    memcpy(prev, row, nb + 1);
  }
  return prev[nb];
}

u32 EnDict_User_SearchItem(const _EN_USER_DICT *pDict, _EN_USER_RESULT *pResults, u8 max, const u8 *word,
                           u8 length) {
  if (!EnDict_Pte_IsOpen(pDict) || !pResults || !word || max == 0 || length == 0 || length > EN_USER_WORD_MAX)
    return 0;
  const u32 n = length, bucket = EnLayout_Bucket(word[0]);
  const u32 shortest = n < 4 ? n : n - 1;
  /* The bytes the two words share bound their common subsequence from
  ** above, so most far words are passed over without the table. */
  u8 typed[256];
  memset(typed, 0, sizeof typed);
  for (u32 j = 0; j < n; j++) typed[word[j]]++;
  const _EN_USER_ENTRY *index = pDict->apIndex[bucket];
  const u8 *text = pDict->apText[bucket];
  u32 found = 0;
  for (u32 i = 0; i < pDict->pCounters[bucket].nCount && found < max; i++) {
    const u8 *s = text + index[i].nOffset;
    const u32 l = index[i].nLength;
    if (l < shortest) continue;
    u32 distance;
    if (l >= n && EnDict_User_IsWordEqual(s, l, word, length)) {
      distance = 0;
    } else {
      u8 left[256];
      memcpy(left, typed, sizeof left);
      u32 shared = 0;
      for (u32 k = 0; k < l; k++)
        if (left[s[k]]) {
          left[s[k]]--;
          shared++;
        }
      if (n - shared > n / 5 + 1) continue;
      const u32 d = n - EnDict_Pte_Lcs(s, l, word, n);
      if (d > n / 5 + 1) continue;
      distance = d + (l > n ? (l - n) / 3 : 0);
    }
    pResults[found].nId = EnDict_Pte_Id(bucket, i);
    pResults[found].nLength = (u16)l;
    pResults[found].nDistance = (u16)distance;
    found++;
  }
  return found;
}

/* Copies bytes [from, length) of a word, cut to max, 0 behind when there
** is room. */
static u8 EnDict_Pte_Copy(const u8 *s, u32 from, u32 length, u8 *pOut, u8 max) {
  u32 n = length - from;
  if (n > max) n = max;
  memcpy(pOut, s + from, n);
  if (n < max) pOut[n] = 0;
  return (u8)n;
}

u8 EnDict_User_GetPhrase(const _EN_USER_DICT *pDict, u32 id, u8 *pOut, u8 max) {
  const _EN_USER_ENTRY *e = EnDict_Pte_Entry(pDict, id);
  if (!e || !pOut || max == 0) return 0;
  return EnDict_Pte_Copy(pDict->apText[id >> 16] + e->nOffset, 0, e->nLength, pOut, max);
}

u8 EnDict_User_GetLastWordPhrase(const _EN_USER_DICT *pDict, u32 id, u8 *pOut, u8 max) {
  const _EN_USER_ENTRY *e = EnDict_Pte_Entry(pDict, id);
  if (!e || !pOut || max == 0) return 0;
  const u8 *s = pDict->apText[id >> 16] + e->nOffset;
  u32 from = e->nLength;
  while (from > 0 && s[from - 1] != ' ') from--;
  /* From the last space on, the space included; no space: the whole word. */
  if (from > 0) from--;
  return EnDict_Pte_Copy(s, from, e->nLength, pOut, max);
}

/* ---- Blacklist ---- */

u32 EnDict_User_BlackList_GetItemId(const _EN_USER_DICT *pDict, const u8 *word, u32 length) {
  if (!EnDict_Pte_IsOpen(pDict) || !word || length == 0 || length > EN_USER_WORD_MAX) return EN_DICT_NONE;
  return EnDict_Pte_Find(pDict, EN_USER_BLACKLIST, word, length);
}

bool EnDict_User_BlackList_CheckItem(const _EN_USER_DICT *pDict, const u8 *word, u32 length) {
  return EnDict_User_BlackList_GetItemId(pDict, word, length) != EN_DICT_NONE;
}

u32 EnDict_User_BlackList_AddItem(_EN_USER_DICT *pDict, const u8 *word, u32 length) {
  if (!EnDict_Pte_IsOpen(pDict) || !word || length < EN_USER_WORD_MIN || length > EN_USER_WORD_MAX) return 0;
  /* Listed once only: one removal must take a word off again. */
  if (EnDict_Pte_Find(pDict, EN_USER_BLACKLIST, word, length) != EN_DICT_NONE) return 1;
  if (pDict->pCounters[EN_USER_BLACKLIST].nCount >= EN_USER_WORDS)
    EnDict_Pte_Remove(pDict, EN_USER_BLACKLIST, 0);
  return EnDict_Pte_Insert(pDict, EN_USER_BLACKLIST, 0, word, length);
}

u32 EnDict_User_BlackList_DeleteItem(_EN_USER_DICT *pDict, const u8 *word, u32 length) {
  /* Every copy: a block from elsewhere may list a word twice. */
  for (;;) {
    const u32 i = EnDict_User_BlackList_GetItemId(pDict, word, length);
    if (i == EN_DICT_NONE) break;
    EnDict_Pte_Remove(pDict, EN_USER_BLACKLIST, i);
  }
  return 0;
}
