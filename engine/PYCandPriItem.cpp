/*
** Candidate items: what the ranking's candidates read as, and the edits on
** them.
**
** Every reader works on an item record, so the filter reads a candidate
** before it is listed with the same code the caller reads it with after.
** An item's encode ids, text and key ranges follow its type: dictionary
** phrases read their ids from the search and are matched against the
** lattice again for their ranges; the sentence reads the graph; the kept
** rest reads the prefix captured when the caret moved back; raw and key
** items read the keys.
**
** Display rules, in order: an often-misread phrase shows the corrected,
** tone-marked syllable after each misread character; a component candidate
** shows its readings; the first candidate found through a fuzzy pair shows
** the true syllable after each fuzzy character (only when the whole fits in
** 64 units); otherwise the text. Letter case follows the typed keys, and
** traditional output converts everything last.
**
** Duplicates: a 65536-bit map of the units of every listed text rejects most
** new texts at once; only texts made of marked units are compared with the
** listed ones. Both the simplified and the traditional form are marked, so
** the map stays right when the option changes over a listed page.
*/
#include <string.h>

#include "KQPYSpell.h"
#include "KQText.h"
#include "PYCandPriInt.h"
#include "PYEncode.h"
#include "PYPinyin.h"

/* ---- Small helpers ---- */

static const _PY_PINYIN *PYCandPri_Pte_Pinyin(const _PY_CAND_PRI_CONTEXT *c) { return c->pSplit->pPinyin; }

static bool PYCandPri_Pte_IsUpper(u16 k) { return k >= 'A' && k <= 'Z'; }
static bool PYCandPri_Pte_IsLower(u16 k) { return k >= 'a' && k <= 'z'; }
static bool PYCandPri_Pte_IsLetter(u16 k) { return PYCandPri_Pte_IsUpper(k) || PYCandPri_Pte_IsLower(k); }

static _PY_PHRASE_REF PYCandPri_Pte_Ref(const _PY_CAND_PRI_ITEM *it) { return {it->nRef, it->nSlot}; }

/* The key count, or what the lattice holds when it was cut. */
static u8 PYCandPri_Pte_Keys(const _PY_CAND_PRI_CONTEXT *c) {
  return c->nEnd < c->pSplit->nNodeCount ? c->nEnd : c->pSplit->nNodeCount;
}

static u8 PYCandPri_Pte_Trad(const _PY_CAND_PRI_CONTEXT *c, const u16 *src, u8 n, u16 *dst, u8 max) {
  u16 tmp[PY_CANDPRI_DISPLAY_MAX];
  if (n == 0) return 0;
  u16 m = n > PY_CANDPRI_DISPLAY_MAX ? PY_CANDPRI_DISPLAY_MAX : n;
  /* The table maps phrases too, so the length may change; a text it
  ** cannot take stays simplified rather than vanish. */
  u16 t = KQSimpToTradWithLeads(KQ_GetSimpToTradData(), c->aTradLead, src, m, tmp, PY_CANDPRI_DISPLAY_MAX);
  if (t == 0 || t > PY_CANDPRI_DISPLAY_MAX) {
    memcpy(tmp, src, (size_t)m * 2);
    t = m;
  }
  u8 w = t < max ? (u8)t : max;
  memcpy(dst, tmp, (size_t)w * 2);
  return w;
}

/* ---- Encode ids ---- */

/* The phrase ids of a dictionary item (types 4, 6, 7), from its extra field
** on for a context item. */
static const u16 *PYCandPri_Pte_PhraseIds(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it,
                                          u8 *pLength) {
  _PY_PHRASE_REF r = PYCandPri_Pte_Ref(it);
  u8 n;
  const u16 *ids = PYCandSearch_GetPhraseText(c->pSearch, &r, &n);
  if (!ids || n == 0) return nullptr;
  if (it->nType == PY_CAND_TYPE_CONTEXT) {
    if (it->nExtra >= n) return nullptr;
    ids += it->nExtra;
    n = (u8)(n - it->nExtra);
  }
  *pLength = n;
  return ids;
}

