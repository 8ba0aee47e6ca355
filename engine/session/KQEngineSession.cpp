/*
** KQEngineSession: one engine, driven through its table.
*/
#include "KQEngineSession.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <tuple>
#include <type_traits>

#include "KQDict.h"
#include "PYPinyin.h"
#include "UMKernel.h"

// Runs one conversion engine through a table of function pointers and turns its buffers and status
// values into strings, flags and small structs. create() checks the table, sizes and allocates the
// engine's memory, gathers the dictionary blocks and starts the engine; open() then adds the
// scheme and the options. After that keys go in, candidates are prepared, one is selected and the
// committed text is read out. The methods share handle_, which stays null until the engine starts,
// and keys_, a local record of the keyboard scheme that answers questions about keys without
// asking the engine.
static_assert(kKQSchemeNineKey == PY_SCHEME_NINE_KEY && kKQSchemeFullPinyin == PY_SCHEME_FULL_PINYIN &&
                  kKQSchemeShuangpinFirst == PY_SCHEME_SHUANGPIN_FIRST && kKQSchemeTotal == PY_SCHEME_TOTAL,
              "the scheme ids are the engine's");

namespace {

// The option record with the room the engine's callers allocate for it.
struct OptionRecord {
  // Zeroed, so a field the engine leaves unwritten reads as 0; the alignment lets the bytes be
  // used as the record.
  alignas(8) u8 bytes[KQ_ENGINE_OPTION_ALLOC] = {};
  _KQ_ENGINE_OPTION *get() { return reinterpret_cast<_KQ_ENGINE_OPTION *>(bytes); }
};

// The engine's count is cut to the buffer's capacity, so a larger count never reads past the end:
// with capacity 8 and a count of 10, 8 units are copied.
std::u16string TextOf(const u16 *buffer, u32 n, u32 capacity) {
  return std::u16string(reinterpret_cast<const char16_t *>(buffer), std::min(n, capacity));
}

// Borrows the string's storage; the pointer holds only while the string lives unchanged, and
// callers pass the length beside it.
const u16 *Units(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }

// Every slot the tools call, checked once so the calls need no test.
bool HasToolSlots(const _KQ_ENGINE_INTERFACE &t) {
  // The size must match exactly, since a table of another layout would put its functions at other
  // offsets.
  return t.nSize == sizeof(_KQ_ENGINE_INTERFACE) && t.pfnGetInstanceSize && t.pfnInitialize &&
         t.pfnTerminate && t.pfnSetOption && t.pfnGetOption && t.pfnSetMethodScheme && t.pfnInputReset &&
         t.pfnInputGetKeyString && t.pfnInputAddKey && t.pfnInputGetConvertedPhrase && t.pfnCandReset &&
         t.pfnCandPrepareItems && t.pfnCandGetItemPhrase && t.pfnCandGetItemInfo && t.pfnCandSelItem &&
         t.pfnCandGetCompString && t.pfnInputGetState;
}

// Every slot the input method's conversion layer calls.
bool HasInputMethodSlots(const _KQ_ENGINE_INTERFACE &t) {
  // This list is not a superset of the tools' one: it asks for the caret, filter, cloud and assist
  // slots, but not for pfnCandReset or pfnCandGetItemPhrase.
  return t.nSize == sizeof(_KQ_ENGINE_INTERFACE) && t.pfnGetInstanceSize && t.pfnInitialize &&
         t.pfnTerminate && t.pfnUpdateDict && t.pfnSetOption && t.pfnGetOption && t.pfnSetMethodScheme &&
         t.pfnGetMethodScheme && t.pfnInputReset && t.pfnInputResetContext && t.pfnInputRollback &&
         t.pfnInputGetKeyString && t.pfnInputAddKey && t.pfnInputGetCaret && t.pfnInputMoveCaret &&
         t.pfnInputGetConvertedPhrase && t.pfnInputCommitCompString && t.pfnInputGetState &&
         t.pfnCandSetFilter && t.pfnCandGetFilter && t.pfnCandPrepareItems && t.pfnCandGetItemTotal &&
         t.pfnCandGetItemDisplay && t.pfnCandGetItemInfo && t.pfnCandSelItem && t.pfnCandDelItem &&
         t.pfnCandGetPrefixPhrase && t.pfnCandGetCompString && t.pfnCandSetCloudItem && t.pfnAstEntry &&
         t.pfnAstExit && t.pfnAstIsActive && t.pfnAstAddKey && t.pfnAstGetKeyString;
}

}  // namespace

