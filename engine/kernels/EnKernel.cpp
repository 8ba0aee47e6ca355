/*
** English kernel. See EnKernel.h for the modes and the memory it carves.
*/
#include "EnKernel.h"

#include <string.h>

#include "KQDictId.h"
#include "KQInstSize.h"

// Takes English input from typed text to candidates, a selection and the words that follow it, all
// inside one block of caller memory. Initialization carves the block and lends the splitter an
// owner record holding the search parts, dictionaries, candidate array and scheme. A search sets
// the input mode, candidates are then pulled into the shared array on demand and filtered against
// the blacklist. A selection copies its text out, empties that array and leaves a context node,
// from which the following words refill the same array. A candidate index therefore holds only
// until the next search, selection or set of following words.
static u32 EnKernel_Pte_Round8(u32 n) { return (n + 7u) & ~7u; }

/* Where each part starts; GetInstanceSize and Initialize both read it, so
** they cannot disagree. Every part is rounded up to 8 bytes, never down. */
struct _EN_KERNEL_LAYOUT {
  // Byte offsets from the start of the block; nTotal is its end. The room of a part is the
  // distance to the next offset.
  u32 nOperator, nCorrector, nSplit, nCand, nTotal;
};

// Each offset is the one before it plus the rounded size of that part: a part of 20 bytes takes
// 24, one of 24 stays 24. Only the splitter and the candidate array grow with the level.
static _EN_KERNEL_LAYOUT EnKernel_Pte_Layout(u32 level) {
  _EN_KERNEL_LAYOUT l;
  l.nOperator = EnKernel_Pte_Round8((u32)sizeof(_EN_KERNEL));
  l.nCorrector = l.nOperator + EnKernel_Pte_Round8(EnDATOperator_GetInstanceSize());
  l.nSplit = l.nCorrector + EnKernel_Pte_Round8(EnCorrector_GetInstanceSize());
  l.nCand = l.nSplit + EnKernel_Pte_Round8(EnSplit_GetInstanceSize(level));
  l.nTotal = l.nCand + EnKernel_Pte_Round8(EnKernel_GetCandSize(level));
  return l;
}

u32 EnKernel_GetCandSize(u32 level) {
  return (u32)KQInstSize_GetCandMaxNum(level) * (u32)sizeof(_EN_CAND_ITEM);
}

u32 EnKernel_GetInstanceSize(u32 level) { return EnKernel_Pte_Layout(level).nTotal; }

// The kernel record lies at the very start of the block, so the returned pointer is pMemory and
// the block must outlive the kernel.
_EN_KERNEL *EnKernel_Initialize(void *pMemory, u32 size, u32 level, _KQ_DICT_REGISTRY *pReg) {
  const _EN_KERNEL_LAYOUT l = EnKernel_Pte_Layout(level);
  if (!pMemory || size < l.nTotal) return nullptr;
  // Zero is also the starting state: learning on, word mode, no selection and no context word.
  memset(pMemory, 0, l.nTotal);
  u8 *base = (u8 *)pMemory;
  _EN_KERNEL *k = (_EN_KERNEL *)pMemory;
  k->pReg = pReg;
  k->pOp = EnDATOperator_Initialize(base + l.nOperator, k);
  // The corrector is handed the trie search, so that has to be set up first.
  k->pCorr = EnCorrector_Initialize(base + l.nCorrector, k->pOp);
  KQCand_Initialize(&k->stCand, base + l.nCand, EnKernel_GetCandSize(level), sizeof(_EN_CAND_ITEM));
  // The scheme and dictionaries are later changed only inside this record, without a call to the
  // splitter. It must be filled before the splitter receives its address.
  k->stOwner = {k->pOp, k->pCorr, nullptr, nullptr, &k->stCand, EN_SCHEME_KEYBOARD, 0};
  k->pSplit = EnSplit_Initialize(base + l.nSplit, l.nCand - l.nSplit, level, &k->stOwner);
  if (!k->pOp || !k->pCorr || !k->pSplit) return nullptr;
  EnKernel_UpdateDict(k);
  return k;
}

