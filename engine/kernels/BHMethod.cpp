/*
** Stroke method. See BHMethod.h for its keys, modes and memory. Every
** operation on a null instance gives its neutral result.
*/
#include "BHMethod.h"

#include <stdint.h>
#include <string.h>

#include "KQDictId.h"
#include "KQOption.h"
#include "KQText.h"
#include "PPKernel.h"

// Turns typed keys into stroke keys, searches them in the stroke kernel or the personal phrase
// kernel, and hands the results to a frame through a table of functions. nMode decides which
// kernel answers an operation, and what is typed gathers in aKeys. Most changes of keys or
// selection run a new search and set nPrepared to 0; Cand_PrepareItems then raises it, and the
// candidate getters refuse an index at or above it. A commit goes through Cand_SelItem, then
// Input_GetConvertedPhrase, then optionally Asn_PrepareItems, which drops the keys and enters
// association.
static u32 BHMethod_Pte_Round8(u32 n) { return (n + 7u) & ~7u; }

// The same three sizes, in the same order, are used by BHMethod_Initialize to place the parts, so
// the two must change together. The kernel's size is added unrounded: the phrase kernel is
// 8-aligned only if that size is a multiple of 8.
u32 BHMethod_GetInstanceSize(u32 level) {
  return BHMethod_Pte_Round8((u32)sizeof(_BH_METHOD)) + BHKernel_GetInstanceSize(level) +
         BHMethod_Pte_Round8(PPKernel_GetInstanceSize());
}

/* The opened personal phrase dictionary, or null. */
static _PP_DICT *BHMethod_Pte_PPDict(_KQ_DICT_REGISTRY *reg) {
  // A null registry and a dictionary that is not registered both end as null here.
  _KQ_DICT_ITEM *item = reg ? KQDict_FindDictInfoPtr(reg, KQ_DICT_ID_PERSONAL) : nullptr;
  return item ? (_PP_DICT *)item->pState : nullptr;
}

/* Converts a text handed out in place under the traditional option. */
static u16 BHMethod_Pte_Out(const _BH_METHOD *m, u16 *text, u16 n) {
  if (m->nTraditional && text && n) KQSimpToTrad(text, n, text, n);
  return n;
}

/* ---- Lifecycle ---- */

static void BHMethod_Pte_Clear(_BH_METHOD *m) {
  m->nMode = BH_MODE_STROKE;
  m->bPhraseSelected = 0;
  // The contents of aKeys stay as they are; a count of 0 puts them out of reach. Options, kernels
  // and registry are not touched, so they outlive a reset.
  m->nKeyCount = 0;
  m->nPrepared = 0;
  m->nPhraseIndex = 0;
  BHKernel_Reset(m->pKernel);
}

void *BHMethod_Initialize(void *pMemory, u32 size, u32 level, _KQ_DICT_REGISTRY *pReg) {
  // The size must have been asked for the same level, since the kernel's share depends on it.
  if (!pMemory || ((uintptr_t)pMemory & 7u) || size < BHMethod_GetInstanceSize(level)) return nullptr;
  const u32 head = BHMethod_Pte_Round8((u32)sizeof(_BH_METHOD));
  const u32 kernel = BHKernel_GetInstanceSize(level);
  u8 *base = (u8 *)pMemory;
  _BH_METHOD *m = (_BH_METHOD *)base;
  memset(m, 0, sizeof *m);
  m->pReg = pReg;
  // Association is on until BHMethod_SetOption says otherwise.
  m->nAsn = 1;
  // The kernel is given the address of the option word, not its value, so a later SetOption needs
  // no call to it. With this and the pointers into the block, an initialised instance must not be
  // copied or moved.
  m->pKernel = BHKernel_Initialize(base + head, kernel, level, pReg, &m->nTraditional);
  if (!m->pKernel) return nullptr;
  m->pPhrase = PPKernel_Initialize(base + head + kernel, BHMethod_Pte_PPDict(pReg));
  // Has to follow the kernel's initialisation, because clearing resets the kernel through pKernel.
  BHMethod_Pte_Clear(m);
  return m;
}

// Nothing to free here: the record and both kernels lie in the memory the caller supplied.
static void BHMethod_Terminate(void *) {}

static void BHMethod_UpdateDict(void *pInst, u32) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  if (!m) return;
  BHKernel_UpdateDict(m->pKernel);
  // The dictionary is looked up anew rather than remembered, as its object may have been opened,
  // closed or replaced. Keys, mode and nPrepared stay, and no search is run.
  PPKernel_UpdateDict(m->pPhrase, BHMethod_Pte_PPDict(m->pReg));
}

