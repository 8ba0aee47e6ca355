/*
** Association kernel: the items that may follow a committed word.
**
** One search builds the whole list (at most AS_KERNEL_ITEM_MAX items) in
** this order, each source stopping at its quota or when the list is full:
**   - marks of the punctuation table for the word's longest suffix that
**     has a row (up to 4 units), then shorter ones, 2 marks at most;
**   - one contact item when the contacts dictionary holds the word;
**   - the search list in its order (user, core, base): the user's stored
**     pairs after the word and its longer phrases, the core's longer
**     phrases, the base's bigram successors, 16 items per dictionary.
** The marks are then moved behind the first two other items. A completion
** (a longer phrase that begins with the word) skips the word's units.
**
** Instance in the owner's block (8-aligned; AS_KERNEL_INSTANCE_SIZE bytes
** are reserved, the record uses fewer):
**
**   aItem[64]      8 bytes each: phrase id, slot, skipped units, kind, mark
**   aHash[64]      a byte of each item's shown text, so that the repeat
**                  test compares texts only when the bytes agree
**   aWord[8]       the committed word, letters folded to lower case
**   aList[8]       the search list {dict id, flags, state}
**   encode handle, registry, the contacts and user registry items, the
**   punctuation table, flags and counts
**
** The search list points into registry items: every registry change must
** be followed by UpdateDict, which binds again and drops the items (their
** slots name the old list). User lists are walked with the container's
** cursor, which cuts a loop in the image where it closes. Images are read
** through the container's accessors, which check every id they are given.
*/
#include "ASKernel.h"

#include <string.h>

#include "KQText.h"
#include "PYDict.h"
#include "PYEncode.h"
#include "PYMerge.h"

#define AS_KERNEL_LIST_MAX 8u   /* search-list entries */
#define AS_KERNEL_TEXT_MAX 64u  /* units of an item's text compared */
#define AS_KERNEL_QUOTA 16u     /* items per dictionary source */
#define AS_KERNEL_MARK_QUOTA 2u /* marks per search */
#define AS_KERNEL_MARK_SUFFIX 4u
#define AS_KERNEL_SLOT_NONE 0xFFu
#define AS_KERNEL_GROUPS 26u    /* RW2 groups of a one-character word */

/* Item kinds as stored; GetItemInfo reports AS_ITEM_INFO_*. */
enum { AS_KIND_PHRASE = 1, AS_KIND_PUNCT = 2, AS_KIND_CONTACT = 3 };

struct _AS_KERNEL_ITEM {
  u32 nPhraseId; /* in the slot's dictionary; a punctuation row for marks */
  u8 nSlot;      /* search-list entry, AS_KERNEL_SLOT_NONE for marks */
  u8 nSkip;      /* leading units that repeat the committed word */
  u8 nKind;      /* AS_KIND_* */
  u8 nMark;      /* 0..4 for marks */
};
static_assert(sizeof(_AS_KERNEL_ITEM) == 8, "8-byte items");

struct _AS_SEARCH_DICT {
  u32 nDictId;
  u32 nFlags;             /* the registry item's */
  _PY_DICT_STATE *pState; /* the registry item's state */
};

struct _AS_KERNEL {
  _AS_KERNEL_ITEM aItem[AS_KERNEL_ITEM_MAX];
  u8 aHash[AS_KERNEL_ITEM_MAX];      /* per item: hash of its shown text */
  u16 aWord[AS_KERNEL_WORD_MAX];     /* committed word, letters folded */
  _AS_SEARCH_DICT aList[AS_KERNEL_LIST_MAX];
  _PY_ENCODE_HANDLE stEncode;
  _KQ_DICT_REGISTRY *pReg;           /* registry the dictionaries are bound from */
  _KQ_DICT_ITEM *pContacts;          /* contacts item, or null */
  _KQ_DICT_ITEM *pUser;              /* user item, or null: the deleted-phrase test */
  const _AS_SYM_BIGRAM_DATA *pSym;   /* punctuation table */
  u32 nTraditional;                  /* phrase items shown in traditional characters */
  u16 nItemCount;                    /* 0..AS_KERNEL_ITEM_MAX */
  u8 nWordLen;                       /* 0..AS_KERNEL_WORD_MAX */
  u8 nListCount;                     /* 0..AS_KERNEL_LIST_MAX */
  u32 nNoDict;                       /* set: bind nothing */
};
static_assert(sizeof(_AS_KERNEL) <= AS_KERNEL_INSTANCE_SIZE, "fits the size the method reserves");

