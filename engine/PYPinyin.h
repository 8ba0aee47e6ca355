/*
** Pinyin tables for splitting: syllables, split nodes, corrections,
** correction rules and keyboard schemes.
**
** The splitter asks this module which letter strings stand for which
** syllables (split nodes, exactly or through a fuzzy pair), which mistyped
** strings stand for which syllable (correction nodes and rules), and, under
** double Pinyin, which one or two keys spell which syllable on the current
** keyboard scheme. All tables are built into the program, read-only, and
** reached through the record G_PY_PINYIN_DATA (PYEncode_GetPinyinData); they
** are generated from open data by data/tools/gen_split_tables.py and
** gen_keymaps.py (data/tools/regen_tables.py runs every generator).
**
** The syllable, encode and tone tables are the encode module's (PYEncode.h
** defines their records; G_PY_PINYIN_DATA points at the same tables as
** G_PY_ENCODE_DATA), and this module's syllable, encode and tone operations
** are that module's under PYPinyin_ names, forwarded through an encode
** handle kept in the Pinyin handle.
**
** A handle (_PY_PINYIN) lives in its owner's memory and holds the table
** record, the current scheme, under a shuangpin scheme the keymap entry that
** spells each syllable with two keys, and the encode handle. Over the
** built-in record the encode handle points at the built-in encode record;
** over any other record it points at the handle's own copy of that record's
** shared counts and tables, so such a handle must not be moved after
** Initialize. Nothing is allocated and nothing is locked: one thread per
** handle; the tables may be shared.
**
** The scheme records a caller passes (KQEngine_SetMethodScheme) are trusted
** only as far as they are checked here: a custom scheme (id 10 or more)
** must bring a keymap, a key list and at most 9 lead keys, or it is refused
** and full Pinyin stays current. Keymap keys are read at most 4 bytes and
** syllable strings at most 8, terminated or not.
**
** Results follow the engine's convention: 1 or 0, counts, and all-ones
** (0xFFFF) for "no such node"; a field read past the end of its table
** gives 0 (the empty syllable, no flags, no type) or a null pointer.
*/
#ifndef PYPINYIN_H
#define PYPINYIN_H

#include "PYEncode.h"

/* ---- Table records ---- */

/* Items of one string length: [nFirst, nEnd). */
struct _PY_NODE_SEG {
  u16 nFirst;
  u16 nEnd;
};

struct _PY_NODE_ITEM {
  u16 nOffset;    /* into the split node string pool (not terminated) */
  u16 nLength;    /* letters, 1 to 6 */
  u16 nDataBegin; /* first reading in G_PY_NODE_DATA */
  u16 nDataEnd;   /* one past the last */
};

/* Match types of a reading. */
#define PY_NODE_TYPE_NONE 0u
#define PY_NODE_TYPE_FULL 1u      /* the string is the whole syllable */
#define PY_NODE_TYPE_INITIAL 2u   /* the string is the syllable's initial only */
#define PY_NODE_TYPE_PARTIAL 4u   /* a longer prefix of the syllable */
#define PY_NODE_TYPE_SEPARATOR 8u /* the separator "'" */

