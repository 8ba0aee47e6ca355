/*
** KQEngineSession: one engine for the tools, driven through its table.
*/
#include "KQEngineSession.h"

#include <string.h>

#include <new>

#include "KQDict.h"
#include "UMKernel.h"

// Copies an operation table and drives one engine instance through it. open() checks the table,
// allocates the instance memory, creates the handle and applies scheme and options; the other
// engine calls test handle_ first, so before a successful creation they return zero, false or
// empty text. Keys go in through addKey, prepare() lists candidates, and phrase, info and select
// then refer to that list by index. keys_ is a separate Pinyin table given the same scheme, so
// isKey can answer without the engine.
KQEngineSession::KQEngineSession(const _KQ_ENGINE_INTERFACE *table) {
  if (table) {
    table_ = *table;
  } else {
    KQEngine_GetInterface(&table_);
  }
  PYPinyin_Initialize(&keys_, &G_PY_PINYIN_DATA);
}

// Members are destroyed after this body runs, so the engine is terminated while memory_, in which
// it lives, is still allocated.
KQEngineSession::~KQEngineSession() {
  if (handle_ && table_.pfnTerminate) table_.pfnTerminate(handle_);
}

std::string KQEngineSession::describe(Open result) {
  switch (result) {
    case Open::Ready:
      return "ready";
    case Open::BadTable:
      return "the engine's operation table is incomplete";
    case Open::NoMethod:
      return "no Pinyin method in this engine: nothing can be converted yet";
    case Open::NoMemory:
      return "not enough memory for the engine";
    case Open::BadScheme:
      return "the engine refused the keyboard scheme";
  }
  return "unknown";
}

KQEngineSession::Open KQEngineSession::open(const KQConvertSettings &settings, std::vector<u8> *userImage,
                                            const std::vector<_KQ_DICT_BLOCK> &files) {
  // Every slot the tools call, checked once so the calls need no test.
  const _KQ_ENGINE_INTERFACE &t = table_;
  // The size must match exactly, since a table of another layout would put the slots at other
  // offsets. Slots missing from this list (updating dictionaries, resetting the context,
  // committing the composition, associations) are optional, and the methods that use them test
  // them at the call.
  if (t.nSize != sizeof(_KQ_ENGINE_INTERFACE) || !t.pfnGetInstanceSize || !t.pfnInitialize ||
      !t.pfnTerminate || !t.pfnSetOption || !t.pfnGetOption || !t.pfnSetMethodScheme || !t.pfnInputReset ||
      !t.pfnInputGetKeyString || !t.pfnInputAddKey || !t.pfnInputGetConvertedPhrase || !t.pfnCandReset ||
      !t.pfnCandPrepareItems || !t.pfnCandGetItemPhrase || !t.pfnCandGetItemInfo || !t.pfnCandSelItem ||
      !t.pfnCandGetCompString || !t.pfnInputGetState) {
    return Open::BadTable;
  }
  const u32 pinyin = KQ_METHOD_PINYIN;
  const u32 size = t.pfnGetInstanceSize(0, &pinyin, 1);
  // An engine built without the method reports only its frame.
  if (size == 0 || size <= t.pfnGetInstanceSize(0, nullptr, 0)) return Open::NoMethod;
  // Allocating u64 units gives the instance 8-byte alignment. The size is rounded up to whole
  // units: 1001 bytes take 126 units, or 1008 bytes. With nothrow, a failed allocation gives null
  // and is reported as NoMemory instead of throwing.
  memory_.reset(new (std::nothrow) u64[(size + 7) / 8]);
  if (!memory_) return Open::NoMemory;
  size_ = size;

  std::vector<_KQ_DICT_BLOCK> blocks = {
      {KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}},
      {KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}},
      {KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}},
  };
  // An empty image counts as no user dictionary, the same as a null pointer.
  if (userImage && !userImage->empty())
    blocks.push_back({KQ_DICT_ID_PY_USER, 0, {userImage->data(), (u32)userImage->size()}});
  blocks.insert(blocks.end(), files.begin(), files.end());
  handle_ = t.pfnInitialize(memory_.get(), size, 0, &pinyin, 1, blocks.data(), (u16)blocks.size());
  // The memory is released at once here, and the null handle keeps ready() false.
  if (!handle_) {
    memory_.reset();
    return Open::NoMethod;
  }

  // An index out of range falls back to entry 0 only to keep the array access in bounds; the test
  // below still refuses such a scheme.
  PYPinyin_SetScheme(&keys_, G_PY_KEYMAP_SCHEMES[settings.nScheme < PY_SCHEME_TOTAL ? settings.nScheme : 0]);
  if (settings.nScheme >= PY_SCHEME_TOTAL || !G_PY_KEYMAP_SCHEMES[settings.nScheme] ||
      !t.pfnSetMethodScheme(handle_, KQ_METHOD_PINYIN, G_PY_KEYMAP_SCHEMES[settings.nScheme])) {
    return Open::BadScheme;
  }

  alignas(8) u8 record[KQ_ENGINE_OPTION_ALLOC] = {};
  _KQ_ENGINE_OPTION *option = (_KQ_ENGINE_OPTION *)record;
  // The current options are read first so that fields not assigned below keep the engine's own
  // values when the whole record is written back.
  t.pfnGetOption(handle_, option);
  option->nFuzzy = settings.nFuzzy;
  option->nCorrection = settings.bCorrection;
  option->nLearn = settings.bLearn;
  // One setting drives both kinds of learning, so turning bLearn off stops both.
  option->nLearnMultiSegment = settings.bLearn;
  option->nPageSize = settings.nPageSize;
  option->nSPAssist = settings.bSPAssist;
  option->nAsnAfterCommit = settings.bAssociate;
  // No cloud service answers here; an empty reserved place would only
  // push the local candidates down.
  option->nCloudItem = 0;
  t.pfnSetOption(handle_, option);
  t.pfnInputReset(handle_);
  return Open::Ready;
}

