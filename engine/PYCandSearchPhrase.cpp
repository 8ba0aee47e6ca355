/*
** Phrase search: the group list of a node and the best-first merge of the
** groups' heads in each dictionary.
**
** Group list. A phrase is filed under the lead letters of its last three
** characters, so the groups a fitting phrase can belong to are the lead
** letters of the syllables (and letter keys) on the paths that end at the
** node, up to three back. The walk goes depth first: level 0 is the last
** character, read from the node's back links (or super-jianpin links) and
** from the letters its key stands for; a link leads one level deeper to the
** node before its syllable. Each group is listed once per kind; the flags of
** every path that reaches it accumulate, so a group knows whether some path
** to it is free of letters, of corrections and of restricted links.
**
** Merge. Every group keeps a cursor at its head: the first of its phrases
** (stored best first) that still fits. Each round scores every open head and
** delivers the best, the earlier group winning a tie; the winner's cursor
** then moves past the phrase it delivered, however far its head lay from
** where the cursor stood, so a phrase is never delivered twice. Heads that
** fail once (a wrong match, a full length, a spent quota) can never fit
** again during the same search, so cursors rest on heads and each phrase is
** matched once per search; the head's match and score are kept in the
** group's cache (modes 0 and 2), so a round reads them back instead of
** matching and weighing again.
**
** Matching is most of the work, so a phrase is matched only when cheap tests
** leave it a chance: its length is not full, its last character can end at
** the end node, and, where a group's share of phrases with initials is
** spent, that character is not an initial there. Phrases of up to four
** characters with the same readings (homophones; the same phrase in the
** next dictionary) share one match through the search's memo.
**
** Partial readings. A group's phrases are stored by value alone, so a
** partial reading of a frequent character would lead the whole readings of
** its group however its value is shifted. Candidate and graph searches list
** a group that a partial syllable reaches twice: one entry delivers the
** readings without partial syllables, the other those with them, and the
** merge weighs the two heads by their shifted values. Each of the two
** entries matches the phrases of the group on its own, so these groups
** cost up to two matches per phrase.
**
** User lists are walked with the container's cursor: a list that loops back
** is cut where it closes, the first time the walk meets the loop.
**
** Texts the user deleted are never delivered, from any dictionary.
*/
#include <stddef.h>
#include <string.h>

#include "PYCandSearchInt.h"

/* ---- Group lists ---- */

/* One walk over the levels of a node. */
struct _PY_PTE_WALK {
  _PY_CAND_SEARCH_CONTEXT *c;
  _PY_SEARCH_GROUP *pEntries;
  const _PY_ENCODE_HANDLE *pEncode;
  u32 nMode;
  u32 nKind;
  u16 nCount;
  bool bQuanpin;         /* the end node lies on a full-Pinyin path */
  bool bMoreCorrections; /* nPlatformMode */
  bool bNineKey;
  u8 aLetter[3];    /* per level: the character is a letter key */
  u8 aCorrected[3]; /* per level: the character is a corrected syllable */
  u8 aPartial[3];   /* per level: the character is a partial syllable */
};

/* Marks a group id listed by a path with or without letters, corrections
** and restricted links; 1 when the kind had listed it before. */
static u32 PYCandSearch_Pte_MarkGroupId(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 group, u32 kind, bool letters,
                                        bool corrected, u8 restricted) {
  u8 f = pCtx->aGroupIdFlags[group];
  if (f == 0) {
    /* Remembered so that the next listing clears only these. */
    if (pCtx->nTouchedGroupIds < PY_SEARCH_GROUP_MAX)
      pCtx->aTouchedGroupId[pCtx->nTouchedGroupIds] = group;
    if (pCtx->nTouchedGroupIds <= PY_SEARCH_GROUP_MAX) pCtx->nTouchedGroupIds++;
  }
  u32 listed = f & kind;
  f |= letters ? PY_GROUP_LETTER : PY_GROUP_NO_LETTER;
  if (!corrected) f |= PY_GROUP_NO_CORRECTED;
  if (!restricted) f |= PY_GROUP_UNRESTRICTED;
  f |= (u8)kind;
  pCtx->aGroupIdFlags[group] = f;
  return listed ? 1 : 0;
}

u32 PYCandSearch_IsPyGroupIdExist(_PY_CAND_SEARCH_CONTEXT *pCtx, u16 group, u32 kind, u8 depth,
                                  const u8 *pLetterMarks, const u8 *pCorrectedMarks, u8 restricted) {
  if (!pCtx || group == 0 || group >= PY_DICT_PINYIN_GROUPS) return 1;
  bool letters = false, corrected = false;
  for (u32 d = 0; d <= depth && d < 3; d++) {
    if (pLetterMarks && pLetterMarks[d]) letters = true;
    if (pCorrectedMarks && pCorrectedMarks[d]) corrected = true;
  }
  return PYCandSearch_Pte_MarkGroupId(pCtx, group, kind, letters, corrected, restricted);
}

/* Clears the group-id flags and partial marks of the last listing. */
static void PYCandSearch_Pte_ClearGroupIds(_PY_CAND_SEARCH_CONTEXT *c) {
  if (c->nTouchedGroupIds > PY_SEARCH_GROUP_MAX) {
    memset(c->aGroupIdFlags, 0, sizeof c->aGroupIdFlags);
    memset(c->aGroupIdPartial, 0, sizeof c->aGroupIdPartial);
  } else {
    for (u32 i = 0; i < c->nTouchedGroupIds; i++) {
      u16 g = c->aTouchedGroupId[i];
      c->aGroupIdFlags[g] = 0;
      c->aGroupIdPartial[g / 32] &= ~(1u << (g % 32));
    }
  }
  c->nTouchedGroupIds = 0;
}

/* Whether some level up to `level` has its mark set. */
static inline bool PYCandSearch_Pte_AnyUpTo(const u8 *marks, u32 level) {
  return marks[0] || (level >= 1 && marks[1]) || (level >= 2 && marks[2]);
}

static void PYCandSearch_Pte_Record(_PY_PTE_WALK *w, u16 group, u32 level, u8 restricted) {
  if (w->nCount >= PY_SEARCH_GROUP_MAX) return;
  if (group == 0 || group >= PY_DICT_PINYIN_GROUPS) return; /* never listed */
  bool listed = PYCandSearch_Pte_MarkGroupId(w->c, group, w->nKind, PYCandSearch_Pte_AnyUpTo(w->aLetter, level),
                                             PYCandSearch_Pte_AnyUpTo(w->aCorrected, level), restricted);
  /* Only groups whose flags were set carry partial marks. */
  if (PYCandSearch_Pte_AnyUpTo(w->aPartial, level)) w->c->aGroupIdPartial[group / 32] |= 1u << (group % 32);
  if (listed) return;
  w->pEntries[w->nCount++] = {group, (u8)w->nKind, 0};
}

static bool PYCandSearch_Pte_PathCorrected(const _PY_PTE_WALK *w, u32 level) {
  return PYCandSearch_Pte_AnyUpTo(w->aCorrected, level);
}

