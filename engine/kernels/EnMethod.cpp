/*
** English method. See EnMethod.h for the keys it searches and the memory
** it uses. Every operation on a null instance answers 0.
*/
#include "EnMethod.h"

#include <string.h>

#include "KQOption.h"
#include "PYPinyin.h"

// Fits the English kernel to the engine's table of method operations, each taking the instance as
// an untyped pointer. Key operations edit two parallel arrays, keys and attributes, at the caret
// and then hand the whole string to the kernel again, with or without a search. Candidates go out
// in pages, and nHanded counts how many of the kernel's list the frame has been given; the
// candidate calls check their index against it. A selection leaves its text and context word in
// the kernel, where the converted phrase and the following words are fetched. Initialization must
// come first; a reset clears the input but keeps options and scheme.
static u32 EnMethod_Pte_Round8(u32 n) { return (n + 7u) & ~7u; }

// The record is rounded up so that the kernel behind it starts on an 8-byte boundary.
// Initialization demands this same sum.
u32 EnMethod_GetInstanceSize(u32 level) {
  return EnMethod_Pte_Round8((u32)sizeof(_EN_METHOD)) + EnKernel_GetInstanceSize(level);
}

// Any other key, a comma or a space for instance, ends the searching of the input it is typed
// into.
bool EnMethod_IsSearchKey(u32 key) {
  return (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') ||
         key == '\'' || key == '-' || key == '.' || key == '@';
}

// True for no keys at all. Backspace asks this, since the key just removed may have been the one
// that stopped the search.
static bool EnMethod_Pte_AllSearchable(const _EN_METHOD *m) {
  for (u32 i = 0; i < m->nKeys; i++)
    if (!EnMethod_IsSearchKey(m->aKeys[i])) return false;
  return true;
}

/* ---- Lifecycle ---- */

void EnMethod_Reset(void *pInst) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!m) return;
  // Clears the kernel's last selection, and the pending key goes below, so a converted phrase must
  // be fetched before a reset. The kernel's context word stays, which lets following words come
  // after it.
  EnKernel_Reset(m->pKernel);
  m->nLimit = EN_METHOD_NO_LIMIT;
  m->bSearch = 1;
  m->nAuxCursor = 0;
  m->nPendingKey = 0;
  m->nHanded = 0;
  m->nKeys = 0;
  m->nCaret = 0;
  m->nSegments = 0;
  memset(m->aKeys, 0, sizeof m->aKeys);
  memset(m->aAttrs, 0, sizeof m->aAttrs);
}

void *EnMethod_Initialize(void *pMemory, u32 size, u32 level, _KQ_DICT_REGISTRY *pReg) {
  const u32 head = EnMethod_Pte_Round8((u32)sizeof(_EN_METHOD));
  if (!pMemory || size < EnMethod_GetInstanceSize(level)) return nullptr;
  // Only the record is cleared here; the kernel clears its own part.
  memset(pMemory, 0, head);
  _EN_METHOD *m = (_EN_METHOD *)pMemory;
  m->pReg = pReg;
  m->pKernel = EnKernel_Initialize((u8 *)pMemory + head, size - head, level, pReg);
  if (!m->pKernel) return nullptr;
  // These values match the kernel's own start, keyboard scheme and learning on, so nothing has to
  // be passed down.
  m->nSchemeId = PY_SCHEME_FULL_PINYIN;
  m->nAsn = 1;
  m->nLearn = 1;
  // Comes last, because it reaches into the kernel.
  EnMethod_Reset(m);
  return m;
}

// Nothing was allocated and the memory is the caller's, so there is nothing to release.
static void EnMethod_Terminate(void *) {}

// The second argument is ignored: all three dictionaries are taken again, whichever changed.
// Candidates already found are not rebuilt.
static void EnMethod_UpdateDict(void *pInst, u32) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (m) EnKernel_UpdateDict(m->pKernel);
}

static u32 EnMethod_SetOption(void *pInst, const _KQ_ENGINE_OPTION *pOption) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!m || !pOption) return 0;
  m->nAsn = pOption->nEnAsnAfterCommit;
  // Brought to 0 or 1 and passed on, because the kernel is what decides at a selection whether to
  // learn.
  m->nLearn = pOption->nLearn ? 1 : 0;
  EnKernel_SetLearn(m->pKernel, m->nLearn);
  return 1;
}