static u32 BHMethod_SetOption(void *pInst, const _KQ_ENGINE_OPTION *pOption) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  if (!m || !pOption) return 0;
  // Read each time a text is handed out, so the change shows in the next text fetched, even from
  // candidates already prepared.
  m->nTraditional = pOption->nTraditional;
  m->nAsn = pOption->nAsnAfterCommit;
  return 1;
}

/* Both words the method holds, so that reading the options, changing one
** and setting them again keeps the other. */
static void BHMethod_GetOption(void *pInst, _KQ_ENGINE_OPTION *pOption) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  if (!m || !pOption) return;
  pOption->nTraditional = m->nTraditional;
  pOption->nAsnAfterCommit = m->nAsn;
}

static void BHMethod_Pte_Search(_BH_METHOD *m) {
  // BHMethod_Pte_MapKey never stores "0", so a lone "0" can only come from the branch of
  // Input_AddKey that opens phrase mode.
  if (m->nKeyCount == 1 && m->aKeys[0] == BH_METHOD_PHRASE_KEY) {
    const u16 key = BH_METHOD_PHRASE_KEY;
    PPKernel_Search(m->pPhrase, &key, 1);
    return;
  }
  BHKernel_Search(m->pKernel, m->aKeys, m->nKeyCount);
}

/* Only the text counts; the method has no readings. */
static u32 BHMethod_DelPhrase(void *pInst, const u16 *text, u32 textLen, const u16 *, u32) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  // The kernel takes the length as a u8; without the upper limit a length of 256 would arrive as
  // 0.
  if (!m || !text || textLen == 0 || textLen > 0xFF) return 0;
  if (!BHKernel_DelPhrase(m->pKernel, text, (u8)textLen)) return 0;
  // In phrase mode the list comes from the other kernel and stays valid. Otherwise candidates may
  // have moved to other indices, so the list is searched and prepared again.
  if (m->nMode != BH_MODE_PHRASE) {
    m->nPrepared = 0;
    BHMethod_Pte_Search(m);
  }
  return 1;
}

/* ---- Keys ---- */

static void BHMethod_InputReset(void *pInst) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  if (m) BHMethod_Pte_Clear(m);
}

static void BHMethod_Input_ResetContext(void *pInst) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  // Only the kernel's context goes; typed keys, mode and prepared candidates remain.
  if (m) BHKernel_ResetContext(m->pKernel);
}

static u8 BHMethod_Input_GetKeyString(void *pInst, u16 *buffer, u8 max) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  if (!m) return 0;
  // A null buffer asks for the count, whatever max is. The keys are the stored stroke keys, not
  // the typed ones: after a single "7" the count is 2 and the text is "12".
  if (!buffer) return (u8)m->nKeyCount;
  const u16 n = m->nKeyCount < max ? m->nKeyCount : max;
  memcpy(buffer, m->aKeys, n * sizeof(u16));
  return (u8)n;
}

static void BHMethod_Pte_Append(_BH_METHOD *m, const u16 *keys, u16 n) {
  // All or nothing: with one place left, "7" adds neither of its two strokes rather than half of
  // them.
  if (m->nKeyCount + n > BH_KEY_MAX) return;
  memcpy(m->aKeys + m->nKeyCount, keys, n * sizeof(u16));
  m->nKeyCount = (u16)(m->nKeyCount + n);
  // Called once for each append, so "7" is one operation for the kernel although it stores two
  // keys.
  BHKernel_AddKeyOperation(m->pKernel);
}

/* One key as the stroke keys it stands for. */
static void BHMethod_Pte_MapKey(_BH_METHOD *m, u16 key) {
  static const u16 kSeven[2] = {'1', '2'}, kEight[2] = {'2', '5'};
  const u16 separator = BH_KEY_SEPARATOR;
  if (key >= '1' && key <= '6') {
    BHMethod_Pte_Append(m, &key, 1);
  } else if (key == '7') {
    BHMethod_Pte_Append(m, kSeven, 2);
  } else if (key == '8') {
    BHMethod_Pte_Append(m, kEight, 2);
  } else if (key == '9' || key == BH_KEY_SEPARATOR) {
    if (m->nKeyCount) BHMethod_Pte_Append(m, &separator, 1);
  } else if (key == BH_METHOD_KEY_BACKSPACE) {
    // Takes off one stored key, not one typed key: "7" followed by this leaves "1".
    if (m->nKeyCount) m->nKeyCount--;
  }
}