// The table is copied by value, so the caller's may go away once the constructor returns. keys_
// gets its start values here, which lets isKey() answer before any engine exists.
KQEngineSession::KQEngineSession(const _KQ_ENGINE_INTERFACE *table) : keys_(new _PY_PINYIN) {
  if (table) {
    table_ = *table;
  } else {
    KQEngine_GetInterface(&table_);
  }
  PYPinyin_Initialize(keys_.get(), &G_PY_PINYIN_DATA);
}

// The engine is ended in the destructor's body, before the members are destroyed, because its
// instance lives inside memory_. The body stands in this file since the header only
// forward-declares the type keys_ deletes.
KQEngineSession::~KQEngineSession() {
  if (handle_ && table_.pfnTerminate) table_.pfnTerminate(handle_);
}

// The method matters only for NoMethod, where it picks the sentence; the other results read the
// same for each method.
std::string KQEngineSession::describe(Open result, u32 method) {
  switch (result) {
    case Open::Ready:
      return "ready";
    case Open::BadTable:
      return "the engine's operation table is incomplete";
    case Open::NoMethod:
      if (method == KQ_METHOD_ENGLISH) return "no English method in this engine: nothing can be typed in English";
      if (method == KQ_METHOD_STROKE) return "no stroke method in this engine: nothing can be typed in strokes";
      return "no Pinyin method in this engine: nothing can be converted yet";
    case Open::NoMemory:
      return "not enough memory for the engine";
    case Open::BadScheme:
      return "the engine refused the keyboard scheme";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new result is not handled.
  return "unknown";
}

std::vector<u32> KQEngineSession::builtinSizes() {
  return {KQDict_GetPYBaseSize(), KQDict_GetPYGramSize(), KQDict_GetPYCoreSize()};
}

// ---- Creation ----

u32 KQEngineSession::userDictId(u32 method) {
  // Anything but English and stroke falls through to the Pinyin id; create() has refused other
  // methods before it asks.
  if (method == KQ_METHOD_ENGLISH) return KQ_DICT_ID_EN_USER;
  return method == KQ_METHOD_STROKE ? KQ_DICT_ID_BH_USER : KQ_DICT_ID_PY_USER;
}

KQEngineSession::Open KQEngineSession::create(std::vector<u8> *userImage,
                                              const std::vector<_KQ_DICT_BLOCK> &files, Needs needs, u32 method) {
  const _KQ_ENGINE_INTERFACE &t = table_;
  // The table is judged before the first call through it, against the list for the caller's needs.
  if (!(needs == Needs::InputMethod ? HasInputMethodSlots(t) : HasToolSlots(t))) return Open::BadTable;
  if (method != KQ_METHOD_PINYIN && method != KQ_METHOD_ENGLISH && method != KQ_METHOD_STROKE) return Open::NoMethod;
  method_ = method;
  // The size depends on the methods asked for, so it is taken for this one method at capacity
  // level 0, the same level pfnInitialize is given below.
  const u32 size = t.pfnGetInstanceSize(0, &method, 1);
  // An engine built without the method reports only its frame.
  if (size == 0 || size <= t.pfnGetInstanceSize(0, nullptr, 0)) return Open::NoMethod;
  // Rounded up to whole u64 units, which also gives 8-byte alignment: 1001 bytes become (1001 + 7)
  // / 8 = 126 units, or 1008 bytes. A failed allocation gives null here instead of throwing.
  memory_.reset(new (std::nothrow) u64[(size + 7) / 8]);
  if (!memory_) return Open::NoMemory;
  size_ = size;

  std::vector<_KQ_DICT_BLOCK> blocks;
  // Blocks are described by pointer and size only; no image is copied.
  const _KQ_DICT_BLOCK builtin[] = {
      {KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}},
      {KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}},
      {KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}},
  };
  // The built-in images are Pinyin's; the other methods read only their files.
  for (const _KQ_DICT_BLOCK &b : builtin) {
    // A null pointer means the image is not there, and its block is left out rather than passed
    // empty.
    if (b.stBlock.pAddress && method == KQ_METHOD_PINYIN) blocks.push_back(b);
  }
  // A null or empty user image adds no block, so the engine starts without a user dictionary.
  // Otherwise the engine gets the vector's own storage, which must not move afterwards.
  if (userImage && !userImage->empty())
    blocks.push_back({userDictId(method), 0, {userImage->data(), (u32)userImage->size()}});
  // The caller's files come last, after the built-in images and the user block.
  blocks.insert(blocks.end(), files.begin(), files.end());
  // The vector of descriptors is local and ends with this call; the images they point to have to
  // stay.
  handle_ = t.pfnInitialize(memory_.get(), size, 0, &method, 1, blocks.data(), (u16)blocks.size());
  if (!handle_) {
    // Without a handle the memory has no user, so it is given back and ready() stays false.
    memory_.reset();
    return Open::NoMethod;
  }
  return Open::Ready;
}

