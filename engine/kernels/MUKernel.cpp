/*
** "u" mode and assist-code kernel.
**
** The spelling search (MUKernel_Pte_Spell) walks a match stack of what is
** still to be spelt: encode ids (a candidate's characters, components) and
** stroke runs (128..255: bit 6 the single flag, bits 0..5 the count). The
** candidate's characters lie at the bottom, the first on top; the boundary
** depth tells where the next whole character begins. A level tries the top
** by its readings (components only), its standard strokes and each of its
** decompositions (replacing it by its components), and goes one level
** deeper for each way that consumed keys or opened a decomposition. It
** answers as soon as every key is consumed, leaving the stack as it is
** then: empty means the keys spelt the candidate whole. Otherwise it undoes
** everything it changed before it returns, so the level above can try its
** next alternative; what a level walks (a component list, a stroke
** sequence) lives in that level's own frame.
**
** Bounds on hostile dictionaries: the depth (MU_DEPTH_MAX), the stack
** (a push beyond it fails that branch), the stroke offset (never past 255,
** never the dictionary's error value) and a budget of levels per test
** (MU_STEP_BUDGET), past which the test fails: decompositions with 8
** alternatives at every level would otherwise take 8^31 steps.
**
** Instance layout (the owner's block, 8-aligned): _MU_KERNEL of
** MUKernelInt.h, at most MU_KERNEL_INSTANCE_SIZE bytes.
*/
#include "MUKernel.h"

#include <string.h>

#include "MUKernelInt.h"
#include "PYDict.h"

/* The stroke characters and the letters they stand for. */
static const struct {
  u16 nUnit;
  u8 nLetter;
} s_aStrokeChar[] = {{0x4E00, 'h'}, {0x4E28, 's'}, {0x4E36, 'n'}, {0x4E3F, 'p'}, {0x4E59, 'z'}};

static u8 MUKernel_Pte_StrokeCode(u8 letter) {
  switch (letter) {
    case 'h':
      return 1;
    case 's':
      return 2;
    case 'p':
      return 3;
    case 'n':
    case 'd':
      return 4;
    case 'z':
      return 5;
    default:
      return 0;
  }
}

/* ---- Lifecycle ---- */

u32 MUKernel_GetInstanceSize(void) { return MU_KERNEL_INSTANCE_SIZE; }

static void MUKernel_Pte_ClearU(_MU_KERNEL *k) {
  memset(k->aCursor, 0, sizeof k->aCursor);
  memset(k->aFront, 0, sizeof k->aFront);
  k->nFrontsReady = 0;
  /* Every key resets the kernel; the 8 KiB map is cleared only when used. */
  if (k->bOffered) memset(k->aOffered, 0, sizeof k->aOffered);
  k->bOffered = 0;
  k->nPrefix = k->nExact = k->nPrepared = k->nHandedOut = 0;
  k->nExhausted = 0;
}

static void MUKernel_Pte_ClearAssist(_MU_KERNEL *k) {
  memset(k->aKey, 0, sizeof k->aKey);
  memset(k->aCode, 0, sizeof k->aCode);
  memset(k->aStack, 0, sizeof k->aStack);
  k->nValid = 1;
  k->nStrokeChar = 0;
  k->nSteps = 0;
  k->nCurrent = 0;
  k->nKeyCount = k->nMatched = 0;
  k->nDepth = 0;
  k->nBoundary = k->nOffset = 0;
}

_MU_KERNEL *MUKernel_Initialize(void *pMemory, _KQ_DICT_REGISTRY *pReg, const _PY_PINYIN *pPinyin) {
  if (!pMemory) return nullptr;
  _MU_KERNEL *k = (_MU_KERNEL *)pMemory;
  memset(k, 0, sizeof *k);
  k->pReg = pReg;
  k->pPinyin = pPinyin;
  PYEncode_Initialize(&k->stEncode, PYEncode_GetEncodeData());
  k->pEncode = pPinyin && pPinyin->pData ? &pPinyin->stEncode : &k->stEncode;
  MUKernel_Pte_ClearU(k);
  MUKernel_Pte_ClearAssist(k);
  MUKernel_UpdateDict(k);
  return k;
}

