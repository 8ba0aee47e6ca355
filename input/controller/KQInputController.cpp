// KQInputController: activation, the marked text and the candidate window,
// commits, the language switch and the menu.
#include "input/controller/KQInputController.h"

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
    : shared_(std::move(shared)), option_(shared_->option->getClientOption()), sender_(&client) {
  KQNotification::AddObserver(
      this, [this](const kq::plat::plist::Dict &userInfo) { switchLanguageNotify(userInfo); },
      KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME);
}

KQInputController::~KQInputController() {
  KQNotification::RemoveObserver(this);
  if (IKQCandWindow *cand = shared_->cand.get(); cand && cand->delegate() == this)
    cand->setSender(nullptr, nullptr);
  // Whatever was learned since the last save, counted or not.
  shared_->convert->saveLearned();
}

kq::plat::ims::Server::Factory KQInputController::factory(std::shared_ptr<KQInputShared> shared) {
  return [shared](Client &client) { return std::make_unique<KQInputController>(shared, client); };
}

double KQInputController::now() const { return kq::plat::rt().clock.now(); }

void KQInputController::clearKeyState() {
  lastModifiers_ = 0;
  lastEventType_ = 0;
  lastKeyCode_ = 0;
  lastKeyChar_ = 0;
  shiftPressedTime_ = 0;
  ctrlPressedTime_ = 0;
  lastCommitTime_ = 0;
  pageDownByPeriodTimes_ = 0;
  contextValid_ = false;
}

void KQInputController::activateServer(Client &client) {
  sender_ = &client;
  // No key state carries over from another client.
  clearKeyState();
  // What the preferences program changed since the last activation.
  if (shared_->prefFlags) {
    const uint32_t flags = shared_->prefFlags;
    shared_->prefFlags = 0;
    shared_->option->prefChanged(flags);
  }
  // No composition, pairing or context carries over either.
  shared_->symbol->reset();
  shared_->convert->reset();
  shared_->convert->resetContext();
  // The client's language byte and its bar rules.
  const std::string bundleId = client.bundleIdentifier().toStdString();
  if (option_->appInitEnLang.count(bundleId)) {
    chineseMode_ = 0;
    pChineseMode_ = &chineseMode_;
  } else {
    pChineseMode_ = &option_->inputCnLang;
  }
  // IBus gives every client's caret the same way, and the bar is above
  // every client window already: no program needs a rule of its own here
  // (the bar judges each location by what it is).
  appCaretPosExact_ = true;
  appMaxWindowLevel_ = false;
  // The bar serves this client.
  if (IKQCandWindow *cand = shared_->cand.get()) cand->setSender(&client, this);
  // The keyboard layout of the preferences.
  client.overrideKeyboard(QString::fromStdString(kq::plat::InputSources::canonical(option_->keyboardLayout)));
}

void KQInputController::deactivateServer(Client &client) {
  // The composition is dropped, not committed.
  if (isEditMode()) composeString(std::u16string(), 0, client);
  shared_->convert->reset();
  if (IKQCandWindow *cand = shared_->cand.get()) cand->hideWindow();
  // What was learned is saved when the client loses the focus, not only
  // after 200 actions: a kill or a logout must not take it along. With the
  // input reset, a save may take in another program's learning.
  shared_->convert->saveLearned();
}

void KQInputController::commitComposition(Client &client) {
  if (!isEditMode()) return;
  commitString(shared_->convert->getKeyString(), client);
  reset(client);
}

void KQInputController::reset(Client &client) {
  composeString(std::u16string(), 0, client);
  shared_->convert->reset();
  if (IKQCandWindow *cand = shared_->cand.get()) cand->hideWindow();
}

bool KQInputController::isEditMode() { return !shared_->convert->getKeyString().empty(); }

bool KQInputController::processKey(char16_t key, Client &client) {
  if (!shared_->convert->processKey((u16)key)) return false;
  updateView(client);
  return true;
}

void KQInputController::clearContextWhenValid() {
  if (!contextValid_) return;
  contextValid_ = false;
  shared_->convert->resetContext();
}

// ---- Redraw ----

