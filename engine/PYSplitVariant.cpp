/*
** Which syllables end at a lattice node, and how.
**
** When the splitter creates node i it asks here for the letter strings that
** end at i and what the Pinyin tables make of them: full spellings,
** initials, prefixes (partial), fuzzy readings, one-key syllables for super
** jianpin and correction-rule spellings; and, once the node's path cost is
** known, the corrected typos. Everything is written into node i (and, for
** corrections, nothing else: the fore index at the syllable's first node is
** derived by the lattice code afterwards).
**
** Letters: under the nine-key scheme a digit key stands for the letters
** printed on it and for itself; every other key stands for itself, capitals
** read as small letters. Strings are looked up lower-case.
**
** A window never includes a key with an attribute. Full-Pinyin strings are
** pruned letter by letter (every prefix of a split string is a split node),
** which keeps nine-key expansion small; correction strings are not.
*/
#include <string.h>

#include "PYSplitInt.h"

/* Letters of the nine-key digits, in expansion order; the digit comes last. */
static const char *const s_aNineKeyLetters[10] = {"0",    "1",    "abc2",  "def3", "ghi4",
                                                  "jkl5", "mno6", "pqrs7", "tuv8", "wxyz9"};

#define PY_SPLIT_KEYMAP_MAX 5u /* letters of the widest digit key */

/* ---- Letters of a key ---- */

u8 PYSplit_Pte_GetKeymapTotal(const _PY_SPLIT_CONTEXT *c, u16 key) {
  if (c->nSchemeId != PY_SCHEME_NINE_KEY || key < '0' || key > '9') return 1;
  return (u8)strlen(s_aNineKeyLetters[key - '0']);
}

u16 PYSplit_Pte_GetKeymapAtIndex(const _PY_SPLIT_CONTEXT *c, u16 key, u8 index) {
  if (c->nSchemeId != PY_SCHEME_NINE_KEY || key < '0' || key > '9') return key;
  const char *l = s_aNineKeyLetters[key - '0'];
  return index < strlen(l) ? (u16)(u8)l[index] : key;
}

u32 PYSplit_Pte_DigitKeyMatch(u16 key, u16 letter) {
  if (key < '0' || key > '9') return 0;
  letter = PYSplit_Pte_Lower(letter);
  for (const char *l = s_aNineKeyLetters[key - '0']; *l; l++) {
    if ((u8)*l == letter) return 1;
  }
  return 0;
}

u8 PYSplit_GetNodeKeymapList(const _PY_SPLIT_CONTEXT *pCtx, u8 node, u16 *out, u8 max, u32 withAttributed) {
  if (!pCtx || !out || node >= pCtx->nNodeCount) return 0;
  u16 key = pCtx->aKey[node];
  if (pCtx->aKeyAttr[node]) {
    if (!withAttributed || max == 0) return 0;
    out[0] = key;
    return 1;
  }
  u8 n = PYSplit_Pte_GetKeymapTotal(pCtx, key);
  if (n > max) n = max;
  for (u8 k = 0; k < n; k++) out[k] = PYSplit_Pte_GetKeymapAtIndex(pCtx, key, k);
  return n;
}

/* ---- Windows ---- */

/* First key of the window of at most width keys that ends at i; i + 1 when
** key i itself has an attribute (no window). */
static u32 PYSplit_Pte_WindowStart(const _PY_SPLIT_CONTEXT *c, u32 i, u32 width) {
  if (c->aKeyAttr[i]) return i + 1;
  u32 s = i;
  while (s > 0 && i - s + 1 < width && c->aKeyAttr[s - 1] == 0) s--;
  return s;
}