// The scheme is set before the options, and the input is reset last, so typing starts under the
// final settings. Only the tools' slots are required of the table.
KQEngineSession::Open KQEngineSession::open(const KQConvertSettings &settings, std::vector<u8> *userImage,
                                            const std::vector<_KQ_DICT_BLOCK> &files) {
  const Open created = create(userImage, files, Needs::Tools, settings.nMethod);
  if (created != Open::Ready) return created;
  bool accepted = false;
  // Schemes are Pinyin's and English's; stroke takes its keys as they are.
  if (settings.nMethod != KQ_METHOD_STROKE && (!setScheme(settings.nScheme, &accepted) || !accepted)) {
    // The keys still follow the scheme asked for, or full Pinyin's default.
    PYPinyin_SetScheme(keys_.get(),
                       G_PY_KEYMAP_SCHEMES[settings.nScheme < PY_SCHEME_TOTAL ? settings.nScheme : 0]);
    // The engine is not closed here: ready() is true after this result, but the options have not
    // been applied and the input has not been reset.
    return Open::BadScheme;
  }
  // Options not named below stay empty, so superJianpin, assistMatch, cloudMaxLength and
  // personalPhrase keep the engine's own values.
  KQEngineOptions o;
  o.fuzzy = settings.nFuzzy;
  o.correction = settings.bCorrection;
  o.learn = settings.bLearn;
  // One setting drives both kinds of learning, so switching learning off also stops phrases made
  // of several segments.
  o.learnMultiSegment = settings.bLearn;
  o.pageSize = settings.nPageSize;
  o.spAssist = settings.bSPAssist;
  o.associate = settings.bAssociate;
  o.traditional = settings.bTraditional;
  // No cloud service answers here; an empty reserved place would only
  // push the local candidates down.
  o.cloudPlace = false;
  setOptions(o);
  table_.pfnInputReset(handle_);
  return Open::Ready;
}

// ---- Dictionaries, options, scheme ----

void KQEngineSession::updateDict(u32 kind, const std::vector<_KQ_DICT_BLOCK> &blocks) {
  // An empty list goes as a null pointer with count 0, which is how a kind's dictionaries are
  // dropped.
  if (handle_ && table_.pfnUpdateDict)
    table_.pfnUpdateDict(handle_, kind, blocks.empty() ? nullptr : blocks.data(), (u16)blocks.size());
}

