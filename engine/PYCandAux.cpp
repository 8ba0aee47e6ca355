/*
** The syllable list and the spellings of the composition string.
**
** A key string of the lattice is offered when it names a split node (or,
** under shuangpin, a keymap entry whose syllable does) that reads some
** syllable within the allowed fuzzy pairs and that is a whole reading, or a
** partial one only where nothing could follow it. Spellings that write v for
** a vowel (lv, nve, zhvang, ...) are never offered: the tables accept them
** as typing, but they are not spellings to choose.
*/
#include "PYCandAux.h"

#include <string.h>

#include "PYPinyin.h"
#include "PYSplitInt.h"

/* Fuzzy pairs every list accepts beyond nFuzzy: the initial-only z c s for
** zh ch sh and the v spellings (jv qv xv yv, v for u). The spellings of a
** given syllable also take the lone initials h f l. */
#define PY_CANDAUX_FUZZY_LIST 0x742000u
#define PY_CANDAUX_FUZZY_LIST_SP 0x42000u
#define PY_CANDAUX_FUZZY_SPELL 0x762000u
#define PY_CANDAUX_FUZZY_SPELL_SP 0x62000u

/* Spellings never offered, sorted for the binary search. */
static const char *const s_aBlackList[] = {
    "chv",   "chva",   "chvai", "chvan", "chvang", "chvi",  "chvn",  "cv",    "cva",   "cvai",  "cvan",  "cvang",
    "cvi",   "cvn",    "dv",    "dva",   "dvan",   "dvi",   "dvn",   "fv",    "fva",   "fvai",  "fvan",  "fvang",
    "fvi",   "fvn",    "gv",    "gva",   "gvai",   "gvan",  "gvang", "gvi",   "gvn",   "hv",    "hva",   "hvai",
    "hvan",  "hvang",  "hvi",   "hvn",   "jv",     "jva",   "jvan",  "jve",   "jvn",   "kv",    "kva",   "kvai",
    "kvan",  "kvang",  "kvi",   "kvn",   "lva",    "lvan",  "lve",   "lvi",   "lvn",   "nva",   "nvan",  "nve",
    "nvn",   "qv",     "qva",   "qvan",  "qve",    "qvn",   "rv",    "rva",   "rvan",  "rve",   "rvi",   "rvn",
    "shv",   "shva",   "shvai", "shvan", "shvang", "shvi",  "shvn",  "sv",    "sva",   "svai",  "svan",  "svang",
    "svi",   "svn",    "tv",    "tva",   "tvan",   "tvi",   "tvn",   "xv",    "xva",   "xvan",  "xve",   "xvn",
    "yv",    "yva",    "yvan",  "yve",   "yvn",    "zhv",   "zhva",  "zhvai", "zhvan", "zhvang", "zhvi", "zhvn",
    "zv",    "zva",    "zvai",  "zvan",  "zvang",  "zvi",   "zvn",
};
static_assert(sizeof s_aBlackList / sizeof s_aBlackList[0] == 115, "115 spellings");