static u32 BHMethod_Input_AddKey(void *pInst, u16 key, u16 flag) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  if (!m) return 0;
  // A key with a nonzero flag is reported as handled but changes nothing, not even nPrepared.
  if (flag) return 1;
  m->nPrepared = 0;
  if (key == BH_METHOD_PHRASE_KEY) {
    // With strokes already typed, "0" is ignored. Association holds no keys either, so "0" typed
    // there opens the phrase list directly.
    if (m->nKeyCount == 0) {
      m->aKeys[0] = BH_METHOD_PHRASE_KEY;
      m->nKeyCount = 1;
      m->nMode = BH_MODE_PHRASE;
      m->bPhraseSelected = 0;
      BHMethod_Pte_Search(m);
    }
  } else if (key == BH_METHOD_KEY_BACKSPACE) {
    if (m->nMode != BH_MODE_STROKE) {
      // Phrase mode holds just the "0", so this empties the input and the check at the end returns
      // to stroke mode. In association the count is already 0, with the same outcome.
      if (m->nKeyCount) m->nKeyCount--;
    } else {
      // The kernel is asked first and may use the Backspace itself; a stroke key is removed only
      // when it returns 0. The search runs in both cases, since either may change the result.
      if (!BHKernel_Backspace(m->pKernel)) BHMethod_Pte_MapKey(m, key);
      BHMethod_Pte_Search(m);
    }
  } else if (m->nMode == BH_MODE_STROKE) {
    // Phrase mode skips this, so further keys leave its "0" in place. Association skips it too:
    // the key is dropped and the zero count below ends the mode.
    BHMethod_Pte_MapKey(m, key);
    BHMethod_Pte_Search(m);
  }
  /* Nothing typed: whatever mode this was ends here. */
  if (m->nKeyCount == 0) BHMethod_Pte_Clear(m);
  return 1;
}

/* Keys typed at once end association first, as a typed key would. */
static u32 BHMethod_Input_AddKeys(void *pInst, const u16 *keys, u8 count) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  if (!m) return 0;
  m->nPrepared = 0;
  if (m->nMode == BH_MODE_PHRASE) return 1;
  // Clearing comes before the loop, so the first key of the batch is kept, whereas Input_AddKey
  // loses the key that ends association.
  if (m->nMode == BH_MODE_ASSOCIATE) BHMethod_Pte_Clear(m);
  // "0" means nothing to BHMethod_Pte_MapKey, so a batch cannot open phrase mode. A null keys
  // pointer counts as an empty batch.
  for (u8 i = 0; keys && i < count; i++) BHMethod_Pte_MapKey(m, keys[i]);
  // One search serves the whole batch.
  BHKernel_Search(m->pKernel, m->aKeys, m->nKeyCount);
  if (m->nKeyCount == 0) BHMethod_Pte_Clear(m);
  return 1;
}

static u16 BHMethod_Input_GetConvertedPhrase(void *pInst, u16 *buffer, u16 max) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  if (!m) return 0;
  u16 n = 0;
  // Association yields 0, and so does phrase mode until an item has been selected.
  if (m->nMode == BH_MODE_STROKE)
    n = BHKernel_GetConvertedPhrase(m->pKernel, buffer, max);
  else if (m->nMode == BH_MODE_PHRASE && m->bPhraseSelected)
    n = PPKernel_GetCandItemValue(m->pPhrase, m->nPhraseIndex, buffer, buffer ? max : 0);
  // Without a buffer n is only a length, which conversion would not change.
  return buffer && max ? BHMethod_Pte_Out(m, buffer, n) : n;
}

static u16 BHMethod_Input_GetConvertedEncode(void *, u16 *, u16) { return 0; }

static u8 BHMethod_Input_CommitCompString(void *pInst, u16 index, u16 *buffer, u8 max) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  if (!m || !buffer || max == 0) return 0;
  if (m->nMode == BH_MODE_PHRASE) {
    // The composition of a personal phrase is the typed "0", whichever index is asked for.
    buffer[0] = BH_METHOD_PHRASE_KEY;
    return 1;
  }
  if (m->nMode != BH_MODE_STROKE) return 0;
  const u8 n = BHKernel_Cand_GetCompString(m->pKernel, index, buffer, max, nullptr, nullptr);
  return (u8)BHMethod_Pte_Out(m, buffer, n);
}