bool KQInputController::updateView(Client &client) {
  KQInputConvert &convert = *shared_->convert;
  // Nothing composed, nothing shown.
  if (convert.getKeyString().empty()) {
    reset(client);
    return true;
  }
  // The page, which the engine fills as it is read, then the marked
  // text.
  const std::optional<KQCandPage> page = currentPage();
  // The caret is read after the composition, which it is measured in.
  const std::u16string comp = convert.getCompString();
  composeString(comp, convert.getCompCaretPos(), client);
  IKQCandWindow *cand = shared_->cand.get();
  if (!cand) return true;
  // A client that draws no marked text gets the composition on the bar.
  if (client.showsMarkedText()) {
    cand->setComposition(QString(), 0);
  } else {
    cand->setComposition(Text(comp), convert.getCompCaretPos());
  }
  // The bar.
  cand->setCandidates(*page);
  cand->showWindow(appCaretPosExact_, appMaxWindowLevel_, &client);
  return true;
}

std::optional<KQCandPage> KQInputController::currentPage() { return shared_->convert->page(); }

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
  lastCommitTime_ = now();
  contextValid_ = true;
  std::u16string out = text;
  if (!option_->inputHalfPunc) {
    // Full width: every unit the table maps, candidates' letters included.
    KQInputSymbol &symbol = *shared_->symbol;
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
  sender_->insertText(Text(text), kNotFoundRange);
  reset(*sender_);
}

// Whole code points: a surrogate pair is never split.
std::u16string KQInputController::hotItemOrReset() {
  KQInputConvert &convert = *shared_->convert;
  const std::u16string text = convert.getPageItem(convert.getPageHotItemIndex());
  if (text.empty()) reset(*sender_);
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
  KQInputConvert &convert = *shared_->convert;
  if (index < 0 || index >= convert.getPageItemCount()) return false;
  const std::u16string done = convert.selPageItem(index);
  if (done.empty()) {
    updateView(*sender_);  // a part was chosen; the rest stays composed
  } else {
    commitString(done, *sender_);
    reset(*sender_);
  }
  return true;
}

bool KQInputController::redrawWhen(bool moved) {
  if (moved) updateView(*sender_);
  return moved;
}

bool KQInputController::pageUp() { return redrawWhen(shared_->convert->pageUp()); }
bool KQInputController::pageDown() { return redrawWhen(shared_->convert->pageDown()); }
bool KQInputController::delPageItem(int index) { return redrawWhen(shared_->convert->delPageItem(index)); }
bool KQInputController::prevItem() { return redrawWhen(shared_->convert->prevPageItem()); }
bool KQInputController::nextItem() { return redrawWhen(shared_->convert->nextPageItem()); }
bool KQInputController::moveCaretTo(uint32_t direction) {
  return redrawWhen(shared_->convert->moveCaret(direction));
}

bool KQInputController::moveCaretHome() { return moveCaretTo(kCaretHome); }
bool KQInputController::moveCaretEnd() { return moveCaretTo(kCaretEnd); }
bool KQInputController::moveCaretLeft() { return moveCaretTo(kCaretLeft); }
bool KQInputController::moveCaretRight() { return moveCaretTo(kCaretRight); }

// ---- Language ----

void KQInputController::switchLang(Client &client) {
  if (!pChineseMode_) pChineseMode_ = &option_->inputCnLang;
  IKQTipsWindow *tips = shared_->tips.get();
  if (*pChineseMode_) {
    if (isEditMode()) {
      if (option_->commitCompWhenSwitchLang) commitString(shared_->convert->getKeyString(), client);
      reset(client);
    }
    if (tips) tips->showTips(KQTipEnglish, &client);
    *pChineseMode_ = 0;
  } else {
    if (tips) tips->showTips(KQTipChinese, &client);
    *pChineseMode_ = 1;
  }
  clearContextWhenValid();
}

void KQInputController::switchLanguageNotify(const kq::plat::plist::Dict &userInfo) {
  // Before the first activation there is no language byte to change.
  if (!pChineseMode_) return;
  auto it = userInfo.find(KQ_SWITCH_LANGUAGE_KEY);
  if (it == userInfo.end() || !it->second.integer()) return;
  const int64_t v = *it->second.integer();
  if (v == 0) *pChineseMode_ = 1;
  if (v == 1) *pChineseMode_ = 0;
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