u8 PYCandPri_Pte_ItemData(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it, u16 *out, u8 max) {
  if (!out || !it) return 0;
  if (max > PY_CANDPRI_TEXT_MAX) max = PY_CANDPRI_TEXT_MAX;
  const _PY_PINYIN *py = PYCandPri_Pte_Pinyin(c);
  u32 n = 0;
  switch (it->nType) {
    case PY_CAND_TYPE_KEY: {
      u16 first, count;
      if (max && PYPinyin_GetEncodeRange(py, (u16)it->nRef, &first, &count) && count) out[n++] = first;
      break;
    }
    case PY_CAND_TYPE_RAW:
      for (u32 k = PYCandPri_Pte_Begin(c); k <= it->nEndNode && k < PYCandPri_Pte_Keys(c) && n < max; k++) {
        u16 first = 0, count = 0;
        out[n++] = PYPinyin_GetEncodeRange(py, c->pSplit->aKey[k], &first, &count) && count ? first : 0;
      }
      break;
    case PY_CAND_TYPE_KEPT:
      for (u32 k = c->stPrefix.nKept; k < c->stPrefix.nLength && n < max; k++)
        out[n++] = c->stPrefix.aData[k];
      break;
    case PY_CAND_TYPE_SENTENCE:
      n = PYGraph_GetSentenceData(c->pGraph, it->nExtra, out, max);
      break;
    case PY_CAND_TYPE_CONTEXT:
    case PY_CAND_TYPE_COMPLETION:
    case PY_CAND_TYPE_PHRASE: {
      u8 len = 0;
      const u16 *ids = PYCandPri_Pte_PhraseIds(c, it, &len);
      n = ids ? (len < max ? len : max) : 0;
      if (n) memcpy(out, ids, n * 2);
      break;
    }
    case PY_CAND_TYPE_CHAIZI: {
      const u16 *ids = PYCandSearch_GetChaiziPhraseDataPtr(c->pSearch, it->nRef, PY_SEARCH_CHAIZI_PART_CHAR);
      u16 ch;
      if (ids && max && PYPinyin_GetUnicodeString(py, ids, 1, &ch, 1) == 1) {
        u16 def = PYPinyin_GetDefEncodeId(py, ch);
        if (def != PY_ENCODE_NONE) out[n++] = def;
      }
      break;
    }
    default:
      break;
  }
  return (u8)n;
}

/* ---- Ranges ---- */

u8 PYCandPri_Pte_ItemRanges(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it,
                            _PY_CHAR_RANGE *pOverall, _PY_CHAR_RANGE *ranges) {
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  u8 begin = PYCandPri_Pte_Begin(c), keys = PYCandPri_Pte_Keys(c), n = 0;
  if (pOverall) {
    u32 after = (u32)it->nEndNode + 1;
    u8 end = after < sp->nNodeCount ? sp->pNode[after].nForeSkip : keys;
    *pOverall = {begin, (u8)(end > begin ? end - begin : 0)};
  }
  switch (it->nType) {
    case PY_CAND_TYPE_KEY:
      ranges[n++] = {begin, 1};
      break;
    case PY_CAND_TYPE_RAW:
      for (u32 k = begin; k <= it->nEndNode && k < keys && n < PY_CANDPRI_TEXT_MAX; k++)
        ranges[n++] = {(u8)k, 1};
      break;
    case PY_CAND_TYPE_KEPT:
      for (u32 k = c->stPrefix.nKept; k < c->stPrefix.nLength; k++) ranges[n++] = c->stPrefix.aRange[k];
      break;
    case PY_CAND_TYPE_SENTENCE:
      n = PYGraph_GetItemMatchRange(c->pGraph, it->nExtra, ranges, PY_CANDPRI_TEXT_MAX);
      break;
    case PY_CAND_TYPE_CHAIZI:
      ranges[n++] = {begin, (u8)(keys > begin ? keys - begin : 0)};
      break;
    case PY_CAND_TYPE_CONTEXT:
    case PY_CAND_TYPE_PHRASE: {
      u8 len = 0;
      const u16 *ids = PYCandPri_Pte_PhraseIds(c, it, &len);
      if (ids && len <= PY_CANDPRI_TEXT_MAX &&
          PYSplit_GetMatchRange(sp, it->nEndNode, it->nFlags & PY_MATCH_RANGE_SUPER_JIANPIN, ids, ranges,
                                len))
        n = len;
      break;
    }
    case PY_CAND_TYPE_COMPLETION: {
      /* Completions match forwards (letters: letter by letter); the
      ** characters beyond the keys get empty ranges at the end. */
      u8 len = 0;
      const u16 *ids = PYCandPri_Pte_PhraseIds(c, it, &len);
      if (!ids || len > PY_CANDPRI_TEXT_MAX) break;
      _PY_MATCH_RANGE m;
      bool letters = PYPinyin_IsAlphaString(PYCandPri_Pte_Pinyin(c), ids, len) != 0;
      u32 ok = letters ? PYSplit_EnglishMatch(sp, it->nEndNode, ids, len, &m, ranges)
                       : PYSplit_ForwardMatch(sp, it->nEndNode, ids, len, &m, ranges, nullptr);
      if (!ok) break;
      u8 at = m.nMatched ? (u8)(ranges[m.nMatched - 1].nFirstKey + ranges[m.nMatched - 1].nKeyCount) : begin;
      for (u32 k = m.nMatched; k < len; k++) ranges[k] = {at, 0};
      n = len;
      break;
    }
    default:
      break;
  }
  return n;
}

/* ---- Texts ---- */