static const void *MUKernel_Pte_State(_KQ_DICT_REGISTRY *reg, u32 id) {
  _KQ_DICT_ITEM *item = KQDict_FindDictInfoPtr(reg, id);
  return item ? item->pState : nullptr;
}

u32 MUKernel_UpdateDict(_MU_KERNEL *pKernel) {
  if (!pKernel || !pKernel->pReg) return 0;
  pKernel->pHanInfo = (const _HI_DICT *)MUKernel_Pte_State(pKernel->pReg, KQ_DICT_ID_HANINFO);
  pKernel->pAssist = (const _SA_DICT *)MUKernel_Pte_State(pKernel->pReg, KQ_DICT_ID_SP_ASSIST);
  pKernel->pCore = (const _PY_DICT_STATE *)MUKernel_Pte_State(pKernel->pReg, KQ_DICT_ID_PY_CORE);
  pKernel->nFrontsReady = 0;
  return 1;
}

void MUKernel_Reset(_MU_KERNEL *pKernel) {
  if (!pKernel) return;
  MUKernel_Pte_ClearU(pKernel);
  MUKernel_Pte_ClearAssist(pKernel);
}

void MUKernel_Terminate(_MU_KERNEL *pKernel) { MUKernel_Reset(pKernel); }

/* ---- Spelling ---- */

/* The keys that spell a syllable: its two keys under a shuangpin scheme
** that has them, else its letters. The length, 0 for none. */
static u8 MUKernel_Pte_Spelling(const _MU_KERNEL *k, u16 pinyinId, char *out) {
  if (pinyinId <= PY_PINYIN_ID_SEPARATOR) return 0;
  const _PY_KEYMAP_ITEM *sp = k->pPinyin ? PYPinyin_ShuangpinGetPinyinEncode(k->pPinyin, pinyinId) : nullptr;
  if (sp) {
    u8 n = 0;
    while (n < 2 && sp->szKey[n]) {
      out[n] = sp->szKey[n];
      n++;
    }
    return n;
  }
  const char *s = PYEncode_GetPinyinStringPtr(k->pEncode, pinyinId);
  u16 n = PYEncode_GetPinyinStringLen(k->pEncode, pinyinId);
  if (!s || n == 0 || n > MU_SPELL_MAX) return 0;
  memcpy(out, s, n);
  return (u8)n;
}

/* The readings a component may be spelt by: its own (encode table) and the
** reading map's when that is another; the number written. */
static u8 MUKernel_Pte_Readings(const _MU_KERNEL *k, u16 unit, u16 *out) {
  u8 n = 0;
  if (!PYEncode_IsHan(k->pEncode, unit)) return 0;
  u16 own = PYEncode_GetPinyinIdByEncodeId(k->pEncode, unit);
  if (own != PY_ENCODE_NONE && own > PY_PINYIN_ID_SEPARATOR) out[n++] = own;
  u16 mapped = HIDict_GetPinyinId(k->pHanInfo, unit);
  if (mapped > PY_PINYIN_ID_SEPARATOR && mapped < PYEncode_GetPinyinItemTotal(k->pEncode) &&
      (n == 0 || mapped != own))
    out[n++] = mapped;
  return n;
}

/* Compares n stroke codes with the keys' codes from the matched position:
** 0 a difference; 1 the keys end inside (or none are left); 2 all n
** matched with keys to spare or exactly used up. */
static u32 MUKernel_Pte_CompareStrokes(const _MU_KERNEL *k, const u8 *codes, u32 n) {
  const u32 left = (u32)k->nKeyCount - k->nMatched;
  const u32 m = left < n ? left : n;
  for (u32 i = 0; i < m; i++) {
    if (codes[i] == 0 || k->aCode[k->nMatched + i] != codes[i]) return 0;
  }
  return left < n ? 1 : 2;
}

