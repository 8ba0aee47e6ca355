/*
** Pinyin method: instance layout, initialisation, the operation table,
** options, schemes, dictionary updates, association and assist codes.
*/
#include <string.h>

#include "KQInstSize.h"
#include "PYMethodInt.h"

/* ---- Layout ---- */

struct _PY_METHOD_LAYOUT {
  // Byte offsets from the start of the instance, in memory order. The distance to the next offset
  // is the room a block has, which Initialize passes on as the size of some blocks.
  u32 nKernel;
  u32 nFixTop;
  u32 nPersonal;
  u32 nU;
  u32 nAsn;
  u32 nV;
  u32 nUrl;
  u32 nList;
  u64 nTotal;
};

/* Offsets of every sub-block; GetInstanceSize and Initialize both read
** them, so they cannot disagree. */
static void PYMethod_Pte_Layout(u32 level, _PY_METHOD_LAYOUT *l) {
  // The sum runs in 64 bits, so a total beyond 32 bits is still visible in nTotal. The u32 offsets
  // can be used only after the caller has checked that total.
  u64 at = KQ_Align8(sizeof(_PY_METHOD));
  l->nKernel = (u32)at;
  at += KQ_Align8(PYKernel_GetInstanceSize(level));
  l->nFixTop = (u32)at;
  at += KQ_Align8(PPKernel_GetInstanceSize());
  l->nPersonal = (u32)at;
  at += KQ_Align8(PPKernel_GetInstanceSize());
  l->nU = (u32)at;
  at += KQ_Align8(MUKernel_GetInstanceSize());
  l->nAsn = (u32)at;
  at += KQ_Align8(ASKernel_GetInstanceSize());
  l->nV = (u32)at;
  at += KQ_Align8(MVKernel_GetInstanceSize());
  l->nUrl = (u32)at;
  at += KQ_Align8(UMKernel_GetInstanceSize());
  l->nList = (u32)at;
  // The candidate list comes last, one record for each candidate the level allows; Initialize
  // stores the same number as nListMax.
  at += KQ_Align8((u64)KQInstSize_GetCandMaxNum(level) * sizeof(_PY_METHOD_CAND_ITEM));
  l->nTotal = at;
}

u32 PYMethod_GetInstanceSize(u32 level) {
  _PY_METHOD_LAYOUT l;
  PYMethod_Pte_Layout(level, &l);
  // A size that does not fit 32 bits is reported as 0.
  return l.nTotal > 0xFFFFFFFFu ? 0 : (u32)l.nTotal;
}

/* The opened personal phrase dictionary of an id, or null. */
static _PP_DICT *PYMethod_Pte_PPDict(_KQ_DICT_REGISTRY *reg, u32 id) {
  _KQ_DICT_ITEM *item = reg ? KQDict_FindDictInfoPtr(reg, id) : nullptr;
  return item ? (_PP_DICT *)item->pState : nullptr;
}

