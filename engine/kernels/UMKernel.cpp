/*
** URL and e-mail kernel: the format test, completion from the two
** dictionaries, selection and learning.
*/
#include "UMKernel.h"

#include <string.h>

#include "UMDict.h"

struct _UM_KERNEL_CAND {
  u16 nItem; /* dictionary item index */
  u8 nSkip;  /* leading units of the stored text the candidate hides */
};

struct _UM_KERNEL {
  _KQ_DICT_REGISTRY *pReg;                /* registry the dictionaries are bound from */
  _UM_DICT *pUrl;                         /* 0x5000001, or null */
  _UM_DICT *pMail;                        /* 0x5000002, or null */
  _UM_KERNEL_CAND aCand[UM_DICT_SLOTS];   /* candidates of the last search, in recency order */
  u16 aTyped[UM_KERNEL_TEXT_MAX];         /* the text as typed */
  u16 aScratch[UM_DICT_SLOTS];            /* the dictionaries' trimming sort */
  u16 aName[UM_KERNEL_TEXT_MAX];          /* typed units before the first '@' */
  u32 nMail;                              /* the typed text holds an '@' */
  u32 nSelected;                          /* a candidate was selected since the search */
  u16 nCandCount;                         /* 0..1200 */
  u16 nSelIndex;                          /* item the selection moved; UM_SEL_RAW: the typed text */
  u8 nNameLen;                            /* 0..64 */
  u8 nTypedLen;                           /* 0..64 */
  u8 nSelSkip;                            /* skip of the selected candidate */
  u8 nRawInput;                           /* offer the typed text when nothing matches */
};
static_assert(sizeof(_UM_KERNEL) == UM_KERNEL_INSTANCE_SIZE, "the instance size the method reserves");

#define UM_SEL_RAW 0xFFFFu

static const u16 s_aHttp[] = {'h', 't', 't', 'p', ':', '/', '/', 'w', 'w', 'w', '.'};
#define UM_HTTP_LEN 7u     /* "http://" */
#define UM_HTTP_WWW_LEN 11u /* "http://www." */

/* ---- Text helpers ---- */

static bool UMKernel_Pte_Begins(const u16 *text, u32 n, const u16 *prefix, u32 p) {
  return n >= p && memcmp(text, prefix, p * sizeof(u16)) == 0;
}

static bool UMKernel_Pte_BeginsAscii(const u16 *text, u32 n, const char *prefix) {
  u32 i = 0;
  for (; prefix[i]; i++) {
    if (i >= n || text[i] != (u16)(u8)prefix[i]) return false;
  }
  return true;
}

static u16 UMKernel_Pte_Lower(u16 c) { return c >= 'A' && c <= 'Z' ? (u16)(c + 32) : c; }

static void UMKernel_Pte_ToLower(const u16 *src, u32 n, u16 *dst) {
  for (u32 i = 0; i < n; i++) dst[i] = UMKernel_Pte_Lower(src[i]);
}

