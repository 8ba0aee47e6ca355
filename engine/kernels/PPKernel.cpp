/*
** Personal phrase kernel: search, the texts of the three value kinds,
** display shortening and edits through the dictionary.
*/
#include "PPKernel.h"

#include <string.h>

#include "KQText.h"
#include "PPDict.h"

struct _PP_KERNEL_CAND {
  u32 nEntry; /* index of the dictionary entry */
  u16 nUnit;  /* unit inside a choice-list value; 0 for other kinds */
};

struct _PP_KERNEL {
  _PP_DICT *pDict;                           /* null: no dictionary bound */
  _PP_KERNEL_CAND aCand[PP_KERNEL_CAND_MAX]; /* candidates in dictionary order */
  u16 nCandCount;                            /* 0..PP_KERNEL_CAND_MAX */
  u16 nDisplayLen;                           /* most value units a candidate shows */
};
static_assert(sizeof(_PP_KERNEL) == PP_KERNEL_INSTANCE_SIZE, "instance size the method reserves");

#define PP_KIND_PLAIN 0u
#define PP_KIND_LIST 1u     /* "#[...]": one candidate per character */
#define PP_KIND_FUNCTION 2u /* "#...": "$(name)" calls expanded when read */

#define PP_NAME_MAX 64u /* units of a "$(name)" call; longer ones are text */

/* ---- Lifecycle ---- */

u32 PPKernel_GetInstanceSize(void) { return PP_KERNEL_INSTANCE_SIZE; }

_PP_KERNEL *PPKernel_Initialize(void *pMemory, _PP_DICT *pDict) {
  if (!pMemory) return nullptr;
  _PP_KERNEL *k = (_PP_KERNEL *)pMemory;
  memset(k, 0, sizeof *k);
  k->pDict = pDict;
  k->nDisplayLen = PP_KERNEL_DISPLAY_FULL;
  return k;
}

u32 PPKernel_UpdateDict(_PP_KERNEL *pKernel, _PP_DICT *pDict) {
  if (!pKernel) return 0;
  pKernel->pDict = pDict;
  pKernel->nCandCount = 0;
  return 1;
}

void PPKernel_Reset(_PP_KERNEL *pKernel) {
  if (pKernel) pKernel->nCandCount = 0;
}

void PPKernel_Terminate(_PP_KERNEL *) {}

u32 PPKernel_EraseAll(_PP_KERNEL *) { return 0; }

/* ---- Value kinds ---- */

static u32 PPKernel_Pte_Kind(const u16 *v, u32 n) {
  if (n < 2 || v[0] != '#') return PP_KIND_PLAIN;
  return v[1] == '[' && v[n - 1] == ']' ? PP_KIND_LIST : PP_KIND_FUNCTION;
}

static bool PPKernel_Pte_IsHigh(u16 u) { return u >= 0xD800 && u <= 0xDBFF; }
static bool PPKernel_Pte_IsLow(u16 u) { return u >= 0xDC00 && u <= 0xDFFF; }

/* The candidate behind a checked index, with its entry's value. */
struct _PP_KERNEL_ITEM {
  const _PP_KERNEL_CAND *pCand;
  const u16 *pValue;
  u32 nLength;
  u32 nKind;
};

static bool PPKernel_Pte_Item(const _PP_KERNEL *k, u16 index, _PP_KERNEL_ITEM *out) {
  if (!k || !k->pDict || index >= k->nCandCount) return false;
  out->pCand = &k->aCand[index];
  out->pValue = PPDict_GetItemValuePtr(k->pDict, out->pCand->nEntry);
  out->nLength = PPDict_GetItemValueLen(k->pDict, out->pCand->nEntry);
  if (!out->pValue) return false;
  out->nKind = PPKernel_Pte_Kind(out->pValue, out->nLength);
  return true;
}

/* ---- Search ---- */

static void PPKernel_Pte_Push(_PP_KERNEL *k, u32 entry, u16 unit) {
  if (k->nCandCount >= PP_KERNEL_CAND_MAX) return;
  k->aCand[k->nCandCount].nEntry = entry;
  k->aCand[k->nCandCount].nUnit = unit;
  k->nCandCount++;
}