/* Lengths {fewest, most} of an associated phrase, or of what a completion
** adds, by committed length (index 0 unused). */
struct _AS_ASN_RULE {
  u8 nMin;
  u8 nMax;
};
static const _AS_ASN_RULE G_ASN_RULE_LIST[AS_KERNEL_WORD_MAX + 1] = {
    {0, 0}, {1, 3}, {1, 4}, {1, 6}, {1, 8}, {1, 8}, {1, 8}, {1, 8}, {1, 8},
};

const _AS_SYM_BIGRAM_DATA *KQ_GetSymBigramData(void) { return &G_SYM_BIGRAM_DATA; }

/* ---- Lifecycle ---- */

u32 ASKernel_GetInstanceSize(void) { return AS_KERNEL_INSTANCE_SIZE; }

_AS_KERNEL *ASKernel_Initialize(void *pMemory, u32 nSize, u32 nNoDict, _KQ_DICT_REGISTRY *pReg) {
  if (!pMemory || nSize < AS_KERNEL_INSTANCE_SIZE) return nullptr;
  _AS_KERNEL *k = (_AS_KERNEL *)pMemory;
  memset(k, 0, sizeof *k);
  PYEncode_Initialize(&k->stEncode, PYEncode_GetEncodeData());
  k->pSym = KQ_GetSymBigramData();
  k->pReg = pReg;
  k->nNoDict = nNoDict;
  ASKernel_UpdateDict(k);
  return k;
}

void ASKernel_Reset(_AS_KERNEL *pKernel) {
  if (!pKernel) return;
  pKernel->nItemCount = 0;
  pKernel->nWordLen = 0;
}

void ASKernel_Terminate(_AS_KERNEL *) {}

void ASKernel_SetOption(_AS_KERNEL *pKernel, const _KQ_ENGINE_OPTION *pOption) {
  if (pKernel && pOption) pKernel->nTraditional = pOption->nTraditional != 0;
}

u32 ASKernel_UpdateDict(_AS_KERNEL *pKernel) {
  _AS_KERNEL *k = pKernel;
  if (!k) return 1;
  k->nListCount = 0;
  k->pContacts = k->pUser = nullptr;
  k->nItemCount = 0;
  if (k->nNoDict || !k->pReg) return 1;
  static const u32 kOrder[] = {KQ_DICT_ID_PY_USER, KQ_DICT_ID_PY_CORE, KQ_DICT_ID_PY_BASE, KQ_DICT_ID_CONTACTS};
  for (u32 id : kOrder) {
    for (u16 i = 0; i < KQDict_GetDictTotal(k->pReg) && k->nListCount < AS_KERNEL_LIST_MAX; i++) {
      _KQ_DICT_ITEM *item = KQDict_GetDictInfoPtr(k->pReg, i);
      if (item->nDictId != id || !PYDict_IsValidDict((_PY_DICT_STATE *)item->pState)) continue;
      k->aList[k->nListCount++] = {item->nDictId, item->nFlags, (_PY_DICT_STATE *)item->pState};
      if (id == KQ_DICT_ID_CONTACTS && !k->pContacts) k->pContacts = item;
      if (id == KQ_DICT_ID_PY_USER && !k->pUser) k->pUser = item;
    }
  }
  return 1;
}

/* ---- Items ---- */

static bool ASKernel_Pte_IsListId(u32 dictId) {
  return dictId == KQ_DICT_ID_PY_USER || dictId == KQ_DICT_ID_PY_CORE || dictId == KQ_DICT_ID_PY_BASE ||
         dictId == KQ_DICT_ID_CONTACTS;
}

