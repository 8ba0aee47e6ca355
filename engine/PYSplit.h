/*
** Key-string splitting: the syllable lattice of the Pinyin kernel.
**
** PYSplit turns the kernel's typed keys into a lattice: one node per key,
** and at every node one link per syllable id saying whether the keys that
** end there spell that syllable in full, as its initial only, as a prefix
** (partial) or as a corrected typo, exactly or through a fuzzy pair. Over
** the lattice it keeps the lowest path cost from the converted end to every
** node and marks the links that lie on a path of that cost. Dictionary
** search, the sentence graph, ranking and the syllable bar read it through
** the matchers and queries at the end of this header.
**
** Callers: the Pinyin kernel only (it owns the context inside its instance
** and hands over the node buffer); the readers above call the matchers.
** Owns nothing. Points into the kernel's Pinyin table handle, the method's
** option copy and the node buffer, all valid until Terminate.
**
** Memory. The context is a record of the kernel; the nodes live in a
** caller buffer of PYSplit_GetInstanceSize(level) bytes, aligned for
** _PY_SPLIT_NODE (8 bytes):
**
**   node buffer   _PY_SPLIT_NODE[capacity]   capacity = size / sizeof node,
**                                            at most PY_SPLIT_KEY_MAX
**   one node      key strings   26 x 8 bytes
**                 links         PY_PINYIN_ID_CAPACITY x 12 bytes, by syllable id
**                 back links    32 x 4, super-jianpin links 8 x 4
**                 two 512-bit masks of the links in use (match, fore)
**                 costs, skips, counts
**
** The link arrays are sized by PY_PINYIN_ID_CAPACITY, the bound the Pinyin
** handle enforces on any table, so a syllable id from the tables always
** indexes inside; loops run only to the table's syllable count.
**
** Invariants after every PYSplit_Process: node count <= 64 and <= capacity;
** converted end <= match begin <= node count; every begin is a node of the
** lattice or 255 and every next at most the node count; the lattice equals
** the one a single call with the same keys, caret, commit end, fixed items,
** options and scheme builds from scratch (incremental work only saves
** time; the marks of PYSplit_SetNodeAlphaType stay until the node is split
** again). A link with match flags has its bit in the node's match mask, one
** with fore flags in its fore mask (a mask may hold more bits than that).
**
** Untrusted input: keys, attributes, counts, caret and fixed items come from
** the method; counts beyond 64 keys or the capacity are cut, fixed items that
** reach past the keys are kept but change nothing. Phrases handed to the
** matchers come from dictionary images: encode ids are range-checked by the
** encode module and lengths by the matchers.
**
** Threads: one thread per context; the tables are read-only and shared.
*/
#ifndef PYSPLIT_H
#define PYSPLIT_H

#include "KQOption.h"
#include "KQTypes.h"
#include "PYPinyin.h"

/* ---- Sizes ---- */

#define PY_SPLIT_KEY_MAX 64u         /* keys and nodes of one lattice */
#define PY_SPLIT_FIXED_MAX 64u       /* chosen syllables applied at once */
#define PY_SPLIT_KEY_STRING_MAX 26u  /* key strings per node */
#define PY_SPLIT_KEY_STRING_LEN 8u   /* bytes of one, terminator included */
#define PY_SPLIT_BACK_LINK_MAX 32u   /* back links per node */
#define PY_SPLIT_SJ_LINK_MAX 8u      /* super-jianpin links per node */
#define PY_SPLIT_FIXED_TEXT_MAX 8u   /* units of a chosen syllable's text */
#define PY_SPLIT_NODE_NONE 255u      /* the position before key 0, or none */
#define PY_SPLIT_COST_NONE 0xFFFFu   /* path cost before the node is computed */
#define PY_SPLIT_COST_UNMATCHED 256u /* a key no syllable covers */
#define PY_SPLIT_LINK_WORDS (PY_PINYIN_ID_CAPACITY / 64u)