/* Letter case from the keys: every run of Latin letters is laid over the
** keys from its first character's key on. */
static void PYCandPri_Pte_AdaptAlphaString(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it,
                                           u16 *text, u32 n) {
  bool any = false;
  for (u32 i = 0; i < n && !any; i++) any = PYCandPri_Pte_IsLetter(text[i]);
  if (!any) return;
  _PY_CHAR_RANGE ranges[PY_CANDPRI_TEXT_MAX];
  u32 nr = PYCandPri_Pte_ItemRanges(c, it, nullptr, ranges);
  if (it->nType == PY_CAND_TYPE_COMPLETION) {
    /* Only the matched characters have keys. */
    while (nr > 0 && ranges[nr - 1].nKeyCount == 0) nr--;
  }
  u32 keys = PYCandPri_Pte_Keys(c);
  const u16 *typed = c->pSplit->aKey;
  for (u32 i = 0; i < n;) {
    if (!PYCandPri_Pte_IsLetter(text[i])) {
      i++;
      continue;
    }
    u32 run = i;
    while (run < n && PYCandPri_Pte_IsLetter(text[run])) run++;
    u32 len = run - i;
    u32 key = i < nr ? ranges[i].nFirstKey : keys;
    u32 span = key < keys ? keys - key : 0;
    if (span > len) span = len;
    u32 capitals = 0;
    for (u32 j = 0; j < span; j++) capitals += PYCandPri_Pte_IsUpper(typed[key + j]);
    if (capitals) {
      for (u32 j = 0; j < span; j++) {
        u16 t = typed[key + j];
        if (PYCandPri_Pte_IsUpper(t) && PYCandPri_Pte_IsLower(text[i + j]))
          text[i + j] = (u16)(text[i + j] - 32);
      }
      if (capitals == span && span >= 2) {
        for (u32 j = span; j < len; j++) {
          if (PYCandPri_Pte_IsLower(text[i + j])) text[i + j] = (u16)(text[i + j] - 32);
        }
      }
    }
    i = run;
  }
}

u8 PYCandPri_Pte_ItemText(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it, u16 *out, u8 max,
                          u32 adapt, u32 trad) {
  if (!out || !it || max == 0) return 0;
  u16 text[PY_CANDPRI_TEXT_MAX];
  u32 n = 0;
  switch (it->nType) {
    case PY_CAND_TYPE_KEY:
      text[n++] = (u16)it->nRef;
      break;
    case PY_CAND_TYPE_RAW:
      for (u32 k = PYCandPri_Pte_Begin(c);
           k <= it->nEndNode && k < PYCandPri_Pte_Keys(c) && n < PY_CANDPRI_TEXT_MAX; k++)
        text[n++] = c->pSplit->aKey[k];
      break;
    case PY_CAND_TYPE_KEPT:
      for (u32 k = c->stPrefix.nKept; k < c->stPrefix.nLength; k++) text[n++] = c->stPrefix.aText[k];
      break;
    case PY_CAND_TYPE_SENTENCE:
      n = PYGraph_GetSentence(c->pGraph, it->nExtra, text, PY_CANDPRI_TEXT_MAX);
      break;
    default: {
      u16 ids[PY_CANDPRI_TEXT_MAX];
      u8 m = PYCandPri_Pte_ItemData(c, it, ids, PY_CANDPRI_TEXT_MAX);
      n = PYPinyin_GetUnicodeString(PYCandPri_Pte_Pinyin(c), ids, m, text, PY_CANDPRI_TEXT_MAX);
      break;
    }
  }
  if (adapt && it->nType >= PY_CAND_TYPE_CONTEXT) PYCandPri_Pte_AdaptAlphaString(c, it, text, n);
  if (trad && n) return PYCandPri_Pte_Trad(c, text, (u8)n, out, max);
  u32 w = n < max ? n : max;
  memcpy(out, text, w * 2);
  return (u8)w;
}

/* ---- Info ---- */

u32 PYCandPri_Pte_ItemInfo(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it) {
  static const u32 kTypeBit[9] = {0,
                                  0,
                                  KQ_CAND_INFO_RAW,
                                  KQ_CAND_INFO_PREFIX,
                                  KQ_CAND_INFO_CONTEXT,
                                  KQ_CAND_INFO_SENTENCE,
                                  KQ_CAND_INFO_COMPLETION,
                                  0,
                                  KQ_CAND_INFO_CHAIZI};
  u32 info = it->nType < 9 ? kTypeBit[it->nType] : 0;
  switch (PYCandSearch_GetDictId(c->pSearch, it->nSlot)) {
    case KQ_DICT_ID_CATEGORY:
    case KQ_DICT_ID_CONTACTS:
      info |= KQ_CAND_INFO_CATEGORY;
      break;
    case KQ_DICT_ID_PY_USER:
      info |= KQ_CAND_INFO_USER;
      break;
    case KQ_DICT_ID_PY_BASE:
      info |= KQ_CAND_INFO_BASE;
      break;
    default:
      break;
  }
  u16 ids[PY_CANDPRI_TEXT_MAX];
  u8 n = PYCandPri_Pte_ItemData(c, it, ids, PY_CANDPRI_TEXT_MAX);
  if (PYPinyin_IsAlphaString(PYCandPri_Pte_Pinyin(c), ids, n)) info |= KQ_CAND_INFO_ALPHA;
  if (it->nPass == 0) info |= KQ_CAND_INFO_FULL;
  if (it->nCortCount) info |= KQ_CAND_INFO_CORRECTED;
  if (it->nFlags & PY_CAND_FLAG_CONTACT) info |= KQ_CAND_INFO_CONTACT;
  return info;
}

/* ---- Display ---- */