/* The typed keys s..i as lower-case letters; 0 when some key is no 8-bit
** character (it can spell nothing). */
static u32 PYSplit_Pte_KeyString(const _PY_SPLIT_CONTEXT *c, u32 s, u32 i, char *out) {
  for (u32 k = s; k <= i; k++) {
    u16 key = PYSplit_Pte_Lower(c->aKey[k]);
    if (key == 0 || key > 0xFF) return 0;
    out[k - s] = (char)key;
  }
  out[i - s + 1] = 0;
  return 1;
}

/* ---- Applying split nodes ---- */

static void PYSplit_Pte_SetMatch(_PY_SPLIT_NODE *n, u32 id, u32 slot, u16 bit, u16 fuzzyBit, u8 b,
                                 u32 fuzzy) {
  _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
  if (!(l->nMatchFlags & bit)) {
    l->nMatchFlags |= bit;
    l->aBegin[slot] = b;
    if (fuzzy) l->nMatchFlags |= fuzzyBit;
  } else if (!fuzzy) {
    /* A plain reading beats a fuzzy one and takes the latest start. */
    l->aBegin[slot] = b;
    l->nMatchFlags &= (u16)~fuzzyBit;
  }
  PYSplit_Pte_MarkMatch(n, id);
}

/* Partial readings: a plain one replaces a fuzzy one; of two alike, the one
** starting earlier (the longer span) stays. Starts compare as positions, so
** key 0 (stored as 255) is the earliest. */
static void PYSplit_Pte_SetPartial(_PY_SPLIT_NODE *n, u32 id, u8 b, u32 fuzzy) {
  _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
  u16 f = l->nMatchFlags;
  if (!(f & PY_MATCH_PARTIAL)) {
    l->nMatchFlags |= PY_MATCH_PARTIAL | (fuzzy ? PY_MATCH_FUZZY_PARTIAL : 0);
    l->aBegin[PY_SPLIT_SLOT_PARTIAL] = b;
  } else {
    u32 wasFuzzy = (f & PY_MATCH_FUZZY_PARTIAL) != 0;
    if (wasFuzzy && !fuzzy) {
      l->aBegin[PY_SPLIT_SLOT_PARTIAL] = b;
      l->nMatchFlags &= (u16)~PY_MATCH_FUZZY_PARTIAL;
    } else if (wasFuzzy == fuzzy && PYSplit_Pte_Pos(b) < PYSplit_Pte_Pos(l->aBegin[PY_SPLIT_SLOT_PARTIAL])) {
      l->aBegin[PY_SPLIT_SLOT_PARTIAL] = b;
    }
  }
  PYSplit_Pte_MarkMatch(n, id);
}

static u32 PYSplit_Pte_SplitAllowed(const _PY_SPLIT_CONTEXT *c) {
  u32 a = c->pOption->nFuzzy | PY_SPLIT_FUZZY_SPELLING;
  return PYSplit_Pte_IsShuangpin(c) ? a : a | PY_SPLIT_FUZZY_FREE;
}

static u32 PYSplit_Pte_PinyinNodeMatched(_PY_SPLIT_CONTEXT *c, u16 splitNode, u32 i, u8 b) {
  const _PY_PINYIN *p = c->pPinyin;
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
  u32 allowed = PYSplit_Pte_SplitAllowed(c), fuzzyBits = c->pOption->nFuzzy & ~PY_SPLIT_FUZZY_FREE;
  u32 total = PYSplit_Pte_PinyinTotal(c), types = 0;
  u32 shuangpin = PYSplit_Pte_IsShuangpin(c);
  for (u16 d = PYPinyin_GetNodeDataIdBegin(p, splitNode); d < PYPinyin_GetNodeDataIdEnd(p, splitNode); d++) {
    u32 f = PYPinyin_GetNodeDataFuzzyFlags(p, d);
    if (f & ~allowed) continue;
    u16 t = PYPinyin_GetNodeDataType(p, d), id = PYPinyin_GetNodeDataPinyinId(p, d);
    types |= t;
    if (id >= total) continue;
    u32 fuzzy = (f & fuzzyBits) != 0;
    if (t == PY_NODE_TYPE_FULL) {
      PYSplit_Pte_SetMatch(n, id, PY_SPLIT_SLOT_FULL, PY_MATCH_FULL, PY_MATCH_FUZZY_FULL, b, fuzzy);
    } else if (t == PY_NODE_TYPE_INITIAL) {
      PYSplit_Pte_SetMatch(n, id, PY_SPLIT_SLOT_INITIAL, PY_MATCH_INITIAL, PY_MATCH_FUZZY_INITIAL, b, fuzzy);
    } else if (t == PY_NODE_TYPE_PARTIAL && !shuangpin) {
      PYSplit_Pte_SetPartial(n, id, b, fuzzy);
    }
  }
  n->nNodeType |= (u8)types;
  return types != 0;
}