/* Node and path type bits. */
#define PY_SPLIT_TYPE_FULL 0x01u
#define PY_SPLIT_TYPE_INITIAL 0x02u
#define PY_SPLIT_TYPE_PARTIAL 0x04u
#define PY_SPLIT_TYPE_SEPARATOR 0x08u /* the node type is then exactly this */
#define PY_SPLIT_TYPE_CORRECTED 0x10u
#define PY_SPLIT_TYPE_SELF 0x20u     /* the key may stand for itself */
#define PY_SPLIT_TYPE_SYLLABLE 0x07u /* full, initial-only or partial */

/* Match flags of a link. */
#define PY_MATCH_FULL 0x0001u
#define PY_MATCH_INITIAL 0x0002u
#define PY_MATCH_PARTIAL 0x0004u
#define PY_MATCH_CORRECTED 0x0008u
#define PY_MATCH_FUZZY_FULL 0x0010u
#define PY_MATCH_FUZZY_INITIAL 0x0020u
#define PY_MATCH_FUZZY_PARTIAL 0x0040u
#define PY_MATCH_PATH_FULL 0x0100u
#define PY_MATCH_PATH_INITIAL 0x0200u
#define PY_MATCH_PATH_PARTIAL 0x0400u
#define PY_MATCH_CORRECTED_USABLE 0x0800u
#define PY_MATCH_SJ_FULL 0x1000u
#define PY_MATCH_SJ_INITIAL 0x2000u
#define PY_MATCH_SJ_LONE_VOWEL 0x4000u
#define PY_MATCH_FREE_INITIAL 0x8000u /* initial-only on a path only through strategy B */

/* Fore flags: per match type t (0 full, 1 initial, 2 partial, 3 corrected)
** bit t continues here, bit t+4 fuzzy, bit t+8 on a best path; 0x8000 as
** in the match flags. */
#define PY_FORE_CONTINUES(t) (1u << (t))
#define PY_FORE_FUZZY(t) (0x10u << (t))
#define PY_FORE_PATH(t) (0x100u << (t))
#define PY_FORE_FREE_INITIAL 0x8000u

/* Indexes of begin[] and next[]. */
#define PY_SPLIT_SLOT_FULL 0u
#define PY_SPLIT_SLOT_INITIAL 1u
#define PY_SPLIT_SLOT_PARTIAL 2u
#define PY_SPLIT_SLOT_CORRECTED 3u

/* Back-link match types and predecessor masks. */
#define PY_LINK_FULL 1u
#define PY_LINK_INITIAL 2u
#define PY_LINK_PARTIAL 4u
#define PY_LINK_CORRECTED 16u
#define PY_PRED_ANY 0x37u
#define PY_PRED_SELF 0x20u
#define PY_PRED_CORRECTED 0x10u

/* ---- Records ---- */

struct _PY_SPLIT_PINYIN_LINK {
  u16 nMatchFlags; /* PY_MATCH_*: how the keys ending here match the syllable */
  u16 nForeFlags;  /* PY_FORE_*: kept at the syllable's first node */
  u8 aBegin[4];    /* per slot: node before the first key; 255 = key 0 */
  u8 aNext[4];     /* per slot, at the first node: node after the last key */
};

struct _PY_SPLIT_BACK_LINK {
  u8 nLead;     /* first letter of the syllable */
  u8 nType;     /* PY_LINK_* */
  u8 nBegin;    /* node before the syllable's first key; 255 = key 0 */
  u8 nPredMask; /* PY_PRED_*: path types of the node before it may continue */
};

struct _PY_SPLIT_FIXED_ITEM {
  u16 szText[PY_SPLIT_FIXED_TEXT_MAX]; /* chosen letters, 0-terminated unless full */
  u8 nFirstKey;                        /* first key covered */
  u8 nKeyCount;                        /* keys covered, separators after it included */
};

