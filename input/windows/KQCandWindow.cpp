#include "input/windows/KQCandWindow.h"

#include <cmath>

#include "common/KQNotification.h"
#include "input/convert/KQInputConvert.h"
#include "platform/core/Runtime.h"
#include "platform/qt/QtScreens.h"
#include "platform/qt/Windows.h"

using kq::plat::rt;
using kq::plat::geom::Point;
using kq::plat::geom::Rect;
using kq::plat::geom::Size;

KQCandWindow::KQCandWindow(KQInputConvert *convert, kq::plat::TextMetrics *metrics,
                           const kq::plat::Bundle *bundle)
    : convert_(convert), view_(new KQCandView(this, metrics, bundle)) {
  kq::plat::applyLevel(this, 1);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("kqinput candidates"));  // for window lists; the bar shows none
  view_->move(0, 0);
  KQNotification::AddObserver(
      this, [this](const kq::plat::plist::Dict &) { updateCloudUINotify(); },
      KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME);
}

KQCandWindow::~KQCandWindow() { KQNotification::RemoveObserver(this); }

void KQCandWindow::setSender(kq::plat::ims::Client *client, KQCandViewDelegate *controller) {
  sender_ = client;
  view_->setDelegate(controller);
}

void KQCandWindow::setCandidates(const KQCandPage &page) { view_->setCandidates(page); }

Rect KQCandWindow::getProperScreenRect() const {
  const std::vector<kq::plat::ScreenInfo> screens = rt().screens.list();
  if (screens.empty()) return Rect{};
  if (screens.size() >= 2) {
    for (const kq::plat::ScreenInfo &s : screens) {
      if (s.visible.contains(Point{cursorRect_.x, cursorRect_.y})) return s.visible;
    }
  }
  return screens[0].visible;
}

Rect KQCandWindow::getFrameRect(const Rect &c, Size size, Point offset, const Rect &s) const {
  // Below the caret line, else on top of it.
  double y = c.y - size.height - (offset.y + 3);
  if (s.y > y) y = c.y > s.y ? c.y + c.height : s.y;
  // Left-aligned with the caret, inside the screen.
  double x = c.x - offset.x;
  x = std::min(x, s.x + s.width - size.width);
  x = std::max(x, s.x);
  // The bar keeps its line while the caret stays on it.
  if (shown_ && std::fabs(frame_.y - y) < c.height) y = frame_.y;
  return Rect{x, y, size.width, size.height};
}

bool KQCandWindow::showWindow(bool exactCaret, bool maxWindowLevel, kq::plat::ims::Client *client) {
  // Kept for the redraws that follow (cloud answers, moves).
  lastCaretPosExact_ = exactCaret;
  lastMaxWindowLevel_ = maxWindowLevel;
  if (client) sender_ = client;
  if (!sender_) return false;
  // The caret. A rectangle of all zeros is no answer.
  const Rect first = sender_->lineRect(0);
  if (exactCaret) {
    if (first != Rect{}) cursorRect_ = first;  // the whole rectangle, height too
    const uint64_t marked =
        sender_->markedRange().location == kq::plat::ims::kNotFound ? 0 : sender_->markedRange().length;
    const uint64_t n = std::min<uint64_t>(convert_ ? convert_->getCompString().size() : marked, marked);
    if (n >= 2) {
      const Rect last = sender_->lineRect(n - 1);
      if (std::trunc(last.y) != 0) cursorRect_.y = last.y;
    }
  } else if (first.x != 0 || first.y != 0) {
    cursorRect_ = first;
  }
  // The size the view needs, and its shape.
  const Size size = view_->getBoundSize();
  resize(int(size.width), int(size.height));
  // Asked once a composition: the answer costs the X server two requests.
  if (!shown_) blended_ = kq::plat::desktopComposites();
  if (blended_) {
    clearMask();
  } else {
    const QRect box = view_->boxRect();
    setMask(kq::plat::roundedRegion(box.x(), box.y(), box.width(), box.height(), 5));
  }
  view_->update();
  // Above the client's window.
  const int64_t level = sender_->windowLevel() + (maxWindowLevel ? 10000 : 1);
  if (kq::plat::levelOf(this) != level) kq::plat::applyLevel(this, level);
  // Placed by the caret, then shown.
  frame_ = getFrameRect(cursorRect_, size, Point{0, 0}, getProperScreenRect());
  setGeometry(kq::plat::geom::toQt(frame_));
  show();
  raise();
  shown_ = true;
  return true;
}

void KQCandWindow::hideWindow() {
  cursorRect_ = Rect{};
  frame_ = Rect{};
  shown_ = false;
  hide();
}

void KQCandWindow::updateCloudUINotify() {
  // The controller the bar serves knows the page; without one nothing is
  // composed for this window.
  KQCandViewDelegate *controller = view_->delegate();
  const std::optional<KQCandPage> page = controller ? controller->currentPage() : std::nullopt;
  if (!page) return;
  view_->setCandidates(*page);
  showWindow(lastCaretPosExact_, lastMaxWindowLevel_, sender_);
}

void KQCandWindow::relocate(kq::plat::ims::Client *client) {
  if (shown_ && client && client == sender_) showWindow(lastCaretPosExact_, lastMaxWindowLevel_, sender_);
}