/* Fuzzy flags of a reading: the pair the reading needs (0: none). */
#define PY_FUZZY_Z_ZH 0x1u
#define PY_FUZZY_C_CH 0x2u
#define PY_FUZZY_S_SH 0x4u
#define PY_FUZZY_F_H 0x8u
#define PY_FUZZY_L_N 0x10u
#define PY_FUZZY_L_R 0x20u
#define PY_FUZZY_AN_ANG 0x100u
#define PY_FUZZY_EN_ENG 0x200u
#define PY_FUZZY_IN_ING 0x400u
#define PY_FUZZY_IAN_IANG 0x800u
#define PY_FUZZY_UAN_UANG 0x1000u
#define PY_FUZZY_V_FOR_U 0x2000u
#define PY_FUZZY_WANG_HUANG 0x10000u
#define PY_FUZZY_LONE_VOWEL 0x20000u   /* a lone a, e or o read as ai, an, ... */
#define PY_FUZZY_JQXY_V 0x40000u       /* jv qv xv yv for ju qu xu yu */
#define PY_FUZZY_INITIAL_Z_ZH 0x100000u /* initial-only: z for zh */
#define PY_FUZZY_INITIAL_C_CH 0x200000u
#define PY_FUZZY_INITIAL_S_SH 0x400000u
#define PY_FUZZY_INITIAL_ZH_Z 0x800000u /* initial-only: zh for z */
#define PY_FUZZY_INITIAL_CH_C 0x1000000u
#define PY_FUZZY_INITIAL_SH_S 0x2000000u
#define PY_FUZZY_INITIAL_F_H 0x4000000u
#define PY_FUZZY_INITIAL_L_N 0x8000000u
#define PY_FUZZY_INITIAL_L_R 0x10000000u

struct _PY_NODE_DATA {
  u32 nFuzzyFlags; /* PY_FUZZY_* */
  u16 nType;       /* PY_NODE_TYPE_* */
  u16 nPinyinId;   /* syllable read */
};

struct _PY_CORRECT_NODE_SEG {
  u16 nFirst;
  u16 nEnd;
};

struct _PY_CORRECT_NODE_ITEM {
  u32 nOffset;    /* into the correction string pool (strings share text) */
  u16 nLength;    /* letters, 2 to 7 */
  u16 nDataBegin; /* first entry in G_PY_CORRECT_NODE_DATA */
  u16 nDataEnd;   /* one past the last */
  u16 nReserved;  /* 0 */
};

/* Kinds of a correction. */
#define PY_CORRECT_EXTRA 1u     /* one key too many */
#define PY_CORRECT_MISSING 2u   /* one key missing */
#define PY_CORRECT_NEIGHBOUR 4u /* a neighbouring key hit instead */
#define PY_CORRECT_SWAP 8u      /* two keys swapped */
/* Platform bits: which correction set an entry belongs to. */
#define PY_CORRECT_STANDARD 0x01u /* the usual set */
#define PY_CORRECT_EXTENDED 0x02u /* the set used with more corrections */

struct _PY_CORRECT_NODE_DATA {
  u16 nPinyinId; /* syllable meant */
  u8 nPlatform;  /* PY_CORRECT_STANDARD | PY_CORRECT_EXTENDED */
  u8 nKind;      /* PY_CORRECT_EXTRA ... */
};

/* Rule bits of a correction rule. */
#define PY_RULE_GN 1u    /* gn written for ng */
#define PY_RULE_MG 2u    /* mg for ng */
#define PY_RULE_NMG 4u   /* nmg for ng */
#define PY_RULE_IOU 8u   /* iou for iu */
#define PY_RULE_UEI 16u  /* uei for ui */
#define PY_RULE_UEN 32u  /* uen for un */

struct _PY_CORRECT_RULE_ITEM {
  char szString[8]; /* NUL-padded, at most 7 letters */
  u16 nPinyinId;    /* syllable meant */
  u16 nRule;        /* PY_RULE_* */
};

/* One keymap entry: one or two keys spell a syllable (or an initial). */
struct _PY_KEYMAP_ITEM {
  char szKey[4];    /* NUL-terminated, 1 or 2 keys */
  char szPinyin[8]; /* NUL-terminated */
};

#define PY_SCHEME_NONE 0u
#define PY_SCHEME_NINE_KEY 1u
#define PY_SCHEME_FULL_PINYIN 2u
#define PY_SCHEME_SHUANGPIN_FIRST 3u
#define PY_SCHEME_TOTAL 10u /* built-in ids; 10 and above are custom */
#define PY_SCHEME_LEAD_KEY_MAX 9u