struct _PY_SPLIT_NODE {
  char aKeyString[PY_SPLIT_KEY_STRING_MAX][PY_SPLIT_KEY_STRING_LEN]; /* looked-up strings ending here */
  _PY_SPLIT_PINYIN_LINK aLink[PY_PINYIN_ID_CAPACITY];                /* by syllable id */
  _PY_SPLIT_BACK_LINK aBackLink[PY_SPLIT_BACK_LINK_MAX];             /* on best paths, and restricted */
  _PY_SPLIT_BACK_LINK aSuperJianpinLink[PY_SPLIT_SJ_LINK_MAX];       /* one-key syllables of the key */
  u8 aLengthHit[8];                    /* [k]: a k-key syllable ends here on a best path (1..7) */
  u64 aMatchMask[PY_SPLIT_LINK_WORDS]; /* links with match flags */
  u64 aForeMask[PY_SPLIT_LINK_WORDS];  /* links with fore flags or next */
  u16 nPathCost;                       /* from the converted end; PY_SPLIT_COST_NONE until computed */
  u8 nValidKey;                        /* key has an attribute or is an input key of the scheme */
  u8 nNodeType;                        /* PY_SPLIT_TYPE_* of every syllable ending here */
  u8 nPathType;                        /* the same for syllables on a best path */
  u8 nKeyStringCount;                  /* 0..26 */
  u8 nBackSkip;                        /* nearest non-separator at or before; 255 none */
  u8 nForeSkip;                        /* nearest non-separator at or after; node count none */
  u8 nSyllableMin;                     /* fewest syllables from the converted end; 255 unreachable */
  u8 nSyllableMax;                     /* most */
  u8 nBackLinkCount;                   /* 0..32 */
  u8 nSuperJianpinCount;               /* 0..8 */
};

static_assert(sizeof(_PY_SPLIT_PINYIN_LINK) == 12, "link is 12 bytes");
static_assert(sizeof(_PY_SPLIT_BACK_LINK) == 4, "back links compare as four bytes");
static_assert(sizeof(_PY_SPLIT_FIXED_ITEM) == 18, "fixed item");
static_assert(sizeof(_PY_SPLIT_NODE) % 8 == 0, "nodes stay 8-aligned in the buffer");

/* What a lattice was built under; a change rebuilds every node. */
struct _PY_SPLIT_BUILT {
  const _PY_KEYMAP_SCHEME *pScheme; /* current scheme at the last build */
  u32 nFuzzy;                       /* nFuzzy */
  u32 nCorrection;                  /* nCorrection */
  u32 nPlatformMode;                /* nPlatformMode */
  u32 nCorrectRuleMask;             /* nCorrectRuleMask */
  u32 nStrategyA;                   /* strategies the costs were computed under */
  u32 nStrategyB;
};

struct _PY_SPLIT_CONTEXT {
  _PY_SPLIT_FIXED_ITEM aFixedItem[PY_SPLIT_FIXED_MAX]; /* applied chosen syllables, key order */
  u16 aKey[PY_SPLIT_KEY_MAX];                          /* typed key codes */
  u16 aKeyAttr[PY_SPLIT_KEY_MAX];                      /* nonzero: the key never joins a syllable */
  u16 aEffectiveKey[PY_SPLIT_KEY_MAX];                 /* typed key, or a chosen syllable's letter */
  u8 aFixedMark[PY_SPLIT_KEY_MAX];                     /* 1 where a chosen syllable replaced the key */
  u8 nNodeCount;                                       /* keys in the lattice */
  u8 nFixedCount;                                      /* applied fixed items */
  u8 nFirstChangedNode;             /* lowest node whose lattice changed in the last Process */
  u8 nConvertedEnd;                 /* first key still to be converted */
  u8 nMatchBegin;                   /* first key matching may start from */
  u8 nFixedChanged;                 /* 1: the last Process re-applied fixed items or moved the match begin */
  u8 nCaretNode;                    /* caret when the keys did not change and it lies inside them, else 0 */
  u8 nCaret;                        /* caret of the last Process */
  _PY_PINYIN *pPinyin;              /* the kernel's Pinyin table handle */
  const _KQ_ENGINE_OPTION *pOption; /* the method's option copy */
  _PY_SPLIT_NODE *pNode;            /* node buffer */
  u8 aCortLimit[PY_SPLIT_KEY_MAX];  /* [n]: corrected syllables a phrase of n+1 characters may hold */
  u32 nStrategyA;                   /* a partial syllable may end anywhere */
  u32 nStrategyB;                   /* a final initial-only syllable costs nothing */
  u8 nSchemeId;                     /* PY_SCHEME_* of the current scheme; 0 none */
  u8 nNodeCapacity;                 /* nodes the buffer holds, at most 64 */
  u8 nCortCaret;                    /* caret the corrected syllables were computed with; 255 none */
  u8 aFixedBegin[PY_SPLIT_KEY_MAX]; /* first key of the chosen syllable covering a fixed node */
  _PY_SPLIT_BUILT stBuilt;          /* options and scheme the nodes were split under */
};