static void EnMethod_GetOption(void *pInst, _KQ_ENGINE_OPTION *pOption) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  if (!m || !pOption) return;
  pOption->nEnAsnAfterCommit = m->nAsn;
  // Shared with Pinyin, which holds the same value when both run; an
  // English-only engine hands it back too.
  pOption->nLearn = m->nLearn;
}

/* The frame hands a key map scheme; its id says keypad or full keyboard.
** Any other scheme is refused. */
static u32 EnMethod_SetScheme(void *pInst, const _PY_KEYMAP_SCHEME *pScheme) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!m || !pScheme) return 0;
  // A refused scheme leaves the old one in force. An accepted one does not search the present keys
  // again; it counts from the next search.
  if (pScheme->nId != PY_SCHEME_NINE_KEY && pScheme->nId != PY_SCHEME_FULL_PINYIN) return 0;
  m->nSchemeId = pScheme->nId;
  EnKernel_SetSchemeId(m->pKernel,
                       pScheme->nId == PY_SCHEME_NINE_KEY ? EN_SCHEME_KEYPAD : EN_SCHEME_KEYBOARD);
  return 1;
}

static const _PY_KEYMAP_SCHEME *EnMethod_GetScheme(void *pInst) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  // The id indexes the table of key map schemes, hence the check against its total.
  return m && m->nSchemeId < PY_SCHEME_TOTAL ? G_PY_KEYMAP_SCHEMES[m->nSchemeId] : nullptr;
}

/* Only the text counts; the method has no readings. */
static u32 EnMethod_DelPhrase(void *pInst, const u16 *text, u32 textLen, const u16 *, u32) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!m || !text || textLen < 2) return 0;
  u8 word[EN_KERNEL_SELECTION_MAX];
  const u32 n = textLen < sizeof word ? textLen : (u32)sizeof word;
  // The whole text is narrowed to bytes before the kernel is called, so one unit above 0xFF
  // refuses it with nothing blacklisted.
  for (u32 i = 0; i < n; i++) {
    if (text[i] > 0xFF) return 0; /* no English word holds it */
    word[i] = (u8)text[i];
  }
  return n <= 0xFF ? EnKernel_DelPhrase(m->pKernel, word, (u8)n) : 0;
}

static u32 EnMethod_Dump(void *) { return 0; }

/* ---- Keys ---- */

static void EnMethod_Pte_Search(_EN_METHOD *m) {
  // A search lifts any limit set by a fruitless page, and the count goes back to 0 because the
  // kernel empties its list.
  m->nLimit = EN_METHOD_NO_LIMIT;
  m->bSearch = 1;
  m->nHanded = 0;
  EnKernel_Search(m->pKernel, m->aKeys, m->aAttrs, m->nKeys, 1);
}

static void EnMethod_Pte_Unsearched(_EN_METHOD *m) {
  // The limit is left alone here, so that deleting back to it can start the search again.
  m->bSearch = 0;
  m->nHanded = 0;
  EnKernel_Search(m->pKernel, m->aKeys, m->aAttrs, m->nKeys, 0);
}

// Repeats the last kind of run for keys or a caret that changed, without deciding anew whether to
// search.
static void EnMethod_Pte_Research(_EN_METHOD *m) {
  if (m->bSearch)
    EnMethod_Pte_Search(m);
  else
    EnMethod_Pte_Unsearched(m);
}

static void EnMethod_InputReset(void *pInst) { EnMethod_Reset(pInst); }

// One byte becomes one 16-bit unit, with no closing 0. Callers keep max within 255, so the
// returned length fits its 8 bits.
static u8 EnMethod_Pte_Widen(const u8 *text, u32 n, u16 *buffer, u32 max) {
  const u32 k = n < max ? n : max;
  for (u32 i = 0; i < k; i++) buffer[i] = text[i];
  return (u8)k;
}

static u8 EnMethod_Input_GetKeyString(void *pInst, u16 *buffer, u8 max) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  if (!m || !buffer) return 0;
  return EnMethod_Pte_Widen(m->aKeys, m->nKeys, buffer, max);
}