/* The one place the pronunciation table is asked. *pOutLength holds the
** room on entry; the table writes only whole items (a character with its
** marked syllable) and says so when they do not all fit. */
u32 PYCandPri_Pte_SpellToneDisplay(const u16 *text, u8 length, const u16 *pinyin, u16 pinyinLength, u16 *out,
                                   u16 *pOutLength) {
  return KQPYSPELL_GetSpellToneDisplayStr(text, length, pinyin, pinyinLength, out, pOutLength);
}

static u32 PYCandPri_Pte_Put(u16 *out, u32 n, u32 room, const u16 *src, u32 k) {
  if (n + k > room) return 0;
  memcpy(out + n, src, k * 2);
  return k;
}

/* Type 8: the character and its tone-marked readings. */
static u32 PYCandPri_Pte_ChaiziDisplay(const _PY_CAND_PRI_CONTEXT *c, const u16 *text, u32 n, u16 *out,
                                       u32 room) {
  const _PY_PINYIN *py = PYCandPri_Pte_Pinyin(c);
  u16 first, count;
  if (n == 0 || !PYPinyin_GetToneDataRange(py, text[0], &first, &count) || count == 0) return 0;
  u32 w = PYCandPri_Pte_Put(out, 0, room, text, n);
  if (!w) return 0;
  static const u16 kOpen = '(', kClose = ')', kComma = ',';
  u32 k = PYCandPri_Pte_Put(out, w, room, &kOpen, 1);
  w += k;
  for (u16 t = 0; t < count && k; t++) {
    u16 item = PYPinyin_GetToneDataToneId(py, (u16)(first + t));
    const u16 *tone = PYPinyin_GetToneItemPtr(py, item);
    u16 len = PYPinyin_GetToneItemLen(py, item);
    if (t) w += (k = PYCandPri_Pte_Put(out, w, room, &kComma, 1));
    if (k && tone) w += (k = PYCandPri_Pte_Put(out, w, room, tone, len));
  }
  if (k) w += (k = PYCandPri_Pte_Put(out, w, room, &kClose, 1));
  return w; /* cut at the room: whatever fitted */
}

/* The first fuzzy item: each fuzzy character followed by its true syllable. */
static u32 PYCandPri_Pte_FuzzyDisplay(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it,
                                      const u16 *text, u32 n, u16 *out, u32 room) {
  if (room > PY_CANDPRI_TEXT_MAX) room = PY_CANDPRI_TEXT_MAX;
  u16 ids[PY_CANDPRI_TEXT_MAX];
  u8 m = PYCandPri_Pte_ItemData(c, it, ids, PY_CANDPRI_TEXT_MAX);
  u8 fuzzy[PY_CANDPRI_TEXT_MAX];
  memset(fuzzy, 0, sizeof fuzzy);
  if (m != n || !PYSplit_GetMatchFuzzy(c->pSplit, it->nEndNode, it->nFlags, ids, fuzzy, m)) return 0;
  const _PY_PINYIN *py = PYCandPri_Pte_Pinyin(c);
  u32 w = 0, marked = 0;
  for (u32 i = 0; i < n; i++) {
    if (w + 1 > room) return 0;
    out[w++] = text[i];
    if (!fuzzy[i]) continue;
    u16 syl[8];
    u16 len = PYPinyin_GetPinyin(py, PYEncode_GetPinyinIdByEncodeId(&py->stEncode, ids[i]), syl, 8);
    if (len == 0 || w + len + 2 > room) return 0;
    out[w++] = '(';
    memcpy(out + w, syl, (size_t)len * 2);
    w += len;
    out[w++] = ')';
    marked++;
  }
  return marked ? w : 0;
}

u16 PYCandPri_Pte_ItemDisplay(const _PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it, u16 index, u16 *out,
                              u16 max) {
  if (!out || max == 0) return 0;
  u16 buf[PY_CANDPRI_DISPLAY_MAX * 4];
  u32 w = 0;
  /* A kept part shows its display text. */
  if (it->nType == PY_CAND_TYPE_KEPT) {
    const _PY_CANDPRI_PREFIX *p = &c->stPrefix;
    for (u32 k = p->nDisplayStart; k < p->nDisplayLength && w < max; k++) out[w++] = p->aDisplay[k];
    return (u16)w;
  }
  u16 text[PY_CANDPRI_TEXT_MAX];
  u8 n = PYCandPri_Pte_ItemText(c, it, text, PY_CANDPRI_TEXT_MAX, 1, 0);
  /* Phrases of the context, completions and phrases show their Pinyin where it differs. */
  if (it->nType == PY_CAND_TYPE_CONTEXT || it->nType == PY_CAND_TYPE_COMPLETION ||
      it->nType == PY_CAND_TYPE_PHRASE) {
    u16 ids[PY_CANDPRI_TEXT_MAX], pinyin[PY_CANDPRI_TEXT_MAX * 8];
    u8 m = PYCandPri_Pte_ItemData(c, it, ids, PY_CANDPRI_TEXT_MAX);
    u16 pn = PYPinyin_GetPinyinString(PYCandPri_Pte_Pinyin(c), ids, m, pinyin, (u16)(sizeof pinyin / 2));
    /* The room is the caller's: a display that does not fit whole falls
    ** back to the plain text rather than lose a character. */
    u16 len = max < (u16)(sizeof buf / 2) ? max : (u16)(sizeof buf / 2);
    if (m == n && pn && PYCandPri_Pte_SpellToneDisplay(text, n, pinyin, pn, buf, &len) == KQPYSPELL_MISREAD)
      w = len;
  }
  /* A component candidate shows its spelling. */
  if (!w && it->nType == PY_CAND_TYPE_CHAIZI) w = PYCandPri_Pte_ChaiziDisplay(c, text, n, buf, max);
  /* The first fuzzy match shows its reading. */
  if (!w && index == c->nFirstFuzzy) w = PYCandPri_Pte_FuzzyDisplay(c, it, text, n, buf, max);
  if (!w) {
    memcpy(buf, text, (size_t)n * 2);
    w = n;
  }
  if (w > max) w = max;
  memcpy(out, buf, w * 2);
  return (u16)w;
}