namespace {

// One option by name and the record field it stands for.
template <class T, class F>
struct OptionRow {
  // Both are pointers to members, so one row serves any pair of records: options() copies along it
  // one way and setOptions() the other.
  std::optional<T> KQEngineOptions::*option;
  F _KQ_ENGINE_OPTION::*field;
};

// Deduces both types from its arguments, as the option's type and the field's may differ, for
// example bool against an integer.
template <class T, class F>
constexpr OptionRow<T, F> Row(std::optional<T> KQEngineOptions::*option, F _KQ_ENGINE_OPTION::*field) {
  return {option, field};
}

// Every field of KQEngineOptions, once; a flag reads as the field's being
// non-zero and writes as 0 or 1.
constexpr std::tuple kOptionRows{
    Row(&KQEngineOptions::fuzzy, &_KQ_ENGINE_OPTION::nFuzzy),
    Row(&KQEngineOptions::correction, &_KQ_ENGINE_OPTION::nCorrection),
    Row(&KQEngineOptions::learn, &_KQ_ENGINE_OPTION::nLearn),
    Row(&KQEngineOptions::learnMultiSegment, &_KQ_ENGINE_OPTION::nLearnMultiSegment),
    Row(&KQEngineOptions::superJianpin, &_KQ_ENGINE_OPTION::nSuperJianpin),
    Row(&KQEngineOptions::spAssist, &_KQ_ENGINE_OPTION::nSPAssist),
    Row(&KQEngineOptions::assistMatch, &_KQ_ENGINE_OPTION::nAssistMatch),
    Row(&KQEngineOptions::cloudPlace, &_KQ_ENGINE_OPTION::nCloudItem),
    Row(&KQEngineOptions::cloudMaxLength, &_KQ_ENGINE_OPTION::nCloudMaxLen),
    Row(&KQEngineOptions::personalPhrase, &_KQ_ENGINE_OPTION::nPersonalPhrase),
    Row(&KQEngineOptions::pageSize, &_KQ_ENGINE_OPTION::nPageSize),
    Row(&KQEngineOptions::associate, &_KQ_ENGINE_OPTION::nAsnAfterCommit),
    Row(&KQEngineOptions::traditional, &_KQ_ENGINE_OPTION::nTraditional),
};

template <class Fn>
void ForEachOptionRow(Fn &&fn) {
  // Unpacks the tuple and calls fn once per row, in the order listed; the rows have different
  // types, so a plain loop over them could not compile.
  std::apply([&](const auto &...row) { (fn(row), ...); }, kOptionRows);
}

}  // namespace

// Without an engine all options come back empty, which a later setOptions() reads as nothing to
// change.
KQEngineOptions KQEngineSession::options() {
  KQEngineOptions o;
  if (!handle_) return o;
  OptionRecord record;
  table_.pfnGetOption(handle_, record.get());
  const _KQ_ENGINE_OPTION &r = *record.get();
  ForEachOptionRow([&](const auto &row) {
    using T = typename std::remove_reference_t<decltype(o.*row.option)>::value_type;
    // For a bool option any non-zero field becomes true, so a field of 2 reads as true and would
    // be written back as 1.
    o.*row.option = static_cast<T>(r.*row.field);
  });
  // The English method reads a field of its own.
  if (english()) o.associate = r.nEnAsnAfterCommit != 0;
  return o;
}

// Reads the engine's record, overwrites the fields of the options given and writes the whole
// record back. The read must come first, or options left empty would be reset to zero.
bool KQEngineSession::setOptions(const KQEngineOptions &o) {
  if (!handle_) return false;
  OptionRecord record;
  table_.pfnGetOption(handle_, record.get());
  _KQ_ENGINE_OPTION &r = *record.get();
  ForEachOptionRow([&](const auto &row) {
    using F = std::remove_reference_t<decltype(r.*row.field)>;
    // Tests whether the option is present, not its value: an option holding false is written as 0,
    // an empty one is skipped.
    if (o.*row.option) r.*row.field = static_cast<F>(*(o.*row.option));
  });
  // Each method reads its own field of associations; both follow the option.
  if (o.associate) r.nEnAsnAfterCommit = *o.associate;
  return table_.pfnSetOption(handle_, &r) != 0;
}

// The return value says only that the engine was asked; whether it agreed is in *accepted, which
// is false on each early return. Ids are range-checked before the scheme array is indexed, so -1
// and 10 are both turned away.
bool KQEngineSession::setScheme(int schemeId, bool *accepted) {
  if (accepted) *accepted = false;
  if (!handle_ || schemeId < 0 || schemeId >= (int)PY_SCHEME_TOTAL || !G_PY_KEYMAP_SCHEMES[schemeId])
    return false;
  // keys_ changes before the engine is asked, so after a refusal isKey() and keypad() follow the
  // new scheme all the same.
  PYPinyin_SetScheme(keys_.get(), G_PY_KEYMAP_SCHEMES[schemeId]);
  const bool taken = table_.pfnSetMethodScheme(handle_, method_, G_PY_KEYMAP_SCHEMES[schemeId]) != 0;
  if (accepted) *accepted = taken;
  return true;
}