// A null registry and an id that is not found both give null. The state is untyped: the id a
// caller passes must match the type it casts to.
static void *EnKernel_Pte_State(_KQ_DICT_REGISTRY *reg, u32 id) {
  _KQ_DICT_ITEM *item = reg ? KQDict_FindDictInfoPtr(reg, id) : nullptr;
  return item ? item->pState : nullptr;
}

// A dictionary counts only when it has its data: a block for the user's, at least one pair, or
// trie nodes. Otherwise its pointer becomes null, which is what the other functions test. The
// answer is 1 even if all three are missing.
u32 EnKernel_UpdateDict(_EN_KERNEL *pKernel) {
  if (!pKernel) return 0;
  _EN_KERNEL *k = pKernel;
  _EN_USER_DICT *user = (_EN_USER_DICT *)EnKernel_Pte_State(k->pReg, KQ_DICT_ID_EN_USER);
  k->pUser = user && user->pBlock ? user : nullptr;
  const _EN_BIGRAM_DICT *pairs = (const _EN_BIGRAM_DICT *)EnKernel_Pte_State(k->pReg, KQ_DICT_ID_EN_BIGRAM);
  k->pBigram = pairs && pairs->nCount ? pairs : nullptr;
  const _EN_SYSTEM_DICT *sys = (const _EN_SYSTEM_DICT *)EnKernel_Pte_State(k->pReg, KQ_DICT_ID_EN_SYSTEM);
  k->pSystem = sys && sys->pNodes ? sys : nullptr;
  // Called without a system dictionary too, with null and 0, so that one that has gone is also
  // passed on.
  EnDATOperator_AddSystemDictData(k->pOp, k->pSystem ? k->pSystem->pNodes : nullptr,
                                  k->pSystem ? k->pSystem->nNodes : 0);
  EnCorrector_AddDictData(k->pCorr, k->pSystem ? k->pSystem->pCorrection : nullptr);
  // The splitter's record holds its own copies of these two pointers, so both places must change
  // together.
  k->stOwner.pUser = k->pUser;
  k->stOwner.pBigram = k->pBigram;
  return 1;
}

// The context word, the learn flag and the scheme survive, so following words can still be asked
// for after a reset.
void EnKernel_Reset(_EN_KERNEL *pKernel) {
  if (!pKernel) return;
  KQCand_Reset(&pKernel->stCand);
  pKernel->nSelection = 0;
  pKernel->aSelection[0] = 0;
  EnSplit_Reset(pKernel->pSplit);
}

void EnKernel_SetSchemeId(_EN_KERNEL *pKernel, u32 scheme) {
  if (pKernel) pKernel->stOwner.nScheme = scheme;
}

// Kept inverted, so that a zeroed kernel learns.
void EnKernel_SetLearn(_EN_KERNEL *pKernel, u32 learn) {
  if (pKernel) pKernel->bNoLearn = learn ? 0 : 1;
}

u32 EnKernel_GetSchemeId(const _EN_KERNEL *pKernel) { return pKernel ? pKernel->stOwner.nScheme : 0; }

/* ---- Input and candidates ---- */

