/*
 * Sends candidate pages and tips to IBus through an output asked for at each call; when it is
 * null, nothing is sent. setCandidates() only prepares the lists and showWindow() sends them, so a
 * new page needs both, in that order.
 */
#include "input/windows/KQPanelWindows.h"

#include "platform/core/Runtime.h"

using kq::plat::rt;

void KQPanelCandWindow::setCandidates(const KQCandPage &page) {
  items_.clear();
  for (const std::u16string &item : page.items) items_ << QString::fromStdU16String(item);
  labels_.clear();
  hotItem_ = page.hotItem;
  // The hints are the bar's own drawing.
  if (page.view == KQCandViewState::kVHint || page.view == KQCandViewState::kUHint) items_.clear();
  // Three items get "a.", "b.", "c." in the letters view, else "1.", "2.", "3.".
  for (qsizetype i = 0; page.labels && i < items_.size(); ++i) {
    labels_ << (page.view == KQCandViewState::kLetters ? QString(QChar(char16_t('a' + i))) : QString::number(i + 1)) +
                   QLatin1Char('.');
  }
}

bool KQPanelCandWindow::showWindow(bool, bool, kq::plat::ims::Client *) {
  if (kq::plat::ims::IBusOutput *out = output_()) {
    // A negative hot item becomes 0, as the cast would turn it into a huge index.
    out->updateLookupTable(items_, labels_, unsigned(std::max(hotItem_, 0)), !items_.isEmpty());
  }
  return true;
}

void KQPanelCandWindow::hideWindow() {
  if (kq::plat::ims::IBusOutput *out = output_()) out->updateLookupTable({}, {}, 0, false);
}

KQPanelTipsWindow::~KQPanelTipsWindow() {
  // The callback holds this, so it must not outlive the object.
  if (timer_) rt().clock.cancel(timer_);
}

QString KQPanelTipsWindow::textOf(uint32_t kind) {
  static const char16_t *const kTexts[] = {u"中", u"EN", u"全", u"半", u"简", u"繁", u"，。", u",."};
  return kind <= 7 ? QString::fromUtf16(kTexts[kind]) : QString();
}

void KQPanelTipsWindow::showTips(uint32_t kind, kq::plat::ims::Client *) {
  if (timer_) rt().clock.cancel(timer_);
  if (kq::plat::ims::IBusOutput *out = output_()) out->updateAuxiliaryText(textOf(kind), true);
  shown_ = true;
  timer_ = rt().clock.schedule(kShowSecs, false, [this] {
    // The timer has fired; zeroed first, it is not cancelled again in hideTips().
    timer_ = 0;
    hideTips();
  });
}

void KQPanelTipsWindow::hideTips() {
  if (timer_) rt().clock.cancel(timer_);
  timer_ = 0;
  if (!shown_) return;  // every key hides the tip; only a shown one is sent
  shown_ = false;
  if (kq::plat::ims::IBusOutput *out = output_()) out->updateAuxiliaryText(QString(), false);
}