/* Selects candidate 0 (the typed text unless a user word stands in). */
static void EnMethod_Pte_CommitFirst(_EN_METHOD *m) {
  // Slot 0 must exist before it is selected; on an empty list the selection would fail and leave
  // the former text as the converted phrase.
  if (EnKernel_Cand_GetItemTotal(m->pKernel) == 0) EnKernel_Cand_PrepareItems(m->pKernel, 1, m->bSearch);
  EnKernel_Cand_SelItem(m->pKernel, 0);
  m->nHanded = 0;
}

// Backspace, a key of 256 or above, and an ordinary key go separate ways. The answer is 1 even for
// a key that is not stored; only a null instance gives 0.
static u32 EnMethod_Input_AddKey(void *pInst, u16 key, u16 flag) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!m) return 0;
  if (key == 0) return 1;
  if (key == EN_KEY_BACKSPACE) {
    // Nothing stands before the caret, so the keys stay and only the typed text is offered.
    if (m->nCaret == 0) {
      EnMethod_Pte_Unsearched(m);
      return 1;
    }
    const u32 at = m->nCaret - 1u;
    // Keys and attributes close the gap in step. In "helo" with the caret at 3, at is 2 and one
    // byte moves down, leaving "heo" with the caret at 2.
    memmove(m->aKeys + at, m->aKeys + at + 1, m->nKeys - at - 1u);
    memmove(m->aAttrs + at, m->aAttrs + at + 1, m->nKeys - at - 1u);
    m->nKeys--;
    m->nCaret--;
    m->aKeys[m->nKeys] = m->aAttrs[m->nKeys] = 0;
    // Deleting the last key is a full reset, which also turns the search back on and forgets a
    // pending key.
    if (m->nKeys == 0) {
      EnMethod_Reset(m);
      return 1;
    }
    const bool all = EnMethod_Pte_AllSearchable(m);
    // A running search goes on while all keys are searchable. A stopped one also needs the caret
    // to be back at or before the limit.
    const bool search = m->bSearch ? all : (m->nCaret <= m->nLimit && all);
    if (search)
      EnMethod_Pte_Search(m);
    else
      EnMethod_Pte_Unsearched(m);
    return 1;
  }
  if (key >= 256) {
    /* A committing key (a full stop of another script): the typed text
    ** goes first, the key after it. */
    m->nPendingKey = key;
    // The selection must come before the unsearched run, which empties the candidate list. The
    // kernel keeps the selected text through that run, so the converted phrase is this text
    // followed by the pending key.
    EnMethod_Pte_CommitFirst(m);
    EnMethod_Pte_Unsearched(m);
    return 1;
  }
  // With the array full the key is dropped, and the input falls back to the typed text alone.
  if (m->nKeys >= EN_METHOD_KEYS_MAX) {
    EnMethod_Pte_Unsearched(m);
    return 1;
  }
  // An '@' revives a stopped search, since the kernel then searches only from the '@' on and the
  // keys before it no longer matter.
  if (key == '@') m->bSearch = 1;
  const u32 at = m->nCaret;
  // Opens one slot at the caret: 'o' put into "wrd" at 1 moves two bytes up and gives "word",
  // caret 2. The check for a full array above guarantees the room.
  memmove(m->aKeys + at + 1, m->aKeys + at, m->nKeys - at);
  memmove(m->aAttrs + at + 1, m->aAttrs + at, m->nKeys - at);
  m->aKeys[at] = (u8)key;
  m->aAttrs[at] = (u8)flag;
  m->nKeys++;
  m->nCaret++;
  // An unsearchable key clears bSearch, so the keys after it stay unsearched too: in "ab,c"
  // neither the comma nor the c starts a search.
  if (!m->bSearch || !EnMethod_IsSearchKey(key))
    EnMethod_Pte_Unsearched(m);
  else
    EnMethod_Pte_Search(m);
  return 1;
}

