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
    : cloudFactory_(setup.cloud), saver_([this] { return writeLearned(); }, SaveDelay(setup)), session_(setup.engine) {
  using kq::plat::hasRuntime;
  using kq::plat::rt;
  const kq::plat::Paths paths = setup.paths    ? *setup.paths
                                : hasRuntime() ? rt().paths
                                               : kq::plat::Paths::fromEnvironment();
  dictDir_ = paths.dict();
  tempDir_ = paths.temp();
  bundle_ = setup.bundle ? *setup.bundle : hasRuntime() ? rt().bundle : kq::plat::Bundle::current();
  cloudConfigured_ = cloudFactory_ && cloudFactory_->configured();

  loadUserDict();

  // The files of the table that the engine takes at creation.
  const std::vector<KQDictFiles::Spec> &table = KQDictFiles::sessionFiles();
  kqFileBlocks_.resize(table.size());
  learnedFiles_.resize(table.size());
  std::vector<_KQ_DICT_BLOCK> blocks;
  for (size_t i = 0; i < table.size(); i++) {
    // The input method's engine runs Pinyin only.
    if (table[i].attach != KQDictFiles::Attach::Creation ||
        (table[i].method != KQDictFiles::kAnyMethod && table[i].method != KQ_METHOD_PINYIN))
      continue;
    std::vector<u8> &image = kqFileBlocks_[i];
    bool loaded;
    if (table[i].writeBack) {
      // Written back: read through the user's copy, which a later save
      // merges with.
      learnedFiles_[i] = std::make_unique<KQLearnedFile>(
          KQLearnedFile::addresses(dictDir_ + "/" + table[i].name, tempDir_));
      loaded = loadLearnedDict(table[i].name, learnedFiles_[i].get(), &image);
    } else {
      loaded = loadPhraseDict(table[i].name, &image);
    }
    if (loaded) blocks.push_back({table[i].dictId, 0, {image.data(), (u32)image.size()}});
  }

  // The engine over the built-in images, the user block and those files.
  if (session_.create(&kqUserDict_->image(), blocks, KQEngineSession::Needs::InputMethod) !=
      KQEngineSession::Open::Ready)
    return;
  // A new dictionary made from the zeroed block is where learning starts.
  if (userLoad_ != KQUserDictFile::Load::Loaded) kqUserDict_->setBase();
  if (!cloudConfigured_) {
    KQEngineOptions off;
    keepCloudPlaceOff(&off);
    session_.setOptions(off);
  }
}

// The session is the last member, so it goes first: the engine holds
// pointers into every image.
KQInputConvert::~KQInputConvert() = default;

// Without a cloud service the engine's place would stay empty and push the
// local candidates down.
void KQInputConvert::keepCloudPlaceOff(KQEngineOptions *options) const {
  if (!cloudConfigured_) options->cloudPlace = false;
}

// ---- Options ----

void KQInputConvert::setPageItemMaxNum(int n) {
  if (n >= 3 && n <= 9) candMaxNum_ = n;
}

bool KQInputConvert::setOptions(const KQEngineOptions &options) {
  if (!hasEngine()) return false;
  KQEngineOptions o = options;
  keepCloudPlaceOff(&o);
  return session_.setOptions(o);
}

KQEngineOptions KQInputConvert::getOptions() { return session_.options(); }

void KQInputConvert::setScheme(int schemeId) {
  if (session_.setScheme(schemeId)) resetPage();
}

void KQInputConvert::setTradMode(bool on) {
  if (!hasEngine()) return;
  KQEngineOptions o;
  o.traditional = on;
  keepCloudPlaceOff(&o);
  session_.setOptions(o);
  resetPage();
}

bool KQInputConvert::isTradMode() { return session_.options().traditional.value_or(false); }

// ---- Keys and input ----

void KQInputConvert::reset() {
  session_.reset();
  // The old pages describe a list that is gone; resetPage also cancels the
  // pending cloud request.
  resetPage();
}

void KQInputConvert::resetContext() { session_.resetContext(); }

bool KQInputConvert::processKey(u16 key) {
  if (!hasEngine()) return false;
  const bool taken = session_.typeKey(key);
  resetPage();
  saver_.typed();
  return taken;
}

std::u16string KQInputConvert::getKeyString() { return session_.keys(kTextMax); }

KQInputModes KQInputConvert::getInputModes() { return session_.inputModes(); }

bool KQInputConvert::isFreeEdit() {
  if (!hasEngine()) return false;
  if (getInputModes().address && pageCurrent_ == 0) return true;
  if (getKeyString().empty()) return false;
  return session_.total() == 0;
}

bool KQInputConvert::moveCaret(u32 direction) {
  if (!session_.moveCaret(direction)) return false;
  resetPage();
  return true;
}

void KQInputConvert::rollbackLastCommit() {
  if (!hasEngine()) return;
  session_.rollback();
  // Not a counted action, but the image changed.
  saver_.learned();
}

// ---- Candidates ----

int KQInputConvert::prepairCands(u16 n) { return hasEngine() ? session_.prepareMore(n) : -1; }

int KQInputConvert::getCandTotal() { return hasEngine() ? session_.total() : -1; }

std::u16string KQInputConvert::spaced(const u16 *text, int n, int capacity) const {
  if (!separatedSpace_) return TextOf(text, (u32)n, (u32)capacity);
  std::vector<u16> buffer(text, text + n);
  buffer.resize((size_t)capacity);
  return TextOf(buffer.data(), (u32)insertSpace(buffer.data(), n, capacity), (u32)capacity);
}

