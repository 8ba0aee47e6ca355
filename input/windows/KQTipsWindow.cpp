#include "input/windows/KQTipsWindow.h"

#include "platform/core/Runtime.h"
#include "platform/qt/QtScreens.h"

using kq::plat::rt;
using kq::plat::geom::Point;
using kq::plat::geom::Rect;

KQTipsWindow::KQTipsWindow()
    : view_(new KQTipsView(this)), fader_(rt().clock, [this](double a) { faded(a); }) {
  kq::plat::applyLevel(this, kq::plat::kShieldingLevel);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("kqinput tip"));
  // A tip only tells: clicks go through it to the window beneath.
  setWindowFlag(Qt::WindowTransparentForInput);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(KQTipsView::kSize, KQTipsView::kSize);
  fader_.set(1);
}

KQTipsWindow::~KQTipsWindow() {
  if (timer_) rt().clock.cancel(timer_);
}

void KQTipsWindow::showTips(uint32_t kind, kq::plat::ims::Client *client) {
  // The caret's point.
  const Rect caret = client ? client->lineRect(0) : Rect{};
  Point p{caret.x, caret.y};
  // The whole frame of the screen holding it.
  const std::vector<kq::plat::ScreenInfo> screens = rt().screens.list();
  Rect f = screens.empty() ? Rect{} : screens[0].frame;
  if (screens.size() >= 2) {
    for (const kq::plat::ScreenInfo &s : screens) {
      if (s.frame.contains(p)) {
        f = s.frame;
        break;
      }
    }
  }
  // Where a tip would not fit, it goes to the mouse.
  const Rect room{f.x, f.y + KQTipsView::kSize, f.width - KQTipsView::kSize, f.height - KQTipsView::kSize};
  if (!room.contains(p)) p = rt().screens.mouse();
  // The top-left corner at (p.x + 4, p.y - 1).
  view_->setTips(kind);
  frame_ = Rect{p.x + 4, p.y - 1 - KQTipsView::kSize, double(KQTipsView::kSize), double(KQTipsView::kSize)};
  setGeometry(kq::plat::geom::toQt(frame_));
  if (kq::plat::desktopComposites()) {
    clearMask();
  } else {
    setMask(kq::plat::roundedRegion(1, 1, 22, 22, 3));  // the view's box
  }
  // It fades out after a while; a new tip starts the wait again.
  if (timer_) rt().clock.cancel(timer_);
  timer_ = rt().clock.schedule(kShowSecs, false, [this] {
    timer_ = 0;
    disappear();
  });
  // Fade in.
  fadingOut_ = false;
  fader_.set(0);
  fader_.animate(1, kFadeSecs);
  show();
  raise();
  orderedIn_ = true;
}

void KQTipsWindow::disappear() {
  fadingOut_ = true;
  fader_.animate(0, kFadeSecs);
}

// Faded out, the window goes: a window at opacity 0 still shows where no
// compositing manager blends it, and still covers what lies beneath.
void KQTipsWindow::faded(double alpha) {
  setWindowOpacity(alpha);
  if (!fadingOut_ || alpha > 0) return;
  fadingOut_ = false;
  hide();
  orderedIn_ = false;
}

void KQTipsWindow::hideTips() {
  if (timer_) rt().clock.cancel(timer_);
  timer_ = 0;
  fadingOut_ = false;
  fader_.stop();
  hide();
  orderedIn_ = false;
}