static u32 MUKernel_Pte_Push(_MU_KERNEL *k, u16 v) {
  if (k->nDepth >= MU_STACK_MAX) return 0;
  k->aStack[k->nDepth++] = v;
  return 1;
}

static u16 MUKernel_Pte_Pop(_MU_KERNEL *k) {
  u16 v = k->aStack[--k->nDepth];
  k->aStack[k->nDepth] = 0;
  return v;
}

static u32 MUKernel_Pte_Spell(_MU_KERNEL *k, u32 d);

/* Consumes keys and strokes, takes away the top (and below it the
** component a run spells) and searches on; undoes all of it unless that
** answered. */
static u32 MUKernel_Pte_Consume(_MU_KERNEL *k, u32 d, u32 keys, u32 strokes, u32 entries) {
  if ((u32)k->nOffset + strokes > 255 || entries > k->nDepth) return 0;
  const u8 matched = k->nMatched, offset = k->nOffset;
  u16 taken[2];
  for (u32 i = 0; i < entries; i++) taken[i] = MUKernel_Pte_Pop(k);
  k->nMatched = (u8)(k->nMatched + keys);
  k->nOffset = (u8)(k->nOffset + strokes);
  if (MUKernel_Pte_Spell(k, d + 1)) return 1;
  k->nMatched = matched;
  k->nOffset = offset;
  for (u32 i = entries; i > 0; i--) MUKernel_Pte_Push(k, taken[i - 1]);
  return 0;
}

/* The component on top (entries of the stack counted from the
** top, below a run already taken) by each reading, whole and then by its
** first key; the stroke offset moves on by strokes (MU_OWN_STROKES: the
** component's standard count). */
static u32 MUKernel_Pte_ByReadings(_MU_KERNEL *k, u32 d, u16 unit, u32 strokes, u32 entries) {
  u16 readings[2];
  u8 n = MUKernel_Pte_Readings(k, unit, readings);
  for (u8 r = 0; r < n; r++) {
    char spell[MU_SPELL_MAX];
    u8 len = MUKernel_Pte_Spelling(k, readings[r], spell);
    if (len == 0 || (u8)spell[0] != k->aKey[k->nMatched]) continue;
    /* The component's own strokes, counted once a reading fits. */
    if (strokes == MU_OWN_STROKES) strokes = HIDict_GetStandardStrokeLenth(k->pHanInfo, unit);
    const u32 left = (u32)k->nKeyCount - k->nMatched;
    if (len > 1 && len <= left && memcmp(spell, k->aKey + k->nMatched, len) == 0 &&
        MUKernel_Pte_Consume(k, d, len, strokes, entries))
      return 1;
    if (MUKernel_Pte_Consume(k, d, 1, strokes, entries)) return 1;
  }
  return 0;
}

/* A stroke run on top, spelt by the current character's own
** strokes from the stroke offset. */
static u32 MUKernel_Pte_ByRun(_MU_KERNEL *k, u32 d, u16 run) {
  const u32 n = run & HI_RUN_COUNT_MASK, single = run & HI_RUN_SINGLE;
  u8 strokes[MU_STROKE_MAX];
  u8 total = HIDict_GetStroke(k->pHanInfo, k->nCurrent, strokes, MU_STROKE_MAX);
  if (total == HI_DICT_STROKE_BROKEN) total = 0;
  if (n > 0 && (u32)k->nOffset + n <= total) {
    u32 r = MUKernel_Pte_CompareStrokes(k, strokes + k->nOffset, n);
    if (r == 1) return 1;
    if (r == 2 && MUKernel_Pte_Consume(k, d, n, n, single ? 1 : 2)) return 1;
  }
  if (single || k->nDepth < 2) return 0;
  /* The component the run spells, by its readings instead. */
  const u16 below = k->aStack[k->nDepth - 2];
  if (below <= HI_UNIT_RUN_LAST) return 0;
  return MUKernel_Pte_ByReadings(k, d, below, n, 2);
}

