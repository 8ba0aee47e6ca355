/*
** Stored layouts of the English dictionaries: the system word trie
** (0x6000001), the word pairs (0x6000002) and the user's words (0x6000003).
**
** EnDict reads all three in place and edits the user block; the data tool
** kqendict writes the first two and EnDict_User_BuildDict the third, so the
** offsets live here once. Everything is little-endian. Words are 8-bit
** ASCII.
**
** System block (no magic, no size word: its length is the caller's):
**
**   offset size  field
**   0      u32   not read (0)
**   4      u32   node count N
**   8      u32   not read (0)
**   12     u32   offset of the node array (N x 12 bytes, 4-aligned)
**   16     u32   offset of the correction data (EN_CORRECTION_SIZE bytes)
**
**   The writer puts the nodes at 20 and the correction data behind them;
**   a reader takes the two areas in the order their offsets give.
**
**   node, 12 bytes:
**   0      i32   base: the children of the node are |base| + code; 0 for a
**                leaf. The writer stores positive bases only; the sign
**                carries nothing and readers take the absolute value.
**   4      u32   check: the parent node (0 for the root and unused nodes)
**   8      u8    word cost in search modes 0 and 1 (0: not a word)
**   9      u8    lowest word cost of the subtree, modes 0 and 1
**   10     u8    word cost in mode 2, the words a sentence splits into
**   11     u8    lowest word cost of the subtree, mode 2
**                (a subtree minimum of 255: no word of the mode below)
**
**   Node 1 is the root; node 0 is never a child. Character codes: 'a'-'z'
**   1-26, 'A'-'Z' 27-52, '\'' 53, '-' 54, '@' 55, '.' 56, '0'-'9' 57-66,
**   anything else 0.
**
**   Costs are u8 1..254 on one linear map of -log10 p (lower is better).
**
**   correction data, 2080 bytes:
**   0      26    cost of removing an extra letter 'a'..'z'
**   26     26    cost of inserting a missing letter 'a'..'z'
**   52     676   at 52 + 26 j + i: cost of reading typed letter i as j
**                (EN_CORRECTION_NONE and above: not allowed)
**   728    1352  0
**
** Bigram block:
**
**   0      u32   magic EN_BIGRAM_MAGIC ("GBNE")
**   4      u32   not read (0)
**   8      u32   node count of the trie the pairs name
**   12     20    not read (0)
**   32     u32   pair count M
**   36     M x {u32 first word, u32 second word}: trie nodes, ascending by
**                first word, then by cost
**   36+8M  M x u8 pair cost, -log10 P(second | first) on the word scale
**
** User block, exactly EN_USER_SIZE bytes:
**
**   0      u32   magic EN_USER_MAGIC ("DUNE")
**   4      u32   EN_USER_SIZE
**   8      u32   1
**   12     u32   64
**   16     u32   57408
**   20     12    0
**   32     u32   1
**   36     u32   offset of the bucket counters, EN_USER_COUNTERS_AT
**   40     u32   offset of the word index, EN_USER_INDEX_AT
**   44     u32   offset of the word text, EN_USER_TEXT_AT
**   48     16    0
**   64     index: per bucket 512 entries {u16 text offset in the bucket's
**                text, u16 length}
**   57408  text: per bucket 16384 bytes of words without terminators
**   516160 counters: per bucket {u16 word count, u16 text bytes used}
**
**   Buckets 0-25 hold the words whose first character is that letter in
**   either case, 26 the words starting with anything else, 27 the
**   blacklist. A bucket's entries tile its used text: each word is 2 to 32
**   bytes and no two overlap, so 512 words of 32 bytes fill it exactly.
*/
#ifndef ENDICTLAYOUT_H
#define ENDICTLAYOUT_H

#include <string.h>

#include "KQTypes.h"

/* ---- Character codes ---- */

#define EN_CODE_COUNT 67u /* 0 .. 66 */
#define EN_CODE_LOWER 1u  /* 'a' */
#define EN_CODE_UPPER 27u /* 'A' */
#define EN_CODE_APOSTROPHE 53u
#define EN_CODE_HYPHEN 54u
#define EN_CODE_AT 55u
#define EN_CODE_DOT 56u
#define EN_CODE_DIGIT 57u /* '0' */
#define EN_CODE_MAX 66u