/* Zero-initial styles: how a syllable without initial is typed. */
#define PY_ZERO_INITIAL_LEAD 1u  /* a lead key, then the final */
#define PY_ZERO_INITIAL_OWN 2u   /* with its own first letter */

struct _PY_KEYMAP_SCHEME {
  const _PY_KEYMAP_ITEM *pKeymap; /* sorted by key; several entries per key */
  const char *pKeys;              /* sorted input keys of the scheme */
  u16 nKeymapTotal;
  u16 nKeyTotal;
  u8 nId;                             /* PY_SCHEME_* or a custom id */
  u8 nZeroInitialStyle;               /* PY_ZERO_INITIAL_*; 0 without keymap */
  u8 nLeadKeyTotal;                   /* at most PY_SCHEME_LEAD_KEY_MAX */
  char aLeadKey[PY_SCHEME_LEAD_KEY_MAX];
};

static_assert(sizeof(_PY_NODE_ITEM) == 8, "split node item");
static_assert(sizeof(_PY_NODE_DATA) == 8, "split node reading");
static_assert(sizeof(_PY_CORRECT_NODE_ITEM) == 12, "correction node item");
static_assert(sizeof(_PY_CORRECT_NODE_DATA) == 4, "correction entry");
static_assert(sizeof(_PY_CORRECT_RULE_ITEM) == 12, "correction rule");
static_assert(sizeof(_PY_KEYMAP_ITEM) == 12, "keymap entry");

/* The Pinyin table record: twenty counts, then the tables. The syllable,
** encode and tone counts and tables are those of the encode record. */
struct _PY_PINYIN_DATA {
  u16 nPinyinTotal;        /* syllable ids, the empty one and "'" included */
  u16 nPinyinStrSize;      /* bytes of the syllable string pool */
  u16 nPinyinMaxLen;       /* longest syllable */
  u16 nEncodeTotal;        /* encode ids */
  u16 nNodeMaxLen;         /* longest split node string */
  u16 nNodeItemTotal;
  u16 nNodeStrSize;
  u16 nNodeDataTotal;
  u16 nCortNodeMaxLen;     /* longest correction string */
  u16 nCortNodeItemTotal;
  u16 nCortNodeStrSize;
  u16 nReserved;           /* 1 */
  u16 nCortNodeDataTotal;
  u16 nCortRuleTotal;
  u16 nSchemeTotal;        /* PY_SCHEME_TOTAL */
  u16 nAlphaTotal;         /* encode ids of the letter range */
  u16 nHanTotal;           /* encode ids of the Han range */
  u16 nToneStrSize;
  u16 nToneItemTotal;
  u16 nToneDataTotal;
  const _PY_PINYIN_ITEM *pPinyinItem;
  const char *pPinyinStr;
  const _PY_ENCODE_ITEM *pEncodeItem;
  const _PY_NODE_SEG *pNodeSeg; /* nNodeMaxLen + 1 segments */
  const _PY_NODE_ITEM *pNodeItem;
  const char *pNodeStr;
  const _PY_NODE_DATA *pNodeData;
  const _PY_CORRECT_NODE_SEG *pCortNodeSeg; /* nCortNodeMaxLen + 1 segments */
  const _PY_CORRECT_NODE_ITEM *pCortNodeItem;
  const char *pCortNodeStr;
  const _PY_CORRECT_NODE_DATA *pCortNodeData;
  const _PY_CORRECT_RULE_ITEM *pCortRuleItem;
  const _PY_KEYMAP_SCHEME *const *pSchemeList; /* nSchemeTotal pointers by id */
  const u16 *pToneStr;
  const _PY_TONE_ITEM *pToneItem;
  const _PY_TONE_DATA *pToneData;
};

extern const _PY_PINYIN_DATA G_PY_PINYIN_DATA;
/* Indexed by scheme id: 0 none (null), 1 nine-key, 2 full Pinyin, 3..9 shuangpin. */
extern const _PY_KEYMAP_SCHEME *const G_PY_KEYMAP_SCHEMES[PY_SCHEME_TOTAL];