static u32 EnMethod_Input_AddKeys(void *pInst, const u16 *keys, u8 count) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  // All or nothing: room and every key are checked before the arrays are touched.
  if (!m || !keys || count == 0 || m->nKeys + (u32)count > EN_METHOD_KEYS_MAX) return 0;
  for (u32 i = 0; i < count; i++)
    if (keys[i] > 0xFF || keys[i] == 0) return 0;
  const u32 at = m->nCaret;
  memmove(m->aKeys + at + count, m->aKeys + at, m->nKeys - at);
  memmove(m->aAttrs + at + count, m->aAttrs + at, m->nKeys - at);
  for (u32 i = 0; i < count; i++) {
    m->aKeys[at + i] = (u8)keys[i];
    m->aAttrs[at + i] = 0;
    // This can only stop the search. Unlike a single '@' key, an '@' among these does not revive
    // it.
    if (!EnMethod_IsSearchKey(keys[i])) m->bSearch = 0;
  }
  m->nKeys = (u8)(m->nKeys + count);
  m->nCaret = (u8)(m->nCaret + count);
  EnMethod_Pte_Research(m);
  return 1;
}

static u32 EnMethod_Input_SetCaret(void *pInst, u8 index) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  // The position behind the last key is allowed. Only the caret changes here; the candidates stay,
  // unlike with EnMethod_Input_MoveCaret.
  if (!m || index > m->nKeys) return 0;
  m->nCaret = index;
  return 1;
}

static u8 EnMethod_Input_GetCaret(void *pInst) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  return m ? m->nCaret : 0;
}

static u32 EnMethod_Input_MoveCaret(void *pInst, u32 direction) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  // 0 goes to the start, 1 to the end, 2 one left and 3 one right, stopping at either end. 4 and 5
  // are accepted and leave the caret where it is, but the candidates are still made again.
  if (!m || direction > 5) return 0;
  if (direction == 0) m->nCaret = 0;
  if (direction == 1) m->nCaret = m->nKeys;
  if (direction == 2 && m->nCaret > 0) m->nCaret--;
  if (direction == 3 && m->nCaret < m->nKeys) m->nCaret++;
  EnMethod_Pte_Research(m);
  return 1;
}

/* The last selection and the pending key behind it; without a buffer the
** length both need. */
static u16 EnMethod_Input_GetConvertedPhrase(void *pInst, u16 *buffer, u16 max) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  if (!m) return 0;
  const u32 pending = m->nPendingKey ? 1u : 0u;
  if (!buffer || max == 0) return (u16)(EnKernel_GetConvertedPhraseLen(m->pKernel) + pending);
  // Held to 255, the most EnMethod_Pte_Widen can report.
  const u32 limit = max < 255 ? max : 255;
  u8 text[EN_KERNEL_SELECTION_MAX + 1];
  const u8 n = EnKernel_GetConvertedPhrase(m->pKernel, text, sizeof text);
  u32 k = EnMethod_Pte_Widen(text, n, buffer, limit);
  // The pending key goes in only if room is left: for "hi", max 3 yields three units and max 2
  // just the text.
  if (pending && k < limit) buffer[k++] = m->nPendingKey;
  return (u16)k;
}

static u8 EnMethod_Input_CommitCompString(void *pInst, u16, u16 *buffer, u8 max) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!m) return 0;
  EnMethod_Pte_CommitFirst(m);
  // The buffer gets the keys as typed; the selected text itself is read through the converted
  // phrase. The keys stay in place.
  return buffer ? EnMethod_Pte_Widen(m->aKeys, m->nKeys, buffer, max) : 0;
}

static u32 EnMethod_Input_IsValidKeys(void *pInst, const u16 *keys, u8 count) {
  // An empty list is valid, even with a null pointer.
  if (!pInst || (count && !keys)) return 0;
  for (u32 i = 0; i < count; i++)
    if (!EnMethod_IsSearchKey(keys[i])) return 0;
  return 1;
}

/* ---- Candidates ---- */

static void EnMethod_CandReset(void *pInst) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  // Only the paging starts over. The kernel's list stays, so the same candidates can be handed out
  // again without a new search.
  if (m) m->nHanded = 0;
}