/* ---- Candidates ---- */

static void BHMethod_Cand_Reset(void *pInst) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  // The search result is kept; only the handing out starts again from the first candidate.
  if (m) m->nPrepared = 0;
}

static u16 BHMethod_Cand_PrepareItems(void *pInst, u16 n) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  if (!m) return 0;
  u32 more = 0;
  if (m->nMode == BH_MODE_PHRASE) {
    const u16 total = PPKernel_GetCandItemTotal(m->pPhrase);
    const u32 left = total > m->nPrepared ? (u32)(total - m->nPrepared) : 0;
    more = n < left ? n : left;
  } else if (m->nMode == BH_MODE_STROKE) {
    const u16 total = BHKernel_Cand_GetItemTotal(m->pKernel);
    const u32 left = total > m->nPrepared ? (u32)(total - m->nPrepared) : 0;
    // Found candidates are used up before the kernel is asked for more. With a total of 10 and 4
    // prepared, 6 are left: n = 5 just releases 5, while n = 8 releases the 6 and asks the kernel
    // for 2. If it returns 1, the result is 7 and nPrepared becomes 11.
    more = n >= left ? left + BHKernel_Cand_Prepare(m->pKernel, (u16)(n - left)) : n;
  }
  m->nPrepared = (u16)(m->nPrepared + more);
  return (u16)more;
}

static u16 BHMethod_Cand_GetItemTotal(void *pInst) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  // Counts what has been prepared, not what the kernel has found, so it is 0 until
  // Cand_PrepareItems is called.
  return m ? m->nPrepared : 0;
}

static u16 BHMethod_Cand_GetItemPhrase(void *pInst, u16 index, u16 *buffer, u16 max) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  // In association nPrepared stays 0, so each index is refused here and the kernel branch below
  // serves stroke mode only.
  if (!m || !buffer || index >= m->nPrepared) return 0;
  const u16 n = m->nMode == BH_MODE_PHRASE ? PPKernel_GetCandItemValue(m->pPhrase, index, buffer, max)
                                           : BHKernel_Cand_GetItemPhrase(m->pKernel, index, buffer, max);
  return BHMethod_Pte_Out(m, buffer, n);
}

static u16 BHMethod_Cand_GetItemEncode(void *pInst, u16 index, u16 *buffer, u16 max) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  if (!m || !buffer || max == 0 || index >= m->nPrepared) return 0;
  if (m->nMode != BH_MODE_PHRASE) return BHKernel_Cand_GetItemEncode(m->pKernel, index, buffer, max);
  buffer[0] = BH_METHOD_PHRASE_KEY;
  return 1;
}

static u16 BHMethod_Cand_GetItemDisplay(void *pInst, u16 index, u16 *buffer, u16 max) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  if (!m || m->nMode == BH_MODE_ASSOCIATE) return 0;
  return BHMethod_Cand_GetItemPhrase(pInst, index, buffer, max);
}

static u32 BHMethod_Cand_GetItemInfo(void *pInst, u16 index) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  if (!m || index >= m->nPrepared) return 0;
  if (m->nMode == BH_MODE_PHRASE) return BH_METHOD_INFO_PHRASE;
  return m->nMode == BH_MODE_STROKE ? BHKernel_Cand_GetItemInfo(m->pKernel, index) : 0;
}

/* A personal phrase commits whole, so its selection completes the input. */
static u32 BHMethod_Cand_SelItem(void *pInst, u16 index, u32 *pCompleted) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  if (!m) return 0;
  if (m->nMode == BH_MODE_PHRASE) {
    // Checked against the phrase kernel's total, so an item can be selected without having been
    // prepared.
    if (index >= PPKernel_GetCandItemTotal(m->pPhrase)) return 0;
    m->bPhraseSelected = 1;
    // Only the index is kept; Input_GetConvertedPhrase fetches the text later. Mode and keys
    // therefore have to stay as they are until the caller has read it.
    m->nPhraseIndex = index;
    // The stroke kernel is not told of this phrase, so its context is dropped instead.
    BHKernel_ResetContext(m->pKernel);
    if (pCompleted) *pCompleted = 1;
    return 1;
  }
  if (m->nMode != BH_MODE_STROKE) return 0;
  // Held locally because the search below needs it even when the caller passes no pCompleted.
  u32 completed = 0;
  if (!BHKernel_Cand_SelItem(m->pKernel, index, &completed)) return 0;
  m->nPrepared = 0;
  // A completed input is searched with no keys, yet aKeys and nKeyCount stay until a reset or
  // association clears them. Otherwise the whole key list is passed again, not just the part still
  // to convert.
  BHKernel_Search(m->pKernel, m->aKeys, completed ? 0 : m->nKeyCount);
  if (pCompleted) *pCompleted = completed;
  return 1;
}