/* Level `level` at node `node` (the node where its character ends); base is
** the group of the characters after it; allowed the link types the
** character after it lets through; afterLetter: that character is a letter. */
static void PYCandSearch_Pte_Walk(_PY_PTE_WALK *w, u32 level, u8 node, u16 base, u8 allowed,
                                  bool afterLetter) {
  _PY_CAND_SEARCH_CONTEXT *c = w->c;
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  if (w->nCount >= PY_SEARCH_GROUP_MAX || node >= sp->nNodeCount) return;
  u8 at = sp->pNode[node].nBackSkip; /* separators are stepped over */
  if (at == PY_SPLIT_NODE_NONE || at < sp->nConvertedEnd) return;
  bool anchorRule = w->nMode != PY_SEARCH_MODE_GRAPH && level < 2;
  bool deeper = level < 2 && w->nMode != PY_SEARCH_MODE_WORD;

  /* (a) The syllables that end here. */
  const _PY_SPLIT_BACK_LINK *links = w->nKind == PY_GROUP_SJ ? PYSplit_GetNodeSuperJianpinLinkList(sp, node)
                                                             : PYSplit_GetNodeBackLinkList(sp, node);
  u8 n = w->nKind == PY_GROUP_SJ ? PYSplit_GetNodeSuperJianpinLinkTotal(sp, node)
                                 : PYSplit_GetNodeBackLinkTotal(sp, node);
  for (u8 i = 0; links && i < n && w->nCount < PY_SEARCH_GROUP_MAX; i++) {
    const _PY_SPLIT_BACK_LINK l = links[i];
    if (!(l.nType & allowed)) continue;
    if (w->nMode == PY_SEARCH_MODE_GRAPH && w->bNineKey && l.nPredMask == PY_PRED_SELF) continue;
    if (l.nType == PY_LINK_CORRECTED && w->bQuanpin && !w->bMoreCorrections) continue;
    u16 g = PYDict_GetPinyinGroupIndexAscii(w->pEncode, base, (u8)level, l.nLead);
    if (g == 0) continue;
    w->aLetter[level] = 0;
    w->aCorrected[level] = l.nType == PY_LINK_CORRECTED;
    w->aPartial[level] = l.nType == PY_LINK_PARTIAL;
    bool record = true;
    u32 first = l.nBegin == PY_SPLIT_NODE_NONE ? 0 : (u32)l.nBegin + 1;
    if (anchorRule && first != sp->nConvertedEnd) record = false;
    if (afterLetter && !PYSplit_IsValidAlphaSplit(sp, 0, at)) record = false;
    if (record)
      PYCandSearch_Pte_Record(w, g, level, (l.nPredMask & ~(PY_PRED_SELF | PY_PRED_CORRECTED)) == 0);
    if (deeper && l.nBegin != PY_SPLIT_NODE_NONE) {
      u8 next = l.nPredMask;
      if (PYCandSearch_Pte_PathCorrected(w, level)) next &= (u8)~PY_LINK_CORRECTED;
      PYCandSearch_Pte_Walk(w, level + 1, l.nBegin, g, next, false);
    }
  }

  /* (b) The letters the key stands for, each a one-key character. */
  u16 letters[8];
  u8 k = PYSplit_GetNodeKeymapList(sp, at, letters, 8, 1);
  for (u8 i = 0; i < k && w->nCount < PY_SEARCH_GROUP_MAX; i++) {
    u16 g = PYDict_GetPinyinGroupIndexAscii(w->pEncode, base, (u8)level, letters[i]);
    if (g == 0) continue;
    w->aLetter[level] = 1;
    w->aCorrected[level] = 0;
    w->aPartial[level] = 0;
    if (!anchorRule || at == sp->nConvertedEnd) PYCandSearch_Pte_Record(w, g, level, 0);
    if (deeper && at != 0) {
      u8 next = PY_PRED_ANY;
      if (PYCandSearch_Pte_PathCorrected(w, level)) next &= (u8)~PY_LINK_CORRECTED;
      PYCandSearch_Pte_Walk(w, level + 1, (u8)(at - 1), g, next, true);
    }
  }
  w->aLetter[level] = 0;
  w->aCorrected[level] = 0;
  w->aPartial[level] = 0;
}

/* quanpin: the end node lies on a full-Pinyin path (PYSplit_IsQuanpinPath). */
static u16 PYCandSearch_Pte_GroupIdList(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u8 endNode,
                                        _PY_SEARCH_GROUP *pEntries, u16 start, u32 kind, bool quanpin) {
  if (!pCtx || !pCtx->pSplit || !pEntries) return 0;
  if (start >= PY_SEARCH_GROUP_MAX) return start;
  if (kind != PY_GROUP_BACK && kind != PY_GROUP_SJ) return 0;
  const _PY_SEARCH_DICT *first = PYCandSearch_GetFirstPyDict(pCtx);
  if (!first) return 0;
  PYCandSearch_Pte_ClearGroupIds(pCtx);
  _PY_PTE_WALK w;
  memset(&w, 0, sizeof w);
  w.c = pCtx;
  w.pEntries = pEntries;
  w.pEncode = PYDict_IsValidDict(first->pState) ? &first->pState->stEncode : nullptr;
  w.nMode = mode;
  w.nKind = kind;
  w.nCount = start;
  w.bQuanpin = quanpin;
  w.bMoreCorrections = pCtx->pOption && pCtx->pOption->nPlatformMode;
  w.bNineKey = pCtx->pSplit->nSchemeId == PY_SCHEME_NINE_KEY;
  PYCandSearch_Pte_Walk(&w, 0, endNode, 0, PY_PRED_ANY, false);
  for (u16 i = start; i < w.nCount; i++) {
    u8 f = pCtx->aGroupIdFlags[pEntries[i].nGroupId];
    if (f & PY_GROUP_NO_LETTER) f &= (u8)~PY_GROUP_LETTER;
    pEntries[i].nFlags = f;
  }
  return w.nCount;
}

u16 PYCandSearch_GetPinyinGroupIdList(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u8 endNode,
                                      _PY_SEARCH_GROUP *pEntries, u16 start, u32 kind) {
  bool quanpin = pCtx && pCtx->pSplit && PYSplit_IsQuanpinPath(pCtx->pSplit, endNode) != 0;
  return PYCandSearch_Pte_GroupIdList(pCtx, mode, endNode, pEntries, start, kind, quanpin);
}

/* Splits every back-link entry from first on that a partial syllable
** reaches into a whole and a partial entry; an entry without room for its
** twin keeps every reading. The new total. */
static u16 PYCandSearch_Pte_SplitPartial(_PY_CAND_SEARCH_CONTEXT *c, u16 first, u16 n) {
  u16 total = n;
  for (u16 i = first; i < n && total < PY_SEARCH_GROUP_MAX; i++) {
    u16 g = c->aGroup[i].nGroupId;
    if (g >= PY_DICT_PINYIN_GROUPS || !(c->aGroupIdPartial[g / 32] & (1u << (g % 32)))) continue;
    c->aGroupStream[i] = PY_GROUP_STREAM_WHOLE;
    c->aGroup[total] = c->aGroup[i];
    c->aGroupStream[total] = PY_GROUP_STREAM_PARTIAL;
    total++;
  }
  return total;
}

/* ---- Heads ---- */

/* The cursor of a group: in single-character searches near the converted
** end the node's own cursor of that one-letter group, else the group's. */
static _PY_SEARCH_CURSOR *PYCandSearch_Pte_Cursor(_PY_CAND_SEARCH_CONTEXT *c, u32 mode, u8 endNode, u32 gi) {
  u16 index;
  u16 g = c->aGroup[gi].nGroupId;
  if (mode == PY_SEARCH_MODE_WORD && g < PY_SEARCH_WORD_GROUPS && PYCandSearch_IsWordNode(c, endNode, &index))
    return &c->aWordGroupCursor[index][g];
  return &c->aGroupCursor[gi];
}

static bool PYCandSearch_Pte_Caches(_PY_CAND_SEARCH_CONTEXT *c, u32 mode, u8 endNode) {
  u16 index;
  return mode != PY_SEARCH_MODE_WORD || !PYCandSearch_IsWordNode(c, endNode, &index);
}

static bool PYCandSearch_Pte_Shuangpin(const _PY_CAND_SEARCH_CONTEXT *c) {
  return c->pSplit->pPinyin && c->pSplit->pPinyin->nKeyboardType == PY_KEYBOARD_SHUANGPIN;
}

static bool PYCandSearch_Pte_LengthFull(const _PY_CAND_SEARCH_CONTEXT *c, u32 length) {
  return length == 0 || length > PY_SEARCH_LENGTH_MAX || c->aLengthFull[length - 1];
}

u32 PYCandSearch_Pte_PhraseFlags(const _PY_DICT_STATE *s, u32 id, const u16 *data) {
  u32 flags;
  if (PYDict_GetPhraseValue(s, PY_BLOCK_FLAGS, id, &flags)) return flags;
  flags = 0;
  for (u32 i = 0; i < PY_PHRASE_LEN(id); i++)
    flags |= PYEncode_IsHan(&s->stEncode, data[i]) ? PY_PHRASE_FLAG_HAN : PY_PHRASE_FLAG_ALPHA;
  return flags;
}

/* What one dictionary search needs to know about its dictionary. */
struct _PY_PTE_DICT_RUN {
  _PY_CAND_SEARCH_CONTEXT *c;
  const _PY_DICT_STATE *s;
  PY_SEARCH_KIND eKind;
  u32 nMode;
  u8 nEndNode;
  u8 nSlot;
  bool bCache;
  bool bShuangpin;
  bool bWholeSpelling; /* a candidate search of keys spelt in full up to the end node */
  _PY_DICT_NODE *pNodes; /* user lists */
  u32 nNodeCapacity;
  _PY_DICT_VIEW stView;                   /* the dictionary's phrase blocks */
  const _PY_SPLIT_PINYIN_LINK *pEndLinks; /* where a reverse match ends; null: nowhere */
  /* The groups a round still weighs, in list order: closed groups and
  ** groups without a head leave it for the rest of the run. */
  u16 nLive;
  u16 aLive[PY_SEARCH_GROUP_MAX];
};

