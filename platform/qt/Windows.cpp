/*
 * Gives widgets a window level and runs opacity fades. A Fader holds at most one repeating clock
 * timer, and set, animate and the destructor stop it first, so two fades cannot overlap.
 */
#include "platform/qt/Windows.h"

#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace kq::plat {

namespace {
constexpr const char *kLevelProperty = "kqWindowLevel";
}

void applyLevel(QWidget *widget, int64_t level) {
  // Stored before the early return, so levelOf also reports levels of 0 and below.
  widget->setProperty(kLevelProperty, QVariant::fromValue<qlonglong>(level));
  if (level <= 0) return;
  Qt::WindowFlags flags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowStaysOnTopHint;
  if (level >= kShieldingLevel) flags |= Qt::X11BypassWindowManagerHint;
  // setWindowFlags hides a visible widget, so the level belongs before show().
  widget->setWindowFlags(flags);
  widget->setAttribute(Qt::WA_ShowWithoutActivating);
  widget->setAttribute(Qt::WA_TranslucentBackground);
}

int64_t levelOf(const QWidget *widget) {
  QVariant v = widget->property(kLevelProperty);
  return v.isValid() ? v.toLongLong() : 0;
}

Fader::Fader(Clock &clock, std::function<void(double)> onChange) : clock_(clock), onChange_(std::move(onChange)) {}

Fader::~Fader() { stop(); }

void Fader::stop() {
  // 0 stands for no timer.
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
  // Starting from the current value lets an interrupted fade turn round without a jump.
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
    // Stopped before onChange_, so running() is already false there and the callback may start
    // another fade.
    stop();
  }
  if (onChange_) onChange_(alpha_);
}

}  // namespace kq::plat