/* One syllable that begins at the converted end on a best path. */
struct _PY_SPLIT_WORD_LINK {
  u16 nPinyinId; /* syllable */
  u8 nType;      /* PY_LINK_* */
  u8 nNext;      /* node after its last key */
  u8 nPredMask;  /* PY_PRED_ANY */
  u8 nReserved;  /* 0 */
};

/* The outcome of matching one phrase. */
struct _PY_MATCH_RANGE {
  u8 nEndNode;      /* end node of the match */
  u8 nKeyCount;     /* keys from the phrase's first key to the end node */
  u8 nAnchored;     /* see PYSplit_ReverseMatch and PYSplit_ForwardMatch */
  u8 nPredMask;     /* PY_PRED_*; 0 for forward and English matches */
  u8 nReserved;     /* 0 */
  u8 nMatched;      /* forward and English matches: characters matched */
  u8 nInitialCount; /* initial-only syllables */
  u8 nCortCount;    /* corrected syllables */
  u8 nPartialCount; /* partial syllables */
  u8 nFlags;        /* PY_MATCH_RANGE_* */
};
static_assert(sizeof(_PY_MATCH_RANGE) == 10, "ten bytes");

#define PY_MATCH_RANGE_SUPER_JIANPIN 0x01u
#define PY_MATCH_RANGE_FREE_INITIAL 0x02u /* last syllable is the free final initial */
#define PY_MATCH_RANGE_CORT_LENGTH 0x04u  /* a corrected spelling's length differs from its keys */
#define PY_MATCH_RANGE_FUZZY 0x08u
#define PY_MATCH_RANGE_CONTINUES 0x10u /* forward match: the phrase goes beyond the keys */
#define PY_MATCH_RANGE_LAST_PARTIAL 0x20u /* reverse match: the last syllable is a prefix */
/* Candidate searches of keys spelt in full: a syllable, the last one
** included, is a prefix, read as the start of a longer one where the keys
** spell it whole. */
#define PY_MATCH_RANGE_INNER_PARTIAL 0x40u

/* Key range of one character of a match. */
struct _PY_CHAR_RANGE {
  u8 nFirstKey;
  u8 nKeyCount;
};

/* ---- Lifecycle ---- */

/* Bytes of a node buffer for the level's longest key string. */
u32 PYSplit_GetInstanceSize(u32 level);
/* 1 when tables and a buffer aligned for nodes are given and at least one
** node fits. Full Pinyin current, corrected limits from the options. */
u32 PYSplit_Initialize(_PY_SPLIT_CONTEXT *pCtx, _PY_PINYIN *pPinyin, const _KQ_ENGINE_OPTION *pOption,
                       void *pNodeBuffer, u32 nBufferSize);
/* Result of PYPinyin_SetScheme; the strategies follow the scheme that is
** current afterwards (full Pinyin when the record was refused). */
u32 PYSplit_SetScheme(_PY_SPLIT_CONTEXT *pCtx, const _PY_KEYMAP_SCHEME *pScheme);
/* 2: A and B off; 1: A on; 0: B on; anything else changes nothing. */
void PYSplit_SetStrategy(_PY_SPLIT_CONTEXT *pCtx, u32 strategy);
void PYSplit_SetCortPinMaxNum(_PY_SPLIT_CONTEXT *pCtx, u32 correction, u32 moreCorrections);
/* Node count 0: the next Process rebuilds every node. */
void PYSplit_Reset(_PY_SPLIT_CONTEXT *pCtx);
void PYSplit_Terminate(_PY_SPLIT_CONTEXT *pCtx);