static u32 BHMethod_Cand_DelItem(void *pInst, u16 index) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  // Personal phrases cannot be deleted by index here.
  if (!m || m->nMode == BH_MODE_PHRASE || !BHKernel_Cand_DelItem(m->pKernel, index)) return 0;
  m->nPrepared = 0;
  BHMethod_Pte_Search(m);
  return 1;
}

static u8 BHMethod_Cand_GetCompString(void *pInst, u16 index, u16 *buffer, u8 max, u8 *pCaret,
                                      _KQ_COMP_SEGMENTS *pSegments, u32) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  // Done before any test, so the caller gets empty segments even for a null instance or in
  // association.
  if (pSegments) memset(pSegments, 0, sizeof *pSegments);
  u8 n = 0;
  if (m && buffer && max) {
    if (m->nMode == BH_MODE_PHRASE) {
      buffer[0] = BH_METHOD_PHRASE_KEY;
      n = 1;
    } else if (m->nMode == BH_MODE_STROKE) {
      n = (u8)BHMethod_Pte_Out(m, buffer, BHKernel_Cand_GetCompString(m->pKernel, index, buffer, max, pCaret,
                                                                       pSegments));
    }
  }
  // Replaces whatever caret the kernel set: it stands after the last character, or at 0 when there
  // is no text.
  if (pCaret) *pCaret = n;
  return n;
}

static u32 BHMethod_Cand_SetFilter(void *pInst, u32 filter) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  if (!m) return 0;
  // Another filter means another list, so the count of prepared candidates cannot carry over.
  m->nPrepared = 0;
  return m->nMode == BH_MODE_STROKE ? BHKernel_Cand_SetFilter(m->pKernel, filter) : 0;
}

static u32 BHMethod_Cand_GetFilter(void *pInst) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  return m && m->nMode == BH_MODE_STROKE ? BHKernel_Cand_GetFilter(m->pKernel) : 0;
}

/* ---- Components ---- */

static u16 BHMethod_Aux_GetItemTotal(void *pInst) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  return m && m->nMode != BH_MODE_PHRASE ? BHKernel_Aux_GetItemTotal(m->pKernel) : 0;
}

static u16 BHMethod_Aux_GetItemString(void *pInst, u16 index, u16 *buffer, u16 max) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  return m && m->nMode != BH_MODE_PHRASE ? BHKernel_Aux_GetItemString(m->pKernel, index, buffer, max) : 0;
}

static u32 BHMethod_Aux_SelItem(void *pInst, u16 index) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  if (!m || m->nMode == BH_MODE_PHRASE || !BHKernel_Aux_SelItem(m->pKernel, index)) return 0;
  m->nPrepared = 0;
  // The keys are unchanged, but the chosen component may alter what they find. Phrase mode was
  // refused above, so the stroke kernel can be called directly.
  BHKernel_Search(m->pKernel, m->aKeys, m->nKeyCount);
  return 1;
}

/* ---- Association ---- */

static u16 BHMethod_Asn_PrepareItems(void *pInst) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  if (!m || !m->nAsn) return 0;
  const u16 n = BHKernel_Asn_Search(m->pKernel);
  // With nothing found, mode and keys stay as they were.
  if (n) {
    m->nMode = BH_MODE_ASSOCIATE;
    m->bPhraseSelected = 0;
    // The fields are set one by one because BHMethod_Pte_Clear would return to stroke mode and
    // reset the kernel whose items are about to be read.
    m->nKeyCount = 0;
    m->nPrepared = 0;
  }
  return n;
}

static u16 BHMethod_Asn_GetItemTotal(void *pInst) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  // Association items are counted by the kernel alone; nPrepared and Cand_PrepareItems play no
  // part.
  return m ? BHKernel_Asn_GetItemTotal(m->pKernel) : 0;
}