/* The top's standard strokes. */
static u32 MUKernel_Pte_ByStrokes(_MU_KERNEL *k, u32 d, u16 top) {
  u8 strokes[MU_STROKE_MAX];
  /* Most tops fail on the first stroke: read the rest only past it. */
  const u8 code = k->aCode[k->nMatched];
  if (code == 0 || HIDict_GetStroke(k->pHanInfo, top, strokes, 2) != 1 || strokes[0] != code) return 0;
  u8 n = HIDict_GetStroke(k->pHanInfo, top, strokes, MU_STROKE_MAX);
  if (n == 0 || n == HI_DICT_STROKE_BROKEN) return 0;
  u32 r = MUKernel_Pte_CompareStrokes(k, strokes, n);
  if (r == 1) return 1;
  return r == 2 && MUKernel_Pte_Consume(k, d, n, n, 1);
}

/* Each decomposition of the top, its components in its place, the
** first one on top. The list is this level's own. */
static u32 MUKernel_Pte_ByComponents(_MU_KERNEL *k, u32 d, u16 top) {
  u16 list[MU_LIST_MAX];
  u8 n = HIDict_GetHanUnit(k->pHanInfo, top, list, MU_LIST_MAX);
  u32 alternatives = 0;
  for (u32 start = 0; start < n && alternatives < MU_ALT_MAX;) {
    u32 end = start;
    while (end < n && list[end] != HI_UNIT_SPACE) end++;
    if (end > start) {
      alternatives++;
      const u16 depth = k->nDepth;
      MUKernel_Pte_Pop(k);
      u32 pushed = 1;
      for (u32 i = end; i > start && pushed; i--) pushed = MUKernel_Pte_Push(k, list[i - 1]);
      if (pushed && MUKernel_Pte_Spell(k, d + 1)) return 1;
      while (k->nDepth > depth - 1) MUKernel_Pte_Pop(k);
      MUKernel_Pte_Push(k, top);
    }
    start = end + 1;
  }
  return 0;
}

/* Spells the unit on top of the stack at depth d; 1 when every key is consumed. */
static u32 MUKernel_Pte_Spell(_MU_KERNEL *k, u32 d) {
  /* Within the depth and step budget, and a unit to spell. */
  if (d > MU_DEPTH_MAX || k->nSteps >= MU_STEP_BUDGET) return 0;
  k->nSteps++;
  if (k->nMatched >= k->nKeyCount) return 1;
  if (k->nDepth == 0 || k->aStack[k->nDepth - 1] < HI_UNIT_RUN_FIRST) return 0;
  const u16 top = k->aStack[k->nDepth - 1];
  const u8 boundary = k->nBoundary, offset = k->nOffset;
  const u16 current = k->nCurrent;
  /* A whole character of the candidate (a letter of the
  ** letter range cannot be spelt). */
  const u32 whole = k->nDepth == k->nBoundary;
  u32 found = 0;
  if (whole) {
    if (top <= HI_UNIT_RUN_LAST) return 0;
    k->nBoundary--;
    k->nCurrent = top;
    k->nOffset = 0;
  }
  if (!whole && top <= HI_UNIT_RUN_LAST) {
    /* A run of strokes. */
    found = MUKernel_Pte_ByRun(k, d, top);
  } else {
    /* The unit's readings and components. */
    found = (!whole && MUKernel_Pte_ByReadings(k, d, top, MU_OWN_STROKES, 1)) ||
            MUKernel_Pte_ByStrokes(k, d, top) || (!k->nStrokeChar && MUKernel_Pte_ByComponents(k, d, top));
  }
  if (found) return 1;
  /* Back to where the unit started. */
  k->nBoundary = boundary;
  k->nCurrent = current;
  k->nOffset = offset;
  return 0;
}

