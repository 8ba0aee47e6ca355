// A scripted engine table for front-end tests.
#include "KQScriptedEngine.h"

#include <string.h>

#include <algorithm>

#include "KQOption.h"
#include "PYPinyin.h"

namespace {

// The engine that the slots below act on. They ignore their handle, so two scripted engines can't
// be driven side by side.
KQScriptedEngine *g_current = nullptr;
alignas(8) u8 g_instance[64];  // what the handle points at

KQScriptedEngine &E() { return *g_current; }

// Copies at most max units and returns how many, without writing a terminator. A null buffer still
// gets the count: five units with max 3 return 3 either way.
u16 Copy(const std::u16string &s, u16 *buffer, u32 max) {
  const u16 n = (u16)std::min<size_t>(s.size(), max);
  if (buffer) memcpy(buffer, s.data(), n * sizeof(u16));
  return n;
}

// A candidate can be read or picked only after CandPrepareItems has handed it out. The second test
// covers a script that has since shortened its list.
bool Handed(u16 i) { return i < E().handed && i < E().cands.size(); }

// An engine of the method is bigger than its frame alone, as the real one.
u32 GetInstanceSize(u32, const u32 *ids, u16 n) {
  return ids && n ? sizeof g_instance : sizeof g_instance / 2;
}
// Logs the block ids as an update of kind 0, even when the script makes creation fail. The
// caller's memory isn't used; the handle is a static buffer.
KQ_ENGINE_HANDLE Initialize(void *, u32, u32, const u32 *, u16, const _KQ_DICT_BLOCK *blocks, u16 n) {
  KQScriptedEngine::Update u{0, {}};
  for (u16 i = 0; i < n; i++) u.ids.push_back(blocks[i].nDictId);
  E().updates.push_back(u);
  return E().failCreate ? nullptr : g_instance;
}
void Terminate(KQ_ENGINE_HANDLE) { E().terminated = true; }
void UpdateDict(KQ_ENGINE_HANDLE, u32 kind, const _KQ_DICT_BLOCK *blocks, u16 n) {
  KQScriptedEngine::Update u{kind, {}};
  for (u16 i = 0; i < n; i++) u.ids.push_back(blocks[i].nDictId);
  E().updates.push_back(u);
}
u32 SetOption(KQ_ENGINE_HANDLE, const _KQ_ENGINE_OPTION *o) {
  E().option = *o;
  return 1;
}
void GetOption(KQ_ENGINE_HANDLE, _KQ_ENGINE_OPTION *o) { *o = E().option; }
u32 SetMethodScheme(KQ_ENGINE_HANDLE, u32 id, const _PY_KEYMAP_SCHEME *s) {
  // A refused call keeps the scheme set before.
  if (id != KQ_METHOD_PINYIN || !s) return 0;
  // Stores the pointer, not a copy, so the scheme must stay alive while the engine may return it.
  E().scheme = s;
  return 1;
}
const _PY_KEYMAP_SCHEME *GetMethodScheme(KQ_ENGINE_HANDLE, u32 id) {
  return id == KQ_METHOD_PINYIN ? E().scheme : nullptr;
}
// Clears the keys and the handed-out count only; converted text, state and caret stay as scripted.
void InputReset(KQ_ENGINE_HANDLE) {
  E().inputResets++;
  E().keys.clear();
  E().handed = 0;
}
void InputResetContext(KQ_ENGINE_HANDLE) { E().contextResets++; }
void InputRollback(KQ_ENGINE_HANDLE) { E().rollbacks++; }
u16 InputGetKeyString(KQ_ENGINE_HANDLE, u16 *buffer, u8 max) { return Copy(E().keys, buffer, max); }
u32 InputAddKey(KQ_ENGINE_HANDLE, u16 key, u16) {
  // Key 8 takes back the last key and does nothing to an empty input; other keys are appended.
  if (key == 8) {
    if (!E().keys.empty()) E().keys.pop_back();
  } else {
    E().keys += (char16_t)key;
  }
  E().handed = 0;
  E().converted.clear();
  // Called last, so the script's callback sees the new key string and can set candidates or
  // converted text without their being cleared again.
  if (E().onKey) E().onKey(key);
  return 1;
}
u16 InputGetCaret(KQ_ENGINE_HANDLE) { return E().caret; }
// Reports the scripted result but leaves the caret where it is; a test sets the caret itself.
u32 InputMoveCaret(KQ_ENGINE_HANDLE, u32) { return E().moveOk; }
u16 InputGetConvertedPhrase(KQ_ENGINE_HANDLE, u16 *buffer, u16 max) { return Copy(E().converted, buffer, max); }
u16 InputCommitCompString(KQ_ENGINE_HANDLE, u16 index, u16 *buffer, u16 max) {
  // The index is only logged; the same scripted text comes back for any index.
  E().commitIndexes.push_back(index);
  return Copy(E().commitText, buffer, max);
}
u32 InputGetState(KQ_ENGINE_HANDLE) { return E().state; }
u32 CandSetFilter(KQ_ENGINE_HANDLE, u32 filter) {
  // A refusal keeps both the old filter and the candidates handed out so far.
  if (!E().filterOk) return 0;
  E().filter = filter;
  E().handed = 0;
  return 1;
}
u32 CandGetFilter(KQ_ENGINE_HANDLE) { return E().filter; }
u16 CandPrepareItems(KQ_ENGINE_HANDLE, u16 count) {
  E().prepared.push_back(count);
  // Guards the subtraction against a list that became shorter than handed. With 7 candidates and a
  // count of 5, successive calls give 5, 2 and 0.
  const u16 left = (u16)(E().cands.size() > E().handed ? E().cands.size() - E().handed : 0);
  const u16 give = std::min(count, left);
  E().handed = (u16)(E().handed + give);
  return give;
}
// Counts what has been handed out, not the whole scripted list.
u16 CandGetItemTotal(KQ_ENGINE_HANDLE) { return E().handed; }
u16 CandGetItemDisplay(KQ_ENGINE_HANDLE, u16 i, u16 *buffer, u16 max) {
  return Handed(i) ? Copy(E().cands[i].display, buffer, max) : 0;
}
u32 CandGetItemInfo(KQ_ENGINE_HANDLE, u16 i) { return Handed(i) ? E().cands[i].info : 0; }
u32 CandSelItem(KQ_ENGINE_HANDLE, u16 i, u32 *all) {
  // Refused picks aren't logged, and they leave the caller's flag untouched.
  if (!Handed(i) || !E().selectOk) return 0;
  E().selectedItems.push_back(i);
  E().converted = E().cands[i].converted;
  // Scripted converted text on the candidate means that the pick completed the input; empty text
  // means that more is left to choose.
  if (all) *all = !E().converted.empty();
  E().handed = 0;
  return 1;
}
u32 CandDelItem(KQ_ENGINE_HANDLE, u16 i) {
  // Logged before the check, so refused deletions show up too. The scripted list isn't changed, so
  // a test that expects the candidate to vanish must remove it.
  E().deletedItems.push_back(i);
  return Handed(i) && E().deleteOk;
}
u16 CandGetPrefixPhrase(KQ_ENGINE_HANDLE, u16 *buffer, u16 max) { return Copy(E().prefix, buffer, max); }
u16 CandGetCompString(KQ_ENGINE_HANDLE, u16 index, u16 *buffer, u16 max, u8 *pCaret, _KQ_COMP_SEGMENTS *pSegments,
                      u32) {
  E().compIndexes.push_back(index);
  if (pCaret) *pCaret = E().compCaret;
  if (pSegments) *pSegments = E().segments;
  return Copy(E().comp, buffer, max);
}
u16 CandSetCloudItem(KQ_ENGINE_HANDLE, const u16 *text, u8 textLen, const u16 *pinyin, u16 pinyinLen,
                     const u16 *comp, u8 compLen, u8 caret) {
  auto str = [](const u16 *p, size_t n) { return std::u16string(reinterpret_cast<const char16_t *>(p), n); };
  // Logged even if the script then rejects the item.
  E().cloudCalls.push_back({str(text, textLen), str(pinyin, pinyinLen), str(comp, compLen), caret});
  if (!E().cloudAccept) return 0;
  // Fills the first candidate flagged as cloud, whether or not it has been handed out. Without
  // such a candidate the call returns 0.
  for (auto &c : E().cands) {
    if (!(c.info & KQ_CAND_INFO_CLOUD)) continue;
    c.display = str(text, textLen);
    if (E().cloudRepeat) c.info |= KQ_CAND_INFO_CLOUD_REPEAT;
    return 1;
  }
  return 0;
}
u32 AstEntry(KQ_ENGINE_HANDLE, u32 mode, u16) {
  if (mode != 1) return 0;
  E().astActive = true;
  return 1;
}
u32 AstExit(KQ_ENGINE_HANDLE) {
  // Returns whether the mode was on, so a second exit in a row gives 0. The typed keys are kept.
  const bool was = E().astActive;
  E().astActive = false;
  return was;
}
u32 AstIsActive(KQ_ENGINE_HANDLE) { return E().astActive; }
u32 AstAddKey(KQ_ENGINE_HANDLE, u16 key) {
  E().astKeyCount++;
  // Unlike InputAddKey, each key is appended, including 8.
  E().astKeys += (char16_t)key;
  return 1;
}
u16 AstGetKeyString(KQ_ENGINE_HANDLE, u16 *buffer, u16 max) { return Copy(E().astKeys, buffer, max); }

}  // namespace