/* ---- The handle ---- */

/* Syllable ids any array indexed by Pinyin id must hold (the spelling table
** here, the splitter's links): Initialize refuses a record with more. The
** built-in table has fewer (PY_PINYIN_ITEM_TOTAL, the empty syllable and "'"
** included). */
#define PY_PINYIN_ID_CAPACITY 512u
#define PY_PINYIN_NO_ENTRY 0xFFFFu

#define PY_KEYBOARD_LETTERS 1u   /* full Pinyin or nine-key digits */
#define PY_KEYBOARD_SHUANGPIN 2u

struct _PY_PINYIN {
  const _PY_PINYIN_DATA *pData;
  /* Per syllable id, the two-key keymap entry that spells it under the
  ** current shuangpin scheme; PY_PINYIN_NO_ENTRY when none (entry 0 is a
  ** real entry). */
  u16 aSpelling[PY_PINYIN_ID_CAPACITY];
  const _PY_KEYMAP_SCHEME *pScheme; /* current scheme; full Pinyin by default */
  u32 nKeyboardType;                /* PY_KEYBOARD_* */
  _PY_ENCODE_DATA stEncodeData;     /* the record's shared fields; unused over the built-in record */
  _PY_ENCODE_HANDLE stEncode;       /* over the built-in encode record or stEncodeData */
};

#define PY_NODE_NONE 0xFFFFu

/* ---- Lifecycle ---- */

/* 1 when the record is usable: at most PY_PINYIN_ID_CAPACITY syllable ids
** and shared fields the encode module accepts. Full Pinyin current, spelling
** table empty. */
u32 PYPinyin_Initialize(_PY_PINYIN *pPinyin, const _PY_PINYIN_DATA *pData);
void PYPinyin_Terminate(_PY_PINYIN *pPinyin);
void PYPinyin_Reset(_PY_PINYIN *pPinyin);

/* ---- Schemes and keys ---- */

/* Makes full Pinyin current, then the given scheme: an id below 10 picks the
** built-in scheme of that id, a larger id takes the record itself when it
** has a keymap, a key list, a zero-initial style and at most 9 lead keys.
** 1 when the scheme asked for is current (null asks for full Pinyin); 0
** when it was refused, full Pinyin then being current. */
u32 PYPinyin_SetScheme(_PY_PINYIN *pPinyin, const _PY_KEYMAP_SCHEME *pScheme);
const _PY_KEYMAP_SCHEME *PYPinyin_GetScheme(const _PY_PINYIN *pPinyin);
/* 1 when the key is input under the current scheme: "'" always; capitals
** as small letters; full Pinyin the letters, nine-key the digits,
** shuangpin the scheme's keys. */
u32 PYPinyin_IsEncodeKey(const _PY_PINYIN *pPinyin, u16 key);

u16 PYPinyin_ShuangpinGetKeymapItemTotal(const _PY_PINYIN *pPinyin);
const char *PYPinyin_ShuangpinGetKeyString(const _PY_PINYIN *pPinyin, u16 index);
const char *PYPinyin_ShuangpinGetNodeString(const _PY_PINYIN *pPinyin, u16 index);
u32 PYPinyin_ShuangpinIsLeadKey(const _PY_PINYIN *pPinyin, u8 key);
/* The entries whose key string equals keys (1 or 2 of them); 1 when any. */
u32 PYPinyin_ShuangpinGetKeymapRange(const _PY_PINYIN *pPinyin, const char *keys, u8 length,
                                     u16 *pFirst, u16 *pCount);
/* The two-key entry that spells the syllable under the current scheme. */
const _PY_KEYMAP_ITEM *PYPinyin_ShuangpinGetPinyinEncode(const _PY_PINYIN *pPinyin, u16 pinyinId);