u32 EnKernel_Search(_EN_KERNEL *pKernel, const u8 *text, const u8 *attrs, u32 length, u32 search) {
  if (!pKernel || !text) return 0;
  _EN_KERNEL *k = pKernel;
  // Longer input is cut, not refused, and an '@' beyond the cut is not seen.
  const u32 n = length < EN_SPLIT_POSITIONS ? length : EN_SPLIT_POSITIONS;
  k->nMode = EN_INPUT_WORDS;
  k->nName = 0;
  k->nAtPos = 0;
  KQCand_Reset(&k->stCand);
  if (!search) {
    k->nMode = EN_INPUT_NONE;
    // The splitter still gets the text, because the typed candidate is read back from it.
    EnSplit_SetInputStringWithoutSearch(k->pSplit, text, n);
    return 0;
  }
  bool at = false;
  // No early exit, so the last '@' wins: "a@b@c" gives position 3.
  for (u32 i = 0; i < n; i++)
    if (text[i] == '@') at = true, k->nAtPos = (u8)i;
  if (!at) return EnSplit_Search(k->pSplit, text, attrs, n);
  /* The name is kept as typed; only the address part is searched. */
  k->nMode = EN_INPUT_ADDRESS;
  // For "joe@site" the name is 3 bytes and the splitter gets the 5 bytes "@site". The attributes
  // move on by the same 3, to stay level with their keys.
  k->nName = k->nAtPos < EN_KERNEL_NAME_MAX ? k->nAtPos : (u8)EN_KERNEL_NAME_MAX;
  memcpy(k->aName, text, k->nName);
  return EnSplit_Search(k->pSplit, text + k->nAtPos, attrs ? attrs + k->nAtPos : nullptr, n - k->nAtPos);
}

u8 EnKernel_GetPhrase(const _EN_KERNEL *pKernel, u32 kind, u32 id, u8 *pOut, u8 max) {
  if (!pKernel || !pOut || max == 0) return 0;
  u32 n = 0;
  // The name goes in only if at least one byte is left behind it; otherwise it is left out whole.
  // The closing 0 relies on the splitter returning less than the room it was given.
  if (pKernel->nMode == EN_INPUT_ADDRESS && pKernel->nName < max) {
    memcpy(pOut, pKernel->aName, pKernel->nName);
    n = pKernel->nName;
  }
  n += EnSplit_GetPhrase(pKernel->pSplit, kind, id, pOut + n, (u8)(max - n));
  pOut[n] = 0;
  return (u8)n;
}

u8 EnKernel_GetInputPhrase(const _EN_KERNEL *pKernel, u8 *pOut, u8 max) {
  return EnKernel_GetPhrase(pKernel, EN_KIND_TYPED, 0, pOut, max);
}

/* Drops the candidates from `from` on whose text is on the blacklist; the
** number dropped. */
static u32 EnKernel_Pte_DropListed(_EN_KERNEL *k, u16 from) {
  if (!k->pUser) return 0;
  u32 dropped = 0;
  // After a deletion the index stays, since the next candidate has moved into this slot.
  for (u16 i = from; i < k->stCand.nCount;) {
    const _EN_CAND_ITEM *c = (const _EN_CAND_ITEM *)KQCand_GetItemPtr(&k->stCand, i);
    u8 text[EN_KERNEL_SELECTION_MAX];
    const u8 len = EnKernel_GetPhrase(k, c->nKind, c->nId, text, sizeof text);
    if (EnDict_User_BlackList_CheckItem(k->pUser, text, len)) {
      KQCand_DeleteItem(&k->stCand, i);
      dropped++;
    } else {
      i++;
    }
  }
  return dropped;
}

/* Refills one at a time until `dropped` candidates stand in again or the
** splitter has nothing left. */
static void EnKernel_Pte_Refill(_EN_KERNEL *k, u32 dropped) {
  // A replacement that is itself blacklisted is dropped again and does not count, so the loop goes
  // on until enough stand in, the array is full or the splitter is exhausted.
  while (dropped > 0 && k->stCand.nCount < k->stCand.nCapacity) {
    const u16 at = k->stCand.nCount;
    if (EnSplit_PrepareItems(k->pSplit, 1) == 0) break;
    if (EnKernel_Pte_DropListed(k, at ? at : 1) == 0) dropped--;
  }
}