/* ---- Splitting ---- */

/* Re-splits from the first changed key, then applies the commit end (key
** after the last selected segment, 0 when none) and the chosen syllables.
** Keys beyond 64 or the capacity, and fixed items beyond 64, are ignored. */
void PYSplit_Process(_PY_SPLIT_CONTEXT *pCtx, const u16 *keys, const u16 *attributes, u8 count, u8 caret,
                     u8 commitEnd, const _PY_SPLIT_FIXED_ITEM *fixedItems, u8 fixedCount);
void PYSplit_SetMatchBeginNodeId(_PY_SPLIT_CONTEXT *pCtx, u8 node);

/* ---- Syllable variants ---- */

/* Letters the node's key stands for (nine-key digits: their letters and the
** digit), at most max. A key with an attribute yields itself only when
** withAttributed is nonzero. */
u8 PYSplit_GetNodeKeymapList(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u16 *out, u8 max, u32 withAttributed);

/* ---- Matching ----
** Each matcher returns 1 on a match and writes the outputs (any may be null)
** only then. A missing phrase, length 0 or an end node beyond the keys is 0. */

u32 PYSplit_ReverseMatch(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, const u16 *phrase, u8 length,
                         _PY_MATCH_RANGE *pRange, _PY_CHAR_RANGE *pChars, u8 *pFuzzy);
u32 PYSplit_ForwardMatch(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, const u16 *phrase, u8 length,
                         _PY_MATCH_RANGE *pRange, _PY_CHAR_RANGE *pChars, u8 *pFuzzy);
u32 PYSplit_SuperJianpinMatch(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, const u16 *phrase, u8 length,
                              _PY_MATCH_RANGE *pRange, _PY_CHAR_RANGE *pChars, u8 *pFuzzy);
u32 PYSplit_EnglishMatch(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, const u16 *phrase, u8 length,
                         _PY_MATCH_RANGE *pRange, _PY_CHAR_RANGE *pChars);
u32 PYSplit_GetMatchRange(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, u32 superJianpin, const u16 *phrase,
                          _PY_CHAR_RANGE *pChars, u8 length);
u32 PYSplit_GetMatchFuzzy(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode, u32 matchFlags, const u16 *phrase,
                          u8 *pFuzzy, u8 length);

/* ---- Readings ----
** What the matchers see of a character: a Han character's syllable id, a
** letter-range character's lower-case form with PY_READING_LETTER set.
** Phrases with the same readings match alike at a node, so a search may
** keep one match per reading. Inline: searches read millions of them. */
#define PY_READING_LETTER 0x8000u
#define PY_READING_NONE 0xFFFFu /* the character cannot be read: every matcher fails it */

/* Link bits under which a Han character can end at a node at all. */
#define PY_MATCH_USABLE \
  (PY_MATCH_FULL | PY_MATCH_PATH_FULL | PY_MATCH_PATH_INITIAL | PY_MATCH_PATH_PARTIAL | PY_MATCH_CORRECTED_USABLE)

static inline u16 PYSplit_GetReading(const _PY_SPLIT_CONTEXT *pCtx, u16 encodeId) {
  const _PY_ENCODE_DATA *d = pCtx->pPinyin->stEncode.pData;
  if (!d || encodeId >= d->nEncodeItemTotal) return PY_READING_NONE;
  u16 v = d->pEncodeItem[encodeId].nValue;
  if (v == PY_ENCODE_NONE) return PY_READING_NONE;
  if (encodeId >= d->nAlphaItemTotal) {
    u32 total = pCtx->pPinyin->pData->nPinyinTotal;
    return v < total && v < PY_PINYIN_ID_CAPACITY ? v : (u16)PY_READING_NONE;
  }
  if (v >= 'A' && v <= 'Z') v = (u16)(v - 'A' + 'a');
  return v & PY_READING_LETTER ? (u16)PY_READING_NONE : (u16)(v | PY_READING_LETTER);
}