/* ---- Syllables, encode ids and tones ----
** The encode module's operations (PYEncode.h) over the record's shared
** tables, with the same arguments and results unless said here. */

/* Syllable ids, the empty one and "'" included. */
u16 PYPinyin_GetPinyinTotal(const _PY_PINYIN *pPinyin);
const char *PYPinyin_GetPinyinPtr(const _PY_PINYIN *pPinyin, u16 pinyinId); /* not terminated */
u16 PYPinyin_GetPinyinLen(const _PY_PINYIN *pPinyin, u16 pinyinId);
/* PYEncode_GetPinyinString: one syllable as UTF-16. */
u16 PYPinyin_GetPinyin(const _PY_PINYIN *pPinyin, u16 pinyinId, u16 *out, u16 max);
/* Pinyin id of exactly these letters; 0xFFFF when none matches, and for a
** string longer than the longest syllable (zhuangg is not zhuang). */
u16 PYPinyin_GetPinyinIdByStr(const _PY_PINYIN *pPinyin, const char *letters, u16 length);
/* First letter of the syllable; 0 for the empty one. */
u8 PYPinyin_GetLeadChar(const _PY_PINYIN *pPinyin, u16 pinyinId);
/* 1 when the syllable begins with a, e or o (it has no initial). */
u32 PYPinyin_IsNonJianPinyin(const _PY_PINYIN *pPinyin, u16 pinyinId);

u16 PYPinyin_GetToneItemTotal(const _PY_PINYIN *pPinyin);
const u16 *PYPinyin_GetToneItemPtr(const _PY_PINYIN *pPinyin, u16 toneItem);
u16 PYPinyin_GetToneItemLen(const _PY_PINYIN *pPinyin, u16 toneItem);
u16 PYPinyin_GetToneDataTotal(const _PY_PINYIN *pPinyin);
u32 PYPinyin_GetToneDataRange(const _PY_PINYIN *pPinyin, u16 unicode, u16 *pFirst, u16 *pCount);
u16 PYPinyin_GetToneDataUnicode(const _PY_PINYIN *pPinyin, u16 index);
u16 PYPinyin_GetToneDataToneId(const _PY_PINYIN *pPinyin, u16 index);

u32 PYPinyin_GetEncodeRange(const _PY_PINYIN *pPinyin, u16 unicode, u16 *pFirst, u16 *pCount);
u32 PYPinyin_IsSameUnicode(const _PY_PINYIN *pPinyin, u16 firstId, u16 secondId);
u16 PYPinyin_GetEncodeId(const _PY_PINYIN *pPinyin, u16 unicode, u16 pinyinId);
u16 PYPinyin_GetDefEncodeId(const _PY_PINYIN *pPinyin, u16 unicode);
u32 PYPinyin_IsAlphaString(const _PY_PINYIN *pPinyin, const u16 *ids, u8 length);
u32 PYPinyin_HasAlphaString(const _PY_PINYIN *pPinyin, const u16 *ids, u8 length);
u32 PYPinyin_IsHan(const _PY_PINYIN *pPinyin, u16 encodeId);
/* Text plus pinyin to encode ids; a syllable longer than the longest, so any
** of 8 or more letters, fails the whole conversion (0). */
u8 PYPinyin_GetEncodeString(const _PY_PINYIN *pPinyin, u16 *ids, u8 max, const u16 *text, u8 length,
                            const u16 *pinyin, u16 pinyinLength, u16 separator);
u8 PYPinyin_GetUnicodeString(const _PY_PINYIN *pPinyin, const u16 *ids, u8 length, u16 *out, u8 max);
/* PYEncode_GetPinyinsString: the pinyin of an encode string. */
u16 PYPinyin_GetPinyinString(const _PY_PINYIN *pPinyin, const u16 *ids, u8 length, u16 *out, u16 max);
/* Both outputs are required: 0 unless ids, text, pinyin and both counts are
** given, *pTextMax is at least the length and *pPinyinMax is not 0 (a count
** given is then set to 0). Otherwise as PYEncode_GetUnicodeAndPinyinString,
** and 1 when both results are nonempty. */
u32 PYPinyin_GetUnicodeAndPinyinString(const _PY_PINYIN *pPinyin, const u16 *ids, u8 length, u16 *text,
                                       u8 *pTextMax, u16 *pinyin, u16 *pPinyinMax);