u16 EnKernel_Cand_PrepareItems(_EN_KERNEL *pKernel, u16 n, u32 search) {
  if (!pKernel) return 0;
  _EN_KERNEL *k = pKernel;
  const u16 before = k->stCand.nCount;
  if (!search || k->nMode == EN_INPUT_NONE) {
    // Without a search the typed text is added once; later calls add nothing.
    if (before == 0) {
      const _EN_CAND_ITEM typed = {EN_KIND_TYPED, 0, 0};
      KQCand_AppendItem(&k->stCand, &typed, sizeof typed);
    }
    return (u16)(k->stCand.nCount - before);
  }
  const u16 got = EnSplit_PrepareItems(k->pSplit, n);
  // Earlier candidates were checked when they came in, and slot 0 is passed over, so the first
  // candidate stays even if it is listed.
  const u32 dropped = EnKernel_Pte_DropListed(k, before ? before : 1);
  // Fewer than n means the splitter has run out, so a refill could find nothing. With n = 10, 10
  // found and 2 dropped, two more are sought.
  if (got == n) EnKernel_Pte_Refill(k, dropped);
  return (u16)(k->stCand.nCount - before);
}

u32 EnKernel_Cand_RePrepareItems(_EN_KERNEL *pKernel) {
  if (!pKernel) return 0;
  // Starts again at slot 1, because a word blacklisted since may stand anywhere in the list.
  EnKernel_Pte_Refill(pKernel, EnKernel_Pte_DropListed(pKernel, 1));
  return 1;
}

u16 EnKernel_Cand_GetItemTotal(const _EN_KERNEL *pKernel) { return pKernel ? pKernel->stCand.nCount : 0; }

const _EN_CAND_ITEM *EnKernel_Cand_GetItem(const _EN_KERNEL *pKernel, u16 index) {
  if (!pKernel || index >= pKernel->stCand.nCount) return nullptr;
  return (const _EN_CAND_ITEM *)KQCand_GetItemPtr(&pKernel->stCand, index);
}

const _EN_CAND_ITEM *EnKernel_Cand_GetItemBase(const _EN_KERNEL *pKernel) {
  return pKernel ? (const _EN_CAND_ITEM *)KQCand_GetItemBasePtr(&pKernel->stCand) : nullptr;
}

/* ---- Selection and following words ---- */

bool EnKernel_GetUserWordLower(u8 *text, u8 length) {
  if (!text) return false;
  bool changed = false;
  for (u32 i = 0; i < length; i++)
    if (text[i] >= 'A' && text[i] <= 'Z') {
      text[i] = (u8)(text[i] - 'A' + 'a');
      changed = true;
    }
  return changed;
}

/* The trie node of a user word's last part, as stored or in small letters. */
static u32 EnKernel_Pte_UserContext(const _EN_KERNEL *k, const u8 *text, u8 len) {
  // The part after the last space counts: "New York" gives from = 4 and looks up "York".
  u32 from = 0;
  for (u32 i = 0; i < len; i++)
    if (text[i] == ' ') from = i + 1;
  u8 word[EN_KERNEL_SELECTION_MAX];
  const u8 n = (u8)(len - from);
  memcpy(word, text + from, n);
  const u32 node = EnDATOperator_DAT_FindNode(k->pOp, word, n);
  // The small form is tried only when the stored one is unknown and has capitals. 0 means no
  // context word.
  if (node || !EnKernel_GetUserWordLower(word, n)) return node;
  return EnDATOperator_DAT_FindNode(k->pOp, word, n);
}