/* The state of a search-list entry, or null. */
static _PY_DICT_STATE *ASKernel_Pte_State(const _AS_KERNEL *k, u8 slot) {
  if (slot >= k->nListCount || !ASKernel_Pte_IsListId(k->aList[slot].nDictId)) return nullptr;
  _PY_DICT_STATE *s = k->aList[slot].pState;
  return PYDict_IsValidDict(s) ? s : nullptr;
}

/* An item's continuation: the committed word for a contact, the phrase
** from its skipped units on, nothing for a mark. */
static const u16 *ASKernel_Pte_ItemData(const _AS_KERNEL *k, const _AS_KERNEL_ITEM *it, u32 *pLen) {
  *pLen = 0;
  if (it->nKind == AS_KIND_CONTACT) {
    *pLen = k->nWordLen;
    return k->aWord;
  }
  if (it->nKind != AS_KIND_PHRASE) return nullptr;
  const _PY_DICT_STATE *s = ASKernel_Pte_State(k, it->nSlot);
  const u16 *data = s ? PYDict_GetPhraseData(s, it->nPhraseId) : nullptr;
  u32 len = PY_PHRASE_LEN(it->nPhraseId);
  if (!data || it->nSkip >= len) return nullptr;
  *pLen = len - it->nSkip;
  return data + it->nSkip;
}

/* The item's text as shown (at most AS_KERNEL_TEXT_MAX units); its length. */
static u32 ASKernel_Pte_ItemText(const _AS_KERNEL *k, const _AS_KERNEL_ITEM *it, u16 *out) {
  if (it->nKind == AS_KIND_PUNCT) {
    if (!k->pSym || !k->pSym->pMarks || it->nMark >= AS_SYM_MARK_COUNT) return 0;
    out[0] = k->pSym->pMarks[it->nMark];
    return 1;
  }
  u32 len;
  const u16 *data = ASKernel_Pte_ItemData(k, it, &len);
  if (!data) return 0;
  if (len > AS_KERNEL_TEXT_MAX) len = AS_KERNEL_TEXT_MAX;
  u8 n = PYEncode_GetUnicodeString(&k->stEncode, data, (u8)len, out, (u8)AS_KERNEL_TEXT_MAX);
  if (n && it->nKind == AS_KIND_PHRASE && k->nTraditional) {
    u16 trad[AS_KERNEL_TEXT_MAX];
    if (KQSimpToTrad(out, n, trad, AS_KERNEL_TEXT_MAX) == n) memcpy(out, trad, (size_t)n * 2);
  }
  return n;
}

static u8 ASKernel_Pte_Hash(const u16 *text, u32 n) {
  u32 h = 2166136261u ^ n;
  for (u32 i = 0; i < n; i++) h = (h ^ text[i]) * 16777619u;
  return (u8)(h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24));
}

static bool ASKernel_Pte_Full(const _AS_KERNEL *k) { return k->nItemCount >= AS_KERNEL_ITEM_MAX; }

/* Whether a phrase item's phrase is one the user deleted. */
static bool ASKernel_Pte_Deleted(const _AS_KERNEL *k, const _AS_KERNEL_ITEM *it) {
  const _PY_DICT_STATE *user = k->pUser ? (const _PY_DICT_STATE *)k->pUser->pState : nullptr;
  const _PY_DICT_STATE *s = ASKernel_Pte_State(k, it->nSlot);
  const u16 *data = s ? PYDict_GetPhraseData(s, it->nPhraseId) : nullptr;
  return user && data && PYDict_IsDeletedPhrase(user, data, (u8)PY_PHRASE_LEN(it->nPhraseId));
}