/* 1 when every unit is an ASCII digit "0".."9"; 0 for an empty text, as
** PYEncode_IsAlphaString. */
u32 PYPinyin_IsDigitString(const _PY_PINYIN *pPinyin, const u16 *text, u8 length);

/* ---- Split nodes ---- */

u16 PYPinyin_GetNodeId(const _PY_PINYIN *pPinyin, const char *letters, u16 length);
u16 PYPinyin_GetNodeSegBegin(const _PY_PINYIN *pPinyin, u16 length);
u16 PYPinyin_GetNodeSegEnd(const _PY_PINYIN *pPinyin, u16 length);
const char *PYPinyin_GetNodeStrPtr(const _PY_PINYIN *pPinyin, u16 node); /* not terminated */
u16 PYPinyin_GetNodeStrLen(const _PY_PINYIN *pPinyin, u16 node);
/* Copies min(length, max) letters as UTF-16; returns the count. */
u16 PYPinyin_GetNodeString(const _PY_PINYIN *pPinyin, u16 node, u16 *out, u16 max);
u16 PYPinyin_GetNodeDataIdBegin(const _PY_PINYIN *pPinyin, u16 node);
u16 PYPinyin_GetNodeDataIdEnd(const _PY_PINYIN *pPinyin, u16 node);
u16 PYPinyin_GetNodeDataPinyinId(const _PY_PINYIN *pPinyin, u16 data);
u32 PYPinyin_GetNodeDataFuzzyFlags(const _PY_PINYIN *pPinyin, u16 data);
u16 PYPinyin_GetNodeDataType(const _PY_PINYIN *pPinyin, u16 data);

/* ---- Correction nodes ---- */

u16 PYPinyin_GetCortNodeMaxLen(const _PY_PINYIN *pPinyin);
u16 PYPinyin_GetCortNodeId(const _PY_PINYIN *pPinyin, const char *letters, u16 length);
u16 PYPinyin_GetCortNodeSegBegin(const _PY_PINYIN *pPinyin, u16 length);
u16 PYPinyin_GetCortNodeSegEnd(const _PY_PINYIN *pPinyin, u16 length);
const char *PYPinyin_GetCortNodeStrPtr(const _PY_PINYIN *pPinyin, u16 node); /* not terminated */
u16 PYPinyin_GetCortNodeStrLen(const _PY_PINYIN *pPinyin, u16 node);
u16 PYPinyin_GetCortNodeString(const _PY_PINYIN *pPinyin, u16 node, u16 *out, u16 max);
u16 PYPinyin_GetCortNodeDataIdBegin(const _PY_PINYIN *pPinyin, u16 node);
u16 PYPinyin_GetCortNodeDataIdEnd(const _PY_PINYIN *pPinyin, u16 node);
u16 PYPinyin_GetCortNodeDataPinyinId(const _PY_PINYIN *pPinyin, u16 data);
u8 PYPinyin_GetCortNodeDataType(const _PY_PINYIN *pPinyin, u16 data);
u8 PYPinyin_GetCortNodeDataPlatform(const _PY_PINYIN *pPinyin, u16 data);

/* ---- Correction rules ---- */

u16 PYPinyin_GetCortRuleItemId(const _PY_PINYIN *pPinyin, const char *letters, u16 length);
u16 PYPinyin_GetCortRuleItemPinyin(const _PY_PINYIN *pPinyin, u16 index);
u16 PYPinyin_GetCortRuleItemRule(const _PY_PINYIN *pPinyin, u16 index);

#endif