/* ---- The kept prefix's display start ---- */

/* Maps characters i.. of the prefix from display unit pos on; the span of
** each character is written to start[]. Failed states are remembered. */
static bool PYCandPri_Pte_MapDisplay(const _PY_CANDPRI_PREFIX *p, u32 i, u32 pos, u8 *start,
                                     u64 failed[][(PY_CANDPRI_DISPLAY_MAX + 64) / 64]) {
  if (i == p->nLength) return pos == p->nDisplayLength;
  if (pos >= p->nDisplayLength || p->aDisplay[pos] != p->aText[i]) return false;
  if (failed[i][pos >> 6] & ((u64)1 << (pos & 63))) return false;
  start[i] = (u8)pos;
  /* With its group first: "(" up to the next ")", no other "(" inside. */
  if (pos + 1 < p->nDisplayLength && p->aDisplay[pos + 1] == '(') {
    u32 e = pos + 2;
    while (e < p->nDisplayLength && p->aDisplay[e] != ')' && p->aDisplay[e] != '(') e++;
    if (e < p->nDisplayLength && p->aDisplay[e] == ')' &&
        PYCandPri_Pte_MapDisplay(p, i + 1, e + 1, start, failed))
      return true;
  }
  if (PYCandPri_Pte_MapDisplay(p, i + 1, pos + 1, start, failed)) return true;
  failed[i][pos >> 6] |= (u64)1 << (pos & 63);
  return false;
}

void PYCandPri_Pte_SetEditItemPrefixDisplayLen(_PY_CANDPRI_PREFIX *p) {
  if (!p || p->nLength == 0) return;
  u8 start[PY_CANDPRI_PREFIX_MAX];
  u64 failed[PY_CANDPRI_PREFIX_MAX][(PY_CANDPRI_DISPLAY_MAX + 64) / 64];
  memset(failed, 0, sizeof failed);
  if (p->nDisplayLength <= PY_CANDPRI_DISPLAY_MAX && p->nLength <= PY_CANDPRI_PREFIX_MAX &&
      PYCandPri_Pte_MapDisplay(p, 0, 0, start, failed)) {
    p->nDisplayStart = p->nKept >= p->nLength ? p->nDisplayLength : start[p->nKept];
    return;
  }
  memcpy(p->aDisplay, p->aText, (size_t)p->nLength * 2);
  p->nDisplayLength = p->nLength;
  p->nDisplayStart = p->nKept < p->nLength ? p->nKept : p->nLength;
}

/* ---- Duplicates and the filter ---- */

static bool PYCandPri_Pte_Marked(const _PY_CAND_PRI_CONTEXT *c, u16 unit) {
  return (c->aBitmap[unit >> 3] >> (unit & 7)) & 1;
}

static void PYCandPri_Pte_Mark(_PY_CAND_PRI_CONTEXT *c, const u16 *text, u8 n) {
  for (u32 i = 0; i < n; i++) {
    u8 *b = &c->aBitmap[text[i] >> 3];
    if (*b == 0) {
      if (c->nBitmapUsed < PY_CANDPRI_BITMAP_USED) c->aBitmapUsed[c->nBitmapUsed] = (u16)(text[i] >> 3);
      if (c->nBitmapUsed <= PY_CANDPRI_BITMAP_USED) c->nBitmapUsed++;
    }
    *b |= (u8)(1u << (text[i] & 7));
  }
}

/* 1 when some unit of the text starts a mapping of the traditional table:
** otherwise its traditional form is the text itself. */
static bool PYCandPri_Pte_MayConvert(const _PY_CAND_PRI_CONTEXT *c, const u16 *text, u8 n) {
  for (u32 i = 0; i < n; i++) {
    if (c->aTradLead[text[i]]) return true;
  }
  return false;
}