static inline u8 EnLayout_Code(u8 c) {
  if (c >= 'a' && c <= 'z') return (u8)(EN_CODE_LOWER + (c - 'a'));
  if (c >= 'A' && c <= 'Z') return (u8)(EN_CODE_UPPER + (c - 'A'));
  if (c >= '0' && c <= '9') return (u8)(EN_CODE_DIGIT + (c - '0'));
  switch (c) {
    case '\'':
      return EN_CODE_APOSTROPHE;
    case '-':
      return EN_CODE_HYPHEN;
    case '@':
      return EN_CODE_AT;
    case '.':
      return EN_CODE_DOT;
    default:
      return 0;
  }
}

/* The character of a code; 0 for code 0 and codes above EN_CODE_MAX. */
static inline u8 EnLayout_Char(u32 code) {
  if (code >= EN_CODE_LOWER && code < EN_CODE_UPPER) return (u8)('a' + (code - EN_CODE_LOWER));
  if (code >= EN_CODE_UPPER && code < EN_CODE_APOSTROPHE) return (u8)('A' + (code - EN_CODE_UPPER));
  if (code >= EN_CODE_DIGIT && code <= EN_CODE_MAX) return (u8)('0' + (code - EN_CODE_DIGIT));
  switch (code) {
    case EN_CODE_APOSTROPHE:
      return '\'';
    case EN_CODE_HYPHEN:
      return '-';
    case EN_CODE_AT:
      return '@';
    case EN_CODE_DOT:
      return '.';
    default:
      return 0;
  }
}

/* ---- System block ---- */

#define EN_SYSTEM_HEAD_SIZE 20u
#define EN_SYSTEM_HEAD_NODES 4u
#define EN_SYSTEM_HEAD_NODE_AT 12u
#define EN_SYSTEM_HEAD_CORRECTION_AT 16u
#define EN_SYSTEM_ROOT 1u

struct _EN_DAT_NODE {
  i32 nBase;    /* children at |base| + code; 0: leaf */
  u32 nCheck;   /* parent node */
  u8 nCost;     /* word cost, modes 0 and 1; 0: not a word */
  u8 nMinCost;  /* lowest word cost below, modes 0 and 1 */
  u8 nCost2;    /* word cost, mode 2 */
  u8 nMinCost2; /* lowest word cost below, mode 2 */
};
static_assert(sizeof(_EN_DAT_NODE) == 12, "stored node");
static_assert(offsetof(_EN_DAT_NODE, nCost) == 8, "cost bytes behind base and check");

#define EN_CORRECTION_SIZE 2080u
#define EN_CORRECTION_DELETE 0u   /* 26 bytes, per letter */
#define EN_CORRECTION_INSERT 26u  /* 26 bytes, per letter */
#define EN_CORRECTION_REPLACE 52u /* 26 x 26: 52 + 26 j + i */
#define EN_CORRECTION_USED (EN_CORRECTION_REPLACE + 26u * 26u)
#define EN_CORRECTION_NONE 200u /* a substitution at or above this is not allowed */
#define EN_CORRECTION_NO_INSERT 255u
#define EN_NO_WORD_BELOW 255u /* a subtree minimum without a word */

/* |base| of a node; INT32_MIN gives 2^31, which lies outside every array a
** block can hold. */
static inline u32 EnLayout_Base(const _EN_DAT_NODE *n) {
  return n->nBase < 0 ? (u32)(-(i64)n->nBase) : (u32)n->nBase;
}

/* The child of `node` for `code` in an array of `count` nodes: |base| + code
** when the node has children, that slot lies inside the array and its check
** names the node; 0 otherwise. Code 0 (no character) is never a child. */
static inline u32 EnLayout_Child(const _EN_DAT_NODE *nodes, u32 count, u32 node, u32 code) {
  if (node >= count || code == 0 || code > EN_CODE_MAX || nodes[node].nBase == 0) return 0;
  const u64 child = (u64)EnLayout_Base(&nodes[node]) + code;
  if (child >= count || nodes[child].nCheck != node) return 0;
  return (u32)child;
}