/* Adds an item that passes the admission test; true when added. */
static bool ASKernel_Pte_Add(_AS_KERNEL *k, u32 id, u8 slot, u8 skip, u8 kind, u8 mark) {
  if (ASKernel_Pte_Full(k)) return false;
  _AS_KERNEL_ITEM it = {id, slot, skip, kind, mark};
  u16 text[AS_KERNEL_TEXT_MAX];
  u32 n = ASKernel_Pte_ItemText(k, &it, text);
  if (n == 0) return false;
  /* A typed letter word goes on with characters, not letters. */
  if (kind == AS_KIND_PHRASE && skip && k->nWordLen &&
      PYEncode_IsAlpha(&k->stEncode, k->aWord[k->nWordLen - 1]) && (text[0] < 0x00FF || text[0] > 0xFF00))
    return false;
  /* A deleted phrase is not offered. */
  if (kind == AS_KIND_PHRASE && ASKernel_Pte_Deleted(k, &it)) return false;
  /* Nothing twice. */
  u8 hash = ASKernel_Pte_Hash(text, n);
  for (u16 i = 0; i < k->nItemCount; i++) {
    if (k->aHash[i] != hash) continue;
    u16 other[AS_KERNEL_TEXT_MAX];
    u32 m = ASKernel_Pte_ItemText(k, &k->aItem[i], other);
    if (m == n && memcmp(other, text, (size_t)n * 2) == 0) return false;
  }
  k->aHash[k->nItemCount] = hash;
  k->aItem[k->nItemCount++] = it;
  return true;
}

/* ---- Matching ---- */

/* A letter-range id compares by its lower-cased letter: the letter's
** default id; any other id by itself. */
static u16 ASKernel_Pte_Fold(const _AS_KERNEL *k, u16 id) {
  if (!PYEncode_IsAlpha(&k->stEncode, id)) return id;
  u16 folded = PYEncode_GetDefEncodeId(&k->stEncode, PYEncode_GetPinyinIdByEncodeId(&k->stEncode, id));
  return folded == PY_ENCODE_NONE ? id : folded;
}

/* A phrase longer than the word that begins with it. */
static bool ASKernel_Pte_PrefixMatch(const _AS_KERNEL *k, const u16 *data, u32 len) {
  if (!data || len <= k->nWordLen) return false;
  for (u32 i = 0; i < k->nWordLen; i++) {
    if (ASKernel_Pte_Fold(k, data[i]) != k->aWord[i]) return false;
  }
  return true;
}

static bool ASKernel_Pte_LengthFits(const _AS_KERNEL *k, const u16 *data, u32 len) {
  const _AS_ASN_RULE &r = G_ASN_RULE_LIST[k->nWordLen];
  return (len >= r.nMin && len <= r.nMax) || PYEncode_IsAlphaString(&k->stEncode, data, (u8)len);
}

/* ---- Punctuation and contacts ---- */

/* Table word (0-terminated) against a text of n units, code-unit order, a
** prefix first. */
static int ASKernel_Pte_CompareWord(const u16 *word, const u16 *text, u32 n) {
  for (u32 i = 0; i < n; i++) {
    if (word[i] != text[i]) return word[i] == 0 || word[i] < text[i] ? -1 : 1;
  }
  return word[n] == 0 ? 0 : 1;
}