/* The simplified form is always marked; the traditional one, where it
** differs, while the traditional option is on. Without it the bitmap cannot
** rule out a traditional text, and the duplicate test compares texts. */
void PYCandPri_Pte_MarkText(_PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it) {
  u16 text[PY_CANDPRI_TEXT_MAX] = {0};
  u8 n = PYCandPri_Pte_ItemText(c, it, text, PY_CANDPRI_TEXT_MAX, 1, 0);
  PYCandPri_Pte_Mark(c, text, n);
  if (!PYCandPri_Pte_MayConvert(c, text, n)) return;
  if (!PYCandPri_Pte_Option(c)->nTraditional) {
    c->bBitmapTrad = 0;
    return;
  }
  n = PYCandPri_Pte_ItemText(c, it, text, PY_CANDPRI_TEXT_MAX, 1, 1);
  PYCandPri_Pte_Mark(c, text, n);
}

u16 PYCandPri_Pte_FindItem(const _PY_CAND_PRI_CONTEXT *c, const u16 *text, u8 length) {
  u32 trad = PYCandPri_Pte_Option(c)->nTraditional;
  for (u32 i = 0; (!trad || c->bBitmapTrad) && i < length; i++) {
    if (!PYCandPri_Pte_Marked(c, text[i])) return PY_CANDPRI_INDEX_NONE;
  }
  u16 other[PY_CANDPRI_TEXT_MAX];
  for (u16 i = 0; i < PYCandPri_Pte_Count(c); i++) {
    u8 n = PYCandPri_Pte_ItemText(c, PYCandPri_Pte_At(c, i), other, PY_CANDPRI_TEXT_MAX, 1, trad);
    if (n == length && memcmp(other, text, (size_t)n * 2) == 0) return i;
  }
  return PY_CANDPRI_INDEX_NONE;
}

static bool PYCandPri_Pte_IsCategoryId(u32 id) {
  return id == KQ_DICT_ID_CATEGORY || id == KQ_DICT_ID_CATE_RESERVED || id == KQ_DICT_ID_CATE_IMPORT;
}

u32 PYCandPri_Pte_IsRequiredItem(_PY_CAND_PRI_CONTEXT *c, const _PY_CAND_PRI_ITEM *it) {
  const _KQ_ENGINE_OPTION *o = PYCandPri_Pte_Option(c);
  u16 text[PY_CANDPRI_TEXT_MAX];
  u8 n = PYCandPri_Pte_ItemText(c, it, text, PY_CANDPRI_TEXT_MAX, 1, o->nTraditional);
  if (n == 0) return 0;
  u16 same = PYCandPri_Pte_FindItem(c, text, n);
  if (same != PY_CANDPRI_INDEX_NONE) {
    /* A context item found again in the user dictionary becomes that phrase. */
    _PY_CAND_PRI_ITEM *listed = PYCandPri_Pte_At(c, same);
    if (listed->nType == PY_CAND_TYPE_CONTEXT && it->nType == PY_CAND_TYPE_PHRASE &&
        it->nPass == listed->nPass && it->nSlot == c->pSearch->nUserSlot &&
        it->nSlot != PY_SEARCH_SLOT_NONE) {
      listed->nSlot = it->nSlot;
      listed->nRef = it->nRef;
      listed->nExtra = 0;
    }
    return 0;
  }
  if (it->nType < PY_CAND_TYPE_CONTEXT) return 1; /* keys, raw keys and the kept rest: only the repeat test */
  u16 ids[PY_CANDPRI_TEXT_MAX];
  u8 m = PYCandPri_Pte_ItemData(c, it, ids, PY_CANDPRI_TEXT_MAX);
  u32 letters = PYPinyin_IsAlphaString(PYCandPri_Pte_Pinyin(c), ids, m);
  if (c->nLettersMode && !letters) return 0;
  bool shuangpin = c->pSplit->pPinyin->nKeyboardType == PY_KEYBOARD_SHUANGPIN;
  if (it->nFlags & PY_MATCH_RANGE_SUPER_JIANPIN) {
    if (c->nSjCount >= (shuangpin ? 2u : 8u)) return 0;
    u8 last = c->nEnd ? c->pSplit->pNode[c->nEnd - 1].nBackSkip : (u8)PY_SPLIT_NODE_NONE;
    u8 mn = 0, mx = 0;
    if (last != PY_SPLIT_NODE_NONE && PYSplit_IsQuanpinPath(c->pSplit, last) &&
        PYSplit_GetPhraseLenRange(c->pSplit, last, &mn, &mx) && mx == 1 && n < 3)
      return 0;
    if (shuangpin && !o->nSuperJianpin) return 0;
  }
  if (n >= 2) {
    /* 0xFFFF is no limit; the sum is taken in 32 bits. */
    if (o->nMaxPhraseItems != KQ_OPTION_NO_LIMIT &&
        (u32)c->nSingleCount + o->nMaxPhraseItems <= (u32)PYCandPri_Pte_Count(c))
      return 0;
    if (c->nFilter & PY_CANDPRI_FILTER_SINGLE) return 0;
  }
  if (m && PYCandSearch_IsPhraseDeletedByEncode(c->pSearch, ids, m)) return 0;
  if (letters && PYCandPri_Pte_IsCategoryId(PYCandSearch_GetDictId(c->pSearch, it->nSlot))) return 0;
  return 1;
}

/* ---- Readers by index ---- */