static u16 EnMethod_Cand_PrepareItems(void *pInst, u16 count) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!m || m->nKeys == 0) return 0;
  const u16 old = m->nHanded;
  const u32 total = EnKernel_Cand_GetItemTotal(m->pKernel);
  const u32 want = (u32)old + count;
  // With 5 handed out, 5 more wanted and 12 in the kernel, the count goes to 10 and the kernel is
  // not asked.
  if (total >= want) {
    m->nHanded = (u16)want;
    return count;
  }
  // With 5 handed out, 5 wanted and 7 in the kernel, 3 are missing. If the kernel then ends at 9,
  // the count becomes 9 and the answer is 4.
  const u32 missing = want - total;
  EnKernel_Cand_PrepareItems(m->pKernel, (u16)(missing < 0xFFFF ? missing : 0xFFFF), m->bSearch);
  const u16 now = EnKernel_Cand_GetItemTotal(m->pKernel);
  /* A later page of a long input that finds nothing but the typed text:
  ** stop searching until the user deletes back to here. */
  if (missing >= 2 && old > 0 && now == 1 && m->nKeys > EN_METHOD_FRUITLESS_KEYS) {
    m->bSearch = 0;
    // At 30 keys the limit is 29: further typing stays unsearched, and one backspace from the end
    // brings the caret to 29 and searches again.
    m->nLimit = (u8)(m->nKeys - 1);
  }
  m->nHanded = now;
  return now > old ? (u16)(now - old) : 0;
}

static u16 EnMethod_Cand_GetItemTotal(void *pInst) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  // The number handed out, not the kernel's own total, which may be larger.
  return m ? m->nHanded : 0;
}

static u16 EnMethod_Cand_GetItemWchar(void *pInst, u16 index, u16 *buffer, u16 max) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  if (!m || !buffer || index >= m->nHanded) return 0;
  const _EN_CAND_ITEM *c = EnKernel_Cand_GetItem(m->pKernel, index);
  if (!c) return 0;
  const u32 limit = max < 255 ? max : 255;
  // The typed text is taken from the keys themselves, so the kernel's cut of a long name before an
  // '@' does not touch it.
  if (c->nKind == EN_KIND_TYPED) return EnMethod_Pte_Widen(m->aKeys, m->nKeys, buffer, limit);
  u8 text[EN_KERNEL_SELECTION_MAX];
  const u8 n = EnKernel_GetPhrase(m->pKernel, c->nKind, c->nId, text, sizeof text);
  return EnMethod_Pte_Widen(text, n, buffer, limit);
}

static u32 EnMethod_Cand_GetItemInfo(void *pInst, u16 index) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  if (!m || index >= m->nHanded) return 0;
  // Goes by position, not by kind: slot 0 is marked raw whatever it holds.
  return index == 0 ? KQ_CAND_INFO_RAW | KQ_CAND_INFO_FULL : KQ_CAND_INFO_FULL;
}

static u32 EnMethod_Cand_SelItem(void *pInst, u16 index, u32 *pAllConverted) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!m || index >= m->nHanded) return 0;
  if (!EnKernel_Cand_SelItem(m->pKernel, index)) return 0;
  // The selection emptied the kernel's list, so no index may stay valid. On failure neither this
  // count nor *pAllConverted changes.
  m->nHanded = 0;
  if (pAllConverted) *pAllConverted = 0;
  return 1;
}

static u32 EnMethod_Cand_DelItem(void *pInst, u16 index) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!m || index >= m->nHanded) return 0;
  const _EN_CAND_ITEM *c = EnKernel_Cand_GetItem(m->pKernel, index);
  if (!c) return 0;
  u8 text[EN_KERNEL_SELECTION_MAX];
  // The text is copied out first, because c points into the list that the refill below rearranges.
  const u8 n = EnKernel_GetPhrase(m->pKernel, c->nKind, c->nId, text, sizeof text);
  const u32 r = EnKernel_DelPhrase(m->pKernel, text, n);
  EnKernel_Cand_RePrepareItems(m->pKernel);
  const u16 now = EnKernel_Cand_GetItemTotal(m->pKernel);
  // The refill may find no replacement: of 10 handed out, 9 may be left. The first candidate is
  // passed over there and stays listed.
  if (m->nHanded > now) m->nHanded = now;
  return r;
}