/* Keeps the string for the continuation test and the syllable bar: the
** string that was looked up (under nine-key its letters, not the digits),
** once, while there is room. */
static void PYSplit_Pte_AppendKeyString(_PY_SPLIT_NODE *n, const char *s, u32 len) {
  if (len >= PY_SPLIT_KEY_STRING_LEN) len = PY_SPLIT_KEY_STRING_LEN - 1;
  for (u32 k = 0; k < n->nKeyStringCount; k++) {
    if (strncmp(n->aKeyString[k], s, len) == 0 && n->aKeyString[k][len] == 0) return;
  }
  if (n->nKeyStringCount >= PY_SPLIT_KEY_STRING_MAX) return;
  char *d = n->aKeyString[n->nKeyStringCount++];
  memcpy(d, s, len);
  memset(d + len, 0, PY_SPLIT_KEY_STRING_LEN - len);
}

static void PYSplit_Pte_SplitNodeMatched(_PY_SPLIT_CONTEXT *c, const char *s, u8 len, u32 i, u8 b) {
  const _PY_PINYIN *p = c->pPinyin;
  u32 any = 0;
  if (!PYSplit_Pte_IsShuangpin(c)) {
    u16 node = PYPinyin_GetNodeId(p, s, len);
    if (node == PY_NODE_NONE) return;
    any = PYSplit_Pte_PinyinNodeMatched(c, node, i, b);
  } else if (len == 1 && s[0] == PY_PINYIN_SEPARATOR) {
    /* No keymap spells the separator; it separates under shuangpin too. */
    u16 node = PYPinyin_GetNodeId(p, s, len);
    if (node != PY_NODE_NONE) any = PYSplit_Pte_PinyinNodeMatched(c, node, i, b);
  } else {
    u16 first, count;
    if (!PYPinyin_ShuangpinGetKeymapRange(p, s, len, &first, &count)) return;
    for (u32 e = first; e < (u32)first + count; e++) {
      const char *spell = PYPinyin_ShuangpinGetNodeString(p, (u16)e);
      if (!spell) continue;
      u16 node = PYPinyin_GetNodeId(p, spell, (u16)strnlen(spell, sizeof(_PY_KEYMAP_ITEM::szPinyin)));
      if (node != PY_NODE_NONE && PYSplit_Pte_PinyinNodeMatched(c, node, i, b)) any = 1;
    }
  }
  if (any) PYSplit_Pte_AppendKeyString(PYSplit_Pte_Node(c, i), s, len);
}

/* ---- Full Pinyin and nine-key ---- */