u32 PYCandPri_GetItemInfo(_PY_CAND_PRI_CONTEXT *pCtx, u16 i) {
  const _PY_CAND_PRI_ITEM *it = pCtx ? PYCandPri_GetItem(pCtx, i) : nullptr;
  return it ? PYCandPri_Pte_ItemInfo(pCtx, it) : 0;
}

u8 PYCandPri_GetItemData(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u8 max) {
  const _PY_CAND_PRI_ITEM *it = pCtx ? PYCandPri_GetItem(pCtx, i) : nullptr;
  return it && out ? PYCandPri_Pte_ItemData(pCtx, it, out, max) : 0;
}

u8 PYCandPri_GetItemPhrase(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u8 max) {
  const _PY_CAND_PRI_ITEM *it = pCtx ? PYCandPri_GetItem(pCtx, i) : nullptr;
  if (!it || !out || max == 0) return 0;
  return PYCandPri_Pte_ItemText(pCtx, it, out, max, 1, PYCandPri_Pte_Option(pCtx)->nTraditional);
}

u8 PYCandPri_GetItemOrigin(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u8 max) {
  const _PY_CAND_PRI_ITEM *it = pCtx ? PYCandPri_GetItem(pCtx, i) : nullptr;
  return it && out ? PYCandPri_Pte_ItemText(pCtx, it, out, max, 0, 0) : 0;
}

u16 PYCandPri_GetItemEncode(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u32 max) {
  const _PY_CAND_PRI_ITEM *it = pCtx ? PYCandPri_GetItem(pCtx, i) : nullptr;
  if (!it || !out || max == 0) return 0;
  u16 ids[PY_CANDPRI_TEXT_MAX];
  u8 n = PYCandPri_Pte_ItemData(pCtx, it, ids, PY_CANDPRI_TEXT_MAX);
  return PYPinyin_GetPinyinString(PYCandPri_Pte_Pinyin(pCtx), ids, n, out,
                                  (u16)(max > 0xFFFF ? 0xFFFF : max));
}

u16 PYCandPri_GetItemDisplay(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u16 max) {
  const _PY_CAND_PRI_ITEM *it = pCtx ? PYCandPri_GetItem(pCtx, i) : nullptr;
  if (!it || !out || max == 0) return 0;
  u16 buf[PY_CANDPRI_DISPLAY_MAX];
  /* The display is built for the caller's room, so that the marked forms
  ** are chosen only when they fit whole. */
  u16 n = PYCandPri_Pte_ItemDisplay(pCtx, it, i, buf,
                                    max < PY_CANDPRI_DISPLAY_MAX ? max : PY_CANDPRI_DISPLAY_MAX);
  /* Traditional characters; the simplified display stays when the
  ** conversion cannot be made. */
  if (PYCandPri_Pte_Option(pCtx)->nTraditional && n) {
    u16 trad[PY_CANDPRI_DISPLAY_MAX];
    u16 t = KQSimpToTrad(buf, n, trad, PY_CANDPRI_DISPLAY_MAX);
    if (t && t <= PY_CANDPRI_DISPLAY_MAX) {
      memcpy(buf, trad, (size_t)t * 2);
      n = t;
    }
  }
  if (n > max) n = max;
  memcpy(out, buf, (size_t)n * 2);
  return n;
}

u8 PYCandPri_GetItemMatchRange(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, _PY_CHAR_RANGE *pOverall,
                               _PY_CHAR_RANGE *pRanges, u8 max) {
  const _PY_CAND_PRI_ITEM *it = pCtx ? PYCandPri_GetItem(pCtx, i) : nullptr;
  if (!it) return 0;
  _PY_CHAR_RANGE ranges[PY_CANDPRI_TEXT_MAX];
  u8 n = PYCandPri_Pte_ItemRanges(pCtx, it, pOverall, ranges);
  if (!pRanges) return n;
  u8 w = n < max ? n : max;
  memcpy(pRanges, ranges, (size_t)w * sizeof *ranges);
  return w;
}

/* ---- The kept prefix ---- */

/* The first n units of a prefix text, traditional when asked for. */
static u8 PYCandPri_Pte_PrefixText(_PY_CAND_PRI_CONTEXT *pCtx, const u16 *text, u8 n, u16 *out, u8 max) {
  if (PYCandPri_Pte_Option(pCtx)->nTraditional) return PYCandPri_Pte_Trad(pCtx, text, n, out, max);
  u8 w = n < max ? n : max;
  memcpy(out, text, (size_t)w * 2);
  return w;
}

u8 PYCandPri_GetPrefixPhrase(_PY_CAND_PRI_CONTEXT *pCtx, u16 *out, u8 max) {
  if (!pCtx || !out || max == 0) return 0;
  const _PY_CANDPRI_PREFIX *p = &pCtx->stPrefix;
  return PYCandPri_Pte_PrefixText(pCtx, p->aText, p->nLength ? p->nKept : 0, out, max);
}

u8 PYCandPri_GetPrefixDisplay(_PY_CAND_PRI_CONTEXT *pCtx, u16 *out, u8 max) {
  if (!pCtx || !out || max == 0) return 0;
  const _PY_CANDPRI_PREFIX *p = &pCtx->stPrefix;
  return PYCandPri_Pte_PrefixText(pCtx, p->aDisplay, p->nLength ? p->nDisplayStart : 0, out, max);
}