static u8 EnMethod_Cand_GetCompString(void *pInst, u16, u16 *buffer, u8 max, u8 *pCaret,
                                      _KQ_COMP_SEGMENTS *pSegments, u32) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  if (!m) return 0;
  // Without a buffer the length is 0, and so are the caret and the segment reported below.
  const u8 n = buffer ? EnMethod_Pte_Widen(m->aKeys, m->nKeys, buffer, max) : 0;
  if (pCaret) *pCaret = n;
  if (pSegments) {
    memset(pSegments, 0, sizeof *pSegments);
    pSegments->stCandidate = {0, n};
  }
  return n;
}

/* ---- The auxiliary bar: a key's small and capital forms ---- */

static bool EnMethod_Pte_AuxActive(const _EN_METHOD *m) {
  // Includes the null check, so callers may pass the instance on before using it. The bar ends
  // once the cursor has passed the last key.
  return m && m->nSchemeId == PY_SCHEME_FULL_PINYIN && m->nAuxCursor < m->nKeys;
}

static bool EnMethod_Pte_IsLetter(u8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static u16 EnMethod_Aux_GetItemTotal(void *pInst) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  if (!EnMethod_Pte_AuxActive(m)) return 0;
  return EnMethod_Pte_IsLetter(m->aKeys[m->nAuxCursor]) ? 2 : 1;
}

// Index 0 is the small form and index 1 the capital, however the key was typed: 'Q' gives 'q' and
// then 'Q'. Keys that are not letters have the one form.
static u8 EnMethod_Pte_AuxForm(u8 key, u16 index) {
  if (!EnMethod_Pte_IsLetter(key)) return key;
  const u8 small = key >= 'A' && key <= 'Z' ? (u8)(key - 'A' + 'a') : key;
  return index == 0 ? small : (u8)(small - 'a' + 'A');
}

static u16 EnMethod_Aux_GetItemString(void *pInst, u16 index, u16 *buffer, u16 max) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  if (!EnMethod_Pte_AuxActive(m) || !buffer || max == 0 || index >= EnMethod_Aux_GetItemTotal(pInst))
    return 0;
  buffer[0] = EnMethod_Pte_AuxForm(m->aKeys[m->nAuxCursor], index);
  if (max > 1) buffer[1] = 0;
  return 1;
}

static u32 EnMethod_Aux_SelItem(void *pInst, u16 index) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!EnMethod_Pte_AuxActive(m) || index >= EnMethod_Aux_GetItemTotal(pInst)) return 0;
  m->aKeys[m->nAuxCursor] = EnMethod_Pte_AuxForm(m->aKeys[m->nAuxCursor], index);
  // The flag travels to the kernel with the key's attributes at the next search.
  m->aAttrs[m->nAuxCursor] |= EN_KEY_FIXED;
  m->nAuxCursor++;
  // Searches before a commit, so that the first candidate comes from the changed key. In "ok" the
  // second choice moves the cursor to 2, the number of keys, and commits.
  if (m->bSearch) EnMethod_Pte_Search(m);
  if (m->nAuxCursor >= m->nKeys) EnMethod_Pte_CommitFirst(m);
  return 1;
}

/* ---- Following words ---- */

static u16 EnMethod_Asn_PrepareItems(void *pInst) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  if (!m || !m->nAsn) return 0;
  // Following words replace the candidates in the kernel's list, so the same count serves both.
  m->nHanded = EnKernel_Asn_PrepareItems(m->pKernel);
  return m->nHanded;
}

static u8 EnMethod_Asn_GetItemPhrase(void *pInst, u16 index, u16 *buffer, u8 max) {
  const _EN_METHOD *m = (const _EN_METHOD *)pInst;
  if (!m || !buffer) return 0;
  // The index is checked against the kernel's list, which after the preparation holds just the
  // following words.
  const _EN_CAND_ITEM *c = EnKernel_Cand_GetItem(m->pKernel, index);
  if (!c) return 0;
  u8 text[EN_KERNEL_SELECTION_MAX];
  const u8 n = EnKernel_GetPhrase(m->pKernel, c->nKind, c->nId, text, sizeof text);
  return EnMethod_Pte_Widen(text, n, buffer, max);
}

static u32 EnMethod_Asn_SelItem(void *pInst, u16 index) {
  _EN_METHOD *m = (_EN_METHOD *)pInst;
  // The chosen word becomes the new context word, so preparing again offers the words that follow
  // it.
  if (!m || !EnKernel_Cand_SelItem(m->pKernel, index)) return 0;
  m->nHanded = 0;
  return 1;
}