// Makes this the current engine and starts it with default options and the full pinyin scheme,
// which a test can change before handing out the table.
KQScriptedEngine::KQScriptedEngine() : previous_(g_current) {
  g_current = this;
  KQOption_SetDefault(&option);
  scheme = G_PY_KEYMAP_SCHEMES[PY_SCHEME_FULL_PINYIN];

  _KQ_ENGINE_INTERFACE *t = &table_;
  // Slots not assigned below stay null, so a new engine call in the front end needs a function
  // here first.
  memset(t, 0, sizeof *t);
  t->nSize = sizeof *t;
  t->pfnGetInstanceSize = GetInstanceSize;
  t->pfnInitialize = Initialize;
  t->pfnTerminate = Terminate;
  t->pfnUpdateDict = UpdateDict;
  t->pfnSetOption = SetOption;
  t->pfnGetOption = GetOption;
  t->pfnSetMethodScheme = SetMethodScheme;
  t->pfnGetMethodScheme = GetMethodScheme;
  t->pfnInputReset = InputReset;
  t->pfnInputResetContext = InputResetContext;
  t->pfnInputRollback = InputRollback;
  t->pfnInputGetKeyString = InputGetKeyString;
  t->pfnInputAddKey = InputAddKey;
  t->pfnInputGetCaret = InputGetCaret;
  t->pfnInputMoveCaret = InputMoveCaret;
  t->pfnInputGetConvertedPhrase = InputGetConvertedPhrase;
  t->pfnInputCommitCompString = InputCommitCompString;
  t->pfnInputGetState = InputGetState;
  t->pfnCandSetFilter = CandSetFilter;
  t->pfnCandGetFilter = CandGetFilter;
  t->pfnCandPrepareItems = CandPrepareItems;
  t->pfnCandGetItemTotal = CandGetItemTotal;
  t->pfnCandGetItemDisplay = CandGetItemDisplay;
  t->pfnCandGetItemInfo = CandGetItemInfo;
  t->pfnCandSelItem = CandSelItem;
  t->pfnCandDelItem = CandDelItem;
  t->pfnCandGetPrefixPhrase = CandGetPrefixPhrase;
  t->pfnCandGetCompString = CandGetCompString;
  t->pfnCandSetCloudItem = CandSetCloudItem;
  t->pfnAstEntry = AstEntry;
  t->pfnAstExit = AstExit;
  t->pfnAstIsActive = AstIsActive;
  t->pfnAstAddKey = AstAddKey;
  t->pfnAstGetKeyString = AstGetKeyString;
}

// As with the recording engine, nested instances must go in reverse order of construction.
KQScriptedEngine::~KQScriptedEngine() { g_current = previous_; }

// Numbered(3) gives c0, c1 and c2. Their converted text is empty, so picking one doesn't complete
// the input.
std::vector<KQScriptedEngine::Cand> KQScriptedEngine::Numbered(int n) {
  std::vector<Cand> out;
  for (int i = 0; i < n; i++) {
    const std::string name = "c" + std::to_string(i);
    out.push_back({std::u16string(name.begin(), name.end()), KQ_CAND_INFO_PINYIN, u""});
  }
  return out;
}

int KQScriptedEngine::schemeId() const { return scheme ? scheme->nId : 0; }