/* The readings of a phrase's characters; 0 when one cannot be read. */
static inline u32 PYSplit_GetPhraseReadings(const _PY_SPLIT_CONTEXT *pCtx, const u16 *phrase, u8 length,
                                            u16 *pReadings) {
  for (u32 k = 0; k < length; k++) {
    pReadings[k] = PYSplit_GetReading(pCtx, phrase[k]);
    if (pReadings[k] == PY_READING_NONE) return 0;
  }
  return 1;
}

/* The links of the node a reverse match ends on (the end node's back skip),
** or null when no phrase can end there. */
static inline const _PY_SPLIT_PINYIN_LINK *PYSplit_GetEndLinks(const _PY_SPLIT_CONTEXT *pCtx, u8 endNode) {
  if (endNode >= pCtx->nNodeCount) return nullptr;
  u8 node = pCtx->pNode[endNode].nBackSkip;
  if (node == PY_SPLIT_NODE_NONE || node < pCtx->nConvertedEnd) return nullptr;
  return pCtx->pNode[node].aLink;
}

/* 0 when a phrase whose last character has this reading cannot end on these
** links: the first step of the reverse match, which then fails. */
static inline u32 PYSplit_ReverseMayEnd(const _PY_SPLIT_PINYIN_LINK *pEndLinks, u16 reading) {
  if (!pEndLinks || reading == PY_READING_NONE) return 0;
  return (reading & PY_READING_LETTER) || (pEndLinks[reading].nMatchFlags & PY_MATCH_USABLE) ? 1 : 0;
}

/* ---- Lattice queries ----
** A node at or beyond the node count answers 0 (or none). */

u8 PYSplit_GetNodeBackLinkTotal(const _PY_SPLIT_CONTEXT *pCtx, u8 node);
const _PY_SPLIT_BACK_LINK *PYSplit_GetNodeBackLinkList(const _PY_SPLIT_CONTEXT *pCtx, u8 node);
u8 PYSplit_GetNodeSuperJianpinLinkTotal(const _PY_SPLIT_CONTEXT *pCtx, u8 node);
const _PY_SPLIT_BACK_LINK *PYSplit_GetNodeSuperJianpinLinkList(const _PY_SPLIT_CONTEXT *pCtx, u8 node);
u16 PYSplit_GetWordLinks(const _PY_SPLIT_CONTEXT *pCtx, _PY_SPLIT_WORD_LINK *out, u16 max);
u32 PYSplit_HasNodeLink(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u16 pinyinId, u32 types);
u32 PYSplit_GetMatchPinyinType(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u8 begin, u16 pinyinId);
u32 PYSplit_MatchCortPin(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u16 pinyinId);
u32 PYSplit_IsQuanpinPath(const _PY_SPLIT_CONTEXT *pCtx, u8 node);
u32 PYSplit_IsEndJianpinPath(const _PY_SPLIT_CONTEXT *pCtx, u8 node);
u32 PYSplit_IsJianpinPath(const _PY_SPLIT_CONTEXT *pCtx, u8 node);
u32 PYSplit_IsValidPinyinNode(const _PY_SPLIT_CONTEXT *pCtx, u8 node);
u32 PYSplit_IsWordNode(const _PY_SPLIT_CONTEXT *pCtx, u8 node);
u32 PYSplit_IsWordNodeByPinyinId(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u16 pinyinId);
u32 PYSplit_HasPinyinNode(const _PY_SPLIT_CONTEXT *pCtx);
u32 PYSplit_IsValidAlphaSplit(const _PY_SPLIT_CONTEXT *pCtx, u32 ignored, u8 node);
void PYSplit_SetNodeAlphaType(_PY_SPLIT_CONTEXT *pCtx, u8 node);
u32 PYSplit_GetPhraseLenRange(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u8 *pMin, u8 *pMax);

#endif