// Builds the method in place: the record first, then each kernel at its layout offset. Any kernel
// that refuses makes the whole call return null, with the memory already partly written.
void *PYMethod_Initialize(void *pMemory, u32 nSize, u32 level, _KQ_DICT_REGISTRY *pRegistry) {
  _PY_METHOD_LAYOUT l;
  PYMethod_Pte_Layout(level, &l);
  // Everything is checked before the first write: the memory must be present, 8-aligned and large
  // enough for the total, and the total must fit 32 bits so that no offset was cut.
  if (!pMemory || ((uintptr_t)pMemory & 7u) || l.nTotal > 0xFFFFFFFFu || nSize < l.nTotal) return nullptr;
  u8 *base = (u8 *)pMemory;
  _PY_METHOD *m = (_PY_METHOD *)base;
  memset(m, 0, sizeof *m);
  m->nLevel = level;
  // The defaults go in before any kernel starts, because the Pinyin kernel is given a pointer to
  // this copy and keeps it. The instance must therefore stay at its address.
  KQOption_SetDefault(&m->stOption);
  m->pKernel = PYKernel_Initialize(base + l.nKernel, l.nFixTop - l.nKernel, level, pRegistry, &m->stOption);
  if (!m->pKernel) return nullptr;
  m->pFixTop = PPKernel_Initialize(base + l.nFixTop, PYMethod_Pte_PPDict(pRegistry, KQ_DICT_ID_FIXTOP));
  m->pPersonal = PPKernel_Initialize(base + l.nPersonal, PYMethod_Pte_PPDict(pRegistry, KQ_DICT_ID_PERSONAL));
  // The u kernel works on the Pinyin data of the Pinyin kernel, so that kernel has to exist by
  // now.
  m->pU = MUKernel_Initialize(base + l.nU, pRegistry, PYKernel_GetPinyinData(m->pKernel));
  m->pAsn = ASKernel_Initialize(base + l.nAsn, l.nV - l.nAsn, 0, pRegistry);
  m->pV = MVKernel_Initialize(base + l.nV, l.nUrl - l.nV);
  m->pUrl = UMKernel_Initialize(base + l.nUrl, pRegistry);
  if (!m->pFixTop || !m->pPersonal || !m->pU || !m->pAsn || !m->pV || !m->pUrl) return nullptr;
  m->pList = (_PY_METHOD_CAND_ITEM *)(base + l.nList);
  m->nListMax = KQInstSize_GetCandMaxNum(level);
  m->pRegistry = pRegistry;
  // The method has a Pinyin handle of its own beside the kernel's; PYMethod_SetScheme keeps the
  // two on the same scheme.
  if (!PYPinyin_Initialize(&m->stPinyin, &G_PY_PINYIN_DATA)) return nullptr;
  PPKernel_SetOption(m->pPersonal, &m->stOption);
  UMKernel_SetOption(m->pUrl, &m->stOption);
  ASKernel_SetOption(m->pAsn, &m->stOption);
  PYKernel_SetOption(m->pKernel, &m->stOption);
  PYMethod_Input_Reset(m);
  m->nAsnLength = 0;
  ASKernel_Reset(m->pAsn);
  m->nContextId = PY_METHOD_CONTEXT_NONE;
  m->nLastLength = 0;
  m->nQueueHead = 0;
  m->nQueueTail = 0;
  return m;
}

// Does nothing: the record and the kernel blocks lie in the memory passed to PYMethod_Initialize,
// which the method did not allocate.
void PYMethod_Terminate(void *) {}

u32 PYMethod_Dump(void *) { return 0; }

// Passes a dictionary change on to the kernels; the second argument is not used.
void PYMethod_UpdateDict(void *pInst, u32) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return;
  PYKernel_UpdateSystemDict(m->pKernel);
  PYKernel_UpdateFixedDict(m->pKernel);
  MUKernel_UpdateDict(m->pU);
  ASKernel_UpdateDict(m->pAsn);
  UMKernel_UpdateDict(m->pUrl);
  // The two phrase kernels were given a dictionary pointer, not the registry, so the pointer is
  // looked up again and may now be null.
  PPKernel_UpdateDict(m->pFixTop, PYMethod_Pte_PPDict(m->pRegistry, KQ_DICT_ID_FIXTOP));
  PPKernel_UpdateDict(m->pPersonal, PYMethod_Pte_PPDict(m->pRegistry, KQ_DICT_ID_PERSONAL));
}

/* ---- Options and schemes ---- */

u32 PYMethod_SetOption(void *pInst, const _KQ_ENGINE_OPTION *pOption) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !pOption) return 0;
  // Read before the store below overwrites it, since the comparison further down needs the old
  // form.
  u32 wasTraditional = m->stOption.nTraditional != 0;
  KQOption_Store(&m->stOption, pOption);
  PYKernel_SetOption(m->pKernel, &m->stOption);
  PPKernel_SetOption(m->pPersonal, pOption);
  UMKernel_SetOption(m->pUrl, &m->stOption);
  ASKernel_SetOption(m->pAsn, &m->stOption);
  /* Only the output form changes the texts already listed. */
  if ((m->stOption.nTraditional != 0) != wasTraditional && m->nKeyCount > 0) {
    // With keys typed, the search runs again before the list is rebuilt, because the listed texts
    // are in the old form.
    PYMethod_Pte_Search(m);
    PYMethod_Pte_Prefetch(m);
  }
  return 1;
}

void PYMethod_GetOption(void *pInst, _KQ_ENGINE_OPTION *pOption) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !pOption) return;
  KQOption_Load(&m->stOption, pOption);
  // Called after the load, so whatever the personal phrase kernel writes stands over the value
  // from the method's copy.
  PPKernel_GetOption(m->pPersonal, pOption);
}

