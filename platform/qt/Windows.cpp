#include "platform/qt/Windows.h"

#include <xcb/xcb.h>

#include <QBitmap>
#include <QGuiApplication>
#include <QRegion>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "platform/qt/Pictures.h"

namespace kq::plat {

namespace {
constexpr const char *kLevelProperty = "kqWindowLevel";
}

void applyLevel(QWidget *widget, int64_t level) {
  widget->setProperty(kLevelProperty, QVariant::fromValue<qlonglong>(level));
  if (level <= 0) return;
  Qt::WindowFlags flags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowStaysOnTopHint;
  if (level >= kShieldingLevel) flags |= Qt::X11BypassWindowManagerHint;
  widget->setWindowFlags(flags);
  widget->setAttribute(Qt::WA_ShowWithoutActivating);
  widget->setAttribute(Qt::WA_TranslucentBackground);
}

int64_t levelOf(const QWidget *widget) {
  QVariant v = widget->property(kLevelProperty);
  return v.isValid() ? v.toLongLong() : 0;
}

bool desktopComposites() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *c = x11 ? x11->connection() : nullptr;
  if (!c) return true;
  // A compositing manager owns the selection of its screen (the first).
  static const char kSelection[] = "_NET_WM_CM_S0";
  xcb_intern_atom_reply_t *atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kSelection - 1, kSelection), nullptr);
  if (!atom) return true;
  const xcb_atom_t name = atom->atom;
  std::free(atom);
  if (name == XCB_NONE) return false;  // never interned: never owned
  xcb_get_selection_owner_reply_t *owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, name), nullptr);
  if (!owner) return true;
  const bool owned = owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
}

QRegion roundedRegion(double x, double y, double width, double height, double radius) {
  // The pixels the box covers at least half, as its painted shape has them.
  const QImage shape = roundedShape(QSize(int(width), int(height)), radius);
  QRegion region(QBitmap::fromImage(shape.createAlphaMask(Qt::ThresholdAlphaDither)));
  region.translate(int(x), int(y));
  return region;
}

Fader::Fader(Clock &clock, std::function<void(double)> onChange) : clock_(clock), onChange_(std::move(onChange)) {}

Fader::~Fader() { stop(); }

void Fader::stop() {
  if (timer_) clock_.cancel(timer_);
  timer_ = 0;
}

void Fader::set(double alpha) {
  stop();
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  if (onChange_) onChange_(alpha_);
}

void Fader::animate(double to, double seconds) {
  stop();
  if (seconds <= 0) {
    set(to);
    return;
  }
  from_ = alpha_;
  to_ = std::clamp(to, 0.0, 1.0);
  start_ = clock_.now();
  seconds_ = seconds;
  timer_ = clock_.schedule(1.0 / 60.0, true, [this] { step(); });
}

void Fader::step() {
  // Steps of 1/60 s add up to a hair under the duration; within a
  // microsecond counts as the end.
  double t = std::clamp((clock_.now() - start_ + 1e-6) / seconds_, 0.0, 1.0);
  alpha_ = from_ + (to_ - from_) * t;
  if (t >= 1.0) {
    alpha_ = to_;
    stop();
  }
  if (onChange_) onChange_(alpha_);
}

}  // namespace kq::plat