u32 PPKernel_Search(_PP_KERNEL *pKernel, const u16 *key, u32 keyLen) {
  /* A key out of range keeps the previous list. */
  if (!pKernel || !key || keyLen == 0 || keyLen > PP_KERNEL_KEY_MAX) return 0;
  /* An empty list. */
  pKernel->nCandCount = 0;
  _PP_DICT *d = pKernel->pDict;
  if (!d) return 0;
  /* The first entry of the key. */
  u32 i = PPDict_FindFirstKey(d, key, keyLen);
  if (i == PP_DICT_NONE) return 0;
  /* Every entry of the key, by position. */
  const u32 total = PPDict_GetItemTotal(d);
  for (; i < total && pKernel->nCandCount < PP_KERNEL_CAND_MAX; i++) {
    if (PPDict_GetItemKeyLen(d, i) != keyLen || memcmp(PPDict_GetItemKeyPtr(d, i), key, keyLen * sizeof(u16)))
      break;
    const u16 *v = PPDict_GetItemValuePtr(d, i);
    const u32 n = PPDict_GetItemValueLen(d, i);
    if (PPKernel_Pte_Kind(v, n) != PP_KIND_LIST) {
      PPKernel_Pte_Push(pKernel, i, 0);
      continue;
    }
    /* A surrogate pair is one character, never two halves. */
    for (u32 u = 2; u + 1 < n; u++) {
      PPKernel_Pte_Push(pKernel, i, (u16)u);
      if (PPKernel_Pte_IsHigh(v[u]) && u + 2 < n && PPKernel_Pte_IsLow(v[u + 1])) u++;
    }
  }
  return pKernel->nCandCount != 0;
}

u16 PPKernel_GetCandItemTotal(const _PP_KERNEL *pKernel) { return pKernel ? pKernel->nCandCount : 0; }

/* ---- Candidate texts ---- */

/* Copies src while out stays below max; a length query (max 0) counts. */
static u32 PPKernel_Pte_Append(u16 *buffer, u32 out, u16 max, const u16 *src, u32 n) {
  for (u32 j = 0; j < n; j++) {
    if (max == 0) {
      out++;
    } else if (out < max) {
      buffer[out++] = src[j];
    }
  }
  return out;
}

/* Expands a function value after its '#'. The room handed to a keyword is
** what is left of max, never wrapped; a length query asks each keyword for
** its length and writes nothing. */
static u16 PPKernel_Pte_Expand(const u16 *v, u32 n, u16 *buffer, u16 max) {
  u32 out = 0;
  u32 i = 1;
  while (i < n) {
    if (v[i] == '$' && i + 1 < n && v[i + 1] == '(') {
      /* The function's name. */
      const u32 name = i + 2;
      u32 j = name;
      while (j < n && v[j] != ')' && v[j] != '$' && j - name < PP_NAME_MAX) j++;
      const u32 nameLen = j - name;
      if (nameLen < PP_NAME_MAX && j < n && v[j] == ')') {
        /* The name is read in place, up to its length. */
        if (max == 0) {
          out += KQGnuGetFuncValueString(v + name, (u16)nameLen, nullptr, 0);
        } else if (out < max) {
          out += KQGnuGetFuncValueString(v + name, (u16)nameLen, buffer + out, (u16)(max - out));
        }
        i = j + 1;
      } else {
        /* An unknown name stays as typed. */
        out = PPKernel_Pte_Append(buffer, out, max, v + name, nameLen);
        i = j;
      }
      continue;
    }
    /* Any other unit as it is. */
    out = PPKernel_Pte_Append(buffer, out, max, v + i, 1);
    i++;
  }
  return (u16)(out > 0xFFFFu ? 0xFFFFu : out);
}

static u16 PPKernel_Pte_Text(const _PP_KERNEL_ITEM *it, u16 *buffer, u16 max) {
  if (!buffer && max != 0) return 0;
  switch (it->nKind) {
    case PP_KIND_LIST: {
      const u16 *v = it->pValue;
      const u32 u = it->pCand->nUnit;
      const u16 n = PPKernel_Pte_IsHigh(v[u]) && u + 2 < it->nLength && PPKernel_Pte_IsLow(v[u + 1]) ? 2 : 1;
      if (max == 0) return n;
      if (max < n) return 0;
      memcpy(buffer, v + u, n * sizeof(u16));
      return n;
    }
    case PP_KIND_FUNCTION: return PPKernel_Pte_Expand(it->pValue, it->nLength, buffer, max);
    default: {
      if (max == 0) return (u16)it->nLength;
      const u16 n = (u16)(it->nLength < max ? it->nLength : max);
      memcpy(buffer, it->pValue, n * sizeof(u16));
      return n;
    }
  }
}

u16 PPKernel_GetCandItem(const _PP_KERNEL *pKernel, u16 index, u16 *out, u16 max, u16 *pPos) {
  _PP_KERNEL_ITEM it;
  if (!PPKernel_Pte_Item(pKernel, index, &it)) {
    if (pPos) *pPos = PP_KERNEL_NO_POSITION;
    return 0;
  }
  if (pPos) *pPos = PPDict_GetItemValuePos(pKernel->pDict, it.pCand->nEntry);
  return PPKernel_Pte_Text(&it, out, max);
}

u16 PPKernel_GetCandItemValue(const _PP_KERNEL *pKernel, u16 index, u16 *out, u16 max) {
  return PPKernel_GetCandItem(pKernel, index, out, max, nullptr);
}

u16 PPKernel_GetCandItemValuePos(const _PP_KERNEL *pKernel, u16 index) {
  _PP_KERNEL_ITEM it;
  if (!PPKernel_Pte_Item(pKernel, index, &it)) return PP_KERNEL_NO_POSITION;
  return PPDict_GetItemValuePos(pKernel->pDict, it.pCand->nEntry);
}