u32 PYMethod_SetScheme(void *pInst, const _PY_KEYMAP_SCHEME *pScheme) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !pScheme) return 0;
  // The kernel decides. Its refusal leaves the method's own handle on the old scheme, so both
  // handles keep reading keys the same way.
  u32 r = PYKernel_SetScheme(m->pKernel, pScheme);
  if (r) PYPinyin_SetScheme(&m->stPinyin, pScheme);
  return r;
}

const _PY_KEYMAP_SCHEME *PYMethod_GetScheme(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  return m ? PYKernel_GetScheme(m->pKernel) : nullptr;
}

/* ---- Association ---- */

u16 PYMethod_Asn_PrepareItems(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  // Switched off, this returns before it touches the association data or the input.
  if (!m || !m->stOption.nAsnAfterCommit) return 0;
  /* With no keys typed every key counts as selected: the context stays. */
  u32 allSelected = m->nFixedEnd >= m->nKeyCount;
  // Three cases. Keys all selected: their ids become the new context. No keys at all: the ids
  // already held stay, so a chain of selected associations can go on. Keys still open, candidates
  // listed or assist on: the context is emptied.
  if (allSelected && m->nCount == 0 && !m->nAstActive) {
    if (m->nFixedEnd != 0) {
      // The ids are copied out of the segments before the reset ends the input, and the length is
      // stored after it so that it stands whatever the reset does.
      u8 n = PYMethod_Pte_GetCandFixedData(m, m->aAsnData, PY_METHOD_DATA_MAX);
      PYMethod_Input_Reset(m);
      m->nAsnLength = n;
    }
  } else {
    m->nAsnLength = 0;
  }
  /* The kernel takes at most 8 ids: a long commit or chain associates from
  ** its tail. */
  u8 take = m->nAsnLength < AS_KERNEL_WORD_MAX ? m->nAsnLength : (u8)AS_KERNEL_WORD_MAX;
  // Passes the last ids only: with 11 ids held and 8 taken, the search starts at index 3 and reads
  // ids 3 to 10. An emptied context searches with length 0.
  return ASKernel_Search(m->pAsn, m->aAsnData + m->nAsnLength - take, take);
}

u16 PYMethod_Asn_GetItemTotal(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  return m ? ASKernel_GetItemTotal(m->pAsn) : 0;
}

u8 PYMethod_Asn_GetItemPhrase(void *pInst, u16 index, u16 *buffer, u8 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  return m ? ASKernel_GetItemPhrase(m->pAsn, index, buffer, max) : 0;
}

u32 PYMethod_Asn_GetItemInfo(void *pInst, u16 index) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  return m ? ASKernel_GetItemInfo(m->pAsn, index) : 0;
}

// Adds the selected item's ids to the association context, which the next
// PYMethod_Asn_PrepareItems searches with. It does not search itself, and a bad index changes
// nothing.
u32 PYMethod_Asn_SelItem(void *pInst, u16 index) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || index >= ASKernel_GetItemTotal(m->pAsn)) return 0;
  // The last commit and its context id are forgotten for every valid item, punctuation and symbols
  // included.
  m->nLastLength = 0;
  m->nContextId = PY_METHOD_CONTEXT_NONE;
  /* Bits 1 and 2 mark punctuation and symbol items: they end the chain. */
  if ((ASKernel_GetItemInfo(m->pAsn, index) & 0x3u) == 0) {
    /* When the data is full the oldest ids give way: the newest selection
    ** always counts. */
    u16 add[PY_METHOD_DATA_MAX];
    u8 n = ASKernel_GetItemData(m->pAsn, index, add, PY_METHOD_DATA_MAX);
    // The sum is worked out as int, so it cannot wrap as a u8 would. With a maximum of M, M - 2
    // ids held and 5 new ones, drop is 3: M - 5 old ids stay and the length becomes M. As n is at
    // most M, drop never exceeds the ids held.
    u8 drop = m->nAsnLength + n > PY_METHOD_DATA_MAX ? (u8)(m->nAsnLength + n - PY_METHOD_DATA_MAX) : 0;
    // The kept ids move down within the same array, so the ranges may overlap and memmove is
    // needed.
    memmove(m->aAsnData, m->aAsnData + drop, (size_t)(m->nAsnLength - drop) * 2);
    memcpy(m->aAsnData + m->nAsnLength - drop, add, (size_t)n * 2);
    m->nAsnLength = (u8)(m->nAsnLength - drop + n);
  } else {
    m->nAsnLength = 0;
  }
  return 1;
}