static u8 BHMethod_Asn_GetItemPhrase(void *pInst, u16 index, u16 *buffer, u8 max) {
  const _BH_METHOD *m = (const _BH_METHOD *)pInst;
  if (!m || !buffer) return 0;
  return (u8)BHMethod_Pte_Out(m, buffer, BHKernel_Asn_GetItemPhrase(m->pKernel, index, buffer, max));
}

static u32 BHMethod_Asn_SelItem(void *pInst, u16 index) {
  _BH_METHOD *m = (_BH_METHOD *)pInst;
  // Selecting does not leave association; the next key, a reset or another operation that clears
  // the input does.
  return m ? BHKernel_Asn_SelItem(m->pKernel, index) : 0;
}

/* ---- The operation table ---- */

void BHMethod_GetInterface(_KQ_METHOD_INTERFACE *t) {
  if (!t) return;
  // Operations not assigned below stay null, so a caller has to test an entry before using it. The
  // numbers at the line ends are table positions, and their gaps are these null entries.
  memset(t, 0, sizeof *t);
  t->nSize = sizeof *t;
  /* 0: the frame asks BHMethod_GetInstanceSize itself; 6-8: no keyboard
  ** schemes and no readings to add phrases under. */
  t->pfnInitialize = BHMethod_Initialize;                            /*  1 */
  t->pfnTerminate = BHMethod_Terminate;                              /*  2 */
  t->pfnUpdateDict = BHMethod_UpdateDict;                            /*  3 */
  t->pfnSetOption = BHMethod_SetOption;                              /*  4 */
  t->pfnGetOption = BHMethod_GetOption;                              /*  5 */
  t->pfnDelPhrase = BHMethod_DelPhrase;                              /*  9 */
  t->pfnInputReset = BHMethod_InputReset;                            /* 11 */
  t->pfnInputResetContext = BHMethod_Input_ResetContext;             /* 12 */
  t->pfnInputGetKeyString = BHMethod_Input_GetKeyString;             /* 14 */
  t->pfnInputAddKey = BHMethod_Input_AddKey;                         /* 15 */
  t->pfnInputAddKeys = BHMethod_Input_AddKeys;                       /* 16 */
  t->pfnInputGetConvertedPhrase = BHMethod_Input_GetConvertedPhrase; /* 22 */
  // Assigned although it only returns 0, so a caller gets an empty answer instead of a null entry.
  t->pfnInputGetConvertedEncode = BHMethod_Input_GetConvertedEncode; /* 23 */
  t->pfnInputCommitCompString = BHMethod_Input_CommitCompString;     /* 24 */
  t->pfnCandReset = BHMethod_Cand_Reset;                             /* 27 */
  t->pfnCandPrepareItems = BHMethod_Cand_PrepareItems;               /* 28 */
  t->pfnCandGetItemTotal = BHMethod_Cand_GetItemTotal;               /* 29 */
  t->pfnCandGetItemPhrase = BHMethod_Cand_GetItemPhrase;             /* 30 */
  t->pfnCandGetItemEncode = BHMethod_Cand_GetItemEncode;             /* 31 */
  t->pfnCandGetItemDisplay = BHMethod_Cand_GetItemDisplay;           /* 32 */
  t->pfnCandGetItemInfo = BHMethod_Cand_GetItemInfo;                 /* 34 */
  t->pfnCandSelItem = BHMethod_Cand_SelItem;                         /* 35 */
  t->pfnCandDelItem = BHMethod_Cand_DelItem;                         /* 36 */
  t->pfnCandGetCompString = BHMethod_Cand_GetCompString;             /* 39 */
  t->pfnCandSetFilter = BHMethod_Cand_SetFilter;                     /* 41 */
  t->pfnCandGetFilter = BHMethod_Cand_GetFilter;                     /* 42 */
  t->pfnAuxGetItemTotal = BHMethod_Aux_GetItemTotal;                 /* 46 */
  t->pfnAuxGetItemString = BHMethod_Aux_GetItemString;               /* 47 */
  t->pfnAuxSelItem = BHMethod_Aux_SelItem;                           /* 48 */
  t->pfnAsnPrepareItems = BHMethod_Asn_PrepareItems;                 /* 49 */
  t->pfnAsnGetItemTotal = BHMethod_Asn_GetItemTotal;                 /* 50 */
  t->pfnAsnGetItemPhrase = BHMethod_Asn_GetItemPhrase;               /* 51 */
  t->pfnAsnSelItem = BHMethod_Asn_SelItem;                           /* 53 */
}