u32 EnKernel_Cand_SelItem(_EN_KERNEL *pKernel, u16 index) {
  if (!pKernel || index >= pKernel->stCand.nCount) return 0;
  _EN_KERNEL *k = pKernel;
  // Copied by value, since the reset below empties the array it lies in.
  const _EN_CAND_ITEM item = *(const _EN_CAND_ITEM *)KQCand_GetItemPtr(&k->stCand, index);
  k->nSelection = EnKernel_GetPhrase(k, item.nKind, item.nId, k->aSelection, sizeof k->aSelection);
  KQCand_Reset(&k->stCand);
  switch (item.nKind) {
    case EN_KIND_USER:
      // A user word's id belongs to the user dictionary, not the trie, so its node is found by
      // text. Words and following words already carry trie nodes.
      k->nContext = EnKernel_Pte_UserContext(k, k->aSelection, k->nSelection);
      break;
    case EN_KIND_WORD:
    case EN_KIND_FOLLOW:
      k->nContext = item.nId;
      break;
    case EN_KIND_SENTENCE:
      k->nContext = EnSplit_GetSentenceLastWordId(k->pSplit, item.nId);
      break;
    default:
      k->nContext = item.nId;
      break;
  }
  if (k->pUser && !k->bNoLearn) {
    if (item.nKind == EN_KIND_USER) {
      EnDict_User_BlackList_DeleteItem(k->pUser, k->aSelection, k->nSelection);
      EnDict_User_SelectItem(k->pUser, item.nId);
    } else {
      // Any other kind, typed text included, enters the user dictionary, cut to 64 bytes.
      EnDict_User_InsertPhrase(k->pUser, k->aSelection, k->nSelection < 64u ? k->nSelection : 64u);
    }
  }
  return 1;
}

u8 EnKernel_GetConvertedPhrase(const _EN_KERNEL *pKernel, u8 *pOut, u8 max) {
  if (!pKernel || !pOut || max == 0) return 0;
  // One byte is kept for the closing 0: "hello" with max 4 gives "hel" and 3.
  const u8 n = pKernel->nSelection < max - 1 ? pKernel->nSelection : (u8)(max - 1);
  memcpy(pOut, pKernel->aSelection, n);
  pOut[n] = 0;
  return n;
}

u8 EnKernel_GetConvertedPhraseLen(const _EN_KERNEL *pKernel) { return pKernel ? pKernel->nSelection : 0; }

u16 EnKernel_Asn_PrepareItems(_EN_KERNEL *pKernel) {
  // Leaves before the reset, so the present candidates stay.
  if (!pKernel || !pKernel->nContext || !pKernel->pBigram) return 0;
  _EN_KERNEL *k = pKernel;
  const _EN_BIGRAM_DICT *b = k->pBigram;
  KQCand_Reset(&k->stCand);
  EnSplit_Asn_Prepare(k->pSplit);
  k->nMode = EN_INPUT_WORDS; /* no name in front of following words */
  u32 i = EnDict_Bigram_FindStartIdByFirst(b, k->nContext);
  if (i == EN_DICT_NONE) return 0;
  u16 added = 0;
  // Pairs lie flat, first and second word in turn: pair 5 is at 10 and 11, its cost at 5. The walk
  // relies on pairs with the same first word standing together.
  for (; i < b->nCount && b->pPairs[2 * i] == k->nContext && added < EN_KERNEL_FOLLOW_MAX; i++) {
    const _EN_CAND_ITEM item = {EN_KIND_FOLLOW, b->pPairs[2 * i + 1], b->pCost[i]};
    if (!KQCand_AppendItem(&k->stCand, &item, sizeof item)) break;
    added++;
  }
  return added;
}

/* ---- The user's words ---- */

u32 EnKernel_DelPhrase(_EN_KERNEL *pKernel, const u8 *word, u8 length) {
  if (!pKernel || !pKernel->pUser || !word || length < EN_USER_WORD_MIN || length > EN_USER_WORD_MAX)
    return 0;
  EnDict_User_BlackList_AddItem(pKernel->pUser, word, length);
  // Answers by looking the word up, so 1 means it is on the list now. Candidates already shown are
  // not touched; EnKernel_Cand_RePrepareItems drops them.
  return EnDict_User_BlackList_CheckItem(pKernel->pUser, word, length) ? 1u : 0u;
}