void KQEngineSession::updateDict(u32 kind, const std::vector<_KQ_DICT_BLOCK> &blocks) {
  if (handle_ && table_.pfnUpdateDict)
    table_.pfnUpdateDict(handle_, kind, blocks.empty() ? nullptr : blocks.data(), (u16)blocks.size());
}

bool KQEngineSession::isKey(u16 key) const { return PYPinyin_IsEncodeKey(&keys_, key) != 0; }

u16 KQEngineSession::vModeKey() const {
  const _PY_KEYMAP_SCHEME *scheme = PYPinyin_GetScheme(&keys_);
  return scheme && scheme->nId >= PY_SCHEME_SHUANGPIN_FIRST ? 'V' : 'v';
}

bool KQEngineSession::inVMode() {
  return handle_ && (table_.pfnInputGetState(handle_) & KQ_INPUT_STATE_V_MODE) != 0;
}

bool KQEngineSession::inUrlMode() {
  return handle_ && (table_.pfnInputGetState(handle_) & KQ_INPUT_STATE_URL) != 0;
}

bool KQEngineSession::isAddress(const std::u16string &keys) {
  return UMKernel_GetFormat(reinterpret_cast<const u16 *>(keys.data()), (u32)keys.size()) != UM_FORMAT_NONE;
}

std::u16string KQEngineSession::keys() {
  u16 buf[kMaxKeys];
  const u16 n = handle_ ? table_.pfnInputGetKeyString(handle_, buf, kMaxKeys) : 0;
  // Without a handle n is 0, so the unset buffer is never read. The cap keeps a larger reported
  // count from reading past it.
  return std::u16string(reinterpret_cast<const char16_t *>(buf), n > kMaxKeys ? kMaxKeys : n);
}

u16 KQEngineSession::keyCount() {
  u16 keys[kMaxKeys];
  return handle_ ? table_.pfnInputGetKeyString(handle_, keys, kMaxKeys) : 0;
}

bool KQEngineSession::addKey(u16 key) {
  // The count is asked of the engine for each key, not tracked here, so it stays right after
  // selections, backspaces and resets. With 64 keys held, the 65th is refused before it reaches
  // the engine.
  if (!handle_ || keyCount() >= kMaxKeys) return false;
  table_.pfnInputAddKey(handle_, key, 0);
  return true;
}

void KQEngineSession::backspace() {
  // Code 8 is the ASCII backspace. It takes the same slot as typed keys but skips addKey's limit,
  // so it still goes through when the buffer is full.
  if (handle_) table_.pfnInputAddKey(handle_, 8, 0);
}

