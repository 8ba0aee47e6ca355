// KQInputConvert: the engine, its keys, candidates and the cloud place.
#include "input/convert/KQInputConvert.h"

#include <algorithm>

#include "platform/core/Runtime.h"

namespace {

std::u16string TextOf(const u16 *buffer, u32 n, u32 capacity) {
  return std::u16string(reinterpret_cast<const char16_t *>(buffer), std::min(n, capacity));
}

const u16 *Units(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }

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
    : _cloudFactory(setup.cloud), _saver([this] { return writeLearned(); }, SaveDelay(setup)), _session(setup.engine) {
  using kq::plat::hasRuntime;
  using kq::plat::rt;
  const kq::plat::Paths paths = setup.paths    ? *setup.paths
                                : hasRuntime() ? rt().paths
                                               : kq::plat::Paths::fromEnvironment();
  _dictDir = paths.dict();
  _tempDir = paths.temp();
  _bundle = setup.bundle ? *setup.bundle : hasRuntime() ? rt().bundle : kq::plat::Bundle::current();
  _cloudConfigured = _cloudFactory && _cloudFactory->configured();

  loadUserDict();

  // The files of the table that the engine takes at creation.
  const std::vector<KQDictFiles::Spec> &table = KQDictFiles::sessionFiles();
  _kqFileBlocks.resize(table.size());
  _learnedFiles.resize(table.size());
  std::vector<_KQ_DICT_BLOCK> blocks;
  for (size_t i = 0; i < table.size(); i++) {
    // The input method's engine runs Pinyin only.
    if (table[i].attach != KQDictFiles::Attach::Creation ||
        (table[i].method != KQDictFiles::kAnyMethod && table[i].method != KQ_METHOD_PINYIN))
      continue;
    std::vector<u8> &image = _kqFileBlocks[i];
    bool loaded;
    if (table[i].writeBack) {
      // Written back: read through the user's copy, which a later save
      // merges with.
      _learnedFiles[i] = std::make_unique<KQLearnedFile>(
          KQLearnedFile::addresses(_dictDir + "/" + table[i].name, _tempDir));
      loaded = loadLearnedDict(table[i].name, _learnedFiles[i].get(), &image);
    } else {
      loaded = loadPhraseDict(table[i].name, &image);
    }
    if (loaded) blocks.push_back({table[i].dictId, 0, {image.data(), (u32)image.size()}});
  }

  // The engine over the built-in images, the user block and those files.
  if (_session.create(&_kqUserDict->image(), blocks, KQEngineSession::Needs::InputMethod) !=
      KQEngineSession::Open::Ready)
    return;
  // A new dictionary made from the zeroed block is where learning starts.
  if (_userLoad != KQUserDictFile::Load::Loaded) _kqUserDict->setBase();
  if (!_cloudConfigured) {
    KQEngineOptions off;
    keepCloudPlaceOff(&off);
    _session.setOptions(off);
  }
}

// The session is the last member, so it goes first: the engine holds
// pointers into every image.
KQInputConvert::~KQInputConvert() = default;

// Without a cloud service the engine's place would stay empty and push the
// local candidates down.
void KQInputConvert::keepCloudPlaceOff(KQEngineOptions *options) const {
  if (!_cloudConfigured) options->cloudPlace = false;
}

// ---- Options ----

void KQInputConvert::setPageItemMaxNum(int n) {
  if (n >= 3 && n <= 9) _candMaxNum = n;
}

bool KQInputConvert::setOptions(const KQEngineOptions &options) {
  if (!hasEngine()) return false;
  KQEngineOptions o = options;
  keepCloudPlaceOff(&o);
  return _session.setOptions(o);
}

KQEngineOptions KQInputConvert::getOptions() { return _session.options(); }

void KQInputConvert::setScheme(int schemeId) {
  if (_session.setScheme(schemeId)) resetPage();
}

void KQInputConvert::setTradMode(bool on) {
  if (!hasEngine()) return;
  KQEngineOptions o;
  o.traditional = on;
  keepCloudPlaceOff(&o);
  _session.setOptions(o);
  resetPage();
}

bool KQInputConvert::isTradMode() { return _session.options().traditional.value_or(false); }

// ---- Keys and input ----

void KQInputConvert::reset() {
  _session.reset();
  // The old pages describe a list that is gone; resetPage also cancels the
  // pending cloud request.
  resetPage();
}

void KQInputConvert::resetContext() { _session.resetContext(); }

bool KQInputConvert::processKey(u16 key) {
  if (!hasEngine()) return false;
  const bool taken = _session.typeKey(key);
  resetPage();
  _saver.typed();
  return taken;
}

std::u16string KQInputConvert::getKeyString() { return _session.keys(kTextMax); }

KQInputModes KQInputConvert::getInputModes() { return _session.inputModes(); }

bool KQInputConvert::isFreeEdit() {
  if (!hasEngine()) return false;
  if (getInputModes().address && _pageCurrent == 0) return true;
  if (getKeyString().empty()) return false;
  return _session.total() == 0;
}

bool KQInputConvert::moveCaret(u32 direction) {
  if (!_session.moveCaret(direction)) return false;
  resetPage();
  return true;
}

void KQInputConvert::rollbackLastCommit() {
  if (!hasEngine()) return;
  _session.rollback();
  // Not a counted action, but the image changed.
  _saver.learned();
}

// ---- Candidates ----

int KQInputConvert::prepairCands(u16 n) { return hasEngine() ? _session.prepareMore(n) : -1; }

int KQInputConvert::getCandTotal() { return hasEngine() ? _session.total() : -1; }

std::u16string KQInputConvert::spaced(const u16 *text, int n, int capacity) const {
  if (!_separatedSpace) return TextOf(text, (u32)n, (u32)capacity);
  std::vector<u16> buffer(text, text + n);
  buffer.resize((size_t)capacity);
  return TextOf(buffer.data(), (u32)insertSpace(buffer.data(), n, capacity), (u32)capacity);
}

std::u16string KQInputConvert::candText(int index, bool sideEffects) {
  if (!hasEngine() || index < 0 || index > 0xFFFF) return std::u16string();
  const std::u16string shown = _session.display((u16)index, kTextMax);
  const u32 info = _session.info((u16)index);
  if ((info & KQ_CAND_INFO_CLOUD) && sideEffects) {
    if (!shown.empty()) {
      if (_cloudObj)
        _cloudObj->setCloudState((info & KQ_CAND_INFO_CLOUD_REPEAT) ? KQCloudState::kSame : KQCloudState::kDiffer);
    } else if (std::optional<std::u16string> cloud = requestCloud()) {
      return *cloud;
    }
  }
  return spaced(Units(shown), (int)shown.size(), kTextMax);
}

std::u16string KQInputConvert::getCandItem(int index) { return candText(index, true); }

// Compares what the candidates show without asking the cloud: a lookup must
// not start a query or change the mark.
int KQInputConvert::getCandIndex(const std::u16string &text) {
  if (!hasEngine() || text.empty()) return -1;
  const int total = _session.total();
  for (int i = 0; i < total; i++) {
    if (candText(i, false) == text) return i;
  }
  return -1;
}

std::u16string KQInputConvert::getCandPrefix() { return _session.prefix(kTextMax); }

std::u16string KQInputConvert::selCandItem(int index) {
  if (!hasEngine() || index < 0 || index >= _session.total()) return std::u16string();
  const bool selected = _session.select((u16)index);
  resetPage();
  // A refused selection committed nothing; the converted phrase may still
  // hold the previous commit.
  if (!selected) return std::u16string();
  const std::u16string text = _session.converted(kPhraseMax);
  if (text.empty()) return std::u16string();
  noteLearning();
  return spaced(Units(text), (int)text.size(), kPhraseMax);
}

void KQInputConvert::noteLearning() {
  _commitTimes++;
  _saver.learned();
}

bool KQInputConvert::delCandItem(int index) {
  if (!hasEngine()) return false;
  // Counted whether or not the engine deletes: a save then writes what it did.
  noteLearning();
  return index >= 0 && index <= 0xFFFF && _session.deleteItem((u16)index);
}

std::u16string KQInputConvert::getCompString() {
  _compCaretPos = 0;
  if (!hasEngine()) return std::u16string();
  u8 caret = 0;
  const std::u16string comp = _session.composition((u16)pageCandIndex(), kTextMax, &caret, nullptr, true);
  _compCaretPos = std::min<int>(caret, (int)comp.size());
  return comp;
}

std::u16string KQInputConvert::commitComp() {
  if (!hasEngine()) return std::u16string();
  const std::u16string text = _session.compositionAsTyped((u16)pageCandIndex(), kTextMax);
  // The engine may learn what was converted, or an address; not a counted
  // action.
  _saver.learned();
  return text;
}

bool KQInputConvert::setCandRangeWordOnly() {
  if (!hasEngine()) return false;
  const bool r = _session.setWordsOnly();
  resetPage();
  return r;
}

bool KQInputConvert::isCandRangeWordOnly() { return _session.wordsOnly(); }

// ---- Cloud place ----

KQCloudState KQInputConvert::getCloudState() {
  if (!_cloudObj || _pageCurrent != 0) return KQCloudState::kNone;
  return _cloudObj->getCloudState();
}

// The query covers candidate 0's composition from its text through the keys
// not yet converted; its caret discounts the keys the selected segments
// took. A cached answer fills the place at once; the answer came from
// outside, so what would not fit the engine's lengths, or is not text, is
// refused as the engine refuses, and the place is marked the same.
std::optional<std::u16string> KQInputConvert::requestCloud() {
  if (!hasEngine() || !_cloudConfigured) return std::nullopt;
  if (!_cloudObj) {
    _cloudObj = _cloudFactory->make();
    if (!_cloudObj) return std::nullopt;
  }

  _KQ_COMP_SEGMENTS segments = {};
  const std::u16string comp = _session.composition(0, kTextMax, nullptr, &segments, false);
  const u32 end = std::min<u32>((u32)segments.stRemain.nStart + segments.stRemain.nLength, (u32)comp.size());
  const u32 begin = std::min<u32>(segments.stCandidate.nStart, end);
  const std::u16string query = comp.substr(begin, end - begin);

  u32 caret = (u32)query.size();
  const u16 keyCaret = _session.caret();
  if (keyCaret != 0xFFFF) {
    const long consumed = std::max<long>(0, (long)getKeyString().size() - (long)query.size());
    caret = (u32)std::clamp<long>((long)keyCaret - consumed, 0, (long)query.size());
  }

  const KQEngineOptions options = _session.options();
  std::optional<KQCloudPlace::Answer> answer =
      _cloudObj->syncRequestCloud(query, caret, options.fuzzy.value_or(0),
                                  options.correction.value_or(false) ? 1 : 0, (uint32_t)_session.schemeId());
  if (!answer) return std::nullopt;

  bool accepted = IsAcceptableCloudText(answer->result) && IsAcceptableCloudText(answer->pinyin) &&
                  IsAcceptableCloudText(answer->comp) && answer->caret <= answer->comp.size();
  if (accepted)
    accepted = _session.setCloudItem(answer->result, answer->pinyin, answer->comp, (u8)answer->caret);
  KQCloudState state = KQCloudState::kSame;
  if (accepted && !(_session.info(1) & KQ_CAND_INFO_CLOUD_REPEAT)) state = KQCloudState::kDiffer;
  _cloudObj->setCloudState(state);

  return _session.display(1, kTextMax);
}

// ---- Assist mode ----

bool KQInputConvert::isASTActive() { return _session.assistActive(); }

bool KQInputConvert::entryAST() {
  if (!_session.enterAssist()) return false;
  resetPage();
  return true;
}

bool KQInputConvert::exitAST() {
  if (!_session.leaveAssist()) return false;
  resetPage();
  return true;
}

std::u16string KQInputConvert::getASTString() { return _session.assistKeys(kTextMax); }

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