static inline u32 EnLayout_ReplaceAt(u32 typed, u32 read) {
  return EN_CORRECTION_REPLACE + 26u * read + typed;
}

/* ---- Bigram block ---- */

#define EN_BIGRAM_MAGIC 0x454E4247u /* "GBNE" in memory */
#define EN_BIGRAM_HEAD_SIZE 36u
#define EN_BIGRAM_HEAD_NODES 8u
#define EN_BIGRAM_HEAD_COUNT 32u
#define EN_BIGRAM_PAIR_SIZE 8u

/* ---- User block ---- */

#define EN_USER_MAGIC 0x454E5544u /* "DUNE" in memory */
#define EN_USER_SIZE 516272u
#define EN_USER_HEAD_SIZE 64u
#define EN_USER_BUCKETS 28u
#define EN_USER_BUCKET_OTHER 26u
#define EN_USER_BLACKLIST 27u
#define EN_USER_WORDS 512u        /* entries per bucket */
#define EN_USER_TEXT_BYTES 16384u /* text per bucket */
#define EN_USER_WORD_MIN 2u
#define EN_USER_WORD_MAX 32u

#define EN_USER_HEAD_VERSION 8u /* 1 */
#define EN_USER_HEAD_WORD12 12u /* 64 */
#define EN_USER_HEAD_WORD16 16u /* 57408 */
#define EN_USER_HEAD_WORD32 32u /* 1 */
#define EN_USER_HEAD_COUNTERS 36u
#define EN_USER_HEAD_INDEX 40u
#define EN_USER_HEAD_TEXT 44u

#define EN_USER_INDEX_BYTES (EN_USER_BUCKETS * EN_USER_WORDS * 4u)
#define EN_USER_ALL_TEXT_BYTES (EN_USER_BUCKETS * EN_USER_TEXT_BYTES)
#define EN_USER_COUNTER_BYTES (EN_USER_BUCKETS * 4u)
#define EN_USER_INDEX_AT EN_USER_HEAD_SIZE
#define EN_USER_TEXT_AT (EN_USER_INDEX_AT + EN_USER_INDEX_BYTES)
#define EN_USER_COUNTERS_AT (EN_USER_TEXT_AT + EN_USER_ALL_TEXT_BYTES)
static_assert(EN_USER_TEXT_AT == 57408u, "text behind the index");
static_assert(EN_USER_COUNTERS_AT == 516160u, "counters behind the text");
static_assert(EN_USER_COUNTERS_AT + EN_USER_COUNTER_BYTES == EN_USER_SIZE, "the counters end the block");
static_assert(EN_USER_WORDS * EN_USER_WORD_MAX == EN_USER_TEXT_BYTES, "a full bucket of longest words fits");

struct _EN_USER_ENTRY {
  u16 nOffset; /* in the bucket's text */
  u16 nLength; /* 2..32 */
};
static_assert(sizeof(_EN_USER_ENTRY) == 4, "stored index entry");

struct _EN_USER_COUNTER {
  u16 nCount; /* words, at most 512 */
  u16 nUsed;  /* text bytes, at most 16384 */
};
static_assert(sizeof(_EN_USER_COUNTER) == 4, "stored counter");

/* The bucket of a word by its first character. */
static inline u32 EnLayout_Bucket(u8 first) {
  if (first >= 'a' && first <= 'z') return (u32)(first - 'a');
  if (first >= 'A' && first <= 'Z') return (u32)(first - 'A');
  return EN_USER_BUCKET_OTHER;
}

/* ---- Field access ---- */

static inline u32 EnLayout_U32(const u8 *p, u32 offset) {
  u32 v;
  memcpy(&v, p + offset, 4);
  return v;
}
static inline void EnLayout_SetU32(u8 *p, u32 offset, u32 v) { memcpy(p + offset, &v, 4); }

#endif