/* The full test: the candidate's first characters on the stack, the first
** on top, then the search. *pWhole tells whether the keys spelt it whole.
** Everything is as before the call afterwards. */
u32 MUKernel_Pte_FullTest(_MU_KERNEL *k, const u16 *ids, u8 length, u32 *pWhole) {
  const u16 depth = k->nDepth;
  const u8 boundary = k->nBoundary, matched = k->nMatched, offset = k->nOffset;
  const u16 current = k->nCurrent;
  u32 n = length < MU_CAND_MAX ? length : MU_CAND_MAX, ok = 1;
  for (u32 i = n; i > 0 && ok; i--) ok = MUKernel_Pte_Push(k, ids[i - 1]);
  u32 found = 0;
  if (ok && k->nDepth <= 255) {
    k->nBoundary = (u8)k->nDepth;
    k->nMatched = 0;
    k->nSteps = 0;
    found = MUKernel_Pte_Spell(k, 0);
  }
  if (pWhole) *pWhole = found && k->nDepth == depth;
  while (k->nDepth > depth) MUKernel_Pte_Pop(k);
  k->nBoundary = boundary;
  k->nMatched = matched;
  k->nOffset = offset;
  k->nCurrent = current;
  return found;
}

/* ---- Assist codes ---- */

u8 MUKernel_Assist_SetAssist(_MU_KERNEL *pKernel, const u16 *keys, u8 count) {
  if (!pKernel || !pKernel->pHanInfo) return 0;
  MUKernel_Pte_ClearU(pKernel);
  MUKernel_Pte_ClearAssist(pKernel);
  if (!keys || count == 0) return 0;
  if (count > MU_KERNEL_KEY_MAX) count = MU_KERNEL_KEY_MAX;
  for (u8 i = 0; i < count; i++) {
    u16 u = keys[i];
    u8 letter = 0;
    if ((u >= 'a' && u <= 'z') || u == ';') letter = (u8)u;
    for (const auto &s : s_aStrokeChar) {
      if (s.nUnit == u) {
        letter = s.nLetter;
        pKernel->nStrokeChar = 1;
      }
    }
    if (!letter) {
      MUKernel_Pte_ClearAssist(pKernel);
      pKernel->nValid = 0;
      return 0;
    }
    pKernel->aKey[i] = letter;
    pKernel->aCode[i] = MUKernel_Pte_StrokeCode(letter);
  }
  pKernel->nKeyCount = count;
  return count;
}

/* The quick test: key i against the first stroke of character i or the
** first component of one of its decompositions. */
static u32 MUKernel_Pte_QuickTest(const _MU_KERNEL *k, const u16 *ids, u8 length) {
  if (length < k->nKeyCount) return 0;
  for (u8 i = 0; i < k->nKeyCount; i++) {
    u8 first[2];
    if (k->aCode[i] && HIDict_GetStroke(k->pHanInfo, ids[i], first, 2) == 1 && first[0] == k->aCode[i])
      continue;
    if (k->nStrokeChar) return 0;
    u16 list[MU_LIST_MAX];
    u8 n = HIDict_GetHanUnit(k->pHanInfo, ids[i], list, MU_LIST_MAX);
    u32 ok = 0;
    for (u8 at = 0; at < n && !ok; at++) {
      if (at > 0 && list[at - 1] != HI_UNIT_SPACE) continue;
      u16 readings[2];
      u8 r = MUKernel_Pte_Readings(k, list[at], readings);
      for (u8 j = 0; j < r && !ok; j++) {
        char spell[MU_SPELL_MAX];
        ok = MUKernel_Pte_Spelling(k, readings[j], spell) && (u8)spell[0] == k->aKey[i];
      }
    }
    if (!ok) return 0;
  }
  return 1;
}

u32 MUKernel_Assist_Match(_MU_KERNEL *pKernel, const u16 *ids, u8 length) {
  /* Without the keys or the file everything passes. */
  if (!pKernel || !pKernel->pHanInfo) return 1;
  if (!pKernel->nValid) return 0;
  if (pKernel->nKeyCount == 0 || !ids || length == 0) return 1;
  /* The quick test, then the full one. */
  return MUKernel_Pte_QuickTest(pKernel, ids, length) || MUKernel_Pte_FullTest(pKernel, ids, length, nullptr);
}

