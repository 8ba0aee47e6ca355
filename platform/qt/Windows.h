// Window levels and fades of the bar and the tips windows.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Clock.h"

class QWidget;

namespace kq::plat {

// The level of windows shown above every other one (the tips).
inline constexpr int64_t kShieldingLevel = 2147483628;

// Records the level on the widget and sets its flags: above 0 a frameless
// tool tip that stays on top, takes no focus and shows without activating,
// with a transparent background; at the shielding level it also bypasses
// the window manager.
void applyLevel(QWidget *widget, int64_t level);
int64_t levelOf(const QWidget *widget);  // 0 when never set

// Opacity animations stepped at 60 Hz on the runtime's clock, so tests read
// alpha() in virtual time. onChange gets each new value (set the window's
// opacity there).
class Fader {
 public:
  explicit Fader(Clock &clock, std::function<void(double)> onChange = {});
  ~Fader();
  Fader(const Fader &) = delete;
  Fader &operator=(const Fader &) = delete;

  void set(double alpha);                  // at once; stops an animation
  void animate(double to, double seconds);  // from the current value
  void stop();
  double alpha() const { return alpha_; }
  bool running() const { return timer_ != 0; }

 private:
  void step();

  Clock &clock_;
  std::function<void(double)> onChange_;
  double alpha_ = 1.0;
  double from_ = 1.0, to_ = 1.0, start_ = 0, seconds_ = 0;
  TimerId timer_ = 0;
};

}  // namespace kq::plat