/* Extends buf (holding the letters of keys s..k-1) by each letter of key k;
** a prefix that is no split node ends its branch. */
static void PYSplit_Pte_PinyinDepth(_PY_SPLIT_CONTEXT *c, u32 s, u32 k, u32 i, char *buf) {
  u16 key = c->aKey[k];
  u8 total = PYSplit_Pte_GetKeymapTotal(c, key);
  for (u8 x = 0; x < total; x++) {
    u16 letter = PYSplit_Pte_Lower(PYSplit_Pte_GetKeymapAtIndex(c, key, x));
    if (letter == 0 || letter > 0xFF) continue;
    buf[k - s] = (char)letter;
    buf[k - s + 1] = 0;
    u16 len = (u16)(k - s + 1);
    if (PYPinyin_GetNodeId(c->pPinyin, buf, len) == PY_NODE_NONE) continue;
    if (k == i) {
      PYSplit_Pte_SplitNodeMatched(c, buf, (u8)len, i, s == 0 ? PY_SPLIT_NODE_NONE : (u8)(s - 1));
    } else {
      PYSplit_Pte_PinyinDepth(c, s, k + 1, i, buf);
    }
  }
}

static void PYSplit_Pte_SetNodeSplitDataForPinyin(_PY_SPLIT_CONTEXT *c, u32 i) {
  char buf[PY_SPLIT_KEY_STRING_LEN + 1];
  for (u32 s = PYSplit_Pte_WindowStart(c, i, PYSplit_Pte_MaxSpell(c)); s <= i; s++) {
    PYSplit_Pte_PinyinDepth(c, s, s, i, buf);
  }
}

/* ---- Shuangpin ---- */

static void PYSplit_Pte_SetNodeSplitDataForShuangpin(_PY_SPLIT_CONTEXT *c, u32 i) {
  char buf[4];
  for (u32 s = PYSplit_Pte_WindowStart(c, i, 2); s <= i; s++) {
    if (!PYSplit_Pte_KeyString(c, s, i, buf)) continue;
    /* Two lead keys in a row: the second starts a final, not a syllable. */
    if (s == i && s > 0 && PYPinyin_ShuangpinIsLeadKey(c->pPinyin, (u8)buf[0])) {
      u16 prev = PYSplit_Pte_Lower(c->aKey[s - 1]);
      if (prev <= 0xFF && PYPinyin_ShuangpinIsLeadKey(c->pPinyin, (u8)prev)) continue;
    }
    PYSplit_Pte_SplitNodeMatched(c, buf, (u8)(i - s + 1), i, s == 0 ? PY_SPLIT_NODE_NONE : (u8)(s - 1));
  }
}

/* ---- Super jianpin ---- */

static void PYSplit_Pte_AppendSuperJianpinLink(_PY_SPLIT_NODE *n, const _PY_SPLIT_BACK_LINK &l) {
  for (u32 k = 0; k < n->nSuperJianpinCount; k++) {
    if (memcmp(&n->aSuperJianpinLink[k], &l, sizeof l) == 0) return;
  }
  if (n->nSuperJianpinCount < PY_SPLIT_SJ_LINK_MAX) n->aSuperJianpinLink[n->nSuperJianpinCount++] = l;
}

static void PYSplit_Pte_SuperJianpinNodeMatched(_PY_SPLIT_CONTEXT *c, u16 splitNode, u32 i) {
  const _PY_PINYIN *p = c->pPinyin;
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
  u32 allowed = c->pOption->nFuzzy;
  if (!PYSplit_Pte_IsShuangpin(c)) allowed |= PY_SPLIT_FUZZY_FREE | PY_FUZZY_LONE_VOWEL;
  u32 total = PYSplit_Pte_PinyinTotal(c);
  for (u16 d = PYPinyin_GetNodeDataIdBegin(p, splitNode); d < PYPinyin_GetNodeDataIdEnd(p, splitNode); d++) {
    u32 f = PYPinyin_GetNodeDataFuzzyFlags(p, d);
    u16 t = PYPinyin_GetNodeDataType(p, d), id = PYPinyin_GetNodeDataPinyinId(p, d);
    /* The separator is never a syllable of its own. */
    if ((f & ~allowed) || id >= total || t == PY_NODE_TYPE_SEPARATOR || t == PY_NODE_TYPE_NONE) continue;
    _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
    if (t == PY_NODE_TYPE_INITIAL) l->nMatchFlags |= PY_MATCH_SJ_INITIAL;
    if (t == PY_NODE_TYPE_FULL) {
      l->nMatchFlags |= PY_MATCH_SJ_FULL;
      if (f & PY_FUZZY_LONE_VOWEL) l->nMatchFlags |= PY_MATCH_SJ_LONE_VOWEL;
    }
    PYSplit_Pte_MarkMatch(n, id);
    _PY_SPLIT_BACK_LINK bl = {PYPinyin_GetLeadChar(p, id), (u8)t,
                              i == 0 ? (u8)PY_SPLIT_NODE_NONE : (u8)(i - 1), PY_PRED_ANY};
    PYSplit_Pte_AppendSuperJianpinLink(n, bl);
  }
}