u32 MUKernel_SP_Match(const _MU_KERNEL *pKernel, const u16 *keys, u8 keyCount, const u16 *ids, u8 count) {
  if (keyCount > 1) return 0;
  if (keyCount == 0) return 1;
  if (!pKernel || !pKernel->pAssist || !keys || keys[0] < 'a' || keys[0] > 'z' || !ids || count == 0)
    return 0;
  const u32 bit = 1u << (keys[0] - 'a');
  for (u8 i = 0; i < count; i++) {
    if (SADict_GetAssistCode(pKernel->pAssist, ids[i]) & bit) return 1;
  }
  return 0;
}

/* ---- "u" mode ---- */

u16 MUKernel_U_Search(_MU_KERNEL *pKernel, const u16 *input, u8 length) {
  if (!pKernel) return 0;
  MUKernel_Assist_SetAssist(pKernel, input && length ? input + 1 : nullptr, length ? (u8)(length - 1) : 0);
  MUKernel_Pte_ClearU(pKernel);
  u16 n = MUKernel_U_PrepareItems(pKernel, 1);
  pKernel->nHandedOut = 0;
  return n;
}

/* The phrase at a group's cursor (through *pId) and its frequency, 0 once
** the group is walked. */
static u32 MUKernel_Pte_Front(const _MU_KERNEL *k, u32 g, u32 *pId) {
  const u32 *ids;
  u32 count, value = 0;
  if (!PYDict_GetGroupPhrases(k->pCore, (u16)(g + 1), &ids, &count) || k->aCursor[g] >= count) return 0;
  *pId = ids[k->aCursor[g]];
  PYDict_GetPhraseValue(k->pCore, PY_BLOCK_FREQUENCY, *pId, &value);
  return value;
}

/* The next single character of the core by frequency, or 0 when every
** group is walked. The first group wins ties. Each group's front value is
** kept, so a step reads only the group it advances. */
static u32 MUKernel_Pte_NextCoreChar(_MU_KERNEL *k, u16 *pId) {
  u32 id = 0;
  if (!k->nFrontsReady) {
    for (u32 g = 0; g < MU_GROUPS; g++) k->aFront[g] = MUKernel_Pte_Front(k, g, &id);
    k->nFrontsReady = 1;
  }
  for (;;) {
    u32 best = 0;
    for (u32 g = 1; g < MU_GROUPS; g++) {
      if (k->aFront[g] > k->aFront[best]) best = g;
    }
    if (k->aFront[best] == 0) return 0;
    u32 taken = 0;
    MUKernel_Pte_Front(k, best, &taken);
    k->aCursor[best]++;
    k->aFront[best] = MUKernel_Pte_Front(k, best, &id);
    const u16 *data = PY_PHRASE_LEN(taken) == 1 ? PYDict_GetPhraseData(k->pCore, taken) : nullptr;
    if (data && PYEncode_IsHan(k->pEncode, data[0])) {
      *pId = data[0];
      return 1;
    }
  }
}

static u16 MUKernel_Pte_Unicode(const _MU_KERNEL *k, u16 id) {
  const _PY_ENCODE_ITEM *item = PYEncode_GetEncodeItemPtr(k->pEncode, id);
  return item ? item->nUnicode : 0;
}

/* Lists matches until the exact ones cover want, or the core is
** walked. */
static void MUKernel_Pte_SearchOn(_MU_KERNEL *k, u32 want) {
  u16 id;
  while (k->nExact < want && !k->nExhausted) {
    if (!MUKernel_Pte_NextCoreChar(k, &id)) {
      k->nExhausted = 1;
      break;
    }
    const u16 c = MUKernel_Pte_Unicode(k, id);
    if (k->aOffered[c >> 3] & (1u << (c & 7))) continue;
    u32 whole = 0;
    if (!MUKernel_Pte_FullTest(k, &id, 1, &whole)) continue;
    /* An exact match past the exact list joins the prefix list; a character
    ** is marked offered only once it is listed. */
    if (whole && k->nExact < MU_EXACT_MAX) {
      k->aExact[k->nExact++] = id;
    } else if (k->nPrefix < MU_PREFIX_MAX) {
      k->aPrefix[k->nPrefix++] = id;
    } else {
      continue;
    }
    k->aOffered[c >> 3] = (u8)(k->aOffered[c >> 3] | (1u << (c & 7)));
    k->bOffered = 1;
  }
}