std::u16string KQInputConvert::candText(int index, bool sideEffects) {
  if (!hasEngine() || index < 0 || index > 0xFFFF) return std::u16string();
  const std::u16string shown = session_.display((u16)index, kTextMax);
  const u32 info = session_.info((u16)index);
  if ((info & KQ_CAND_INFO_CLOUD) && sideEffects) {
    if (!shown.empty()) {
      if (cloudObj_)
        cloudObj_->setCloudState((info & KQ_CAND_INFO_CLOUD_REPEAT) ? KQCloudState::kSame : KQCloudState::kDiffer);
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
  const int total = session_.total();
  for (int i = 0; i < total; i++) {
    if (candText(i, false) == text) return i;
  }
  return -1;
}

std::u16string KQInputConvert::getCandPrefix() { return session_.prefix(kTextMax); }

std::u16string KQInputConvert::selCandItem(int index) {
  if (!hasEngine() || index < 0 || index >= session_.total()) return std::u16string();
  const bool selected = session_.select((u16)index);
  resetPage();
  // A refused selection committed nothing; the converted phrase may still
  // hold the previous commit.
  if (!selected) return std::u16string();
  const std::u16string text = session_.converted(kPhraseMax);
  if (text.empty()) return std::u16string();
  noteLearning();
  return spaced(Units(text), (int)text.size(), kPhraseMax);
}

void KQInputConvert::noteLearning() {
  commitTimes_++;
  saver_.learned();
}

bool KQInputConvert::delCandItem(int index) {
  if (!hasEngine()) return false;
  // Counted whether or not the engine deletes: a save then writes what it did.
  noteLearning();
  return index >= 0 && index <= 0xFFFF && session_.deleteItem((u16)index);
}

std::u16string KQInputConvert::getCompString() {
  compCaretPos_ = 0;
  if (!hasEngine()) return std::u16string();
  u8 caret = 0;
  const std::u16string comp = session_.composition((u16)pageCandIndex(), kTextMax, &caret, nullptr, true);
  compCaretPos_ = std::min<int>(caret, (int)comp.size());
  return comp;
}

std::u16string KQInputConvert::commitComp() {
  if (!hasEngine()) return std::u16string();
  const std::u16string text = session_.compositionAsTyped((u16)pageCandIndex(), kTextMax);
  // The engine may learn what was converted, or an address; not a counted
  // action.
  saver_.learned();
  return text;
}

bool KQInputConvert::setCandRangeWordOnly() {
  if (!hasEngine()) return false;
  const bool r = session_.setWordsOnly();
  resetPage();
  return r;
}

bool KQInputConvert::isCandRangeWordOnly() { return session_.wordsOnly(); }

// ---- Cloud place ----

KQCloudState KQInputConvert::getCloudState() {
  if (!cloudObj_ || pageCurrent_ != 0) return KQCloudState::kNone;
  return cloudObj_->getCloudState();
}

// The query covers candidate 0's composition from its text through the keys
// not yet converted; its caret discounts the keys the selected segments
// took. A cached answer fills the place at once; the answer came from
// outside, so what would not fit the engine's lengths, or is not text, is
// refused as the engine refuses, and the place is marked the same.
std::optional<std::u16string> KQInputConvert::requestCloud() {
  if (!hasEngine() || !cloudConfigured_) return std::nullopt;
  if (!cloudObj_) {
    cloudObj_ = cloudFactory_->make();
    if (!cloudObj_) return std::nullopt;
  }

  _KQ_COMP_SEGMENTS segments = {};
  const std::u16string comp = session_.composition(0, kTextMax, nullptr, &segments, false);
  const u32 end = std::min<u32>((u32)segments.stRemain.nStart + segments.stRemain.nLength, (u32)comp.size());
  const u32 begin = std::min<u32>(segments.stCandidate.nStart, end);
  const std::u16string query = comp.substr(begin, end - begin);

  u32 caret = (u32)query.size();
  const u16 keyCaret = session_.caret();
  if (keyCaret != 0xFFFF) {
    const long consumed = std::max<long>(0, (long)getKeyString().size() - (long)query.size());
    caret = (u32)std::clamp<long>((long)keyCaret - consumed, 0, (long)query.size());
  }

  const KQEngineOptions options = session_.options();
  std::optional<KQCloudPlace::Answer> answer =
      cloudObj_->syncRequestCloud(query, caret, options.fuzzy.value_or(0),
                                  options.correction.value_or(false) ? 1 : 0, (uint32_t)session_.schemeId());
  if (!answer) return std::nullopt;

  bool accepted = IsAcceptableCloudText(answer->result) && IsAcceptableCloudText(answer->pinyin) &&
                  IsAcceptableCloudText(answer->comp) && answer->caret <= answer->comp.size();
  if (accepted)
    accepted = session_.setCloudItem(answer->result, answer->pinyin, answer->comp, (u8)answer->caret);
  KQCloudState state = KQCloudState::kSame;
  if (accepted && !(session_.info(1) & KQ_CAND_INFO_CLOUD_REPEAT)) state = KQCloudState::kDiffer;
  cloudObj_->setCloudState(state);

  return session_.display(1, kTextMax);
}

// ---- Assist mode ----

bool KQInputConvert::isASTActive() { return session_.assistActive(); }

bool KQInputConvert::entryAST() {
  if (!session_.enterAssist()) return false;
  resetPage();
  return true;
}

bool KQInputConvert::exitAST() {
  if (!session_.leaveAssist()) return false;
  resetPage();
  return true;
}

std::u16string KQInputConvert::getASTString() { return session_.assistKeys(kTextMax); }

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