static void PYSplit_Pte_SetNodeSplitDataForSuperJianpin(_PY_SPLIT_CONTEXT *c, u32 i) {
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
  n->nSuperJianpinCount = 0;
  if (i >= c->nNodeCount || c->aKeyAttr[i]) return;
  u16 key = c->aKey[i];
  u8 total = PYSplit_Pte_GetKeymapTotal(c, key);
  for (u8 x = 0; x < total; x++) {
    u16 letter = PYSplit_Pte_Lower(PYSplit_Pte_GetKeymapAtIndex(c, key, x));
    if (letter == 0 || letter > 0xFF) continue;
    char s[2] = {(char)letter, 0};
    if (!PYSplit_Pte_IsShuangpin(c)) {
      u16 node = PYPinyin_GetNodeId(c->pPinyin, s, 1);
      if (node != PY_NODE_NONE) PYSplit_Pte_SuperJianpinNodeMatched(c, node, i);
      continue;
    }
    u16 first, count;
    if (!PYPinyin_ShuangpinGetKeymapRange(c->pPinyin, s, 1, &first, &count)) continue;
    for (u32 e = first; e < (u32)first + count; e++) {
      const char *spell = PYPinyin_ShuangpinGetNodeString(c->pPinyin, (u16)e);
      if (!spell) continue;
      u16 node =
          PYPinyin_GetNodeId(c->pPinyin, spell, (u16)strnlen(spell, sizeof(_PY_KEYMAP_ITEM::szPinyin)));
      if (node != PY_NODE_NONE) PYSplit_Pte_SuperJianpinNodeMatched(c, node, i);
    }
  }
}

/* ---- Correction rules ---- */

static u32 PYSplit_Pte_RulesActive(const _PY_SPLIT_CONTEXT *c) {
  return c->nSchemeId == PY_SCHEME_FULL_PINYIN && c->pOption->nCorrection && c->pOption->nCorrectRuleMask;
}

/* A rule spelling (bagn for bang) is a plain full match at no cost. */
static void PYSplit_Pte_SetNodeSplitDataForCortRule(_PY_SPLIT_CONTEXT *c, u32 i) {
  char buf[PY_SPLIT_KEY_STRING_LEN + 1];
  u32 total = PYSplit_Pte_PinyinTotal(c);
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
  for (u32 s = PYSplit_Pte_WindowStart(c, i, PYSplit_Pte_MaxSpell(c) + 1); s <= i; s++) {
    if (!PYSplit_Pte_KeyString(c, s, i, buf)) continue;
    u16 rule = PYPinyin_GetCortRuleItemId(c->pPinyin, buf, (u16)(i - s + 1));
    if (rule == PY_NODE_NONE ||
        !(PYPinyin_GetCortRuleItemRule(c->pPinyin, rule) & c->pOption->nCorrectRuleMask))
      continue;
    u16 id = PYPinyin_GetCortRuleItemPinyin(c->pPinyin, rule);
    if (id >= total) continue;
    PYSplit_Pte_SetMatch(n, id, PY_SPLIT_SLOT_FULL, PY_MATCH_FULL, PY_MATCH_FUZZY_FULL,
                         s == 0 ? (u8)PY_SPLIT_NODE_NONE : (u8)(s - 1), 0);
    n->nNodeType |= PY_SPLIT_TYPE_FULL;
  }
}