/* ---- Assist codes ---- */

void PYMethod_Pte_SetAstCode(_PY_METHOD *m) {
  if (!m->nAstActive) return;
  if (m->nAstType != PY_METHOD_AST_CODE && m->nAstType != PY_METHOD_AST_CODE_HIDE) return;
  // With Shuangpin assist in force the typed keys are matched straight from aAstKey, so the u
  // kernel gets no code. For the plain code type, platform mode switches that off and the code is
  // handed over after all. The condition has to agree with the one in PYMethod_Pte_MatchAstCode.
  u32 sp = PYMethod_Pte_IsShuangpin(m) && m->stOption.nSPAssist;
  if (m->nAstType == PY_METHOD_AST_CODE) sp = sp && !m->stOption.nPlatformMode;
  if (!sp) MUKernel_Assist_SetAssist(m->pU, m->aAstKey, m->nAstKeyCount);
}

u32 PYMethod_Pte_MatchSP(_PY_METHOD *m, const u16 *keys, u8 keyCount, const u16 *ids, u8 n) {
  // Without this check, the last-character case would point before the start of ids.
  if (n == 0) return 0;
  // Setting 0 compares the first character, 1 the last and any other value the whole phrase. For
  // three ids, setting 1 passes ids + 2 with length 1.
  switch (m->stOption.nAssistMatch) {
    case 0: return MUKernel_SP_Match(m->pU, keys, keyCount, ids, 1);
    case 1: return MUKernel_SP_Match(m->pU, keys, keyCount, ids + n - 1, 1);
    default: return MUKernel_SP_Match(m->pU, keys, keyCount, ids, n);
  }
}

// Chooses how a phrase is tested against the typed code: by Shuangpin keys or by the u kernel's
// assist code. Without a Shuangpin scheme the u kernel is asked, whatever the assist type.
u32 PYMethod_Pte_MatchAstCode(_PY_METHOD *m, const u16 *ids, u8 n) {
  u32 sp;
  if (!PYMethod_Pte_IsShuangpin(m)) {
    sp = 0;
  } else if (m->nAstType == PY_METHOD_AST_SHUANGPIN) {
    sp = 1;
  } else if (m->nAstType == PY_METHOD_AST_CODE_HIDE) {
    sp = m->stOption.nSPAssist != 0;
  } else if (m->nAstType == PY_METHOD_AST_CODE) {
    sp = m->stOption.nSPAssist && !m->stOption.nPlatformMode;
  } else {
    // Under a Shuangpin scheme, an unknown assist type matches nothing.
    return 0;
  }
  if (sp) return PYMethod_Pte_MatchSP(m, m->aAstKey, m->nAstKeyCount, ids, n);
  // No keys are passed: the u kernel compares with the code PYMethod_Pte_SetAstCode last gave it,
  // so that call must come first after a key change.
  return MUKernel_Assist_Match(m->pU, ids, n);
}

/* Filter applied again in assist mode: the code, then the rebuild. */
static void PYMethod_Pte_ApplyAssist(_PY_METHOD *m) {
  // The code has to be in place before the rebuild, which filters by it.
  PYMethod_Pte_SetAstCode(m);
  PYMethod_Pte_Prefetch(m);
}

/* Type 2 hides what was shown: each kind's limit covers the first n. The
** shown count n may equal the number handed out (a full page), which is the
** usual call. */
static void PYMethod_Pte_SetLimits(_PY_METHOD *m, u16 shown) {
  // Cleared first, so a count of 0 or one above the number handed out leaves no limits at all.
  memset(m->aAstLimit, 0, sizeof m->aAstLimit);
  if (shown == 0 || shown > m->nHandOut) return;
  for (u16 i = 0; i < shown && i < m->nCount; i++) {
    const _PY_METHOD_CAND_ITEM *it = &m->pList[i];
    // The kind is used as an array index below, so a value out of range is passed over.
    if (it->nKind >= PY_METHOD_KIND_TOTAL) continue;
    // The limit is the highest shown index of the kind plus one. Shown indexes 0, 4 and 2 raise it
    // to 1, then 5, and leave it at 5; index 3 is then covered too, though it was not among them.
    u16 lim = (u16)(it->nIndex + 1);
    if (m->aAstLimit[it->nKind] < lim) m->aAstLimit[it->nKind] = lim;
  }
}