static bool PPKernel_Pte_IsBlank(u16 u) { return u == '\t' || u == '\n' || u == '\r' || u == ' '; }

u16 PPKernel_GetCandItemDisplay(const _PP_KERNEL *pKernel, u16 index, u16 *out, u16 max) {
  /* The item and room for it. */
  _PP_KERNEL_ITEM it;
  if (!PPKernel_Pte_Item(pKernel, index, &it) || !out || max == 0) return 0;
  const u16 shown = pKernel->nDisplayLen;
  u16 n = 0;
  bool cut = false;
  if (it.nKind != PP_KIND_PLAIN) {
    /* A list or a function shows its text. */
    cut = shown < PPKernel_Pte_Text(&it, out, 0);
    n = PPKernel_Pte_Text(&it, out, max);
  } else {
    /* A plain value from its first non-blank unit. */
    const u16 *v = it.pValue;
    u32 p = 0;
    while (p < it.nLength && PPKernel_Pte_IsBlank(v[p])) p++;
    if (p == it.nLength) {
      out[0] = ' ';
      return 1;
    }
    for (;; p++) {
      if (p == it.nLength) break;
      if (v[p] == '\n' || v[p] == '\r' || n == shown) {
        cut = true;
        break;
      }
      if (n == max) break;
      out[n++] = v[p];
    }
  }
  /* An empty display shows a space. */
  if (n == 0) {
    out[0] = ' ';
    return 1;
  }
  if (!cut) return n;
  u32 l = shown;
  if ((u32)n + 3 < l) l = (u32)n + 3;
  if (max < l) l = max;
  if (l < 3) return (u16)l;
  /* The room past the copied units may lie beyond what was written. */
  for (u32 j = l - 3; j < l; j++) out[j] = '.';
  return (u16)l;
}

u32 PPKernel_GetCandInfo(const _PP_KERNEL *pKernel, u16 index) {
  _PP_KERNEL_ITEM it;
  if (!PPKernel_Pte_Item(pKernel, index, &it)) return 0;
  if (it.nKind != PP_KIND_PLAIN) return KQ_CAND_INFO_PERSONAL_LIST;
  /* The position byte saturates: a wrapped one would name another slot. */
  u32 pos = PPDict_GetItemValuePos(pKernel->pDict, it.pCand->nEntry);
  return (pos > 0xFFu ? 0xFFu : pos) << 24;
}

u32 PPKernel_IsSystemItem(const _PP_KERNEL *pKernel, u16 index) {
  _PP_KERNEL_ITEM it;
  if (!PPKernel_Pte_Item(pKernel, index, &it)) return 0;
  return (PPDict_GetItemFlags(pKernel->pDict, it.pCand->nEntry) & PP_DICT_FLAG_SYSTEM) != 0;
}

/* ---- Editing ---- */

u32 PPKernel_AddItem(_PP_KERNEL *pKernel, const u16 *key, u32 keyLen, const u16 *value, u32 valueLen, u32 pos,
                     u16 maxPos) {
  if (!pKernel || !pKernel->pDict) return 0;
  pKernel->nCandCount = 0;
  /* A position above 16 bits is refused, not narrowed into another one. */
  if (pos > 0xFFFFu) return 0;
  return PPDict_AddItem(pKernel->pDict, key, keyLen, value, valueLen, (u16)pos, maxPos, 0, nullptr) == PP_DICT_OK;
}

u32 PPKernel_DelItem(_PP_KERNEL *pKernel, u16 index) {
  if (!pKernel || !pKernel->pDict || index >= pKernel->nCandCount) return 0;
  const u32 entry = pKernel->aCand[index].nEntry;
  pKernel->nCandCount = 0;
  return PPDict_DelItem(pKernel->pDict, entry) == PP_DICT_OK;
}

u32 PPKernel_SetItem(_PP_KERNEL *pKernel, u16 index, const u16 *key, u32 keyLen, const u16 *value,
                     u32 valueLen, u32 pos, u16 maxPos) {
  if (!pKernel || !pKernel->pDict || index >= pKernel->nCandCount) return 0;
  const u32 entry = pKernel->aCand[index].nEntry;
  pKernel->nCandCount = 0;
  if (pos > 0xFFFFu) return 0;
  return PPDict_SetItem(pKernel->pDict, entry, key, keyLen, value, valueLen, (u16)pos, maxPos, nullptr) ==
         PP_DICT_OK;
}

/* ---- Options ---- */

u32 PPKernel_SetOption(_PP_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption) {
  if (pKernel && pOption) pKernel->nDisplayLen = pOption->nPhraseDisplayLen;
  return 1;
}

void PPKernel_GetOption(const _PP_KERNEL *pKernel, _KQ_ENGINE_OPTION *pOption) {
  if (pKernel && pOption) pOption->nPhraseDisplayLen = pKernel->nDisplayLen;
}