/* ---- The operation table ---- */

void EnMethod_GetInterface(_KQ_METHOD_INTERFACE *t) {
  if (!t) return;
  // Cleared first, so an operation not set below is a null pointer for the frame; the size must
  // therefore be written afterwards.
  memset(t, 0, sizeof *t);
  t->nSize = sizeof *t;
  /* 0: the frame asks EnMethod_GetInstanceSize itself. */
  t->pfnInitialize = EnMethod_Initialize;                            /*  1 */
  t->pfnTerminate = EnMethod_Terminate;                              /*  2 */
  t->pfnUpdateDict = EnMethod_UpdateDict;                            /*  3 */
  t->pfnSetOption = EnMethod_SetOption;                              /*  4 */
  t->pfnGetOption = EnMethod_GetOption;                              /*  5 */
  t->pfnSetScheme = EnMethod_SetScheme;                              /*  6 */
  t->pfnGetScheme = EnMethod_GetScheme;                              /*  7 */
  t->pfnDelPhrase = EnMethod_DelPhrase;                              /*  9 */
  t->pfnDump = EnMethod_Dump;                                        /* 10 */
  t->pfnInputReset = EnMethod_InputReset;                            /* 11 */
  t->pfnInputGetKeyString = EnMethod_Input_GetKeyString;             /* 14 */
  t->pfnInputAddKey = EnMethod_Input_AddKey;                         /* 15 */
  t->pfnInputAddKeys = EnMethod_Input_AddKeys;                       /* 16 */
  t->pfnInputSetCaret = EnMethod_Input_SetCaret;                     /* 18 */
  t->pfnInputGetCaret = EnMethod_Input_GetCaret;                     /* 19 */
  t->pfnInputMoveCaret = EnMethod_Input_MoveCaret;                   /* 20 */
  t->pfnInputGetConvertedPhrase = EnMethod_Input_GetConvertedPhrase; /* 22 */
  // Phrase and encoding share one function, as English text has no separate reading; the candidate
  // entries below do the same.
  t->pfnInputGetConvertedEncode = EnMethod_Input_GetConvertedPhrase; /* 23 */
  t->pfnInputCommitCompString = EnMethod_Input_CommitCompString;     /* 24 */
  t->pfnInputIsValidKeys = EnMethod_Input_IsValidKeys;               /* 25 */
  t->pfnCandReset = EnMethod_CandReset;                              /* 27 */
  t->pfnCandPrepareItems = EnMethod_Cand_PrepareItems;               /* 28 */
  t->pfnCandGetItemTotal = EnMethod_Cand_GetItemTotal;               /* 29 */
  t->pfnCandGetItemPhrase = EnMethod_Cand_GetItemWchar;              /* 30 */
  t->pfnCandGetItemEncode = EnMethod_Cand_GetItemWchar;              /* 31 */
  t->pfnCandGetItemDisplay = EnMethod_Cand_GetItemWchar;             /* 32 */
  t->pfnCandGetItemInfo = EnMethod_Cand_GetItemInfo;                 /* 34 */
  t->pfnCandSelItem = EnMethod_Cand_SelItem;                         /* 35 */
  t->pfnCandDelItem = EnMethod_Cand_DelItem;                         /* 36 */
  t->pfnCandGetCompString = EnMethod_Cand_GetCompString;             /* 39 */
  t->pfnAuxGetItemTotal = EnMethod_Aux_GetItemTotal;                 /* 46 */
  t->pfnAuxGetItemString = EnMethod_Aux_GetItemString;               /* 47 */
  t->pfnAuxSelItem = EnMethod_Aux_SelItem;                           /* 48 */
  t->pfnAsnPrepareItems = EnMethod_Asn_PrepareItems;                 /* 49 */
  // Following words are counted in nHanded as well, so the candidates' total function answers for
  // them.
  t->pfnAsnGetItemTotal = EnMethod_Cand_GetItemTotal;                /* 50 */
  t->pfnAsnGetItemPhrase = EnMethod_Asn_GetItemPhrase;               /* 51 */
  t->pfnAsnSelItem = EnMethod_Asn_SelItem;                           /* 53 */
}