// Starts assist mode with an empty code and rebuilds the list, or, for the hiding type already
// active, only renews the limits. Returns 0 with nothing changed when the input mode, type or
// current state does not allow it.
u32 PYMethod_Ast_Entry(void *pInst, u32 type, u16 shown) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || m->nLettersMode || m->nUMode || m->nVMode || m->nUrlMode) return 0;
  if (type != PY_METHOD_AST_CODE && type != PY_METHOD_AST_CODE_HIDE && type != PY_METHOD_AST_SHUANGPIN) return 0;
  // Shuangpin assist needs its option on, no direct assist and a Shuangpin scheme.
  if (type == PY_METHOD_AST_SHUANGPIN &&
      (!m->stOption.nSPAssist || m->nDirectAst || !PYMethod_Pte_IsShuangpin(m)))
    return 0;
  if (type == PY_METHOD_AST_CODE && m->nAstActive) return 0;
  // Asking again for the hiding type keeps the typed code and caret. While another type is active,
  // it is refused.
  if (type == PY_METHOD_AST_CODE_HIDE && m->nAstActive) {
    if (m->nAstType != PY_METHOD_AST_CODE_HIDE) return 0;
    /* The limits are taken from the unhidden list the user now sees. */
    PYMethod_Pte_SetLimits(m, shown);
    PYMethod_Pte_Prefetch(m);
    return 1;
  }
  // Reached with assist off, or by the Shuangpin type even while assist is on; in that case the
  // code typed so far is dropped.
  m->nAstActive = 1;
  m->nAstType = (u8)type;
  m->nAstKeyCount = 0;
  m->nAstCaret = 0;
  memset(m->aAstLimit, 0, sizeof m->aAstLimit);
  // The limits are read from the present list and hand-out count, so they must be taken before the
  // rebuild below replaces the list.
  if (type == PY_METHOD_AST_CODE_HIDE) PYMethod_Pte_SetLimits(m, shown);
  PYMethod_Pte_ApplyAssist(m);
  return 1;
}

u32 PYMethod_Ast_Exit(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  // A null instance also counts as a successful exit.
  if (!m) return 1;
  if (m->nAstActive) {
    m->nAstActive = 0;
    m->nAstType = 0;
    m->nAstKeyCount = 0;
    m->nAstCaret = 0;
    memset(m->aAstLimit, 0, sizeof m->aAstLimit);
    // A key count of 0 empties the code in the u kernel, so no old code is left for a later match.
    MUKernel_Assist_SetAssist(m->pU, m->aAstKey, 0);
    // Runs after the active flag and the limits are cleared, so the list is rebuilt without the
    // assist.
    PYMethod_Pte_Prefetch(m);
  }
  return 1;
}

u32 PYMethod_Ast_IsActive(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  return m ? m->nAstActive : 0;
}

// Empties the code, the limits and the filter and rebuilds the list. The active flag and the type
// stay, so an active assist goes on with an empty code.
void PYMethod_Ast_Reset(void *pInst) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m) return;
  m->nAstKeyCount = 0;
  m->nAstCaret = 0;
  memset(m->aAstLimit, 0, sizeof m->aAstLimit);
  PYMethod_Pte_SetFilter(m, 0);
  // Sends the now empty code; it returns at once when assist is off.
  PYMethod_Pte_SetAstCode(m);
  PYMethod_Pte_Prefetch(m);
}