/* Starts the memo of a new search: earlier entries become stale. */
static void PYCandSearch_Pte_NewMemo(_PY_CAND_SEARCH_CONTEXT *c) {
  c->nLeadMaskReady = 0;
  memset(c->aPrevReady, 0, sizeof c->aPrevReady);
  if (++c->nMemoStamp == 0) {
    memset(c->aMemo, 0, sizeof c->aMemo);
    c->nMemoStamp = 1;
  }
}

static u32 PYCandSearch_Pte_MemoHash(u32 kind, const u16 *readings, u8 length) {
  u32 h = kind * 0x9E3779B1u + length;
  for (u32 k = 0; k < length; k++) h = (h ^ readings[k]) * 0x01000193u;
  return h ^ (h >> 15);
}

/* Two short runs of readings compared in line (a call costs more than the
** few units they hold). */
static inline bool PYCandSearch_Pte_SameReadings(const u16 *a, const u16 *b, u32 length) {
  for (u32 k = 0; k < length; k++) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

/* The reverse (kind PY_GROUP_BACK) or super-jianpin match of a phrase at
** the search's end node, kept per reading for short phrases. */
static bool PYCandSearch_Pte_Match(const _PY_PTE_DICT_RUN *r, u32 kind, const u16 *data, u8 length,
                                   _PY_MATCH_RANGE *pMatch) {
  _PY_CAND_SEARCH_CONTEXT *c = r->c;
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  u8 endNode = r->nEndNode;
  u16 readings[PY_SEARCH_MEMO_CHARS];
  if (length > PY_SEARCH_MEMO_CHARS || length == 0) {
    return (kind == PY_GROUP_SJ ? PYSplit_SuperJianpinMatch(sp, endNode, data, length, pMatch, nullptr, nullptr)
                                : PYSplit_ReverseMatch(sp, endNode, data, length, pMatch, nullptr, nullptr)) != 0;
  }
  /* The last character first: most phrases of a scan fail on it. */
  readings[length - 1] = PYSplit_GetReading(sp, data[length - 1]);
  if (readings[length - 1] == PY_READING_NONE) return false;
  if (kind == PY_GROUP_BACK && !PYSplit_ReverseMayEnd(r->pEndLinks, readings[length - 1])) return false;
  if (length > 1 && !PYSplit_GetPhraseReadings(sp, data, (u8)(length - 1), readings)) return false;
  u32 h = PYCandSearch_Pte_MemoHash(kind, readings, length);
  _PY_SEARCH_MEMO *slot = nullptr;
  for (u32 p = 0; p < PY_SEARCH_MEMO_PROBES; p++) {
    _PY_SEARCH_MEMO *e = &c->aMemo[(h + p) & (PY_SEARCH_MEMO_SLOTS - 1)];
    if (e->nStamp != c->nMemoStamp) {
      if (!slot) slot = e;
      break;
    }
    if (e->nLength == length && e->nKind == kind &&
        PYCandSearch_Pte_SameReadings(e->aReading, readings, length)) {
      if (e->nMatched) *pMatch = e->stMatch;
      return e->nMatched != 0;
    }
  }
  _PY_MATCH_RANGE m;
  u32 ok = kind == PY_GROUP_SJ ? PYSplit_SuperJianpinMatch(sp, endNode, data, length, &m, nullptr, nullptr)
                               : PYSplit_ReverseMatch(sp, endNode, data, length, &m, nullptr, nullptr);
  if (!slot) slot = &c->aMemo[h & (PY_SEARCH_MEMO_SLOTS - 1)]; /* a full run: the first gives way */
  slot->nStamp = c->nMemoStamp;
  memcpy(slot->aReading, readings, length * sizeof readings[0]);
  slot->nLength = length;
  slot->nKind = (u8)kind;
  slot->nMatched = (u8)ok;
  if (ok) {
    slot->stMatch = m;
    *pMatch = m;
  }
  return ok != 0;
}

/* The flag bits of a stored phrase (its text: data) through the view. */
static inline u32 PYCandSearch_Pte_ViewFlags(const _PY_PTE_DICT_RUN *r, u32 id, const u16 *data) {
  return r->stView.pFlags ? r->stView.pFlags[PYDict_ViewPos(&r->stView, id)]
                          : PYCandSearch_Pte_PhraseFlags(r->s, id, data);
}

/* Whether a stored phrase can be the head of group gi: everything but its
** score. The match is written to *pMatch. */
static bool PYCandSearch_Pte_Fits(const _PY_PTE_DICT_RUN *r, u32 gi, u32 id, _PY_MATCH_RANGE *pMatch) {
  _PY_CAND_SEARCH_CONTEXT *c = r->c;
  u32 length = PY_PHRASE_LEN(id);
  if (PYCandSearch_Pte_LengthFull(c, length)) return false;
  const u16 *data = PYDict_ViewData(&r->stView, id);
  if (!data) return false;
  u8 gflags = c->aGroup[gi].nFlags;
  if ((gflags & PY_GROUP_LETTER) || r->eKind == PY_SEARCH_KIND_USER) {
    u32 flags = PYCandSearch_Pte_ViewFlags(r, id, data);
    if ((gflags & PY_GROUP_LETTER) && !(flags & PY_PHRASE_FLAG_ALPHA)) return false;
    if (r->eKind == PY_SEARCH_KIND_USER && (flags & PY_PHRASE_FLAG_DELETED)) return false;
  }
  if (!PYCandSearch_Pte_Match(r, gflags & PY_GROUP_SJ ? PY_GROUP_SJ : PY_GROUP_BACK, data, (u8)length, pMatch))
    return false;
  if (c->aGroupStream[gi] == PY_GROUP_STREAM_WHOLE) return pMatch->nPartialCount == 0;
  if (c->aGroupStream[gi] == PY_GROUP_STREAM_PARTIAL) return pMatch->nPartialCount != 0;
  return true;
}

/* Whether group gi takes no more phrases of this length with initial-only
** syllables: the graph takes a few per group, and the frequency
** dictionaries let longer ones through. */
static inline bool PYCandSearch_Pte_InitialsSpent(const _PY_PTE_DICT_RUN *r, u32 gi, u32 length) {
  bool quota = r->eKind != PY_SEARCH_KIND_FREQ || length < 4;
  return r->nMode == PY_SEARCH_MODE_GRAPH && quota && r->c->aGraphInitialCount[gi] >= PY_SEARCH_INITIAL_MAX;
}

/* The checks a cached head must pass again: those that change while the
** search runs. */
static bool PYCandSearch_Pte_StillFits(const _PY_PTE_DICT_RUN *r, u32 gi, u32 id, const _PY_MATCH_RANGE *m) {
  _PY_CAND_SEARCH_CONTEXT *c = r->c;
  if (PYCandSearch_Pte_LengthFull(c, PY_PHRASE_LEN(id))) return false;
  bool anchored = r->eKind == PY_SEARCH_KIND_USER || r->nMode != PY_SEARCH_MODE_GRAPH;
  if (anchored && !m->nAnchored) return false;
  if (m->nInitialCount && PYCandSearch_Pte_InitialsSpent(r, gi, PY_PHRASE_LEN(id))) return false;
  if (r->bWholeSpelling && ((m->nFlags & PY_MATCH_RANGE_INNER_PARTIAL) != 0) != (c->nInnerSweep != 0))
    return false;
  return true;
}

/* The score of a head; for the base lower is better, else higher. Heads
** are stored phrases of a kind whose value block exists. */
static u32 PYCandSearch_Pte_Score(const _PY_PTE_DICT_RUN *r, u32 id, const _PY_MATCH_RANGE *m) {
  u32 v = 0;
  bool sj = (m->nFlags & PY_MATCH_RANGE_SUPER_JIANPIN) != 0;
  bool freeInitial = (m->nFlags & PY_MATCH_RANGE_FREE_INITIAL) != 0;
  u32 pos = PYDict_ViewPos(&r->stView, id);
  if (r->eKind == PY_SEARCH_KIND_BASE) {
    if (!r->stView.pCost || pos == PY_PHRASE_ID_NONE) return PY_COST_NONE - 1;
    v = r->stView.pCost[pos];
    u64 score = (u64)v + (u64)PY_COST_INITIAL * m->nInitialCount + (u64)PY_COST_CORRECTED * m->nCortCount +
                (u64)PY_COST_PARTIAL * m->nPartialCount + (freeInitial ? PY_COST_FREE_INITIAL : 0);
    return score >= PY_COST_NONE ? PY_COST_NONE - 1 : (u32)score;
  }
  if (r->eKind == PY_SEARCH_KIND_FREQ) {
    if (r->stView.pFreq && pos != PY_PHRASE_ID_NONE) v = r->stView.pFreq[pos];
    if (freeInitial) v >>= 2;
    if (m->nPartialCount) v >>= 3;
    if (sj)
      v >>= 4;
    else if (r->bShuangpin && m->nInitialCount)
      v >>= 6;
    return v;
  }
  if (r->stView.pWeight && pos != PY_PHRASE_ID_NONE) v = r->stView.pWeight[pos];
  if (freeInitial) v >>= 1;
  if (m->nPartialCount) v >>= 3;
  if (sj)
    v >>= 2;
  else if (r->bShuangpin && m->nInitialCount)
    v >>= 6;
  return v;
}

/* Whether phrase id of group gi fits, and its score. The group's cached
** head (its match and score) serves while it holds; a new fit is cached for
** the rounds that follow. */
static bool PYCandSearch_Pte_Accept(_PY_PTE_DICT_RUN *r, u32 gi, u32 id, _PY_MATCH_RANGE *pMatch, u32 *pScore) {
  _PY_CAND_SEARCH_CONTEXT *c = r->c;
  _PY_SEARCH_GROUP *g = &c->aGroup[gi];
  bool cached = (g->nFlags & PY_GROUP_CACHED) && r->bCache;
  if (cached) {
    *pMatch = c->aCachedRange[gi];
  } else if (!PYCandSearch_Pte_Fits(r, gi, id, pMatch)) {
    return false;
  } else if (r->bWholeSpelling && pMatch->nPartialCount) {
    /* The last syllable too: keys that spell "de" whole ask for de's
    ** characters before deng's. */
    pMatch->nFlags |= PY_MATCH_RANGE_INNER_PARTIAL;
  }
  if (!PYCandSearch_Pte_StillFits(r, gi, id, pMatch)) {
    g->nFlags &= (u8)~PY_GROUP_CACHED;
    return false;
  }
  if (cached) {
    *pScore = c->aHeadScore[gi];
    return true;
  }
  *pScore = PYCandSearch_Pte_Score(r, id, pMatch);
  if (r->bCache) {
    c->aCachedRange[gi] = *pMatch;
    c->aHeadScore[gi] = *pScore;
    c->aHeadId[gi] = id;
    g->nFlags |= PY_GROUP_CACHED;
  }
  return true;
}

/* ---- Phrase codes ---- */

void PYCandSearch_Pte_AssignCodes(_PY_CAND_SEARCH_CONTEXT *c) {
  memset(c->aCodes, 0, sizeof c->aCodes);
  u32 used = 0, n = 0;
  for (u8 slot = 0; slot < c->nListCount && n < PY_SEARCH_CODE_DICTS && used < PY_SEARCH_CODE_BYTES; slot++) {
    PY_SEARCH_KIND kind = PYCandSearch_Pte_Kind(c, slot);
    if (kind != PY_SEARCH_KIND_BASE && kind != PY_SEARCH_KIND_FREQ) continue;
    const _PY_DICT_STATE *s = PYCandSearch_Pte_State(c, slot);
    _PY_DICT_VIEW v;
    if (!s || !PYDict_GetView(s, &v) || !v.pGroupStart || !v.pGroupIds) continue;
    u32 first = v.pGroupStart[1], end = v.pGroupStart[PY_SEARCH_SHORT_GROUPS];
    if (end <= first) continue;
    _PY_SEARCH_CODES *e = &c->aCodes[n++];
    e->pState = s;
    e->nFirst = first;
    e->nCount = end - first < PY_SEARCH_CODE_BYTES - used ? end - first : PY_SEARCH_CODE_BYTES - used;
    e->nOffset = used;
    used += e->nCount;
  }
}

/* Syllables by lead letter, from the Pinyin table the lattice uses. */
static void PYCandSearch_Pte_LeadTables(_PY_CAND_SEARCH_CONTEXT *c) {
  const _PY_PINYIN *p = c->pSplit->pPinyin;
  memset(c->aLeadCount, 0, sizeof c->aLeadCount);
  memset(c->aSyllableLead, 0, sizeof c->aSyllableLead);
  memset(c->aSyllableRank, PY_SEARCH_CODE_NONE, sizeof c->aSyllableRank);
  u32 total = PYPinyin_GetPinyinTotal(p);
  for (u32 id = 0; id < total && id < PY_PINYIN_ID_CAPACITY; id++) {
    u8 lead = PYPinyin_GetLeadChar(p, (u16)id);
    if (lead < 'a' || lead > 'z') continue;
    u32 v = (u32)(lead - 'a' + 1);
    if (c->aLeadCount[v] >= PY_SEARCH_LEAD_RANKS) continue;
    c->aSyllableLead[id] = (u8)v;
    c->aSyllableRank[id] = c->aLeadCount[v];
    c->aLeadSyllable[v][c->aLeadCount[v]++] = (u16)id;
  }
  c->nLeadTablesReady = 1;
}

static void PYCandSearch_Pte_FillCodes(const _PY_PTE_DICT_RUN *r, const u32 *ids, u32 count, u32 lead,
                                       u8 *codes, _PY_SEARCH_GROUP_SUMMARY *sum);

/* The codes of a short group's phrases (ids, count of them), filled on first
** use; null when the group is not kept. *pLead: the group's last lead;
** *pSummary: what the group holds. */
static const u8 *PYCandSearch_Pte_GroupCodes(const _PY_PTE_DICT_RUN *r, u16 group, const u32 *ids, u32 count,
                                             u32 *pLead, const _PY_SEARCH_GROUP_SUMMARY **pSummary) {
  _PY_CAND_SEARCH_CONTEXT *c = r->c;
  if (group == 0 || group >= PY_SEARCH_SHORT_GROUPS || !r->stView.pGroupIds || count == 0) return nullptr;
  _PY_SEARCH_CODES *e = nullptr;
  for (u32 i = 0; i < PY_SEARCH_CODE_DICTS && c->aCodes[i].pState; i++) {
    if (c->aCodes[i].pState == r->s) e = &c->aCodes[i];
  }
  if (!e) return nullptr;
  u64 pos = (u64)(ids - r->stView.pGroupIds);
  if (ids < r->stView.pGroupIds || pos < e->nFirst || pos + count > (u64)e->nFirst + e->nCount) return nullptr;
  u8 *codes = c->aCode + e->nOffset + (pos - e->nFirst);
  u32 lead = (group - 1u) % 26u + 1u;
  *pLead = lead;
  _PY_SEARCH_GROUP_SUMMARY *sum = &e->aGroup[group];
  *pSummary = sum;
  if (!sum->bFilled) PYCandSearch_Pte_FillCodes(r, ids, count, lead, codes, sum);
  return codes;
}

/* Makes the codes of a group's phrases and its summary, once. */
__attribute__((noinline)) static void PYCandSearch_Pte_FillCodes(const _PY_PTE_DICT_RUN *r, const u32 *ids,
                                                                 u32 count, u32 lead, u8 *codes,
                                                                 _PY_SEARCH_GROUP_SUMMARY *sum) {
  _PY_CAND_SEARCH_CONTEXT *c = r->c;
  if (!c->nLeadTablesReady) PYCandSearch_Pte_LeadTables(c);
  memset(sum, 0, sizeof *sum);
  for (u32 at = 0; at < count; at++) {
    /* PYDict_ViewData and the flags' position from one class record. */
    u32 id = ids[at], length = PY_PHRASE_LEN(id), index = PY_PHRASE_INDEX(id);
    const _PY_DICT_VIEW *v = &r->stView;
    const _PY_DICT_CLASS *cls =
        v->pClass && length >= 1 && length <= v->nClassCount ? &v->pClass[length - 1] : nullptr;
    bool stored = cls && v->pText && index < cls->nCapacity;
    const u16 *data = stored ? v->pText + cls->nDataOffset + (u64)index * length : nullptr;
    u16 last = data ? PYSplit_GetReading(c->pSplit, data[length - 1]) : (u16)PY_READING_NONE;
    bool han = last != PY_READING_NONE && !(last & PY_READING_LETTER);
    codes[at] = han && c->aSyllableLead[last] == lead ? c->aSyllableRank[last] : (u8)PY_SEARCH_CODE_NONE;
    if (data) {
      u32 flags =
          v->pFlags ? v->pFlags[cls->nFirstPos + index] : PYCandSearch_Pte_PhraseFlags(r->s, id, data);
      if (flags & PY_PHRASE_FLAG_ALPHA) sum->bAlpha = 1;
    }
    if (codes[at] == PY_SEARCH_CODE_NONE || length == 0 || length > 64) {
      sum->bOther = 1;
      /* Lengths beyond the flags are always refused. */
      if (length >= 1 && length <= 64) sum->nOtherLengths |= (u64)1 << (length - 1);
    } else {
      sum->nLengths |= (u64)1 << (length - 1);
      sum->aCodes[codes[at] / 64] |= (u64)1 << (codes[at] % 64);
    }
  }
  sum->bFilled = 1;
}

/* The running search's masks of lead letter `lead`: which of its
** syllables can end at the end node, and how. */
__attribute__((noinline)) static void PYCandSearch_Pte_MakeLeadMasks(const _PY_PTE_DICT_RUN *r, u32 lead) {
  _PY_CAND_SEARCH_CONTEXT *c = r->c;
  memset(c->aLeadUsable[lead], 0, sizeof c->aLeadUsable[lead]);
  memset(c->aLeadSolid[lead], 0, sizeof c->aLeadSolid[lead]);
  memset(c->aLeadWhole[lead], 0, sizeof c->aLeadWhole[lead]);
  memset(c->aLeadPartial[lead], 0, sizeof c->aLeadPartial[lead]);
  /* Codes a scan passes over without a look: syllables that cannot end
  ** here, and ranks no syllable has. Other codes (letters among them) are
  ** looked at by every stream. */
  u32 count = c->aLeadCount[lead];
  u8 *scan = c->aLeadScan[lead];
  memset(scan + count, 0, PY_SEARCH_CODE_NONE - count);
  scan[PY_SEARCH_CODE_NONE] =
      PY_SCAN_USABLE | PY_SCAN_WHOLE | PY_SCAN_PARTIAL | PY_SCAN_USABLE_SOLID | PY_SCAN_WHOLE_SOLID;
  for (u32 k = 0; k < count; k++) {
    u16 f = r->pEndLinks ? r->pEndLinks[c->aLeadSyllable[lead][k]].nMatchFlags : 0;
    u64 bit = (u64)1 << (k % 64);
    if (f & PY_MATCH_USABLE) c->aLeadUsable[lead][k / 64] |= bit;
    if (f & (PY_MATCH_USABLE & ~PY_MATCH_PATH_INITIAL)) c->aLeadSolid[lead][k / 64] |= bit;
    /* A last character is partial only through the partial path; with no
    ** other way to end here every match of it is partial. */
    bool whole = (f & PY_MATCH_USABLE & ~PY_MATCH_PATH_PARTIAL) != 0, partial = (f & PY_MATCH_PATH_PARTIAL) != 0;
    if (whole) c->aLeadWhole[lead][k / 64] |= bit;
    if (partial) c->aLeadPartial[lead][k / 64] |= bit;
    bool solid = (f & (PY_MATCH_USABLE & ~PY_MATCH_PATH_INITIAL)) != 0;
    scan[k] = (u8)((f & PY_MATCH_USABLE ? PY_SCAN_USABLE : 0) | (whole ? PY_SCAN_WHOLE : 0) |
                   (partial ? PY_SCAN_PARTIAL : 0) | (solid ? PY_SCAN_USABLE_SOLID : 0) |
                   (whole && solid ? PY_SCAN_WHOLE_SOLID : 0));
  }
  c->nLeadMaskReady |= 1u << lead;
}

/* The masks of a letter, made on first use: the test alone is inlined,
** as scans ask for them at every phrase. */
static inline void PYCandSearch_Pte_LeadMasks(const _PY_PTE_DICT_RUN *r, u32 lead) {
  if (!(r->c->nLeadMaskReady & (1u << lead))) PYCandSearch_Pte_MakeLeadMasks(r, lead);
}

/* Whether the syllable of code `code` under lead letter `lead`, one that
** can end at the end node, does so as more than an initial; the masks are
** made. */
static inline bool PYCandSearch_Pte_CodeSolid(const _PY_CAND_SEARCH_CONTEXT *c, u32 lead, u8 code) {
  return (c->aLeadSolid[lead][code / 64] >> (code % 64)) & 1;
}

/* Whether no phrase of a filled group can fit any more: each would be
** refused by the same tests the scan makes one phrase at a time. */
static bool PYCandSearch_Pte_GroupSpent(const _PY_PTE_DICT_RUN *r, u32 gi, u32 lead,
                                        const _PY_SEARCH_GROUP_SUMMARY *sum) {
  const _PY_CAND_SEARCH_CONTEXT *c = r->c;
  /* Groups reached only through letter keys take phrases with letters. */
  if ((c->aGroup[gi].nFlags & PY_GROUP_LETTER) && !sum->bAlpha) return true;
  /* Every length it holds is full: each phrase would stop at its length,
  ** coded or not. */
  if (((sum->nLengths | sum->nOtherLengths) & ~c->nLengthFullMask) == 0) return true;
  if (sum->bOther) return false;
  PYCandSearch_Pte_LeadMasks(r, lead);
  /* A stream of whole readings takes no phrase whose last character can
  ** only be partial here; one of partial readings no single character
  ** that cannot be (longer phrases may have a partial one inside). */
  const u64 *mask = c->aLeadUsable[lead];
  u8 stream = c->aGroupStream[gi];
  if (stream == PY_GROUP_STREAM_WHOLE) mask = c->aLeadWhole[lead];
  if (stream == PY_GROUP_STREAM_PARTIAL && (sum->nLengths & ~c->nLengthFullMask) == 1) mask = c->aLeadPartial[lead];
  u64 usable = 0, solid = 0;
  for (u32 w = 0; w < PY_SEARCH_LEAD_RANKS / 64; w++) {
    usable |= sum->aCodes[w] & mask[w];
    solid |= sum->aCodes[w] & c->aLeadSolid[lead][w];
  }
  if (!usable) return true;
  /* Spent shares of initials count for every length the group holds. */
  u32 longest = 64 - (u32)__builtin_clzll(sum->nLengths);
  return !solid && PYCandSearch_Pte_InitialsSpent(r, gi, 1) && PYCandSearch_Pte_InitialsSpent(r, gi, longest);
}

/* The begins (slots of a link) a reverse match may take from it, as the
** match's alternatives allow them: a full match on a best path, or off it
** after a corrected or self-standing node; an initial or partial match on
** a best path; a usable corrected match not before the match begin. */
static u32 PYCandSearch_Pte_Slots(const _PY_SPLIT_CONTEXT *sp, const _PY_SPLIT_PINYIN_LINK *l) {
  u16 f = l->nMatchFlags;
  u32 slots = 0;
  u8 bf = l->aBegin[PY_SPLIT_SLOT_FULL];
  if ((f & PY_MATCH_PATH_FULL) ||
      ((f & PY_MATCH_FULL) && bf != PY_SPLIT_NODE_NONE && bf < sp->nNodeCount && bf + 1u > sp->nMatchBegin &&
       (sp->pNode[bf].nNodeType & (PY_SPLIT_TYPE_CORRECTED | PY_SPLIT_TYPE_SELF))))
    slots |= 1u << PY_SPLIT_SLOT_FULL;
  if (f & PY_MATCH_PATH_INITIAL) slots |= 1u << PY_SPLIT_SLOT_INITIAL;
  if (f & PY_MATCH_PATH_PARTIAL) slots |= 1u << PY_SPLIT_SLOT_PARTIAL;
  u8 bc = l->aBegin[PY_SPLIT_SLOT_CORRECTED];
  if ((f & PY_MATCH_CORRECTED_USABLE) && (bc == PY_SPLIT_NODE_NONE ? sp->nMatchBegin == 0 : bc + 1u >= sp->nMatchBegin))
    slots |= 1u << PY_SPLIT_SLOT_CORRECTED;
  return slots;
}

/* The nodes where the character before a last character of syllable
** `last` would have to end: the back skips of the begins of that
** syllable's link at the end node, kept per search. */
static u64 PYCandSearch_Pte_BeforeLast(const _PY_PTE_DICT_RUN *r, u16 last) {
  _PY_CAND_SEARCH_CONTEXT *c = r->c;
  const _PY_SPLIT_CONTEXT *sp = c->pSplit;
  if (!((c->aPrevReady[last / 64] >> (last % 64)) & 1)) {
    u64 nodes = 0;
    const _PY_SPLIT_PINYIN_LINK *l = &r->pEndLinks[last];
    u32 slots = PYCandSearch_Pte_Slots(sp, l);
    for (u32 t = 0; t < 4; t++) {
      u8 b = l->aBegin[t];
      if (!(slots >> t & 1) || b == PY_SPLIT_NODE_NONE || b >= sp->nNodeCount || b + 1u < sp->nConvertedEnd)
        continue;
      u8 n = sp->pNode[b].nBackSkip;
      if (n != PY_SPLIT_NODE_NONE && n >= sp->nConvertedEnd && n < 64) nodes |= (u64)1 << n;
    }
    c->aPrevNodes[last] = nodes;
    c->aPrevReady[last / 64] |= (u64)1 << (last % 64);
  }
  return c->aPrevNodes[last];
}

/* Whether a phrase whose last character (syllable `last`) can end at the
** end node can be matched in reverse at all, its first key at the
** converted end when `anchored`: the reverse walk taken over sets of
** nodes, every alternative of every character at once, so that it keeps
** every node the match could reach. A letter, met before the walk ends,
** is left to the match. */
static bool PYCandSearch_Pte_MayMatch(const _PY_PTE_DICT_RUN *r, const u16 *data, u32 length, u16 last,
                                      bool anchored) {
  const _PY_SPLIT_CONTEXT *sp = r->c->pSplit;
  u8 ce = sp->nConvertedEnd;
  if (last >= PY_PINYIN_ID_CAPACITY) return true;
  /* One character: one of its begins at the converted end. */
  if (length == 1) {
    if (!anchored) return true;
    const _PY_SPLIT_PINYIN_LINK *l = &r->pEndLinks[last];
    u32 slots = PYCandSearch_Pte_Slots(sp, l);
    for (u32 t = 0; t < 4; t++) {
      u8 b = l->aBegin[t];
      if ((slots >> t & 1) && (b == PY_SPLIT_NODE_NONE ? ce == 0 : b + 1u == ce)) return true;
    }
    return false;
  }
  u64 ends = PYCandSearch_Pte_BeforeLast(r, last);
  for (u32 k = length - 1; k-- > 0;) {
    if (!ends) return false;
    u16 reading = PYSplit_GetReading(sp, data[k]);
    if (reading == PY_READING_NONE) return false;
    if (reading & PY_READING_LETTER) return true;
    u64 next = 0;
    for (u64 m = ends; m; m &= m - 1) {
      u32 n = (u32)__builtin_ctzll(m);
      const _PY_SPLIT_PINYIN_LINK *l = &sp->pNode[n].aLink[reading];
      if (!(l->nMatchFlags & PY_MATCH_USABLE)) continue;
      u32 slots = PYCandSearch_Pte_Slots(sp, l);
      for (u32 t = 0; t < 4; t++) {
        if (!(slots >> t & 1)) continue;
        u8 b = l->aBegin[t];
        if (k == 0) {
          /* The first character: a begin that is allowed, at the converted
          ** end when anchored. */
          bool ok = b == PY_SPLIT_NODE_NONE ? ce == 0 : (b < n && b + 1u >= ce && (!anchored || b + 1u == ce));
          if (ok) return true;
          continue;
        }
        if (b == PY_SPLIT_NODE_NONE || b >= n || b + 1u < ce) continue;
        u8 nb = sp->pNode[b].nBackSkip;
        if (nb != PY_SPLIT_NODE_NONE && nb >= ce && nb < 64) next |= (u64)1 << nb;
      }
    }
    if (k == 0) return false;
    ends = next;
  }
  return true;
}

/* Whether the phrase must begin at the converted end. */
static inline bool PYCandSearch_Pte_Anchored(const _PY_PTE_DICT_RUN *r) {
  return r->eKind == PY_SEARCH_KIND_USER || r->nMode != PY_SEARCH_MODE_GRAPH;
}

/* Cheap reasons why a phrase that is not the cached head cannot fit, each
** one Fits would find too: a full length, no text, or a last character that
** cannot end at the end node. Most phrases of a scan stop here. */
static inline bool PYCandSearch_Pte_Rejects(const _PY_PTE_DICT_RUN *r, u32 gi, u32 id) {
  const _PY_CAND_SEARCH_CONTEXT *c = r->c;
  u32 length = PY_PHRASE_LEN(id);
  if (PYCandSearch_Pte_LengthFull(c, length)) return true;
  if (c->aGroup[gi].nFlags & PY_GROUP_SJ) return false;
  const u16 *data = PYDict_ViewData(&r->stView, id);
  if (!data) return true;
  u16 last = PYSplit_GetReading(c->pSplit, data[length - 1]);
  if (!PYSplit_ReverseMayEnd(r->pEndLinks, last)) return true;
  if (!(last & PY_READING_LETTER) &&
      !PYCandSearch_Pte_MayMatch(r, data, length, last, PYCandSearch_Pte_Anchored(r)))
    return true;
  /* A group that gave the graph its share of phrases with initials takes
  ** none more, and a last character that can only be an initial here
  ** makes one. */
  return PYCandSearch_Pte_InitialsSpent(r, gi, length) && !(last & PY_READING_LETTER) &&
         !(r->pEndLinks[last].nMatchFlags & (PY_MATCH_USABLE & ~PY_MATCH_PATH_INITIAL));
}

/* The first position from at on whose code the scan stops at (its scan
** bits meet look), or count. Kept out of line: inside the head search the
** loop lost its registers and took a dozen instructions a code. */
__attribute__((noinline)) static u32 PYCandSearch_Pte_SkipCodes(const u8 *codes, u32 at, u32 count,
                                                                const u8 *scan, u8 look) {
  const u8 *p = codes + at, *end = codes + count;
  while (p < end && !(scan[*p] & look)) p++;
  return (u32)(p - codes);
}

/* Finds the head of group gi from its cursor; false when the group has no
** phrase left that fits. */
static bool PYCandSearch_Pte_Head(_PY_PTE_DICT_RUN *r, u32 gi, u32 *pId, _PY_MATCH_RANGE *pMatch, u32 *pScore) {
  _PY_CAND_SEARCH_CONTEXT *c = r->c;
  _PY_SEARCH_GROUP *g = &c->aGroup[gi];
  _PY_SEARCH_CURSOR *cur = PYCandSearch_Pte_Cursor(c, r->nMode, r->nEndNode, gi);
  /* The cursor rests on the cached head, if any; every phrase after it is
  ** new to this search. */
  bool cached = (g->nFlags & PY_GROUP_CACHED) && r->bCache;
  if (r->eKind == PY_SEARCH_KIND_USER) {
    u32 head = PYDict_GetUserGroupHead(r->s, g->nGroupId);
    if (cur->nNode == PY_SEARCH_CURSOR_UNSET) PYDict_ListBegin(cur, head);
    for (u32 k = cur->nNode; k != PY_DICT_NODE_NONE && k < r->nNodeCapacity;
         k = PYDict_ListNext(r->pNodes, r->nNodeCapacity, head, cur)) {
      u32 id = r->pNodes[k].nPhraseId;
      if (id == 0) continue; /* a free node left in a list */
      if (!cached && PYCandSearch_Pte_Rejects(r, gi, id)) continue;
      cached = false;
      if (!PYCandSearch_Pte_Accept(r, gi, id, pMatch, pScore)) continue;
      *pId = id;
      return true;
    }
    cur->nNode = PY_DICT_NODE_NONE;
    return false;
  }
  const u32 *ids;
  u32 count;
  if (!PYDict_ViewGroup(&r->stView, g->nGroupId, &ids, &count) &&
      !PYDict_GetGroupPhrases(r->s, g->nGroupId, &ids, &count))
    return false;
  if (cur->nNode == PY_SEARCH_CURSOR_UNSET) cur->nNode = 0;
  u32 lead = 0;
  const _PY_SEARCH_GROUP_SUMMARY *sum = nullptr;
  const u8 *codes =
      (g->nFlags & PY_GROUP_SJ) ? nullptr : PYCandSearch_Pte_GroupCodes(r, g->nGroupId, ids, count, &lead, &sum);
  if (codes && !cached && PYCandSearch_Pte_GroupSpent(r, gi, lead, sum)) {
    cur->nNode = count;
    return false;
  }
  const u8 *scan = nullptr;
  if (codes) {
    PYCandSearch_Pte_LeadMasks(r, lead);
    scan = r->c->aLeadScan[lead];
  }
  u8 stream = c->aGroupStream[gi];
  u8 look = stream == PY_GROUP_STREAM_WHOLE ? (u8)PY_SCAN_WHOLE : (u8)PY_SCAN_USABLE;
  /* A base group that gave the graph its share of initials takes no phrase
  ** of any length whose last syllable is only an initial here: the scan
  ** passes over those too. */
  if (codes && r->eKind == PY_SEARCH_KIND_BASE && PYCandSearch_Pte_InitialsSpent(r, gi, 1))
    look = stream == PY_GROUP_STREAM_WHOLE ? (u8)PY_SCAN_WHOLE_SOLID : (u8)PY_SCAN_USABLE_SOLID;
  for (u32 at = cur->nNode; at < count; at++, cur->nNode = at) {
    /* Phrases whose last syllable cannot end here (as its stream needs)
    ** go by a byte each. */
    if (scan && !cached) {
      if (!(scan[codes[at]] & look)) at = PYCandSearch_Pte_SkipCodes(codes, at + 1, count, scan, look);
      if (at >= count) break;
    }
    u32 id = ids[at];
    if (!cached) {
      if (codes && codes[at] != PY_SEARCH_CODE_NONE) {
        /* Rejects, read off the code. */
        u32 length = PY_PHRASE_LEN(id);
        if (PYCandSearch_Pte_LengthFull(r->c, length)) continue;
        if (stream == PY_GROUP_STREAM_PARTIAL && length == 1 && !(scan[codes[at]] & PY_SCAN_PARTIAL)) continue;
        /* The scan let only codes that can end here through (usable,
        ** or whole, which is usable too). */
        if (!PYCandSearch_Pte_CodeSolid(r->c, lead, codes[at]) &&
            PYCandSearch_Pte_InitialsSpent(r, gi, length))
          continue;
        const u16 *data = length >= 2 || PYCandSearch_Pte_Anchored(r) ? PYDict_ViewData(&r->stView, id) : nullptr;
        if (data && !PYCandSearch_Pte_MayMatch(r, data, length, r->c->aLeadSyllable[lead][codes[at]],
                                               PYCandSearch_Pte_Anchored(r)))
          continue;
      } else if (PYCandSearch_Pte_Rejects(r, gi, id)) {
        continue;
      }
    }
    cached = false;
    if (!PYCandSearch_Pte_Accept(r, gi, id, pMatch, pScore)) continue;
    cur->nNode = at;
    *pId = id;
    return true;
  }
  cur->nNode = count;
  return false;
}

/* Moves the winner's cursor past the phrase it delivered. */
static void PYCandSearch_Pte_Advance(_PY_PTE_DICT_RUN *r, u32 gi) {
  _PY_CAND_SEARCH_CONTEXT *c = r->c;
  _PY_SEARCH_CURSOR *cur = PYCandSearch_Pte_Cursor(c, r->nMode, r->nEndNode, gi);
  c->aGroup[gi].nFlags &= (u8)~PY_GROUP_CACHED;
  if (r->eKind == PY_SEARCH_KIND_USER) {
    PYDict_ListNext(r->pNodes, r->nNodeCapacity, PYDict_GetUserGroupHead(r->s, c->aGroup[gi].nGroupId), cur);
  } else {
    cur->nNode++;
  }
}

/* ---- One dictionary ---- */

/* The merge shared by the three dictionary searches. */
/* What a dictionary search reads of its dictionary, taken once for the
** phrases it delivers one at a time; false when it has none to give. */
static bool PYCandSearch_Pte_BeginRun(_PY_CAND_SEARCH_CONTEXT *c, u32 mode, u8 endNode, u8 slot,
                                      PY_SEARCH_KIND kind, _PY_PTE_DICT_RUN *pRun) {
  _PY_PTE_DICT_RUN &r = *pRun;
  memset(&r, 0, offsetof(_PY_PTE_DICT_RUN, aLive));
  r.c = c;
  r.s = PYCandSearch_Pte_State(c, slot);
  r.eKind = kind;
  r.nMode = mode;
  r.nEndNode = endNode;
  r.nSlot = slot;
  r.bCache = PYCandSearch_Pte_Caches(c, mode, endNode);
  r.bShuangpin = PYCandSearch_Pte_Shuangpin(c);
  r.bWholeSpelling = c->nWholeSpelling != 0;
  if (!r.s) return false;
  PYDict_GetView(r.s, &r.stView);
  r.pEndLinks = PYSplit_GetEndLinks(c->pSplit, endNode);
  /* The blocks the kind is read through; a state of another kind has none
  ** of them and is an empty dictionary here. */
  if (kind == PY_SEARCH_KIND_USER) {
    r.pNodes = PYDict_GetUserGroupNodes(r.s, &r.nNodeCapacity);
    if (!r.pNodes || !PYDict_HasBlock(r.s, PY_BLOCK_USER_GROUP_HEAD) || !PYDict_HasBlock(r.s, PY_BLOCK_WEIGHT))
      return false;
  } else {
    u32 valueBlock = kind == PY_SEARCH_KIND_BASE ? PY_BLOCK_COST : PY_BLOCK_FREQUENCY;
    if (!PYDict_HasBlock(r.s, PY_BLOCK_GROUP_START) || !PYDict_HasBlock(r.s, valueBlock)) return false;
  }
  for (u32 gi = 0; gi < c->nGroupCount; gi++) {
    const _PY_SEARCH_GROUP *g = &c->aGroup[gi];
    if (g->nFlags & PY_GROUP_CLOSED) continue;
    if (!(g->nFlags & (PY_GROUP_BACK | PY_GROUP_SJ))) continue;
    /* The graph takes other dictionaries only where the base gave nothing. */
    if (mode == PY_SEARCH_MODE_GRAPH && kind != PY_SEARCH_KIND_BASE && g->nGraphCount) continue;
    if (c->aGroupDone[gi]) continue;
    r.aLive[r.nLive++] = (u16)gi;
  }
  return true;
}

/* The merge shared by the three dictionary searches, over a begun run:
** the next phrase delivered, or the end of the dictionary or the search. */
static u32 PYCandSearch_Pte_Merge(_PY_PTE_DICT_RUN *pRun, PY_SEARCH_CALLBACK cb, void *cbc) {
  _PY_PTE_DICT_RUN &r = *pRun;
  _PY_CAND_SEARCH_CONTEXT *c = r.c;
  u32 mode = r.nMode;
  u8 endNode = r.nEndNode, slot = r.nSlot;
  PY_SEARCH_KIND kind = r.eKind;
  if (!cb) return PY_SEARCH_DICT_DONE;
  if (kind == PY_SEARCH_KIND_USER && !c->nUserCursorsReady) {
    for (u32 i = 0; i < c->nGroupCount; i++)
      PYDict_ListBegin(&c->aGroupCursor[i], PYDict_GetUserGroupHead(r.s, c->aGroup[i].nGroupId));
    c->nUserCursorsReady = 1;
  }

  for (;;) {
    u32 best = PY_SEARCH_GROUP_MAX, bestId = 0, bestScore = 0;
    _PY_MATCH_RANGE bestMatch = {};
    u32 kept = 0;
    for (u32 li = 0; li < r.nLive; li++) {
      u32 gi = r.aLive[li];
      const _PY_SEARCH_GROUP *g = &c->aGroup[gi];
      /* A group without a head keeps none for the rest of this pass: its
      ** cursor only moves on and what it refuses stays refused. A closed
      ** one stays closed. */
      if ((g->nFlags & PY_GROUP_CLOSED) || c->aGroupDone[gi]) continue;
      r.aLive[kept++] = (u16)gi;
      u32 id, score;
      _PY_MATCH_RANGE m;
      /* A cached head that still fits is read back without a walk. */
      if ((g->nFlags & PY_GROUP_CACHED) && r.bCache &&
          PYCandSearch_Pte_StillFits(&r, gi, c->aHeadId[gi], &c->aCachedRange[gi])) {
        id = c->aHeadId[gi];
        score = c->aHeadScore[gi];
        m = c->aCachedRange[gi];
      } else if (!PYCandSearch_Pte_Head(&r, gi, &id, &m, &score)) {
        c->aGroupDone[gi] = 1;
        kept--;
        continue;
      }
      bool better = best == PY_SEARCH_GROUP_MAX ||
                    (kind == PY_SEARCH_KIND_BASE ? score < bestScore : score > bestScore);
      if (better) {
        best = gi;
        bestId = id;
        bestScore = score;
        bestMatch = m;
      }
    }
    r.nLive = (u16)kept;
    if (best == PY_SEARCH_GROUP_MAX) return PY_SEARCH_DICT_DONE;
    PYCandSearch_Pte_Advance(&r, best);
    u32 length = PY_PHRASE_LEN(bestId);
    if (kind != PY_SEARCH_KIND_USER &&
        PYCandSearch_Pte_IsDeletedText(c, PYDict_GetPhraseData(r.s, bestId), (u8)length))
      continue;
    _PY_PHRASE_REF ref = {bestId, slot};
    _PY_SEARCH_FOUND found = {&ref, &bestMatch};
    u32 code = cb(cbc, endNode, &found);
    _PY_SEARCH_GROUP *g = &c->aGroup[best];
    switch (code) {
      case PY_SEARCH_ACCEPT:
        if (mode == PY_SEARCH_MODE_GRAPH) {
          if (kind == PY_SEARCH_KIND_BASE && g->nGraphCount < 255) g->nGraphCount++;
          if (bestMatch.nInitialCount && c->aGraphInitialCount[best] < 255) c->aGraphInitialCount[best]++;
        }
        return PY_SEARCH_DICT_ONE;
      case PY_SEARCH_LENGTH_FULL:
        if (length >= 4) {
          for (u32 n = 4; n <= PY_SEARCH_LENGTH_MAX; n++) c->aLengthFull[n - 1] = 1;
          c->nLengthFullMask |= ~(u64)0 << 3;
        } else if (length >= 1) {
          c->aLengthFull[length - 1] = 1;
          c->nLengthFullMask |= (u64)1 << (length - 1);
        }
        break;
      case PY_SEARCH_STOP_DICT:
        return PY_SEARCH_DICT_DONE;
      case PY_SEARCH_STOP:
        return PY_SEARCH_DICT_STOP;
      case PY_SEARCH_QUOTA_A:
        c->nQuotaA = 1;
        if ((g->nFlags & PY_GROUP_UNRESTRICTED) && !(g->nFlags & PY_GROUP_NO_CORRECTED))
          g->nFlags |= PY_GROUP_CLOSED;
        break;
      case PY_SEARCH_QUOTA_B:
        c->nQuotaB = 1;
        if ((g->nFlags & PY_GROUP_NO_CORRECTED) && !(g->nFlags & PY_GROUP_UNRESTRICTED))
          g->nFlags |= PY_GROUP_CLOSED;
        break;
      case PY_SEARCH_QUOTA_P:
        /* A group that keeps every reading still has whole ones to give. */
        if (c->aGroupStream[best] == PY_GROUP_STREAM_PARTIAL) g->nFlags |= PY_GROUP_CLOSED;
        break;
      default:
        break;
    }
  }
}

/* One dictionary search from scratch. */
static u32 PYCandSearch_Pte_SearchDict(_PY_CAND_SEARCH_CONTEXT *c, u32 mode, u8 endNode, u8 slot,
                                       PY_SEARCH_KIND kind, PY_SEARCH_CALLBACK cb, void *cbc) {
  _PY_PTE_DICT_RUN r;
  if (!PYCandSearch_Pte_BeginRun(c, mode, endNode, slot, kind, &r)) return PY_SEARCH_DICT_DONE;
  return PYCandSearch_Pte_Merge(&r, cb, cbc);
}

u32 PYCandSearch_SearchPyDict(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u8 endNode, u8 slot,
                              PY_SEARCH_CALLBACK pfnCallback, void *pCallbackContext) {
  if (!pCtx || !pCtx->pSplit) return PY_SEARCH_DICT_DONE;
  return PYCandSearch_Pte_SearchDict(pCtx, mode, endNode, slot, PY_SEARCH_KIND_BASE, pfnCallback,
                                     pCallbackContext);
}

u32 PYCandSearch_SearchPyCatDict(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u8 endNode, u8 slot,
                                 PY_SEARCH_CALLBACK pfnCallback, void *pCallbackContext) {
  if (!pCtx || !pCtx->pSplit) return PY_SEARCH_DICT_DONE;
  return PYCandSearch_Pte_SearchDict(pCtx, mode, endNode, slot, PY_SEARCH_KIND_FREQ, pfnCallback,
                                     pCallbackContext);
}

u32 PYCandSearch_SearchPyUserDict(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u8 endNode, u8 slot,
                                  PY_SEARCH_CALLBACK pfnCallback, void *pCallbackContext) {
  if (!pCtx || !pCtx->pSplit) return PY_SEARCH_DICT_DONE;
  return PYCandSearch_Pte_SearchDict(pCtx, mode, endNode, slot, PY_SEARCH_KIND_USER, pfnCallback,
                                     pCallbackContext);
}

/* ---- The driver ---- */

u16 PYCandSearch_Search(_PY_CAND_SEARCH_CONTEXT *pCtx, u32 mode, u16 count, u8 endNode, u32 key,
                        PY_SEARCH_CALLBACK pfnCallback, void *pCallbackContext) {
  _PY_CAND_SEARCH_CONTEXT *c = pCtx;
  if (!c || !c->pSplit || !c->pList || !pfnCallback || mode > PY_SEARCH_MODE_GRAPH || count == 0) return 0;
  /* Resume the run or start afresh. */
  bool resume = c->nGroupListBuilt && c->nRunMode == mode && c->nRunEndNode == endNode && c->nRunKey == key;
  if (!resume) {
    PYCandSearch_ResetSearch(c);
    c->nGroupListBuilt = 0;
    c->nRunMode = (u8)mode;
    c->nRunEndNode = endNode;
    c->nRunKey = key;
    /* Once per search: the lattice does not change while it runs. The
    ** graph weighs inner partial syllables itself. */
    bool quanpin = PYSplit_IsQuanpinPath(c->pSplit, endNode) != 0;
    c->nWholeSpelling = mode == PY_SEARCH_MODE_CAND && quanpin;
    c->nInnerSweep = 0;
    u16 n = PYCandSearch_Pte_GroupIdList(c, mode, endNode, c->aGroup, 0, PY_GROUP_BACK, quanpin);
    memset(c->aGroupStream, PY_GROUP_STREAM_ALL, n);
    /* Single-character cursors are kept per group id, so word searches
    ** keep their groups whole. The graph needs the split as much as the
    ** candidates: its quotas take phrases in the order delivered, and a
    ** frequent partial reading at a group's head (xiang for "xian") would
    ** hold back every whole reading behind it until the quota is spent. */
    if (mode != PY_SEARCH_MODE_WORD) n = PYCandSearch_Pte_SplitPartial(c, 0, n);
    bool sj = !PYCandSearch_Pte_Shuangpin(c) || (c->pOption && c->pOption->nSuperJianpin);
    if (mode == PY_SEARCH_MODE_CAND && endNode > c->pSplit->nConvertedEnd && sj) {
      u16 back = n;
      n = PYCandSearch_Pte_GroupIdList(c, mode, endNode, c->aGroup, n, PY_GROUP_SJ, quanpin);
      memset(c->aGroupStream + back, PY_GROUP_STREAM_ALL, (size_t)(n - back));
    }
    c->nGroupCount = n;
    PYCandSearch_ResetPyGroupRecord(c);
    PYCandSearch_Pte_NewMemo(c);
    memset(c->aGraphInitialCount, 0, n * sizeof c->aGraphInitialCount[0]);
    if (n == 0) return 0;
    c->nGroupListBuilt = 1;
  }
  /* The cursor of this run. */
  u16 index;
  u8 *cursor = mode == PY_SEARCH_MODE_WORD && PYCandSearch_IsWordNode(c, endNode, &index)
                   ? &c->aWordNodeCursor[index]
                   : &c->nDictCursor;
  u8 total = mode == PY_SEARCH_MODE_GRAPH ? c->nSeqCount : c->nListCount;
  u16 delivered = 0;
  /* The run of the dictionary at the cursor serves every phrase it
  ** delivers, one a call: the lists do not change while this search runs. */
  _PY_PTE_DICT_RUN run;
  u8 runSlot = PY_SEARCH_SLOT_NONE;
  bool runOpen = false;
  while (*cursor < total) {
    /* Search the dictionary at the cursor. */
    u8 slot = mode == PY_SEARCH_MODE_GRAPH ? c->pSeq[*cursor] : *cursor;
    u32 r = PY_SEARCH_DICT_DONE;
    if (mode == PY_SEARCH_MODE_GRAPH || slot != c->nBaseSlot) {
      PY_SEARCH_KIND kind = PYCandSearch_Pte_Kind(c, slot);
      if (kind == PY_SEARCH_KIND_BASE || kind == PY_SEARCH_KIND_FREQ || kind == PY_SEARCH_KIND_USER) {
        if (slot != runSlot) {
          runOpen = PYCandSearch_Pte_BeginRun(c, mode, endNode, slot, kind, &run);
          runSlot = slot;
        }
        if (runOpen) r = PYCandSearch_Pte_Merge(&run, pfnCallback, pCallbackContext);
      }
    }
    /* Count what it delivered. */
    if (r == PY_SEARCH_DICT_ONE) {
      if (++delivered >= count) return delivered;
      continue;
    }
    if (r == PY_SEARCH_DICT_STOP) return delivered;
    (*cursor)++;
    PYCandSearch_ResetNodeWordRecord(c, endNode);
    PYCandSearch_ResetPyGroupRecord(c);
    runSlot = PY_SEARCH_SLOT_NONE; /* the groups' records are new */
    /* Keys spelt in full: every dictionary's full readings first, then once
    ** more for the readings through a syllable the keys spell whole (yin
    ** for yi in yihang), so a learned one cannot lead them. */
    if (*cursor == total && c->nWholeSpelling && !c->nInnerSweep) {
      c->nInnerSweep = 1;
      *cursor = 0;
    }
  }
  /* How many were delivered. */
  return delivered;
}