void PYSplit_Pte_SetNodeSplitData(_PY_SPLIT_CONTEXT *c, u32 i) {
  if (PYSplit_Pte_IsShuangpin(c)) {
    PYSplit_Pte_SetNodeSplitDataForShuangpin(c, i);
  } else {
    PYSplit_Pte_SetNodeSplitDataForPinyin(c, i);
  }
  PYSplit_Pte_SetNodeSplitDataForSuperJianpin(c, i);
  if (!PYSplit_Pte_IsShuangpin(c) && PYSplit_Pte_RulesActive(c))
    PYSplit_Pte_SetNodeSplitDataForCortRule(c, i);
}

/* ---- Corrected syllables ---- */

u32 PYSplit_Pte_CortActive(const _PY_SPLIT_CONTEXT *c) {
  return c->nSchemeId == PY_SCHEME_FULL_PINYIN && c->pOption->nCorrection;
}

static void PYSplit_Pte_CortPinyinNodeMatched(_PY_SPLIT_CONTEXT *c, u16 cortNode, u32 i, int b) {
  const _PY_PINYIN *p = c->pPinyin;
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
  u32 more = c->pOption->nPlatformMode != 0, total = PYSplit_Pte_PinyinTotal(c);
  u32 keys = (u32)((int)i - b), last = i + 1 == c->nNodeCount;
  for (u16 d = PYPinyin_GetCortNodeDataIdBegin(p, cortNode); d < PYPinyin_GetCortNodeDataIdEnd(p, cortNode);
       d++) {
    /* The active set. */
    u8 platform = PYPinyin_GetCortNodeDataPlatform(p, d);
    if (!(platform & (more ? PY_CORRECT_EXTENDED : PY_CORRECT_STANDARD))) continue;
    u16 id = PYPinyin_GetCortNodeDataPinyinId(p, d);
    if (id >= total) continue;
    const char *spell = PYPinyin_GetPinyinPtr(p, id);
    u32 len = PYPinyin_GetPinyinLen(p, id);
    /* At the start of input a typo that changes the length keeps
    ** the first letter. */
    if (b < 0 && !more && len && len != keys && (u8)spell[0] != PYSplit_Pte_Lower(c->aEffectiveKey[0]))
      continue;
    /* At the last key a shortened spelling keeps the last letter, and
    ** zh ch sh still being typed are no typos. */
    if (last) {
      if (len && len < keys && (u8)spell[len - 1] != PYSplit_Pte_Lower(c->aEffectiveKey[i])) continue;
      if (keys == 2) {
        u16 k0 = PYSplit_Pte_Lower(c->aKey[i - 1]), k1 = PYSplit_Pte_Lower(c->aKey[i]);
        if ((k0 == 'c' || k0 == 's' || k0 == 'z') && k1 == 'h') continue;
      }
    }
    /* The first typo read of the syllable stays. */
    _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
    if (!(l->nMatchFlags & (PY_MATCH_CORRECTED | PY_MATCH_CORRECTED_USABLE))) {
      l->nMatchFlags |= PY_MATCH_CORRECTED | PY_MATCH_CORRECTED_USABLE;
      l->aBegin[PY_SPLIT_SLOT_CORRECTED] = b < 0 ? (u8)PY_SPLIT_NODE_NONE : (u8)b;
      PYSplit_Pte_MarkMatch(n, id);
    }
    /* The node has a corrected reading. */
    n->nNodeType |= PY_SPLIT_TYPE_CORRECTED;
  }
}