// Edits the code at its caret. Returns 1 whenever assist is active, even if the key had no effect,
// such as a delete at the end or a letter when the code is full.
u32 PYMethod_Ast_AddKey(void *pInst, u16 key) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !m->nAstActive) return 0;
  u32 changed = 0;
  if (key == PY_METHOD_KEY_DELETE) {
    if (m->nAstCaret < m->nAstKeyCount) {
      // Closes the gap at the caret, which stays where it is. With 4 keys and the caret at 1, the
      // 2 keys after index 1 move down and 3 remain.
      memmove(&m->aAstKey[m->nAstCaret], &m->aAstKey[m->nAstCaret + 1],
              (size_t)(m->nAstKeyCount - m->nAstCaret - 1) * sizeof(u16));
      m->nAstKeyCount--;
      changed = 1;
    }
  } else if (key == PY_METHOD_KEY_BACKSPACE) {
    if (m->nAstCaret > 0) {
      // Removes the key before the caret. With 4 keys and the caret at 2, the keys at 2 and 3 move
      // to 1 and 2, and the caret goes to 1.
      memmove(&m->aAstKey[m->nAstCaret - 1], &m->aAstKey[m->nAstCaret],
              (size_t)(m->nAstKeyCount - m->nAstCaret) * sizeof(u16));
      m->nAstKeyCount--;
      m->nAstCaret--;
      changed = 1;
    }
  } else if (m->nAstKeyCount < PY_METHOD_AST_KEY_MAX) {
    // Makes room before the key is stored. The count is below the maximum here, so the last key
    // moved still lands inside the array; at the end of the code nothing moves.
    memmove(&m->aAstKey[m->nAstCaret + 1], &m->aAstKey[m->nAstCaret],
            (size_t)(m->nAstKeyCount - m->nAstCaret) * sizeof(u16));
    m->aAstKey[m->nAstCaret] = key;
    m->nAstKeyCount++;
    m->nAstCaret++;
    changed = 1;
  }
  // An edit without effect leaves the list as it is and saves the rebuild.
  if (changed) PYMethod_Pte_ApplyAssist(m);
  return 1;
}

u8 PYMethod_Ast_GetKeyString(void *pInst, u16 *buffer, u8 max) {
  _PY_METHOD *m = PYMethod_Pte_Inst(pInst);
  if (!m || !m->nAstActive) return 0;
  // A maximum of 0 asks for the length only, so this comes before the buffer check and a null
  // buffer is allowed.
  if (max == 0) return m->nAstKeyCount;
  if (!buffer) return 0;
  // A code longer than the buffer is cut to the first max keys, and no terminator is added.
  u8 n = m->nAstKeyCount < max ? m->nAstKeyCount : max;
  memcpy(buffer, m->aAstKey, (size_t)n * sizeof(u16));
  return n;
}

/* ---- The table ---- */