// Asks the engine, while keypad() and vModeKey() look at keys_; the two can differ after a refused
// scheme.
int KQEngineSession::schemeId() {
  if (!handle_ || !table_.pfnGetMethodScheme) return 0;
  const _PY_KEYMAP_SCHEME *scheme = table_.pfnGetMethodScheme(handle_, method_);
  return scheme ? scheme->nId : 0;
}

// ---- Keys ----

// Under nine-key the English method spells words from the digits' letters.
static bool IsEnglishKey(u16 key, bool keypad) {
  if (keypad) return key >= '0' && key <= '9';
  return (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z') || key == '\'' || key == '-' || key == '.' ||
         key == '@';
}

// Reads the local scheme, so it needs no engine.
bool KQEngineSession::keypad() const {
  const _PY_KEYMAP_SCHEME *scheme = PYPinyin_GetScheme(keys_.get());
  return scheme && scheme->nId == PY_SCHEME_NINE_KEY;
}

// English has its own key set; Pinyin and stroke both go by the scheme in keys_.
bool KQEngineSession::isKey(u16 key) const {
  if (english()) return IsEnglishKey(key, keypad());
  return PYPinyin_IsEncodeKey(keys_.get(), key) != 0;
}

u16 KQEngineSession::vModeKey() const {
  const _PY_KEYMAP_SCHEME *scheme = PYPinyin_GetScheme(keys_.get());
  // Ids from 3 up are shuangpin, where a small v is an ordinary letter, so the capital opens the
  // mode.
  return scheme && scheme->nId >= PY_SCHEME_SHUANGPIN_FIRST ? 'V' : 'v';
}

KQInputModes KQEngineSession::inputModes() {
  KQInputModes m;
  // Without an engine the state is 0 and each flag comes out false. The flags are separate bits,
  // so several may be set together.
  const u32 state = handle_ ? table_.pfnInputGetState(handle_) : 0;
  m.vMode = (state & KQ_INPUT_STATE_V_MODE) != 0;
  m.uMode = (state & KQ_INPUT_STATE_U_MODE) != 0;
  m.letters = (state & KQ_INPUT_STATE_LETTERS) != 0;
  m.address = (state & KQ_INPUT_STATE_URL) != 0;
  m.noSyllable = (state & KQ_INPUT_STATE_NO_PINYIN) != 0;
  return m;
}

bool KQEngineSession::isAddress(const std::u16string &keys) {
  return UMKernel_GetFormat(reinterpret_cast<const u16 *>(keys.data()), (u32)keys.size()) != UM_FORMAT_NONE;
}

std::u16string KQEngineSession::keys(u16 capacity) {
  // At least one unit is allocated, so that the engine gets a real pointer even for capacity 0;
  // TextOf then cuts the result to nothing.
  std::vector<u16> buf(capacity ? capacity : 1);
  const u16 n = handle_ ? table_.pfnInputGetKeyString(handle_, buf.data(), capacity) : 0;
  return TextOf(buf.data(), n, capacity);
}

// The engine copies the keys into a scratch buffer just to report their number; addKey() pays for
// this on each key.
u16 KQEngineSession::keyCount() {
  u16 keys[kMaxKeys];
  return handle_ ? table_.pfnInputGetKeyString(handle_, keys, kMaxKeys) : 0;
}

// The English method reads a digit under nine-key by its keypad letters.
static constexpr u16 kKeypadAttribute = 2;

u16 KQEngineSession::attributeOf(u16 key) const {
  return english() && keypad() && key >= '0' && key <= '9' ? kKeypadAttribute : 0;
}

// Refuses at the method's limit, 63 keys for English and 64 otherwise. True means the key was
// handed over, not that the engine took it; typeKey() gives the engine's answer.
bool KQEngineSession::addKey(u16 key) {
  if (!handle_ || keyCount() >= maxKeys()) return false;
  table_.pfnInputAddKey(handle_, key, attributeOf(key));
  return true;
}

bool KQEngineSession::typeKey(u16 key) {
  if (!handle_) return false;
  // While assist mode is on, the key goes to the assist code and not to the input. If the table
  // lacks one of the assist slots, it goes to the input as usual.
  const u32 r = table_.pfnAstIsActive && table_.pfnAstIsActive(handle_) && table_.pfnAstAddKey
                    ? table_.pfnAstAddKey(handle_, key)
                    : table_.pfnInputAddKey(handle_, key, attributeOf(key));
  return r != 0;
}

// The count travels in one byte, so longer runs are refused whole: 256 would arrive as 0. False
// also when the table cannot take runs, even for nine-key English, which types key by key.
bool KQEngineSession::typeKeys(const std::u16string &keys) {
  if (!handle_ || !table_.pfnInputAddKeys || keys.size() > 0xFF) return false;
  if (english() && keypad()) {
    // The digits need their attribute, which a run of keys does not carry.
    for (char16_t k : keys) {
      // Stops at the first key that does not fit; the keys before it stay typed.
      if (!addKey(k)) return false;
    }
    return true;
  }
  return table_.pfnInputAddKeys(handle_, Units(keys), (u8)keys.size()) != 0;
}

void KQEngineSession::backspace() {
  // 8 is the ASCII backspace, sent through the same slot as a key. It skips addKey()'s limit, so
  // deleting works with a full buffer.
  if (handle_) table_.pfnInputAddKey(handle_, 8, 0);
}

void KQEngineSession::reset() {
  if (handle_) table_.pfnInputReset(handle_);
}

void KQEngineSession::resetContext() {
  if (handle_ && table_.pfnInputResetContext) table_.pfnInputResetContext(handle_);
}

void KQEngineSession::rollback() {
  if (handle_ && table_.pfnInputRollback) table_.pfnInputRollback(handle_);
}

u16 KQEngineSession::caret() {
  // 0xFFFF stands for no caret, since 0 is a real position.
  return handle_ && table_.pfnInputGetCaret ? table_.pfnInputGetCaret(handle_) : 0xFFFF;
}

bool KQEngineSession::moveCaret(u32 direction) {
  return handle_ && table_.pfnInputMoveCaret && table_.pfnInputMoveCaret(handle_, direction) != 0;
}

// ---- Candidates ----

u16 KQEngineSession::prepare(u16 total) {
  if (!handle_) return 0;
  table_.pfnCandReset(handle_);
  return table_.pfnCandPrepareItems(handle_, total);
}

// Goes on from the present position; calling rewind() first would hand out the same items again.
u16 KQEngineSession::prepareMore(u16 n) { return handle_ ? table_.pfnCandPrepareItems(handle_, n) : 0; }

void KQEngineSession::rewind() {
  if (handle_) table_.pfnCandReset(handle_);
}

u16 KQEngineSession::total() {
  return handle_ && table_.pfnCandGetItemTotal ? table_.pfnCandGetItemTotal(handle_) : 0;
}

std::u16string KQEngineSession::phrase(u16 index) {
  u16 buf[256];
  if (!handle_) return std::u16string();
  const u16 n = table_.pfnCandGetItemPhrase(handle_, index, buf, 256);
  return TextOf(buf, n, 256);
}

std::u16string KQEngineSession::display(u16 index, u16 capacity) {
  // A capacity of 0 returns early, so the engine is not given an empty buffer.
  if (!handle_ || !table_.pfnCandGetItemDisplay || capacity == 0) return std::u16string();
  std::vector<u16> buf(capacity);
  return TextOf(buf.data(), table_.pfnCandGetItemDisplay(handle_, index, buf.data(), capacity), capacity);
}

u32 KQEngineSession::info(u16 index) { return handle_ ? table_.pfnCandGetItemInfo(handle_, index) : 0; }

std::u16string KQEngineSession::prefix(u16 capacity) {
  if (!handle_ || !table_.pfnCandGetPrefixPhrase || capacity == 0) return std::u16string();
  std::vector<u16> buf(capacity);
  return TextOf(buf.data(), table_.pfnCandGetPrefixPhrase(handle_, buf.data(), capacity), capacity);
}

// Asks for 255 units at most so that the length, and with it the caret, fits in a u8. The segments
// are required by the call but dropped.
std::u16string KQEngineSession::composition(u16 index, u8 *caret) {
  u16 buf[256];
  u8 at = 0;
  _KQ_COMP_SEGMENTS segments = {};
  u16 n = handle_ ? table_.pfnCandGetCompString(handle_, index, buf, 255, &at, &segments, 1) : 0;
  if (n > 255) n = 255;
  // The caret is kept inside the text: a caret of 9 in a text of 5 units becomes 5.
  if (caret) *caret = at > n ? (u8)n : at;
  return std::u16string((const char16_t *)buf, n);
}

// The caret and segments go straight to the engine, without the limit the shorter form applies. On
// an early return neither is written, so a caller should preset them.
std::u16string KQEngineSession::composition(u16 index, u16 capacity, u8 *caret, _KQ_COMP_SEGMENTS *segments,
                                            bool separators) {
  if (!handle_ || capacity == 0) return std::u16string();
  std::vector<u16> buf(capacity);
  const u16 n =
      table_.pfnCandGetCompString(handle_, index, buf.data(), capacity, caret, segments, separators ? 1 : 0);
  return TextOf(buf.data(), n, capacity);
}

// The segment count is received because the slot takes it, and is not passed on.
bool KQEngineSession::select(u16 index) {
  u32 segments = 0;
  return handle_ && table_.pfnCandSelItem(handle_, index, &segments) != 0;
}

bool KQEngineSession::deleteItem(u16 index) {
  return handle_ && table_.pfnCandDelItem && table_.pfnCandDelItem(handle_, index) != 0;
}

// Replaces the whole filter with 1, while wordsOnly() looks at the lowest bit alone, so a filter
// of 3 also counts as words only.
bool KQEngineSession::setWordsOnly() {
  return handle_ && table_.pfnCandSetFilter && table_.pfnCandSetFilter(handle_, 1) != 0;
}

bool KQEngineSession::setFilter(u32 filter) {
  return handle_ && table_.pfnCandSetFilter && table_.pfnCandSetFilter(handle_, filter) != 0;
}

u32 KQEngineSession::filter() {
  return handle_ && table_.pfnCandGetFilter ? table_.pfnCandGetFilter(handle_) : 0;
}

u16 KQEngineSession::componentCount() {
  return handle_ && table_.pfnAuxGetItemTotal ? table_.pfnAuxGetItemTotal(handle_) : 0;
}

std::u16string KQEngineSession::component(u16 index) {
  u16 buf[8];
  const u16 n = handle_ && table_.pfnAuxGetItemString ? table_.pfnAuxGetItemString(handle_, index, buf, 8) : 0;
  return TextOf(buf, n, 8);
}

bool KQEngineSession::pickComponent(u16 index) {
  return handle_ && table_.pfnAuxSelItem && table_.pfnAuxSelItem(handle_, index) != 0;
}

bool KQEngineSession::wordsOnly() {
  return handle_ && table_.pfnCandGetFilter && (table_.pfnCandGetFilter(handle_) & 1u) != 0;
}

// Lengths go beside the pointers. Those of text and comp travel as u8, so both must be 255 units
// or shorter; pinyin has a u16.
bool KQEngineSession::setCloudItem(const std::u16string &text, const std::u16string &pinyin,
                                   const std::u16string &comp, u8 caret) {
  if (!handle_ || !table_.pfnCandSetCloudItem) return false;
  return table_.pfnCandSetCloudItem(handle_, Units(text), (u8)text.size(), Units(pinyin), (u16)pinyin.size(),
                                    Units(comp), (u8)comp.size(), caret) != 0;
}

std::u16string KQEngineSession::converted(u16 capacity) {
  if (!handle_ || capacity == 0) return std::u16string();
  // As much room as the input method gives: a selected personal phrase
  // commits whole, up to its 4000 units.
  std::vector<u16> buf(capacity);
  return TextOf(buf.data(), table_.pfnInputGetConvertedPhrase(handle_, buf.data(), capacity), capacity);
}

// The text is copied into the local buffer before the reset, which runs even when nothing was
// committed. compositionAsTyped() uses the same slot but leaves out the reset.
std::u16string KQEngineSession::commitComposition() {
  u16 buf[256];
  u16 n = 0;
  if (handle_ && table_.pfnInputCommitCompString) n = table_.pfnInputCommitCompString(handle_, 0, buf, 255);
  if (n > 255) n = 255;
  reset();
  return std::u16string(reinterpret_cast<const char16_t *>(buf), n);
}

std::u16string KQEngineSession::compositionAsTyped(u16 index, u16 capacity) {
  if (!handle_ || !table_.pfnInputCommitCompString || capacity == 0) return std::u16string();
  std::vector<u16> buf(capacity);
  return TextOf(buf.data(), table_.pfnInputCommitCompString(handle_, index, buf.data(), capacity), capacity);
}

// Each round prepares, selects and then reads the converted text, which stays empty while keys
// remain. It stops at the first text, or when a candidate is absent or refused. With first = 2,
// round 0 takes index 2 and later rounds take index 0 for the keys still left.
std::u16string KQEngineSession::commitBest(u16 first) {
  std::u16string text;
  // Each selection fixes at least one key, so this ends well before.
  for (u16 round = 0; round <= kMaxKeys; round++) {
    const u16 index = round == 0 ? first : 0;
    // The engine must hand out more than index items for that index to exist: index 2 needs
    // prepare(3) to return at least 3. An index of 0xFFFF wraps the request to 0 and ends the
    // loop.
    if (prepare((u16)(index + 1)) <= index || !select(index)) break;
    text = converted();
    if (!text.empty()) break;
  }
  reset();
  return text;
}

// ---- Assist mode ----

bool KQEngineSession::assistActive() {
  return handle_ && table_.pfnAstIsActive && table_.pfnAstIsActive(handle_);
}

bool KQEngineSession::enterAssist() {
  return handle_ && table_.pfnAstEntry && table_.pfnAstEntry(handle_, 1, 0);
}

// Offers a key to the assist code only; typeKey() is the one that chooses between assist and
// input.
bool KQEngineSession::assistKey(u16 key) {
  return handle_ && table_.pfnAstAddKey && table_.pfnAstAddKey(handle_, key) != 0;
}

bool KQEngineSession::leaveAssist() { return handle_ && table_.pfnAstExit && table_.pfnAstExit(handle_); }

std::u16string KQEngineSession::assistKeys(u16 capacity) {
  if (!handle_ || !table_.pfnAstGetKeyString || capacity == 0) return std::u16string();
  std::vector<u16> buf(capacity);
  return TextOf(buf.data(), table_.pfnAstGetKeyString(handle_, buf.data(), capacity), capacity);
}

// ---- Associations ----

u16 KQEngineSession::associate() {
  return handle_ && table_.pfnAsnPrepareItems ? table_.pfnAsnPrepareItems(handle_) : 0;
}

std::u16string KQEngineSession::association(u16 index) {
  u16 buf[256];
  u16 n = handle_ && table_.pfnAsnGetItemPhrase ? table_.pfnAsnGetItemPhrase(handle_, index, buf, 256) : 0;
  if (n > 256) n = 256;
  return std::u16string((const char16_t *)buf, n);
}

// 0 is also the kind of a phrase, so it does not show that an item exists; the count from
// associate() does.
u32 KQEngineSession::associationInfo(u16 index) {
  return handle_ && table_.pfnAsnGetItemInfo ? table_.pfnAsnGetItemInfo(handle_, index) : 0;
}

bool KQEngineSession::pickAssociation(u16 index) {
  return handle_ && table_.pfnAsnSelItem && table_.pfnAsnSelItem(handle_, index) != 0;
}

// The engine's own answer, 0 without one; method() gives the method create() was asked for.
u32 KQEngineSession::activeMethod() {
  return handle_ && table_.pfnGetActiveMethod ? table_.pfnGetActiveMethod(handle_) : 0;
}

u32 KQEngineSession::engineVersion() const { return table_.pfnGetVersion ? table_.pfnGetVersion() : 0; }

// Needs no running engine. With no methods it gives the frame's size, the figure create() compares
// against to see whether a method is built in.
u32 KQEngineSession::sizeFor(const u32 *methods, u16 n) const {
  return table_.pfnGetInstanceSize ? table_.pfnGetInstanceSize(0, methods, n) : 0;
}
