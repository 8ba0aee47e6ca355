// KQInputController: activation, the marked text and the candidate window,
// commits, the language switch and the menu.
#include "input/controller/KQInputController.h"

#include "KQTypes.h"
#include "common/KQNotification.h"
#include "input/controller/IKQCandWindow.h"
#include "input/controller/IKQTipsWindow.h"
#include "input/controller/KQInputOption.h"
#include "input/convert/KQInputConvert.h"
#include "input/convert/KQInputSymbol.h"
#include "platform/core/InputSources.h"
#include "platform/core/Runtime.h"

using kq::plat::ims::kMarkNone;
using kq::plat::ims::kMarkSelectedRaw;
using kq::plat::ims::kNotFoundRange;
using kq::plat::ims::MenuItem;
using kq::plat::ims::Range;

namespace {

QString Text(const std::u16string &s) { return QString::fromStdU16String(s); }

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// ---- Life ----

KQInputController::KQInputController(std::shared_ptr<KQInputShared> shared, Client &client)
    : _shared(std::move(shared)), _option(_shared->option->getClientOption()), _sender(&client) {
  KQNotification::AddObserver(
      this, [this](const kq::plat::plist::Dict &userInfo) { switchLanguageNotify(userInfo); },
      KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME);
}

KQInputController::~KQInputController() {
  KQNotification::RemoveObserver(this);
  if (IKQCandWindow *cand = _shared->cand.get(); cand && cand->delegate() == this)
    cand->setSender(nullptr, nullptr);
  // Whatever was learned since the last save, counted or not.
  _shared->convert->saveLearned();
}

kq::plat::ims::Server::Factory KQInputController::factory(std::shared_ptr<KQInputShared> shared) {
  return [shared](Client &client) { return std::make_unique<KQInputController>(shared, client); };
}

double KQInputController::now() const { return kq::plat::rt().clock.now(); }

void KQInputController::clearKeyState() {
  _lastModifiers = 0;
  _lastEventType = 0;
  _lastKeyCode = 0;
  _lastKeyChar = 0;
  _shiftPressedTime = 0;
  _ctrlPressedTime = 0;
  _lastCommitTime = 0;
  _pageDownByPeriodTimes = 0;
  _contextVaild = false;
}

void KQInputController::activateServer(Client &client) {
  _sender = &client;
  // Step 1: no key state carries over from another client.
  clearKeyState();
  // Step 2: what the preferences program changed since the last activation.
  if (_shared->prefFlags) {
    const uint32_t flags = _shared->prefFlags;
    _shared->prefFlags = 0;
    _shared->option->prefChanged(flags);
  }
  // Step 3: no composition, pairing or context carries over either.
  _shared->symbol->reset();
  _shared->convert->reset();
  _shared->convert->resetContext();
  // Steps 4 and 5: the client's language byte and its bar rules.
  const std::string bundleId = client.bundleIdentifier().toStdString();
  if (_option->appInitEnLang.count(bundleId)) {
    _chineseMode = 0;
    _pChineseMode = &_chineseMode;
  } else {
    _pChineseMode = &_option->inputCnLang;
  }
  // IBus gives every client's caret the same way, and the bar is above
  // every client window already: no program needs a rule of its own here
  // (the bar judges each location by what it is).
  _appCaretPosExact = true;
  _appMaxWindowLevel = false;
  // Step 6: the bar serves this client.
  if (IKQCandWindow *cand = _shared->cand.get()) cand->setSender(&client, this);
  // Step 7: the keyboard layout of the preferences.
  client.overrideKeyboard(QString::fromStdString(kq::plat::InputSources::canonical(_option->keyboardLayout)));
}

void KQInputController::deactivateServer(Client &client) {
  // The composition is dropped, not committed.
  if (isEditMode()) composeString(std::u16string(), 0, client);
  _shared->convert->reset();
  if (IKQCandWindow *cand = _shared->cand.get()) cand->hideWindow();
  // What was learned is saved when the client loses the focus, not only
  // after 200 actions: a kill or a logout must not take it along. With the
  // input reset, a save may take in another program's learning.
  _shared->convert->saveLearned();
}

void KQInputController::commitComposition(Client &client) {
  if (!isEditMode()) return;
  commitString(_shared->convert->getKeyString(), client);
  reset(client);
}

void KQInputController::reset(Client &client) {
  composeString(std::u16string(), 0, client);
  _shared->convert->reset();
  if (IKQCandWindow *cand = _shared->cand.get()) cand->hideWindow();
}

bool KQInputController::isEditMode() { return !_shared->convert->getKeyString().empty(); }

bool KQInputController::processKey(char16_t key, Client &client) {
  if (!_shared->convert->processKey((u16)key)) return false;
  updateView(client);
  return true;
}

void KQInputController::clearContextWhenValid() {
  if (!_contextVaild) return;
  _contextVaild = false;
  _shared->convert->resetContext();
}

// ---- Redraw ----

bool KQInputController::updateView(Client &client) {
  KQInputConvert &convert = *_shared->convert;
  // Step 1: nothing composed, nothing shown.
  if (convert.getKeyString().empty()) {
    reset(client);
    return true;
  }
  // Step 2: the page, which the engine fills as it is read, then the marked
  // text.
  const std::optional<KQCandPage> page = currentPage();
  // The caret is read after the composition, which it is measured in.
  const std::u16string comp = convert.getCompString();
  composeString(comp, convert.getCompCaretPos(), client);
  IKQCandWindow *cand = _shared->cand.get();
  if (!cand) return true;
  // A client that draws no marked text gets the composition on the bar.
  if (client.showsMarkedText()) {
    cand->setComposition(QString(), 0);
  } else {
    cand->setComposition(Text(comp), convert.getCompCaretPos());
  }
  // Step 3: the bar.
  cand->setCandidates(*page);
  cand->showWindow(_appCaretPosExact, _appMaxWindowLevel, &client);
  return true;
}

std::optional<KQCandPage> KQInputController::currentPage() {
  KQInputConvert &convert = *_shared->convert;
  const std::u16string keys = convert.getKeyString();
  if (keys.empty()) return std::nullopt;
  KQCandPage page;
  for (const std::u16string &item : convert.getPageItems()) page.items << Text(item);
  const KQInputModes modes = convert.getInputModes();
  if (page.items.isEmpty()) {
    const bool hint = keys.size() == 1 && (modes.vMode || modes.uMode);
    // Nothing converts: the keys themselves, as the only item.
    if (!hint) return KQCandPage{.items = {Text(keys)}, .labels = false};
    page.view = modes.vMode ? KQCandViewState::kVHint : KQCandViewState::kUHint;
  } else if (keys.size() >= 2) {
    page.view = modes.vMode   ? KQCandViewState::kLetters
                : modes.uMode ? KQCandViewState::kUMode
                              : KQCandViewState::kCandidates;
  }
  page.hotItem = convert.getPageHotItemIndex();
  page.prefixLen = (int)convert.getCandPrefix().size();
  page.pageUp = convert.testPageUp();
  page.pageDown = convert.testPageDown();
  page.labels = !convert.isFreeEdit();
  page.cloud = convert.getCloudState();
  return page;
}

void KQInputController::composeString(const std::u16string &text, int caret, Client &client) {
  if (text.empty()) {
    client.setMarkedText(QString(), kMarkNone, Range{0, 0}, kNotFoundRange);
    return;
  }
  const uint64_t at = std::min<uint64_t>(caret < 0 ? 0 : (uint64_t)caret, text.size());
  client.setMarkedText(Text(text), kMarkSelectedRaw, Range{at, 0}, kNotFoundRange);
}

// ---- Commits ----

void KQInputController::commitString(const std::u16string &text, Client &client) {
  _lastCommitTime = now();
  _contextVaild = true;
  std::u16string out = text;
  if (!_option->inputHalfPunc) {
    // Full width: every unit the table maps, candidates' letters included.
    KQInputSymbol &symbol = *_shared->symbol;
    symbol.setOption(KQInputSymbol::kCnFull);
    out.clear();
    for (char16_t u : text) {
      std::optional<std::u16string> mapped = symbol.getSymbol(std::u16string(1, u));
      out += mapped ? *mapped : std::u16string(1, u);
    }
  }
  client.insertText(Text(out), kNotFoundRange);
}

void KQInputController::commitPlain(const std::u16string &text) {
  _sender->insertText(Text(text), kNotFoundRange);
  reset(*_sender);
}

// Whole code points: a surrogate pair is never split.
std::u16string KQInputController::hotItemOrReset() {
  KQInputConvert &convert = *_shared->convert;
  const std::u16string text = convert.getPageItem(convert.getPageHotItemIndex());
  if (text.empty()) reset(*_sender);
  return text;
}

void KQInputController::commitFirstWord() {
  const std::u16string text = hotItemOrReset();
  if (text.empty()) return;
  size_t n;
  if (text[0] >= 127) {
    n = IsHighSurrogate(text[0]) && text.size() > 1 && IsLowSurrogate(text[1]) ? 2 : 1;
  } else {
    n = 0;
    while (n < text.size() && text[n] < 128) n++;
  }
  commitPlain(text.substr(0, n));
}

void KQInputController::commitLastWord() {
  const std::u16string text = hotItemOrReset();
  if (text.empty()) return;
  const size_t size = text.size();
  size_t from;
  if (text.back() >= 127) {
    from = IsLowSurrogate(text.back()) && size > 1 && IsHighSurrogate(text[size - 2]) ? size - 2 : size - 1;
  } else {
    from = size;
    while (from > 0 && text[from - 1] < 128) from--;
  }
  commitPlain(text.substr(from));
}

// ---- Candidates ----

bool KQInputController::selPageItem(int index) {
  KQInputConvert &convert = *_shared->convert;
  if (index < 0 || index >= convert.getPageItemCount()) return false;
  const std::u16string done = convert.selPageItem(index);
  if (done.empty()) {
    updateView(*_sender);  // a part was chosen; the rest stays composed
  } else {
    commitString(done, *_sender);
    reset(*_sender);
  }
  return true;
}

bool KQInputController::redrawWhen(bool moved) {
  if (moved) updateView(*_sender);
  return moved;
}

bool KQInputController::pageUp() { return redrawWhen(_shared->convert->pageUp()); }
bool KQInputController::pageDown() { return redrawWhen(_shared->convert->pageDown()); }
bool KQInputController::delPageItem(int index) { return redrawWhen(_shared->convert->delPageItem(index)); }
bool KQInputController::prevItem() { return redrawWhen(_shared->convert->prevPageItem()); }
bool KQInputController::nextItem() { return redrawWhen(_shared->convert->nextPageItem()); }
bool KQInputController::moveCaretTo(uint32_t direction) {
  return redrawWhen(_shared->convert->moveCaret(direction));
}

bool KQInputController::moveCaretHome() { return moveCaretTo(kCaretHome); }
bool KQInputController::moveCaretEnd() { return moveCaretTo(kCaretEnd); }
bool KQInputController::moveCaretLeft() { return moveCaretTo(kCaretLeft); }
bool KQInputController::moveCaretRight() { return moveCaretTo(kCaretRight); }

// ---- Language ----

void KQInputController::switchLang(Client &client) {
  if (!_pChineseMode) _pChineseMode = &_option->inputCnLang;
  IKQTipsWindow *tips = _shared->tips.get();
  if (*_pChineseMode) {
    if (isEditMode()) {
      if (_option->commitCompWhenSwitchLang) commitString(_shared->convert->getKeyString(), client);
      reset(client);
    }
    if (tips) tips->showTips(KQTipEnglish, &client);
    *_pChineseMode = 0;
  } else {
    if (tips) tips->showTips(KQTipChinese, &client);
    *_pChineseMode = 1;
  }
  clearContextWhenValid();
}

void KQInputController::switchLanguageNotify(const kq::plat::plist::Dict &userInfo) {
  // Before the first activation there is no language byte to change.
  if (!_pChineseMode) return;
  auto it = userInfo.find(KQ_SWITCH_LANGUAGE_KEY);
  if (it == userInfo.end() || !it->second.integer()) return;
  const int64_t v = *it->second.integer();
  if (v == 0) *_pChineseMode = 1;
  if (v == 1) *_pChineseMode = 0;
}

// ---- Menu ----

// Feedback only where there is somewhere to send it: without an address
// the item would do nothing.
std::vector<MenuItem> KQInputController::menu() {
  std::vector<MenuItem> items{{kMenuSetting, QStringLiteral("偏好设置")}};
  if (hasFeedbackAddress()) items.push_back({kMenuFeedback, QStringLiteral("意见反馈")});
  items.push_back({kMenuAbout, QStringLiteral("关于")});
  return items;
}

bool KQInputController::hasFeedbackAddress() {
  const std::string &url = kq::plat::rt().settings.feedbackURL;
  return !url.empty() && kq::plat::isWebUrl(url);
}

void KQInputController::menuAction(int tag) {
  switch (tag) {
    case kMenuSetting:
      onSetting();
      break;
    case kMenuFeedback:
      onFeedback();
      break;
    case kMenuAbout:
      onAbout();
      break;
    default:
      break;
  }
}

// The helpers start by their exact paths, with no arguments and no shell.
void KQInputController::onSetting() {
  kq::plat::rt().launcher.launch(kq::plat::rt().bundle.helper("KQInputPreference"), {});
}

void KQInputController::onFeedback() {
  if (hasFeedbackAddress()) kq::plat::rt().launcher.openUrl(kq::plat::rt().settings.feedbackURL);
}

void KQInputController::onAbout() {
  kq::plat::rt().launcher.launch(kq::plat::rt().bundle.helper("KQInputAbout"), {});
}