static bool UMKernel_Pte_IsLowerOrDigit(u16 c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

static u32 UMKernel_Pte_Find(const u16 *text, u32 n, u16 c) {
  for (u32 i = 0; i < n; i++) {
    if (text[i] == c) return i;
  }
  return n;
}

/* Whether the label is one of the known endings (byte order, case as
** typed). */
static bool UMKernel_Pte_IsSuffix(const u16 *label, u32 n) {
  u32 lo = 0, hi = G_UM_SUFFIX_TOTAL;
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    const char *s = G_UM_SUFFIX[mid];
    int c = 0;
    u32 i = 0;
    for (; i < n && s[i]; i++) {
      if (label[i] != (u16)(u8)s[i]) {
        c = (u16)(u8)s[i] < label[i] ? -1 : 1;
        break;
      }
    }
    if (c == 0) c = s[i] ? 1 : (i < n ? -1 : 0);
    if (c == 0) return true;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return false;
}

/* ---- Format test ---- */

u32 UMKernel_GetFormat(const u16 *text, u32 n) {
  /* A text the kernel can hold; a lone "@" is the start of an address. */
  if (!text || n == 0 || n > UM_KERNEL_TEXT_MAX) return UM_FORMAT_NONE;
  bool mail = false;
  if (n == 1) {
    if (text[0] != '@') return UM_FORMAT_NONE;
    mail = true;
  } else {
    /* An e-mail address has an "@" outside a web address. */
    bool web = UMKernel_Pte_BeginsAscii(text, n, "http:");
    for (u32 i = 0; i < n; i++) {
      if (text[i] == '@') {
        mail = true;
        break;
      }
      if (text[i] == '.' && i > 0) web = true;
    }
    if (!mail && !web) return UM_FORMAT_NONE;
  }
  /* An e-mail address keeps to its characters. */
  if (mail) {
    for (u32 i = 0; i < n; i++) {
      const u16 c = text[i];
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '@' || c == '_';
      if (!ok) return UM_FORMAT_NONE;
    }
  }
  /* The label after the last '.' must be a known ending. */
  u32 dot = n;
  for (u32 i = n; i > 0; i--) {
    if (text[i - 1] == '.') {
      dot = i - 1;
      break;
    }
  }
  if (dot == n || !UMKernel_Pte_IsSuffix(text + dot + 1, n - dot - 1)) return UM_FORMAT_PARTIAL;
  /* An address starts and ends with a letter or digit. */
  if (!UMKernel_Pte_IsLowerOrDigit(text[0]) || !UMKernel_Pte_IsLowerOrDigit(text[n - 1])) return UM_FORMAT_PARTIAL;
  /* No two separators in a row, but in "http://". */
  const bool http = UMKernel_Pte_BeginsAscii(text, n, "http://");
  for (u32 i = 1; i < n; i++) {
    if (UMKernel_Pte_IsLowerOrDigit(text[i - 1]) || UMKernel_Pte_IsLowerOrDigit(text[i])) continue;
    if (http && (i == 5 || i == 6)) continue;
    return UM_FORMAT_PARTIAL;
  }
  return UM_FORMAT_COMPLETE;
}

/* ---- Lifecycle ---- */

u32 UMKernel_GetInstanceSize(void) { return UM_KERNEL_INSTANCE_SIZE; }

_UM_KERNEL *UMKernel_Initialize(void *pMemory, _KQ_DICT_REGISTRY *pReg) {
  if (!pMemory) return nullptr;
  _UM_KERNEL *k = (_UM_KERNEL *)pMemory;
  memset(k, 0, sizeof *k);
  k->pReg = pReg;
  UMKernel_UpdateDict(k);
  return k;
}

static _UM_DICT *UMKernel_Pte_Bind(_KQ_DICT_REGISTRY *reg, u32 id) {
  _KQ_DICT_ITEM *item = KQDict_FindDictInfoPtr(reg, id);
  return item ? (_UM_DICT *)item->pState : nullptr;
}

u32 UMKernel_UpdateDict(_UM_KERNEL *pKernel) {
  if (!pKernel) return 1;
  pKernel->pUrl = UMKernel_Pte_Bind(pKernel->pReg, KQ_DICT_ID_URL);
  pKernel->pMail = UMKernel_Pte_Bind(pKernel->pReg, KQ_DICT_ID_EMAIL);
  /* Candidates named items of the images that went. */
  pKernel->nCandCount = 0;
  pKernel->nSelected = 0;
  return 1;
}

void UMKernel_Terminate(_UM_KERNEL *) {}

void UMKernel_SetOption(_UM_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption) {
  if (pKernel && pOption) pKernel->nRawInput = pOption->nRawInputItem != 0;
}

void UMKernel_Reset(_UM_KERNEL *pKernel) {
  if (!pKernel) return;
  pKernel->nCandCount = 0;
  pKernel->nTypedLen = 0;
  pKernel->nSelected = 0;
}

/* ---- Search ---- */

u32 UMKernel_IsValideString(const _UM_KERNEL *, const u16 *text, u32 length) {
  return UMKernel_GetFormat(text, length) != UM_FORMAT_NONE;
}

static void UMKernel_Pte_Push(_UM_KERNEL *k, u16 item, u8 skip) {
  if (k->nCandCount >= UM_DICT_SLOTS) return;
  k->aCand[k->nCandCount].nItem = item;
  k->aCand[k->nCandCount].nSkip = skip;
  k->nCandCount++;
}

/* The web addresses that fit; lower is the typed text lower-cased. */
static void UMKernel_Pte_SearchWeb(_UM_KERNEL *k, const u16 *lower, u32 n) {
  const _UM_DICT *d = k->pUrl;
  const u16 live = UMDict_GetLiveTotal(d);
  const bool httpPrefix = n >= 5 && n <= UM_HTTP_LEN && UMKernel_Pte_Begins(s_aHttp, UM_HTTP_LEN, lower, n);
  for (u16 j = 0; j < live; j++) {
    if (UMDict_GetItemKind(d, j) == UM_KIND_PARTIAL) continue;
    const u16 *item = UMDict_GetItemStringPtr(d, j);
    const u32 len = UMDict_GetItemStringLen(d, j);
    if (httpPrefix) {
      const u16 *after = item + UM_HTTP_LEN;
      const u32 rest = len >= UM_HTTP_LEN ? len - UM_HTTP_LEN : 0;
      if (len >= UM_HTTP_LEN && UMKernel_Pte_Begins(after, rest, lower, n)) {
        UMKernel_Pte_Push(k, j, UM_HTTP_LEN);
      } else if (len >= UM_HTTP_LEN && UMKernel_Pte_BeginsAscii(after, rest, "http:")) {
        continue;
      } else if (UMKernel_Pte_Begins(item, len, lower, n)) {
        UMKernel_Pte_Push(k, j, 0);
      }
      continue;
    }
    u32 skip;
    if (n > UM_HTTP_LEN && UMKernel_Pte_Begins(lower, n, s_aHttp, UM_HTTP_LEN)) {
      skip = 0;
    } else if (n >= 4 && UMKernel_Pte_BeginsAscii(lower, n, "www.")) {
      skip = UM_HTTP_LEN;
    } else if (UMKernel_Pte_Begins(item, len, s_aHttp, UM_HTTP_WWW_LEN)) {
      skip = UM_HTTP_WWW_LEN;
    } else {
      skip = UM_HTTP_LEN;
    }
    /* The item must reach past the skip before it is compared there. */
    if (len >= skip + n && memcmp(item + skip, lower, n * sizeof(u16)) == 0) UMKernel_Pte_Push(k, j, (u8)skip);
  }
}

/* Items from the '@' on, the name part in front. */
static void UMKernel_Pte_SearchMail(_UM_KERNEL *k, const u16 *lower, u32 n, u32 at) {
  const _UM_DICT *d = k->pMail;
  const u16 live = UMDict_GetLiveTotal(d);
  for (u16 j = 0; j < live; j++) {
    const u16 *item = UMDict_GetItemStringPtr(d, j);
    const u32 len = UMDict_GetItemStringLen(d, j);
    if (UMKernel_Pte_Begins(item, len, lower + at, n - at) && k->nNameLen + len <= UM_KERNEL_TEXT_MAX)
      UMKernel_Pte_Push(k, j, 0);
  }
}

u32 UMKernel_Search(_UM_KERNEL *pKernel, const u16 *text, u32 length) {
  if (!pKernel) return 0;
  _UM_KERNEL *k = pKernel;
  k->nCandCount = 0;
  k->nSelected = 0;
  k->nMail = 0;
  /* A text longer than the typed buffer is no address. */
  if (!text || length == 0 || length > UM_KERNEL_TEXT_MAX) {
    k->nTypedLen = 0;
    return 0;
  }
  /* Keep the keys as typed. */
  u16 lower[UM_KERNEL_TEXT_MAX];
  memmove(k->aTyped, text, length * sizeof(u16));
  k->nTypedLen = (u8)length;
  UMKernel_Pte_ToLower(k->aTyped, length, lower);
  /* An address, or a beginning of one. */
  if (UMKernel_GetFormat(lower, length) == UM_FORMAT_NONE) return 0;
  /* The name before the "@". */
  const u32 at = UMKernel_Pte_Find(lower, length, '@');
  memcpy(k->aName, k->aTyped, at * sizeof(u16));
  k->nNameLen = (u8)at;
  k->nMail = at < length;
  /* The web or mail addresses that fit. */
  if (!k->nMail) {
    if (!k->pUrl) return 0;
    UMKernel_Pte_SearchWeb(k, lower, length);
  } else {
    if (!k->pMail) return 0;
    UMKernel_Pte_SearchMail(k, lower, length, at);
  }
  return 1;
}

/* The typed text stands alone as a candidate: the option is on, a search
** kept a text and nothing matched it. */
static bool UMKernel_Pte_RawOffered(const _UM_KERNEL *k) {
  return k->nRawInput && k->nCandCount == 0 && k->nTypedLen > 0;
}

u16 UMKernel_GetCandItemTotal(const _UM_KERNEL *pKernel) {
  if (!pKernel) return 0;
  return pKernel->nCandCount ? pKernel->nCandCount : (u16)UMKernel_Pte_RawOffered(pKernel);
}

static _UM_DICT *UMKernel_Pte_Dict(const _UM_KERNEL *k) { return k->nMail ? k->pMail : k->pUrl; }

/* Candidate text of an item shown from skip, the name in front of a mail item. */
static u8 UMKernel_Pte_Text(const _UM_KERNEL *k, u16 item, u32 skip, u16 *out, u8 max) {
  const _UM_DICT *d = UMKernel_Pte_Dict(k);
  const u16 *text = UMDict_GetItemStringPtr(d, item);
  const u32 len = UMDict_GetItemStringLen(d, item);
  if (!text || skip > len) return 0;
  u32 n = 0;
  if (k->nMail) {
    for (u32 i = 0; i < k->nNameLen && n < max; i++) out[n++] = k->aName[i];
  }
  for (u32 i = skip; i < len && n < max; i++) out[n++] = text[i];
  /* The user's own letters and case stay. */
  for (u32 i = 0; i < k->nTypedLen && i < n; i++) out[i] = k->aTyped[i];
  return (u8)n;
}

u8 UMKernel_GetCandItem(const _UM_KERNEL *pKernel, u16 index, u16 *out, u8 max) {
  if (!pKernel || !out || max == 0) return 0;
  const _UM_KERNEL *k = pKernel;
  if (k->nSelected && k->nSelIndex == UM_SEL_RAW) {
    if (k->nTypedLen > max) return 0;
    memcpy(out, k->aTyped, k->nTypedLen * sizeof(u16));
    return k->nTypedLen;
  }
  if (k->nSelected) return UMKernel_Pte_Text(k, k->nSelIndex, k->nSelSkip, out, max);
  if (k->nCandCount == 0) {
    if (index != 0 || !UMKernel_Pte_RawOffered(k) || k->nTypedLen > max) return 0;
    memcpy(out, k->aTyped, k->nTypedLen * sizeof(u16));
    return k->nTypedLen;
  }
  if (index >= k->nCandCount) return 0;
  return UMKernel_Pte_Text(k, k->aCand[index].nItem, k->aCand[index].nSkip, out, max);
}

u32 UMKernel_GetCandInfo(const _UM_KERNEL *pKernel, u16 index) {
  return pKernel && index == 0 && UMKernel_Pte_RawOffered(pKernel) ? UM_CAND_INFO_RAW : 0;
}

/* ---- Selection and learning ---- */

u32 UMKernel_SelCandItem(_UM_KERNEL *pKernel, u16 index) {
  if (!pKernel) return 0;
  _UM_KERNEL *k = pKernel;
  if (k->nCandCount == 0) {
    /* The typed text itself, only where it is offered. */
    if (index != 0 || !UMKernel_Pte_RawOffered(k)) return 0;
    k->nSelected = 1;
    k->nSelIndex = UM_SEL_RAW;
    UMKernel_AddItem(k, k->aTyped, k->nTypedLen);
    return 1;
  }
  /* A listed candidate, not yet selected. */
  if (index >= k->nCandCount || k->nSelected) return 0;
  _UM_DICT *d = UMKernel_Pte_Dict(k);
  const u16 j = k->aCand[index].nItem;
  if (j >= UMDict_GetLiveTotal(d)) return 0;
  const u16 target = UMDict_GetItemKind(d, j) == UM_KIND_PARTIAL ? 0 : (u16)(j / 4);
  UMDict_MoveItem(d, target, j);
  k->nSelIndex = target;
  k->nSelSkip = k->aCand[index].nSkip;
  k->nSelected = 1;
  return 1;
}

/* The stored form of a lower-cased text: mail from the '@' on, web with
** "http://" in front unless it has it. 0 when it is no storable form. */
static u32 UMKernel_Pte_StoredForm(const u16 *lower, u32 n, u16 *out, bool *pMail) {
  const u32 at = UMKernel_Pte_Find(lower, n, '@');
  *pMail = at < n;
  if (*pMail) {
    memcpy(out, lower + at, (n - at) * sizeof(u16));
    return n - at;
  }
  /* No more than the beginning of "http://", or a form that would
  ** pass the longest text. */
  if (n < 8 && UMKernel_Pte_Begins(s_aHttp, UM_HTTP_LEN, lower, n)) return 0;
  if (UMKernel_Pte_Begins(lower, n, s_aHttp, UM_HTTP_LEN)) {
    memcpy(out, lower, n * sizeof(u16));
    return n;
  }
  if (n + UM_HTTP_LEN > UM_KERNEL_TEXT_MAX) return 0;
  memcpy(out, s_aHttp, UM_HTTP_LEN * sizeof(u16));
  memcpy(out + UM_HTTP_LEN, lower, n * sizeof(u16));
  return n + UM_HTTP_LEN;
}

/* Candidate 0 of a search not yet followed by a selection shows
** exactly this text (lower-cased, as it is compared). */
static bool UMKernel_Pte_FirstIs(const _UM_KERNEL *k, const u16 *lower, u32 n, bool mail) {
  if (k->nCandCount == 0 || k->nSelected || (k->nMail != 0) != mail) return false;
  const _UM_DICT *d = UMKernel_Pte_Dict(k);
  if (k->aCand[0].nItem >= UMDict_GetLiveTotal(d)) return false;
  const u16 *item = UMDict_GetItemStringPtr(d, k->aCand[0].nItem);
  const u32 len = UMDict_GetItemStringLen(d, k->aCand[0].nItem), skip = k->aCand[0].nSkip;
  const u32 name = mail ? k->nNameLen : 0;
  if (skip > len || name + len - skip != n) return false;
  for (u32 i = 0; i < name; i++) {
    if (UMKernel_Pte_Lower(k->aName[i]) != lower[i]) return false;
  }
  return memcmp(item + skip, lower + name, (len - skip) * sizeof(u16)) == 0;
}

u32 UMKernel_AddItem(_UM_KERNEL *pKernel, const u16 *text, u32 length) {
  /* A text the kernel can hold, lower-cased. */
  if (!pKernel || !text || length == 0 || length > UM_KERNEL_TEXT_MAX) return 0;
  _UM_KERNEL *k = pKernel;
  u16 lower[UM_KERNEL_TEXT_MAX], stored[UM_KERNEL_TEXT_MAX];
  UMKernel_Pte_ToLower(text, length, lower);
  bool mail = false;
  const u32 n = UMKernel_Pte_StoredForm(lower, length, stored, &mail);
  if (n == 0) return 0;
  _UM_DICT *d = mail ? k->pMail : k->pUrl;
  if (!d) return 0;
  /* The first candidate moves up. */
  if (UMKernel_Pte_FirstIs(k, lower, length, mail)) {
    const u16 j = k->aCand[0].nItem;
    UMDict_MoveItem(d, (u16)(j / 4), j);
    k->nCandCount = 0;
    return 1;
  }
  /* Learn the form or move it up, on the lower-cased text as the search compares it. */
  const u32 format = UMKernel_GetFormat(lower, length);
  const u16 j = UMDict_GetItemNodeId(d, stored, (u16)n);
  u32 r = 0;
  if (format == UM_FORMAT_COMPLETE) {
    if (j == UM_DICT_NONE) {
      u16 added = 0;
      r = UMDict_AddItem(d, stored, (u16)n, UM_KIND_LEARNED, k->aScratch, &added);
      if (r) UMDict_MoveItem(d, 0, added);
    } else {
      if (UMDict_GetItemKind(d, j) == UM_KIND_PARTIAL) UMDict_SetItemKind(d, j, UM_KIND_LEARNED);
      r = UMDict_MoveItem(d, (u16)(j / 4), j);
    }
  } else if (format == UM_FORMAT_PARTIAL) {
    if (mail && lower[length - 1] == '@') return 0;
    if (j == UM_DICT_NONE) {
      r = UMDict_AddItem(d, stored, (u16)n, UM_KIND_PARTIAL, k->aScratch, nullptr);
    } else if (UMDict_GetItemKind(d, j) == UM_KIND_SHIPPED) {
      r = UMDict_MoveItem(d, (u16)(j / 4), j);
    } else {
      UMDict_SetItemKind(d, j, UM_KIND_LEARNED);
      r = UMDict_MoveItem(d, 0, j);
    }
  }
  /* The list's item indexes no longer hold. */
  k->nCandCount = 0;
  return r;
}

/* Searches again with the kept typed text, after an edit moved items. */
static void UMKernel_Pte_Research(_UM_KERNEL *k) {
  u16 typed[UM_KERNEL_TEXT_MAX];
  const u8 n = k->nTypedLen;
  memcpy(typed, k->aTyped, n * sizeof(u16));
  if (n) {
    UMKernel_Search(k, typed, n);
  } else {
    k->nCandCount = 0;
  }
}

u32 UMKernel_DelItemByCandId(_UM_KERNEL *pKernel, u16 index) {
  if (!pKernel || pKernel->nSelected || index >= pKernel->nCandCount) return 0;
  const u32 r = UMDict_DelItem(UMKernel_Pte_Dict(pKernel), pKernel->aCand[index].nItem);
  UMKernel_Pte_Research(pKernel);
  return r;
}

u32 UMKernel_DelItem(_UM_KERNEL *pKernel, const u16 *text, u32 length) {
  if (!pKernel || !text || length == 0 || length > UM_KERNEL_TEXT_MAX) return 0;
  u16 lower[UM_KERNEL_TEXT_MAX], form[UM_KERNEL_TEXT_MAX + UM_HTTP_WWW_LEN];
  UMKernel_Pte_ToLower(text, length, lower);
  const u32 at = UMKernel_Pte_Find(lower, length, '@');
  _UM_DICT *d = at < length ? pKernel->pMail : pKernel->pUrl;
  u16 j = UM_DICT_NONE;
  if (at < length) {
    j = UMDict_GetItemNodeId(d, lower + at, (u16)(length - at));
  } else if (UMKernel_Pte_Begins(lower, length, s_aHttp, UM_HTTP_LEN)) {
    j = UMDict_GetItemNodeId(d, lower, (u16)length);
  } else {
    memcpy(form, s_aHttp, UM_HTTP_LEN * sizeof(u16));
    memcpy(form + UM_HTTP_LEN, lower, length * sizeof(u16));
    j = UMDict_GetItemNodeId(d, form, (u16)(length + UM_HTTP_LEN));
    if (j == UM_DICT_NONE && !UMKernel_Pte_BeginsAscii(lower, length, "www.")) {
      memcpy(form, s_aHttp, UM_HTTP_WWW_LEN * sizeof(u16));
      memcpy(form + UM_HTTP_WWW_LEN, lower, length * sizeof(u16));
      j = UMDict_GetItemNodeId(d, form, (u16)(length + UM_HTTP_WWW_LEN));
    }
  }
  if (j == UM_DICT_NONE) return 0;
  const u32 r = UMDict_DelItem(d, j);
  UMKernel_Pte_Research(pKernel);
  return r;
}

u32 UMKernel_SetItem(_UM_KERNEL *pKernel, u16 index, const u16 *text, u32 length) {
  if (!pKernel) return 0;
  if (pKernel->nCandCount == 0) return UMKernel_AddItem(pKernel, text, length);
  if (pKernel->nSelected || index >= pKernel->nCandCount || !text || length == 0 || length > UM_KERNEL_TEXT_MAX)
    return 0;
  /* The stored form is built as a learned address's is. */
  u16 lower[UM_KERNEL_TEXT_MAX], stored[UM_KERNEL_TEXT_MAX];
  UMKernel_Pte_ToLower(text, length, lower);
  bool mail = false;
  const u32 n = UMKernel_Pte_StoredForm(lower, length, stored, &mail);
  if (n == 0 || mail != (pKernel->nMail != 0)) return 0;
  const u32 r = UMDict_SetItem(UMKernel_Pte_Dict(pKernel), pKernel->aCand[index].nItem, stored, n, pKernel->aScratch);
  UMKernel_Pte_Research(pKernel);
  return r;
}

/* ---- State ---- */

u32 UMKernel_IsMailMode(const _UM_KERNEL *pKernel) { return pKernel ? pKernel->nMail : 0; }

u32 UMKernel_HasFindItem(const _UM_KERNEL *pKernel) { return pKernel && pKernel->nCandCount != 0; }