static const _AS_SYM_BIGRAM_ITEM *ASKernel_Pte_FindRow(const _AS_SYM_BIGRAM_DATA *t, const u16 *text, u32 n) {
  u32 lo = 0, hi = t->nCount;
  while (lo < hi) {
    u32 mid = lo + (hi - lo) / 2;
    int c = ASKernel_Pte_CompareWord(t->pWords + t->pItems[mid].nWord, text, n);
    if (c == 0) return &t->pItems[mid];
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

static void ASKernel_Pte_SearchPunct(_AS_KERNEL *k, u32 quota) {
  const _AS_SYM_BIGRAM_DATA *t = k->pSym;
  if (!t || !t->pWords || !t->pMarks || !t->pMarkLists || !t->pItems) return;
  u32 m = k->nWordLen < AS_KERNEL_MARK_SUFFIX ? k->nWordLen : AS_KERNEL_MARK_SUFFIX;
  u16 text[AS_KERNEL_MARK_SUFFIX];
  if (PYEncode_GetUnicodeString(&k->stEncode, k->aWord + k->nWordLen - m, (u8)m, text, (u8)m) != m) return;
  u32 added = 0;
  for (u32 s = m; s > 0 && added < quota; s--) {
    const _AS_SYM_BIGRAM_ITEM *row = ASKernel_Pte_FindRow(t, text + m - s, s);
    if (!row) continue;
    for (u32 j = 0; j < row->nMarkCount && added < quota; j++) {
      u8 mark = t->pMarkLists[row->nMarks + j];
      if (mark < AS_SYM_MARK_COUNT &&
          ASKernel_Pte_Add(k, (u32)(row - t->pItems), AS_KERNEL_SLOT_NONE, 0, AS_KIND_PUNCT, mark))
        added++;
    }
  }
}

static void ASKernel_Pte_SearchContact(_AS_KERNEL *k) {
  if (!k->pContacts) return;
  for (u8 slot = 0; slot < k->nListCount; slot++) {
    if (k->aList[slot].pState != k->pContacts->pState) continue;
    u32 id = PYDict_FindPhraseIdByData(k->aList[slot].pState, k->aWord, k->nWordLen);
    if (id != PY_PHRASE_ID_NONE) ASKernel_Pte_Add(k, id, slot, 0, AS_KIND_CONTACT, 0);
    return;
  }
}

/* ---- Dictionary sources ---- */

/* The base's bigram successors of the word, in stored order. */
static void ASKernel_Pte_SearchBase(_AS_KERNEL *k, u8 slot) {
  _PY_DICT_STATE *base = ASKernel_Pte_State(k, slot);
  if (!base || ASKernel_Pte_Full(k)) return;
  u32 id = PYDict_FindPhraseIdByData(base, k->aWord, k->nWordLen);
  const u32 *next;
  u32 count;
  if (id == PY_PHRASE_ID_NONE || !PYDict_GetBigramPhrase(base, id, &next, &count)) return;
  u32 added = 0;
  for (u32 i = 0; i < count && added < AS_KERNEL_QUOTA && !ASKernel_Pte_Full(k); i++) {
    if (next[i] == PY_PHRASE_ID_EOS) continue;
    const u16 *data = PYDict_GetPhraseData(base, next[i]);
    if (data && ASKernel_Pte_LengthFits(k, data, PY_PHRASE_LEN(next[i])) &&
        ASKernel_Pte_Add(k, next[i], slot, 0, AS_KIND_PHRASE, 0))
      added++;
  }
}

struct _AS_PTE_COMPLETION {
  const _AS_KERNEL *k;
  const _PY_DICT_STATE *s;
  u32 nLo, nHi; /* total lengths */
};

static u32 ASKernel_Pte_UserCompletes(void *p, u32 list, u32 id) {
  const _AS_PTE_COMPLETION *o = (const _AS_PTE_COMPLETION *)p;
  u32 len = PY_PHRASE_LEN(id);
  if (len != o->nLo + list) return PY_MERGE_SKIP;
  return ASKernel_Pte_PrefixMatch(o->k, PYDict_GetPhraseData(o->s, id), len) ? PY_MERGE_OFFER : PY_MERGE_SKIP;
}

/* The user's stored pairs after the word, then its longer phrases by user
** weight; the two share one quota. */
static void ASKernel_Pte_SearchUser(_AS_KERNEL *k, u8 slot) {
  _PY_DICT_STATE *user = ASKernel_Pte_State(k, slot);
  if (!user || ASKernel_Pte_Full(k)) return;
  u32 added = 0;
  /* The stored pairs after the word. */
  const u32 *pairs;
  u32 count;
  u32 id = PYDict_FindPhraseIdByData(user, k->aWord, k->nWordLen);
  if (id != PY_PHRASE_ID_NONE && PYDict_GetUserContextPairs(user, &pairs, &count)) {
    for (u32 i = 0; i < count && added < AS_KERNEL_QUOTA && !ASKernel_Pte_Full(k); i++) {
      if (pairs[2 * i] != id) continue;
      u32 second = pairs[2 * i + 1];
      const u16 *data = PYDict_GetPhraseData(user, second);
      if (data && ASKernel_Pte_LengthFits(k, data, PY_PHRASE_LEN(second)) &&
          ASKernel_Pte_Add(k, second, slot, 0, AS_KIND_PHRASE, 0))
        added++;
    }
  }
  /* Its longer phrases by user weight. */
  u16 rw = PYDict_GetRWPinyinGroupIndex(&user->stEncode, k->aWord, k->nWordLen);
  const _AS_ASN_RULE &r = G_ASN_RULE_LIST[k->nWordLen];
  _AS_PTE_COMPLETION o = {k, user, (u32)k->nWordLen + r.nMin, (u32)k->nWordLen + r.nMax};
  _PY_MERGE_USER_RW merge;
  if (rw == 0 || !PYMerge_UserRWBegin(&merge, user, rw, o.nLo, o.nHi)) return;
  while (added < AS_KERNEL_QUOTA && !ASKernel_Pte_Full(k)) {
    u32 weight = 0;
    u32 phrase = PYMerge_UserRWNext(&merge, ASKernel_Pte_UserCompletes, &o, &weight, nullptr);
    if (phrase == PY_PHRASE_ID_NONE || weight == 0) break;
    if (ASKernel_Pte_Add(k, phrase, slot, k->nWordLen, AS_KIND_PHRASE, 0)) added++;
  }
}

static u32 ASKernel_Pte_CoreCompletes(void *p, u32, u32 id) {
  const _AS_PTE_COMPLETION *o = (const _AS_PTE_COMPLETION *)p;
  const _AS_KERNEL *k = o->k;
  u32 len = PY_PHRASE_LEN(id);
  const u16 *data = PYDict_GetPhraseData(o->s, id);
  if (!data || len <= k->nWordLen) return PY_MERGE_SKIP;
  if ((len < o->nLo || len > o->nHi) &&
      !PYEncode_IsAlphaString(&k->stEncode, data + k->nWordLen, (u8)(len - k->nWordLen)))
    return PY_MERGE_SKIP;
  return ASKernel_Pte_PrefixMatch(k, data, len) ? PY_MERGE_OFFER : PY_MERGE_SKIP;
}

/* The core's longer phrases over the word's RW2 groups by frequency. */
static void ASKernel_Pte_SearchCore(_AS_KERNEL *k, u8 slot) {
  const _PY_DICT_STATE *core = ASKernel_Pte_State(k, slot);
  if (!core || ASKernel_Pte_Full(k)) return;
  u16 groups[AS_KERNEL_GROUPS];
  u16 n = PYDict_GetRW2PinyinGroupIdList(&core->stEncode, k->aWord, k->nWordLen, groups, AS_KERNEL_GROUPS);
  const _AS_ASN_RULE &r = G_ASN_RULE_LIST[k->nWordLen];
  _AS_PTE_COMPLETION o = {k, core, (u32)k->nWordLen + r.nMin, (u32)k->nWordLen + r.nMax};
  _PY_MERGE_RW2 merge;
  if (n == 0 || !PYMerge_RW2Begin(&merge, core, groups, n)) return;
  u32 added = 0;
  while (added < AS_KERNEL_QUOTA && !ASKernel_Pte_Full(k)) {
    u32 freq = 0;
    u32 phrase = PYMerge_RW2Next(&merge, ASKernel_Pte_CoreCompletes, &o, &freq, nullptr);
    if (phrase == PY_PHRASE_ID_NONE || freq == 0) break;
    if (ASKernel_Pte_Add(k, phrase, slot, k->nWordLen, AS_KIND_PHRASE, 0)) added++;
  }
}

/* The marks stand first; they go behind the first two other items, or last
** when there are fewer. */
static void ASKernel_Pte_MoveMarks(_AS_KERNEL *k) {
  u16 marks = 0;
  while (marks < k->nItemCount && k->aItem[marks].nKind == AS_KIND_PUNCT) marks++;
  u16 others = (u16)(k->nItemCount - marks);
  u16 ahead = others < 2 ? others : 2;
  if (marks == 0 || ahead == 0) return;
  _AS_KERNEL_ITEM items[AS_KERNEL_ITEM_MAX];
  u8 hashes[AS_KERNEL_ITEM_MAX];
  memcpy(items, k->aItem, sizeof items);
  memcpy(hashes, k->aHash, sizeof hashes);
  for (u16 i = 0; i < ahead; i++) {
    k->aItem[i] = items[marks + i];
    k->aHash[i] = hashes[marks + i];
  }
  for (u16 i = 0; i < marks; i++) {
    k->aItem[ahead + i] = items[i];
    k->aHash[ahead + i] = hashes[i];
  }
}

/* ---- Search ---- */

u16 ASKernel_Search(_AS_KERNEL *pKernel, const u16 *word, u32 wordLen) {
  _AS_KERNEL *k = pKernel;
  if (!k) return 0;
  /* An empty list. */
  k->nItemCount = 0;
  k->nWordLen = 0;
  if (!word || wordLen == 0 || wordLen > AS_KERNEL_WORD_MAX) return 0;
  /* The word, folded. */
  for (u32 i = 0; i < wordLen; i++) k->aWord[i] = ASKernel_Pte_Fold(k, word[i]);
  k->nWordLen = (u8)wordLen;
  /* The punctuation marks and the contacts. */
  ASKernel_Pte_SearchPunct(k, AS_KERNEL_MARK_QUOTA);
  ASKernel_Pte_SearchContact(k);
  /* The lists of the dictionaries, in order. */
  for (u8 slot = 0; slot < k->nListCount && !ASKernel_Pte_Full(k); slot++) {
    switch (k->aList[slot].nDictId) {
      case KQ_DICT_ID_PY_USER:
        ASKernel_Pte_SearchUser(k, slot);
        break;
      case KQ_DICT_ID_PY_CORE:
        ASKernel_Pte_SearchCore(k, slot);
        break;
      case KQ_DICT_ID_PY_BASE:
        ASKernel_Pte_SearchBase(k, slot);
        break;
      default: /* contacts: searched above */
        break;
    }
  }
  /* The marks to their places. */
  ASKernel_Pte_MoveMarks(k);
  return k->nItemCount;
}

u16 ASKernel_GetItemTotal(const _AS_KERNEL *pKernel) { return pKernel ? pKernel->nItemCount : 0; }

u8 ASKernel_GetItemData(const _AS_KERNEL *pKernel, u16 index, u16 *out, u8 max) {
  if (!pKernel || index >= pKernel->nItemCount) return 0;
  u32 len;
  const u16 *data = ASKernel_Pte_ItemData(pKernel, &pKernel->aItem[index], &len);
  if (!data) return 0;
  if (len > 255) len = 255;
  if (!out) return (u8)len;
  u32 n = len < max ? len : max;
  memcpy(out, data, (size_t)n * 2);
  return (u8)n;
}

u8 ASKernel_GetItemPhrase(const _AS_KERNEL *pKernel, u16 index, u16 *out, u8 max) {
  if (!pKernel || !out || index >= pKernel->nItemCount) return 0;
  u16 text[AS_KERNEL_TEXT_MAX];
  u32 n = ASKernel_Pte_ItemText(pKernel, &pKernel->aItem[index], text);
  if (n > max) n = max;
  memcpy(out, text, (size_t)n * 2);
  return (u8)n;
}

u32 ASKernel_GetItemInfo(const _AS_KERNEL *pKernel, u16 index) {
  if (!pKernel || index >= pKernel->nItemCount) return AS_ITEM_INFO_PHRASE;
  switch (pKernel->aItem[index].nKind) {
    case AS_KIND_PUNCT:
      return AS_ITEM_INFO_PUNCT;
    case AS_KIND_CONTACT:
      return AS_ITEM_INFO_CONTACT;
    default:
      return AS_ITEM_INFO_PHRASE;
  }
}
