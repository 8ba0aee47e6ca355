// KQInputConvert: the engine, its keys, candidates and the cloud place.
#include "input/convert/KQInputConvert.h"

#include <string.h>

#include <algorithm>
#include <new>

#include "PYPinyin.h"
#include "platform/core/Runtime.h"

namespace {

// The option record with the room the engine's callers allocate for it.
struct OptionRecord {
  alignas(8) u8 bytes[KQ_ENGINE_OPTION_ALLOC] = {};
  _KQ_ENGINE_OPTION *get() { return reinterpret_cast<_KQ_ENGINE_OPTION *>(bytes); }
};

std::u16string TextOf(const u16 *buffer, u32 n, u32 capacity) {
  return std::u16string(reinterpret_cast<const char16_t *>(buffer), std::min(n, capacity));
}

// Every slot this layer calls, checked once so that the calls need no test.
bool IsComplete(const _KQ_ENGINE_INTERFACE &t) {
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

// A cloud text the engine may take: it fits the engine's u8 lengths and is
// well-formed UTF-16.
bool IsAcceptableCloudText(const std::u16string &s) {
  if (s.size() > (size_t)KQInputConvert::kTextMax) return false;
  for (size_t i = 0; i < s.size(); i++) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      i++;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// Between a Latin and a Chinese unit; 127 belongs to neither side.
bool IsSpaceBoundary(u16 a, u16 b) { return (a < 127 && b >= 128) || (a >= 128 && b <= 126); }

const u16 *Units(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }

}  // namespace

// ---- Lifecycle ----

KQInputConvert::KQInputConvert() : KQInputConvert(Setup()) {}

namespace {

double SaveDelay(const KQInputConvert::Setup &setup) {
  if (setup.saveDelaySecs) return *setup.saveDelaySecs;
  return kq::plat::hasRuntime() ? (double)kq::plat::rt().settings.learnedSaveDelaySecs
                                : KQLearningSaver::kDefaultPauseSecs;
}

}  // namespace

KQInputConvert::KQInputConvert(const Setup &setup)
    : _cloudFactory(setup.cloud), _saver([this] { return writeLearned(); }, SaveDelay(setup)) {
  using kq::plat::hasRuntime;
  using kq::plat::rt;
  const kq::plat::Paths paths = setup.paths    ? *setup.paths
                                : hasRuntime() ? rt().paths
                                               : kq::plat::Paths::fromEnvironment();
  _dictDir = paths.dict();
  _tempDir = paths.temp();
  _bundle = setup.bundle ? *setup.bundle : hasRuntime() ? rt().bundle : kq::plat::Bundle::current();
  if (setup.engine) {
    _kqEngine = *setup.engine;
  } else {
    KQEngine_GetInterface(&_kqEngine);
  }
  _cloudConfigured = _cloudFactory && _cloudFactory->configured();

  // Step 2.
  loadUserDict();

  // Step 3.
  std::vector<_KQ_DICT_BLOCK> blocks;
  const struct {
    u32 id;
    u8 *address;
    u32 size;
  } builtin[] = {
      {KQ_DICT_ID_PY_BASE, KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()},
      {KQ_DICT_ID_PY_BIGRAM, KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()},
      {KQ_DICT_ID_PY_CORE, KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()},
  };
  for (const auto &b : builtin) {
    if (b.address) blocks.push_back({b.id, 0, {b.address, b.size}});
  }
  std::vector<u8> &user = _kqUserDict->image();
  blocks.push_back({KQ_DICT_ID_PY_USER, 0, {user.data(), (u32)user.size()}});
  _urlFile = std::make_unique<KQLearnedFile>(KQLearnedFile::addresses(_dictDir + "/" + kUrlDictName, _tempDir));
  _emailFile = std::make_unique<KQLearnedFile>(KQLearnedFile::addresses(_dictDir + "/" + kEmailDictName, _tempDir));
  const struct {
    u32 id;
    const char *name;
    std::vector<u8> *image;
    KQLearnedFile *learned;  // written back: read through its file
  } files[] = {
      {KQ_DICT_ID_URL, kUrlDictName, &_kqUrlBlock, _urlFile.get()},
      {KQ_DICT_ID_EMAIL, kEmailDictName, &_kqEmailBlock, _emailFile.get()},
      {KQ_DICT_ID_PY_CHAIZI, kChaiZiDictName, &_kqChaiZiBlock, nullptr},
      {KQ_DICT_ID_HANINFO, kHanInfoDictName, &_kqHanInfoBlock, nullptr},
  };
  for (const auto &f : files) {
    const bool loaded = f.learned ? loadAddressDict(f.name, f.learned, f.image) : loadPhraseDict(f.name, f.image);
    if (loaded) blocks.push_back({f.id, 0, {f.image->data(), (u32)f.image->size()}});
  }

  // Step 4.
  if (!IsComplete(_kqEngine)) return;
  const u32 pinyin = KQ_METHOD_PINYIN;
  const u32 size = _kqEngine.pfnGetInstanceSize(0, &pinyin, 1);
  if (size == 0) return;
  _kqEngineInst.reset(new (std::nothrow) u64[(size + 7) / 8]);
  if (!_kqEngineInst) return;
  _kqHandle =
      _kqEngine.pfnInitialize(_kqEngineInst.get(), size, 0, &pinyin, 1, blocks.data(), (u16)blocks.size());
  if (!_kqHandle) {
    _kqEngineInst.reset();
    return;
  }
  // A new dictionary made from the zeroed block is where learning starts.
  if (_userLoad != KQUserDictFile::Load::Loaded) _kqUserDict->setBase();
  if (!_cloudConfigured) {
    OptionRecord record;
    _kqEngine.pfnGetOption(_kqHandle, record.get());
    keepCloudPlaceOff(record.get());
    _kqEngine.pfnSetOption(_kqHandle, record.get());
  }
}

KQInputConvert::~KQInputConvert() {
  // The engine goes first: it holds pointers into every image below.
  if (_kqHandle) _kqEngine.pfnTerminate(_kqHandle);
  _kqHandle = nullptr;
  _cloudObj.reset();
}

// Without a cloud service the engine's place would stay empty and push the
// local candidates down.
void KQInputConvert::keepCloudPlaceOff(_KQ_ENGINE_OPTION *option) const {
  if (!_cloudConfigured) option->nCloudItem = 0;
}

// ---- Options ----

void KQInputConvert::setPageItemMaxNum(int n) {
  if (n >= 3 && n <= 9) _candMaxNum = n;
}

bool KQInputConvert::setOptions(const _KQ_ENGINE_OPTION *option) {
  if (!_kqHandle || !option) return false;
  OptionRecord record;
  memcpy(record.bytes, option, sizeof *option);
  keepCloudPlaceOff(record.get());
  return _kqEngine.pfnSetOption(_kqHandle, record.get()) != 0;
}

void KQInputConvert::getOptions(_KQ_ENGINE_OPTION *option) {
  if (_kqHandle && option) _kqEngine.pfnGetOption(_kqHandle, option);
}

void KQInputConvert::setScheme(int schemeId) {
  if (!_kqHandle || schemeId < 0 || schemeId >= (int)PY_SCHEME_TOTAL || !G_PY_KEYMAP_SCHEMES[schemeId])
    return;
  _kqEngine.pfnSetMethodScheme(_kqHandle, KQ_METHOD_PINYIN, G_PY_KEYMAP_SCHEMES[schemeId]);
  resetPage();
}

void KQInputConvert::setTradMode(bool on) {
  if (!_kqHandle) return;
  OptionRecord record;
  _kqEngine.pfnGetOption(_kqHandle, record.get());
  record.get()->nTraditional = on ? 1 : 0;
  keepCloudPlaceOff(record.get());
  _kqEngine.pfnSetOption(_kqHandle, record.get());
  resetPage();
}

bool KQInputConvert::isTradMode() {
  if (!_kqHandle) return false;
  OptionRecord record;
  _kqEngine.pfnGetOption(_kqHandle, record.get());
  return record.get()->nTraditional != 0;
}

// ---- Keys and input ----

void KQInputConvert::reset() {
  if (_kqHandle) _kqEngine.pfnInputReset(_kqHandle);
  // The old pages describe a list that is gone; resetPage also cancels the
  // pending cloud request.
  resetPage();
}

void KQInputConvert::resetContext() {
  if (_kqHandle) _kqEngine.pfnInputResetContext(_kqHandle);
}

bool KQInputConvert::processKey(u16 key) {
  if (!_kqHandle) return false;
  u32 r = _kqEngine.pfnAstIsActive(_kqHandle) ? _kqEngine.pfnAstAddKey(_kqHandle, key)
                                              : _kqEngine.pfnInputAddKey(_kqHandle, key, 0);
  resetPage();
  _saver.typed();
  return r != 0;
}

std::u16string KQInputConvert::getKeyString() {
  if (!_kqHandle) return std::u16string();
  u16 buffer[kTextMax];
  return TextOf(buffer, _kqEngine.pfnInputGetKeyString(_kqHandle, buffer, kTextMax), kTextMax);
}

u32 KQInputConvert::getInputState() { return _kqHandle ? _kqEngine.pfnInputGetState(_kqHandle) : 0; }

bool KQInputConvert::isFreeEdit() {
  if (!_kqHandle) return false;
  if ((getInputState() & KQ_INPUT_STATE_URL) && _pageCurrent == 0) return true;
  if (getKeyString().empty()) return false;
  return _kqEngine.pfnCandGetItemTotal(_kqHandle) == 0;
}

bool KQInputConvert::moveCaret(u32 direction) {
  if (!_kqHandle || !_kqEngine.pfnInputMoveCaret(_kqHandle, direction)) return false;
  resetPage();
  return true;
}

void KQInputConvert::rollbackLastCommit() {
  if (!_kqHandle) return;
  _kqEngine.pfnInputRollback(_kqHandle);
  // Not a counted action, but the image changed.
  _saver.learned();
}

// ---- Candidates ----

int KQInputConvert::prepairCands(u16 n) {
  return _kqHandle ? _kqEngine.pfnCandPrepareItems(_kqHandle, n) : -1;
}

int KQInputConvert::getCandTotal() { return _kqHandle ? _kqEngine.pfnCandGetItemTotal(_kqHandle) : -1; }

std::u16string KQInputConvert::spaced(const u16 *text, int n, int capacity) const {
  if (!_separatedSpace) return TextOf(text, (u32)n, (u32)capacity);
  std::vector<u16> buffer(text, text + n);
  buffer.resize((size_t)capacity);
  return TextOf(buffer.data(), (u32)insertSpace(buffer.data(), n, capacity), (u32)capacity);
}

std::u16string KQInputConvert::candText(int index, bool sideEffects) {
  if (!_kqHandle || index < 0 || index > 0xFFFF) return std::u16string();
  u16 buffer[kTextMax];
  const u16 n =
      std::min<u16>(_kqEngine.pfnCandGetItemDisplay(_kqHandle, (u16)index, buffer, kTextMax), kTextMax);
  const u32 info = _kqEngine.pfnCandGetItemInfo(_kqHandle, (u16)index);
  if ((info & KQ_CAND_INFO_CLOUD) && sideEffects) {
    if (n > 0) {
      if (_cloudObj)
        _cloudObj->setCloudState((info & KQ_CAND_INFO_CLOUD_REPEAT) ? KQCloudStateSame : KQCloudStateDiffer);
    } else if (std::optional<std::u16string> cloud = requestCloud()) {
      return *cloud;
    }
  }
  return spaced(buffer, n, kTextMax);
}

std::u16string KQInputConvert::getCandItem(int index) { return candText(index, true); }

// Compares what the candidates show without asking the cloud: a lookup must
// not start a query or change the mark.
int KQInputConvert::getCandIndex(const std::u16string &text) {
  if (!_kqHandle || text.empty()) return -1;
  const int total = _kqEngine.pfnCandGetItemTotal(_kqHandle);
  for (int i = 0; i < total; i++) {
    if (candText(i, false) == text) return i;
  }
  return -1;
}

std::u16string KQInputConvert::getCandPrefix() {
  if (!_kqHandle) return std::u16string();
  u16 buffer[kTextMax];
  return TextOf(buffer, _kqEngine.pfnCandGetPrefixPhrase(_kqHandle, buffer, kTextMax), kTextMax);
}

std::u16string KQInputConvert::selCandItem(int index) {
  if (!_kqHandle || index < 0 || index >= _kqEngine.pfnCandGetItemTotal(_kqHandle)) return std::u16string();
  u32 allConverted = 0;
  const u32 selected = _kqEngine.pfnCandSelItem(_kqHandle, (u16)index, &allConverted);
  resetPage();
  // A refused selection committed nothing; the converted phrase may still
  // hold the previous commit.
  if (!selected) return std::u16string();
  std::vector<u16> buffer(kPhraseMax);
  const u16 n =
      std::min<u16>(_kqEngine.pfnInputGetConvertedPhrase(_kqHandle, buffer.data(), kPhraseMax), kPhraseMax);
  if (n == 0) return std::u16string();
  noteLearning();
  return spaced(buffer.data(), n, kPhraseMax);
}

void KQInputConvert::noteLearning() {
  _commitTimes++;
  _saver.learned();
}

bool KQInputConvert::delCandItem(int index) {
  if (!_kqHandle) return false;
  // Counted whether or not the engine deletes: a save then writes what it did.
  noteLearning();
  return index >= 0 && index <= 0xFFFF && _kqEngine.pfnCandDelItem(_kqHandle, (u16)index) != 0;
}

std::u16string KQInputConvert::getCompString() {
  _compCaretPos = 0;
  if (!_kqHandle) return std::u16string();
  u16 buffer[kTextMax];
  u8 caret = 0;
  const u16 n = std::min<u16>(
      _kqEngine.pfnCandGetCompString(_kqHandle, (u16)pageCandIndex(), buffer, kTextMax, &caret, nullptr, 1),
      kTextMax);
  _compCaretPos = std::min<int>(caret, n);
  return TextOf(buffer, n, kTextMax);
}

std::u16string KQInputConvert::commitComp() {
  if (!_kqHandle) return std::u16string();
  u16 buffer[kTextMax];
  const u16 n = _kqEngine.pfnInputCommitCompString(_kqHandle, (u16)pageCandIndex(), buffer, kTextMax);
  // The engine may learn what was converted, or an address; not a counted
  // action.
  _saver.learned();
  return TextOf(buffer, n, kTextMax);
}

bool KQInputConvert::setCandRangeWordOnly() {
  if (!_kqHandle) return false;
  const bool r = _kqEngine.pfnCandSetFilter(_kqHandle, 1) != 0;
  resetPage();
  return r;
}

bool KQInputConvert::isCandRangeWordOnly() {
  return _kqHandle && (_kqEngine.pfnCandGetFilter(_kqHandle) & 1u);
}

// ---- Cloud place ----

KQCloudState KQInputConvert::getCloudState() {
  if (!_cloudObj || _pageCurrent != 0) return KQCloudStateNone;
  return _cloudObj->getCloudState();
}

std::optional<std::u16string> KQInputConvert::requestCloud() {
  // Step 1.
  if (!_kqHandle || !_cloudConfigured) return std::nullopt;
  if (!_cloudObj) {
    _cloudObj = _cloudFactory->make();
    if (!_cloudObj) return std::nullopt;
  }

  // Step 2: from candidate 0's text through the keys not yet converted.
  u16 comp[kTextMax];
  _KQ_COMP_SEGMENTS segments = {};
  const u32 n = std::min<u32>(
      _kqEngine.pfnCandGetCompString(_kqHandle, 0, comp, kTextMax, nullptr, &segments, 0), kTextMax);
  const u32 end = std::min<u32>((u32)segments.stRemain.nStart + segments.stRemain.nLength, n);
  const u32 begin = std::min<u32>(segments.stCandidate.nStart, end);
  const std::u16string query = TextOf(comp + begin, end - begin, kTextMax);

  // Step 3: the keys the selected segments consumed are not in the query.
  u32 caret = (u32)query.size();
  const u16 keyCaret = _kqEngine.pfnInputGetCaret(_kqHandle);
  if (keyCaret != 0xFFFF) {
    const long consumed = std::max<long>(0, (long)getKeyString().size() - (long)query.size());
    caret = (u32)std::clamp<long>((long)keyCaret - consumed, 0, (long)query.size());
  }

  // Step 4.
  OptionRecord record;
  _kqEngine.pfnGetOption(_kqHandle, record.get());
  const _PY_KEYMAP_SCHEME *scheme = _kqEngine.pfnGetMethodScheme(_kqHandle, KQ_METHOD_PINYIN);

  // Step 5.
  std::optional<KQCloudPlace::Answer> answer = _cloudObj->syncRequestCloud(
      query, caret, record.get()->nFuzzy, record.get()->nCorrection, scheme ? scheme->nId : 0);
  if (!answer) return std::nullopt;

  // Step 6. The answer came from outside: what would not fit the engine's
  // lengths, or is not text, is refused as the engine refuses.
  bool accepted = IsAcceptableCloudText(answer->result) && IsAcceptableCloudText(answer->pinyin) &&
                  IsAcceptableCloudText(answer->comp) && answer->caret <= answer->comp.size();
  if (accepted) {
    accepted =
        _kqEngine.pfnCandSetCloudItem(_kqHandle, Units(answer->result), (u8)answer->result.size(),
                                      Units(answer->pinyin), (u16)answer->pinyin.size(), Units(answer->comp),
                                      (u8)answer->comp.size(), (u8)answer->caret) != 0;
  }
  KQCloudState state = KQCloudStateSame;
  if (accepted && !(_kqEngine.pfnCandGetItemInfo(_kqHandle, 1) & KQ_CAND_INFO_CLOUD_REPEAT))
    state = KQCloudStateDiffer;
  _cloudObj->setCloudState(state);

  // Step 7.
  u16 buffer[kTextMax];
  return TextOf(buffer, _kqEngine.pfnCandGetItemDisplay(_kqHandle, 1, buffer, kTextMax), kTextMax);
}

// ---- Assist mode ----

bool KQInputConvert::isASTActive() { return _kqHandle && _kqEngine.pfnAstIsActive(_kqHandle); }

bool KQInputConvert::entryAST() {
  if (!_kqHandle || !_kqEngine.pfnAstEntry(_kqHandle, 1, 0)) return false;
  resetPage();
  return true;
}

bool KQInputConvert::exitAST() {
  if (!_kqHandle || !_kqEngine.pfnAstExit(_kqHandle)) return false;
  resetPage();
  return true;
}

std::u16string KQInputConvert::getASTString() {
  if (!_kqHandle) return std::u16string();
  u16 buffer[kTextMax];
  return TextOf(buffer, _kqEngine.pfnAstGetKeyString(_kqHandle, buffer, kTextMax), kTextMax);
}

// ---- Separating spaces ----

int KQInputConvert::insertSpace(u16 *text, int n, int m) {
  if (!text || n < 2) return n;
  int count = 0;
  for (int i = 1; i < n; i++) count += IsSpaceBoundary(text[i - 1], text[i]);
  if (count == 0 || n + count >= m) return n;
  const int length = n + count;
  text[length] = 0;
  // From the end backwards: every unit moves by the boundaries before it,
  // so nothing is overwritten before it is read.
  int w = length - 1;
  for (int r = n - 1; r > 0; r--) {
    text[w--] = text[r];
    if (IsSpaceBoundary(text[r - 1], text[r])) text[w--] = ' ';
  }
  return length;
}