u16 MUKernel_U_PrepareItems(_MU_KERNEL *pKernel, u16 n) {
  _MU_KERNEL *k = pKernel;
  /* Invalid keys spell nothing, so there is nothing to walk. */
  if (!k || !k->pCore || !k->pHanInfo || k->nKeyCount == 0 || !k->nValid) return 0;
  const u32 want = (u32)k->nHandedOut + n;
  /* Search on until enough is prepared. */
  if (k->nPrepared < want && !k->nExhausted) MUKernel_Pte_SearchOn(k, want);
  /* Hand out what is prepared. */
  k->nPrepared = k->nExhausted ? (u16)(k->nExact + k->nPrefix) : k->nExact;
  u32 give = k->nPrepared > k->nHandedOut ? k->nPrepared - k->nHandedOut : 0;
  if (give > n) give = n;
  k->nHandedOut = (u16)(k->nHandedOut + give);
  return (u16)give;
}

void MUKernel_U_CandReset(_MU_KERNEL *pKernel) {
  if (pKernel) pKernel->nHandedOut = 0;
}

u16 MUKernel_U_GetItemTotal(const _MU_KERNEL *pKernel) { return pKernel ? pKernel->nHandedOut : 0; }

/* The encode id of a handed-out item, 0 for a bad index. */
static u16 MUKernel_Pte_Item(const _MU_KERNEL *k, u16 index) {
  if (!k || index >= k->nHandedOut) return 0;
  return index < k->nExact ? k->aExact[index] : k->aPrefix[index - k->nExact];
}

u8 MUKernel_U_GetItemPhrase(const _MU_KERNEL *pKernel, u16 index, u16 *out, u8 max) {
  const u16 id = MUKernel_Pte_Item(pKernel, index);
  if (!id || !out || max == 0) return 0;
  out[0] = MUKernel_Pte_Unicode(pKernel, id);
  return 1;
}

/* The character, and with room for MU_DISPLAY_READINGS units its tone-marked
** readings in brackets, as many whole readings as fit. */
u8 MUKernel_U_GetItemDisplay(const _MU_KERNEL *pKernel, u16 index, u16 *out, u8 max) {
  const u16 id = MUKernel_Pte_Item(pKernel, index);
  if (!id || !out || max == 0) return 0;
  const u16 c = MUKernel_Pte_Unicode(pKernel, id);
  out[0] = c;
  u16 first, count;
  if (max < MU_DISPLAY_READINGS || !PYEncode_GetToneDataRange(pKernel->pEncode, c, &first, &count) ||
      count == 0)
    return 1;
  u32 n = 1;
  out[n++] = '(';
  u32 written = 0;
  for (u16 i = first; i < first + count; i++) {
    u16 t = PYEncode_GetToneDataToneId(pKernel->pEncode, i);
    const u16 *s = PYEncode_GetToneItemPtr(pKernel->pEncode, t);
    u16 len = PYEncode_GetToneItemLen(pKernel->pEncode, t);
    if (!s || len == 0) continue;
    /* The reading, its separator and the closing bracket must fit. */
    if (n + (written ? 1 : 0) + len + 1 > max) break;
    if (written) out[n++] = ',';
    memcpy(out + n, s, (size_t)len * sizeof(u16));
    n += len;
    written++;
  }
  if (!written) return 1;
  out[n++] = ')';
  return (u8)n;
}

u8 MUKernel_U_GetItemDefData(const _MU_KERNEL *pKernel, u16 index, u16 *out, u8 max) {
  const u16 id = MUKernel_Pte_Item(pKernel, index);
  if (!id || !out || max == 0) return 0;
  u16 def = PYEncode_GetDefEncodeId(pKernel->pEncode, MUKernel_Pte_Unicode(pKernel, id));
  out[0] = def != PY_ENCODE_NONE ? def : id;
  return 1;
}