u8 PYCandPri_GetPrefixData(_PY_CAND_PRI_CONTEXT *pCtx, u16 *out, u8 max) {
  if (!pCtx || !out) return 0;
  const _PY_CANDPRI_PREFIX *p = &pCtx->stPrefix;
  u8 n = p->nLength ? p->nKept : 0;
  u8 w = n < max ? n : max;
  memcpy(out, p->aData, (size_t)w * 2);
  return w;
}

u8 PYCandPri_GetPrefixMatchRange(_PY_CAND_PRI_CONTEXT *pCtx, _PY_CHAR_RANGE *out, u8 max) {
  if (!pCtx || !out) return 0;
  const _PY_CANDPRI_PREFIX *p = &pCtx->stPrefix;
  u8 n = p->nLength ? p->nKept : 0;
  u8 w = n < max ? n : max;
  memcpy(out, p->aRange, (size_t)w * sizeof *out);
  return w;
}

/* ---- Filter and deletion ---- */

u32 PYCandPri_SetFilter(_PY_CAND_PRI_CONTEXT *pCtx, u32 filter) {
  if (!pCtx) return 0;
  PYCandPri_Search(pCtx, pCtx->nStart, pCtx->nEnd, pCtx->nCaret, pCtx->pLeft, pCtx->nLeftLength, filter,
                   pCtx->nLettersMode);
  return PYCandPri_Pte_Count(pCtx) ? 1 : 0;
}

u32 PYCandPri_GetFilter(const _PY_CAND_PRI_CONTEXT *pCtx) { return pCtx ? pCtx->nFilter : 0; }

u32 PYCandPri_DeleteItem(_PY_CAND_PRI_CONTEXT *pCtx, u16 i) {
  const _PY_CAND_PRI_ITEM *it = pCtx ? PYCandPri_GetItem(pCtx, i) : nullptr;
  if (!it) return 0;
  u16 text[PY_CANDPRI_TEXT_MAX], pinyin[PY_CANDPRI_TEXT_MAX * 8];
  u8 n = PYCandPri_Pte_ItemText(pCtx, it, text, PY_CANDPRI_TEXT_MAX, 0, 0);
  u16 pn = PYCandPri_GetItemEncode(pCtx, i, pinyin, (u32)(sizeof pinyin / 2));
  u32 r = n && pn ? PYCandSearch_Delete(pCtx->pSearch, text, n, pinyin, pn) : 0;
  PYCandPri_Search(pCtx, pCtx->nStart, pCtx->nEnd, pCtx->nCaret, pCtx->pLeft, pCtx->nLeftLength, 0,
                   pCtx->nLettersMode);
  return r;
}

/* ---- Component candidates ---- */

u8 PYCandPri_GetChaiziItemData(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, u16 *out, u8 max) {
  const _PY_CAND_PRI_ITEM *it = pCtx ? PYCandPri_GetItem(pCtx, i) : nullptr;
  if (!it || !out || it->nType != PY_CAND_TYPE_CHAIZI) return 0;
  const u16 *ids = PYCandSearch_GetChaiziPhraseDataPtr(pCtx->pSearch, it->nRef, PY_SEARCH_CHAIZI_PART_SPELL);
  u8 n = PYCandSearch_GetChaiziPhraseLen(pCtx->pSearch, it->nRef, PY_SEARCH_CHAIZI_PART_SPELL);
  if (!ids) return 0;
  u8 w = n < max ? n : max;
  memcpy(out, ids, (size_t)w * 2);
  return w;
}

u8 PYCandPri_GetChaiziItemMatchRange(_PY_CAND_PRI_CONTEXT *pCtx, u16 i, _PY_CHAR_RANGE *pOverall,
                                     _PY_CHAR_RANGE *pRanges, u8 max) {
  const _PY_CAND_PRI_ITEM *it = pCtx ? PYCandPri_GetItem(pCtx, i) : nullptr;
  if (!it || it->nType != PY_CAND_TYPE_CHAIZI) return 0;
  const u16 *ids = PYCandSearch_GetChaiziPhraseDataPtr(pCtx->pSearch, it->nRef, PY_SEARCH_CHAIZI_PART_SPELL);
  u8 n = PYCandSearch_GetChaiziPhraseLen(pCtx->pSearch, it->nRef, PY_SEARCH_CHAIZI_PART_SPELL);
  _PY_CHAR_RANGE ranges[255];
  _PY_CHAR_RANGE overall;
  _PY_CAND_PRI_ITEM probe = *it;
  PYCandPri_Pte_ItemRanges(pCtx, &probe, &overall, ranges);
  if (pOverall) *pOverall = overall;
  if (!ids || !PYSplit_GetMatchRange(pCtx->pSplit, it->nEndNode, 0, ids, ranges, n)) return 0;
  if (!pRanges) return n;
  u8 w = n < max ? n : max;
  memcpy(pRanges, ranges, (size_t)w * sizeof *ranges);
  return w;
}