static bool PYCandAux_Pte_IsBlackListed(const char *s, u32 n) {
  u32 lo = 0, hi = sizeof s_aBlackList / sizeof s_aBlackList[0];
  while (lo < hi) {
    u32 mid = (lo + hi) / 2;
    const char *b = s_aBlackList[mid];
    int d = strncmp(b, s, n);
    if (d == 0) d = b[n] ? 1 : 0;
    if (d == 0) return true;
    if (d < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return false;
}

static bool PYCandAux_Pte_Shuangpin(const _PY_SPLIT_CONTEXT *sp) {
  return sp->pPinyin->nKeyboardType == PY_KEYBOARD_SHUANGPIN;
}

/* ---- Lifecycle ---- */

u32 PYCandAux_Initialize(_PY_CAND_AUX_CONTEXT *pCtx, _PY_SPLIT_CONTEXT *pSplit) {
  if (!pCtx) return 0;
  memset(pCtx, 0, sizeof *pCtx);
  pCtx->pSplit = pSplit;
  return pSplit ? 1 : 0;
}

void PYCandAux_Reset(_PY_CAND_AUX_CONTEXT *pCtx) {
  if (!pCtx) return;
  pCtx->nCount = 0;
  pCtx->nStart = 0;
}

void PYCandAux_Terminate(_PY_CAND_AUX_CONTEXT *) {}

/* ---- Valid spellings ---- */

/* Some reading of the split node, within the fuzzy pairs E, that is whole
** or (a partial one) cannot go on past node j. */
static bool PYCandAux_Pte_IsValidPinyinNode(const _PY_SPLIT_CONTEXT *sp, u16 nodeId, u8 j) {
  const _PY_PINYIN *p = sp->pPinyin;
  u32 e = sp->pOption->nFuzzy | (PYCandAux_Pte_Shuangpin(sp) ? PY_CANDAUX_FUZZY_LIST_SP : PY_CANDAUX_FUZZY_LIST);
  u16 end = PYPinyin_GetNodeDataIdEnd(p, nodeId);
  for (u16 d = PYPinyin_GetNodeDataIdBegin(p, nodeId); d < end; d++) {
    if (PYPinyin_GetNodeDataPinyinId(p, d) == 0 || (PYPinyin_GetNodeDataFuzzyFlags(p, d) & ~e)) continue;
    if (PYPinyin_GetNodeDataType(p, d) != PY_NODE_TYPE_PARTIAL) return true;
    bool lastKey = (u32)j + 1 >= sp->nNodeCount;
    bool nextEnds = !lastKey && (sp->pNode[j + 1].nNodeType & PY_SPLIT_TYPE_SYLLABLE);
    if (lastKey || sp->nStrategyA || !nextEnds) return true;
  }
  return false;
}

static bool PYCandAux_Pte_IsValidSplitNode(const _PY_SPLIT_CONTEXT *sp, const char *s, u32 n, u8 j) {
  const _PY_PINYIN *p = sp->pPinyin;
  if (!PYCandAux_Pte_Shuangpin(sp)) {
    u16 id = PYPinyin_GetNodeId(p, s, (u16)n);
    return id != PY_NODE_NONE && !PYCandAux_Pte_IsBlackListed(s, n) && PYCandAux_Pte_IsValidPinyinNode(sp, id, j);
  }
  u16 first, count;
  if (!PYPinyin_ShuangpinGetKeymapRange(p, s, (u8)n, &first, &count)) return false;
  for (u32 e = first; e < (u32)first + count; e++) {
    const char *spell = PYPinyin_ShuangpinGetNodeString(p, (u16)e);
    if (!spell) continue;
    u16 id = PYPinyin_GetNodeId(p, spell, (u16)strnlen(spell, sizeof(_PY_KEYMAP_ITEM::szPinyin)));
    if (id != PY_NODE_NONE && PYCandAux_Pte_IsValidPinyinNode(sp, id, j)) return true;
  }
  return false;
}

/* Calls f(string, length) for every valid key string that starts at k,
** longest first, in each node's order; f returns false to stop. */
template <typename F>
static void PYCandAux_Pte_EachSpelling(const _PY_SPLIT_CONTEXT *sp, u8 k, F f) {
  u32 span = PYCandAux_Pte_Shuangpin(sp) ? 2u : PYSplit_Pte_MaxSpell(sp);
  u32 top = (u32)k + span < sp->nNodeCount ? (u32)k + span : sp->nNodeCount;
  for (u32 j = top; j-- > k;) {
    const _PY_SPLIT_NODE *n = &sp->pNode[j];
    u32 want = j - k + 1;
    for (u32 s = 0; s < n->nKeyStringCount && s < PY_SPLIT_KEY_STRING_MAX; s++) {
      const char *z = n->aKeyString[s];
      if (strnlen(z, PY_SPLIT_KEY_STRING_LEN) != want) continue;
      if (PYCandAux_Pte_IsValidSplitNode(sp, z, want, (u8)j) && !f(z, want)) return;
    }
  }
}

/* ---- The list ---- */

static void PYCandAux_Pte_Append(_PY_CAND_AUX_CONTEXT *c, const char *z, u32 n) {
  if (c->nCount >= PY_CANDAUX_ITEM_MAX) return;
  u16 *d = c->aItem[c->nCount++];
  memset(d, 0, sizeof c->aItem[0]);
  for (u32 i = 0; i < n && i + 1 < PY_CANDAUX_TEXT_MAX; i++) d[i] = (u16)(u8)z[i];
}

static u32 PYCandAux_Pte_Length(const u16 *item) {
  u32 n = 0;
  while (n < PY_CANDAUX_TEXT_MAX && item[n]) n++;
  return n;
}

static bool PYCandAux_Pte_IsRetroflex(const u16 *item) {
  return PYCandAux_Pte_Length(item) == 2 && item[1] == 'h' && (item[0] == 'z' || item[0] == 'c' || item[0] == 's');
}

u32 PYCandAux_Search(_PY_CAND_AUX_CONTEXT *pCtx, u8 start, u32 lettersMode) {
  _PY_CAND_AUX_CONTEXT *c = pCtx;
  if (!c || !c->pSplit || !c->pSplit->pNode) return 0;
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  /* An empty list from the start node. */
  c->nCount = 0;
  c->nStart = start;
  if (start >= sp->nNodeCount) return 0;
  /* The spellings of the syllables that start there. */
  if (!lettersMode) {
    PYCandAux_Pte_EachSpelling(sp, start, [&](const char *z, u32 n) {
      PYCandAux_Pte_Append(c, z, n);
      return c->nCount < PY_CANDAUX_ITEM_MAX;
    });
    if (!PYCandAux_Pte_Shuangpin(sp)) {
      /* zh, ch or sh goes behind the other two-letter spellings after it. */
      for (u32 i = 0; i < c->nCount; i++) {
        if (!PYCandAux_Pte_IsRetroflex(c->aItem[i])) continue;
        u32 e = i + 1;
        while (e < c->nCount && PYCandAux_Pte_Length(c->aItem[e]) >= 2) e++;
        if (e > i + 1) {
          u16 moved[PY_CANDAUX_TEXT_MAX];
          memcpy(moved, c->aItem[i], sizeof moved);
          memmove(c->aItem[i], c->aItem[i + 1], (e - i - 1) * sizeof c->aItem[0]);
          memcpy(c->aItem[e - 1], moved, sizeof moved);
        }
        break;
      }
    }
    if (c->nCount) return 1;
  }
  /* The letters the node's keys map to. */
  u16 letters[8];
  u8 n = PYSplit_GetNodeKeymapList(sp, start, letters, 8, 1);
  for (u8 i = 0; i < n; i++) {
    char z = letters[i] < 0x80 ? (char)letters[i] : 0;
    if (z) PYCandAux_Pte_Append(c, &z, 1);
  }
  if (!sp->aKeyAttr[start]) {
    for (u8 i = 0; i < n; i++) {
      if (letters[i] >= 'a' && letters[i] <= 'z') {
        char z = (char)(letters[i] - 32);
        PYCandAux_Pte_Append(c, &z, 1);
      }
    }
  }
  return c->nCount ? 1 : 0;
}

u16 PYCandAux_GetItemTotal(const _PY_CAND_AUX_CONTEXT *pCtx) { return pCtx ? pCtx->nCount : 0; }

u16 PYCandAux_GetItemString(const _PY_CAND_AUX_CONTEXT *pCtx, u16 i, u16 *out, u16 max) {
  if (!pCtx || i >= pCtx->nCount || !out || max == 0) return 0;
  u32 n = PYCandAux_Pte_Length(pCtx->aItem[i]);
  if (n > max) n = max;
  memcpy(out, pCtx->aItem[i], n * 2);
  return (u16)n;
}

/* Keys from k over n letters up to the next key that is not a separator. */
static u8 PYCandAux_Pte_KeyCount(const _PY_SPLIT_CONTEXT *sp, u8 k, u32 n) {
  u32 after = (u32)k + n;
  u32 end = after < sp->nNodeCount ? sp->pNode[after].nForeSkip : sp->nNodeCount;
  return (u8)(end > k ? end - k : 0);
}

u32 PYCandAux_GetFixedItem(const _PY_CAND_AUX_CONTEXT *pCtx, u16 i, _PY_SPLIT_FIXED_ITEM *pItem) {
  if (!pCtx || !pCtx->pSplit || i >= pCtx->nCount || !pItem) return 0;
  memset(pItem, 0, sizeof *pItem);
  u32 n = PYCandAux_Pte_Length(pCtx->aItem[i]);
  memcpy(pItem->szText, pCtx->aItem[i], n * 2);
  pItem->nFirstKey = pCtx->nStart;
  pItem->nKeyCount = PYCandAux_Pte_KeyCount(pCtx->pSplit, pCtx->nStart, n);
  return pItem->nKeyCount ? 1 : 0;
}

/* ---- Spellings for the composition ---- */

u8 PYCandAux_GetDefSplitNodeString(const _PY_CAND_AUX_CONTEXT *pCtx, u8 key, _PY_CHAR_RANGE *pRange, u16 *out,
                                   u8 max) {
  if (!pCtx || !pCtx->pSplit || !pCtx->pSplit->pNode) return 0;
  const _PY_SPLIT_CONTEXT *sp = pCtx->pSplit;
  if (key >= sp->nNodeCount) {
    if (pRange) *pRange = {key, 0};
    return 0;
  }
  const char *found = nullptr;
  u32 len = 0;
  PYCandAux_Pte_EachSpelling(sp, key, [&](const char *z, u32 n) {
    found = z;
    len = n;
    return false;
  });
  if (pRange) *pRange = {key, PYCandAux_Pte_KeyCount(sp, key, found ? len : 1)};
  if (!found || !out) return 0;
  u32 w = len < max ? len : max;
  for (u32 i = 0; i < w; i++) out[i] = (u16)(u8)found[i];
  return (u8)w;
}

u8 PYCandAux_GetSplitNodeString(const _PY_CAND_AUX_CONTEXT *pCtx, u16 pinyinId, _PY_CHAR_RANGE range, u16 *out,
                                u8 max) {
  if (!pCtx || !pCtx->pSplit || !pCtx->pSplit->pNode || !out || range.nKeyCount == 0) return 0;
  const _PY_SPLIT_CONTEXT *sp = pCtx->pSplit;
  u32 last = (u32)range.nFirstKey + range.nKeyCount - 1;
  if (last >= sp->nNodeCount) return 0;
  const _PY_PINYIN *p = sp->pPinyin;
  bool shuangpin = PYCandAux_Pte_Shuangpin(sp);
  u8 begin = range.nFirstKey == 0 ? (u8)PY_SPLIT_NODE_NONE : (u8)(range.nFirstKey - 1);
  u32 t = PYSplit_GetMatchPinyinType(sp, (u8)last, begin, pinyinId);
  if ((t & PY_LINK_FULL) && (t & PY_LINK_INITIAL)) t &= ~PY_LINK_INITIAL;
  if (!(t & (PY_LINK_FULL | PY_LINK_INITIAL | PY_LINK_PARTIAL))) t = PY_LINK_FULL | PY_LINK_INITIAL;
  u32 e = sp->pOption->nFuzzy | (shuangpin ? PY_CANDAUX_FUZZY_SPELL_SP : PY_CANDAUX_FUZZY_SPELL);
  auto reads = [&](u16 nodeId) {
    u16 end = PYPinyin_GetNodeDataIdEnd(p, nodeId);
    for (u16 d = PYPinyin_GetNodeDataIdBegin(p, nodeId); d < end; d++) {
      if (PYPinyin_GetNodeDataPinyinId(p, d) == pinyinId && !(PYPinyin_GetNodeDataFuzzyFlags(p, d) & ~e) &&
          (PYPinyin_GetNodeDataType(p, d) & t))
        return true;
    }
    return false;
  };
  const _PY_SPLIT_NODE *n = &sp->pNode[last];
  for (u32 s = 0; s < n->nKeyStringCount && s < PY_SPLIT_KEY_STRING_MAX; s++) {
    const char *z = n->aKeyString[s];
    u32 len = strnlen(z, PY_SPLIT_KEY_STRING_LEN);
    if (len != range.nKeyCount) continue;
    bool ok = false;
    if (!shuangpin) {
      u16 id = PYPinyin_GetNodeId(p, z, (u16)len);
      ok = id != PY_NODE_NONE && !PYCandAux_Pte_IsBlackListed(z, len) && reads(id);
    } else {
      u16 first, count;
      if (PYPinyin_ShuangpinGetKeymapRange(p, z, (u8)len, &first, &count)) {
        for (u32 k = first; k < (u32)first + count && !ok; k++) {
          const char *spell = PYPinyin_ShuangpinGetNodeString(p, (u16)k);
          u16 id = spell ? PYPinyin_GetNodeId(p, spell, (u16)strnlen(spell, sizeof(_PY_KEYMAP_ITEM::szPinyin)))
                         : (u16)PY_NODE_NONE;
          ok = id != PY_NODE_NONE && reads(id);
        }
      }
    }
    if (!ok) continue;
    u32 w = len < max ? len : max;
    for (u32 i = 0; i < w; i++) out[i] = (u16)(u8)z[i];
    return (u8)w;
  }
  return 0;
}