void PYMethod_GetInterface(_KQ_METHOD_INTERFACE *t) {
  if (!t) return;
  // Slots not set below stay null, slot 0 among them.
  memset(t, 0, sizeof *t);
  t->nSize = sizeof *t;
  /* 0: the frame asks PYMethod_GetInstanceSize itself. */
  t->pfnInitialize = PYMethod_Initialize;                           /*  1 */
  t->pfnTerminate = PYMethod_Terminate;                             /*  2 */
  t->pfnUpdateDict = PYMethod_UpdateDict;                           /*  3 */
  t->pfnSetOption = PYMethod_SetOption;                             /*  4 */
  t->pfnGetOption = PYMethod_GetOption;                             /*  5 */
  t->pfnSetScheme = PYMethod_SetScheme;                             /*  6 */
  t->pfnGetScheme = PYMethod_GetScheme;                             /*  7 */
  t->pfnAddPhrase = PYMethod_AddPhrase;                             /*  8 */
  t->pfnDelPhrase = PYMethod_DelPhrase;                             /*  9 */
  t->pfnDump = PYMethod_Dump;                                       /* 10 */
  t->pfnInputReset = PYMethod_Input_Reset;                          /* 11 */
  t->pfnInputResetContext = PYMethod_Input_ResetContext;            /* 12 */
  t->pfnInputRollback = PYMethod_Input_Rollback;                    /* 13 */
  t->pfnInputGetKeyString = PYMethod_Input_GetKeyString;            /* 14 */
  t->pfnInputAddKey = PYMethod_Input_AddKey;                        /* 15 */
  t->pfnInputAddKeys = PYMethod_Input_AddKeys;                      /* 16 */
  t->pfnInputAddPoints = PYMethod_Input_AddPoints;                  /* 17 */
  t->pfnInputSetCaret = PYMethod_Input_SetCaret;                    /* 18 */
  t->pfnInputGetCaret = PYMethod_Input_GetCaret;                    /* 19 */
  t->pfnInputMoveCaret = PYMethod_Input_MoveCaret;                  /* 20 */
  t->pfnInputLocateCaret = PYMethod_Input_LocateCaret;              /* 21 */
  t->pfnInputGetConvertedPhrase = PYMethod_Input_GetConvertedPhrase; /* 22 */
  t->pfnInputGetConvertedEncode = PYMethod_Input_GetConvertedEncode; /* 23 */
  t->pfnInputCommitCompString = PYMethod_Input_CommitCompString;    /* 24 */
  t->pfnInputIsValidKeys = PYMethod_Input_IsValidKeys;              /* 25 */
  t->pfnInputGetState = PYMethod_Input_GetState;                    /* 26 */
  t->pfnCandReset = PYMethod_Cand_Reset;                            /* 27 */
  t->pfnCandPrepareItems = PYMethod_Cand_PrepareItems;              /* 28 */
  t->pfnCandGetItemTotal = PYMethod_Cand_GetItemTotal;              /* 29 */
  t->pfnCandGetItemPhrase = PYMethod_Cand_GetItemPhrase;            /* 30 */
  t->pfnCandGetItemEncode = PYMethod_Cand_GetItemEncode;            /* 31 */
  t->pfnCandGetItemDisplay = PYMethod_Cand_GetItemDisplay;          /* 32 */
  t->pfnCandGetItemOrigin = PYMethod_Cand_GetItemOrigin;            /* 33 */
  t->pfnCandGetItemInfo = PYMethod_Cand_GetItemInfo;                /* 34 */
  t->pfnCandSelItem = PYMethod_Cand_SelItem;                        /* 35 */
  t->pfnCandDelItem = PYMethod_Cand_DelItem;                        /* 36 */
  t->pfnCandGetPrefixPhrase = PYMethod_Cand_GetPrefixPhrase;        /* 37 */
  t->pfnCandGetPrefixDisplay = PYMethod_Cand_GetPrefixDisplay;      /* 38 */
  t->pfnCandGetCompString = PYMethod_Cand_GetCompString;            /* 39 */
  t->pfnCandSetCompCaret = PYMethod_Cand_SetCompCaret;              /* 40 */
  t->pfnCandSetFilter = PYMethod_Cand_SetFilter;                    /* 41 */
  t->pfnCandGetFilter = PYMethod_Cand_GetFilter;                    /* 42 */
  t->pfnCandSetCloudItem = PYMethod_Cand_SetCloudItem;              /* 43 */
  t->pfnCandSetFixTopItem = PYMethod_Cand_SetFixTopItem;            /* 44 */
  t->pfnCandDelFixTopItem = PYMethod_Cand_DelFixTopItem;            /* 45 */
  t->pfnAuxGetItemTotal = PYMethod_Aux_GetItemTotal;                /* 46 */
  t->pfnAuxGetItemString = PYMethod_Aux_GetItemString;              /* 47 */
  t->pfnAuxSelItem = PYMethod_Aux_SelItem;                          /* 48 */
  // Slot 49 runs the search whose items slots 50 to 53 read. After a selection through slot 53,
  // slot 49 has to run again to list what follows the longer context.
  t->pfnAsnPrepareItems = PYMethod_Asn_PrepareItems;                /* 49 */
  t->pfnAsnGetItemTotal = PYMethod_Asn_GetItemTotal;                /* 50 */
  t->pfnAsnGetItemPhrase = PYMethod_Asn_GetItemPhrase;              /* 51 */
  t->pfnAsnGetItemInfo = PYMethod_Asn_GetItemInfo;                  /* 52 */
  t->pfnAsnSelItem = PYMethod_Asn_SelItem;                          /* 53 */
  // Slot 54 has to succeed before slots 58 and 59 do anything: both return 0 while assist is off.
  t->pfnAstEntry = PYMethod_Ast_Entry;                              /* 54 */
  t->pfnAstExit = PYMethod_Ast_Exit;                                /* 55 */
  t->pfnAstIsActive = PYMethod_Ast_IsActive;                        /* 56 */
  t->pfnAstReset = PYMethod_Ast_Reset;                              /* 57 */
  t->pfnAstAddKey = PYMethod_Ast_AddKey;                            /* 58 */
  t->pfnAstGetKeyString = PYMethod_Ast_GetKeyString;                /* 59 */
}