void KQEngineSession::reset() {
  if (handle_) table_.pfnInputReset(handle_);
}

void KQEngineSession::resetContext() {
  if (handle_ && table_.pfnInputResetContext) table_.pfnInputResetContext(handle_);
}

u16 KQEngineSession::prepare(u16 total) {
  if (!handle_) return 0;
  // Without this reset the preparation would not start again from the first candidate.
  table_.pfnCandReset(handle_);
  return table_.pfnCandPrepareItems(handle_, total);
}

std::u16string KQEngineSession::phrase(u16 index) {
  u16 buf[256];
  if (!handle_) return std::u16string();
  u16 n = table_.pfnCandGetItemPhrase(handle_, index, buf, 256);
  if (n > 256) n = 256;
  return std::u16string((const char16_t *)buf, n);
}

u32 KQEngineSession::info(u16 index) { return handle_ ? table_.pfnCandGetItemInfo(handle_, index) : 0; }

std::u16string KQEngineSession::composition(u16 index, u8 *caret) {
  u16 buf[256];
  u8 at = 0;
  _KQ_COMP_SEGMENTS segments = {};
  u16 n = handle_ ? table_.pfnCandGetCompString(handle_, index, buf, 255, &at, &segments, 1) : 0;
  // The length is cut before the caret is compared with it, so the caret never lies past the
  // returned text and n fits in a u8. With 10 units and a reported caret of 12, the caller gets
  // 10.
  if (n > 255) n = 255;
  if (caret) *caret = at > n ? (u8)n : at;
  return std::u16string((const char16_t *)buf, n);
}

bool KQEngineSession::select(u16 index) {
  u32 segments = 0;
  // The engine requires somewhere to put the segments, but the tools only need to know whether the
  // selection was taken.
  return handle_ && table_.pfnCandSelItem(handle_, index, &segments) != 0;
}

std::u16string KQEngineSession::converted() {
  // As much room as the input method gives: a selected personal phrase
  // commits whole, up to its 4000 units.
  u16 buf[kMaxCommit];
  u16 n = handle_ ? table_.pfnInputGetConvertedPhrase(handle_, buf, kMaxCommit) : 0;
  if (n > kMaxCommit) n = kMaxCommit;
  return std::u16string((const char16_t *)buf, n);
}

std::u16string KQEngineSession::commitComposition() {
  u16 buf[256];
  u16 n = 0;
  // If the table lacks this slot the text is empty, yet the input is still reset below.
  if (handle_ && table_.pfnInputCommitCompString) n = table_.pfnInputCommitCompString(handle_, 0, buf, 255);
  if (n > 255) n = 255;
  reset();
  return std::u16string(reinterpret_cast<const char16_t *>(buf), n);
}

std::u16string KQEngineSession::commitBest() {
  std::u16string text;
  // Each selection fixes at least one key, so this ends well before.
  for (u16 round = 0; round <= kMaxKeys; round++) {
    // The first candidate may cover only the leading keys, so the list is prepared again for what
    // remains. If it takes 3 of 10 keys, converted() stays empty and the next round offers
    // candidates for the other 7. Running out of candidates ends the loop with empty text.
    if (prepare(1) == 0 || !select(0)) break;
    text = converted();
    if (!text.empty()) break;
  }
  // The text was copied out above; resetting earlier would discard the selections it is built
  // from.
  reset();
  return text;
}

u16 KQEngineSession::associate() {
  // A table without association slots reports zero items, so callers need no separate test for the
  // feature.
  return handle_ && table_.pfnAsnPrepareItems ? table_.pfnAsnPrepareItems(handle_) : 0;
}

std::u16string KQEngineSession::association(u16 index) {
  u16 buf[256];
  u16 n = handle_ && table_.pfnAsnGetItemPhrase ? table_.pfnAsnGetItemPhrase(handle_, index, buf, 256) : 0;
  if (n > 256) n = 256;
  return std::u16string((const char16_t *)buf, n);
}

u32 KQEngineSession::associationInfo(u16 index) {
  return handle_ && table_.pfnAsnGetItemInfo ? table_.pfnAsnGetItemInfo(handle_, index) : 0;
}

bool KQEngineSession::pickAssociation(u16 index) {
  return handle_ && table_.pfnAsnSelItem && table_.pfnAsnSelItem(handle_, index) != 0;
}