/* A running signature of the corrected links at a node, to tell whether a
** recomputation changed anything. */
static u32 PYSplit_Pte_CortSignature(const _PY_SPLIT_CONTEXT *c, const _PY_SPLIT_NODE *n) {
  u32 h = 2166136261u;
  PYSplit_Pte_EachId(n->aMatchMask, PYSplit_Pte_PinyinTotal(c), [&](u32 id) {
    const _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
    if (l->nMatchFlags & PY_MATCH_CORRECTED)
      h = (h ^ (id * 257u + l->aBegin[PY_SPLIT_SLOT_CORRECTED])) * 16777619u;
  });
  return h;
}

u32 PYSplit_Pte_SetNodeCortData(_PY_SPLIT_CONTEXT *c, u32 i) {
  _PY_SPLIT_NODE *n = PYSplit_Pte_Node(c, i);
  u32 before = PYSplit_Pte_CortSignature(c, n);
  /* Corrections of a kept node are recomputed from nothing: a Backspace
  ** must not leave one that the last-key rules now forbid. */
  PYSplit_Pte_EachId(n->aMatchMask, PYSplit_Pte_PinyinTotal(c), [&](u32 id) {
    _PY_SPLIT_PINYIN_LINK *l = &n->aLink[id];
    l->nMatchFlags &= (u16) ~(PY_MATCH_CORRECTED | PY_MATCH_CORRECTED_USABLE);
    l->aBegin[PY_SPLIT_SLOT_CORRECTED] = 0;
  });
  n->nNodeType &= (u8)~PY_SPLIT_TYPE_CORRECTED;
  if (PYSplit_Pte_CortActive(c) && !c->aKeyAttr[i]) {
    char buf[PY_SPLIT_KEY_STRING_LEN + 1];
    u32 start = PYSplit_Pte_WindowStart(c, i, PYSplit_Pte_MaxSpell(c) + 1);
    /* Keys before the caret are not joined with keys after it. */
    if (c->nCaret <= i) {
      if (start < c->nCaret) start = c->nCaret;
    } else if (c->nCaretNode <= i && start < c->nCaretNode) {
      start = c->nCaretNode;
    }
    u32 costI = n->nPathCost;
    for (u32 s = start; s <= i; s++) {
      /* No cheaper path before the window. */
      u32 before1 = PYSplit_Pte_Cost(c, (int)s - 1);
      if (costI < before1) continue;
      /* The keys as a corrected syllable. */
      if (!PYSplit_Pte_KeyString(c, s, i, buf)) continue;
      u16 cort = PYPinyin_GetCortNodeId(c->pPinyin, buf, (u16)(i - s + 1));
      if (cort == PY_NODE_NONE || before1 > PYSplit_Pte_Cost(c, (int)s)) continue;
      PYSplit_Pte_CortPinyinNodeMatched(c, cort, i, (int)s - 1);
    }
  }
  return PYSplit_Pte_CortSignature(c, n) != before;
}

/* ---- Chosen syllables ---- */

u32 PYSplit_Pte_FixedTextNodes(const _PY_SPLIT_CONTEXT *c, const char *text, u32 n, u16 *aNode, u32 max) {
  u32 count = 0;
  if (!PYSplit_Pte_IsShuangpin(c)) {
    u16 node = PYPinyin_GetNodeId(c->pPinyin, text, (u16)n);
    if (node != PY_NODE_NONE && max) aNode[count++] = node;
    return count;
  }
  u16 first, total;
  if (n > 2 || !PYPinyin_ShuangpinGetKeymapRange(c->pPinyin, text, (u8)n, &first, &total)) return 0;
  for (u32 e = first; e < (u32)first + total && count < max; e++) {
    const char *spell = PYPinyin_ShuangpinGetNodeString(c->pPinyin, (u16)e);
    if (!spell) continue;
    u16 node = PYPinyin_GetNodeId(c->pPinyin, spell, (u16)strnlen(spell, sizeof(_PY_KEYMAP_ITEM::szPinyin)));
    if (node != PY_NODE_NONE) aNode[count++] = node;
  }
  return count;
}
