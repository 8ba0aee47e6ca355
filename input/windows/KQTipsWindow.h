// KQTipsWindow: the tip next to the caret after a mode switch. It fades in
// over 0.15 s, starts fading out after 1.0 s and is taken off the screen
// when the fade ends (or at the next key or the next tip). It never takes
// input: clicks reach the window beneath. Above every window, on the
// runtime's clock (so tests run it in virtual time). One per process; main
// thread only.
#pragma once

#include <QWidget>

#include "input/controller/IKQTipsWindow.h"
#include "input/windows/KQTipsView.h"
#include "platform/core/Geom.h"
#include "platform/qt/Windows.h"

class KQTipsWindow : public QWidget, public IKQTipsWindow {
 public:
  static constexpr double kShowSecs = 1.0, kFadeSecs = 0.15;

  KQTipsWindow();
  ~KQTipsWindow() override;

  // ---- IKQTipsWindow ----
  void setSkin(const KQSkinPlan &plan) override { view_->setSkin(plan); }
  void showTips(uint32_t kind, kq::plat::ims::Client *client) override;
  void hideTips() override;

  void disappear();

  // ---- For tests ----
  double alpha() const { return fader_.alpha(); }
  kq::plat::geom::Rect frame() const { return frame_; }
  bool isOrderedIn() const { return orderedIn_; }
  KQTipsView &view() { return *view_; }

 private:
  KQTipsView *view_;  // child
  kq::plat::Fader fader_;
  kq::plat::TimerId timer_ = 0;
  void faded(double alpha);

  kq::plat::geom::Rect frame_;
  bool orderedIn_ = false;
  bool fadingOut_ = false;  // the fade that ends with the window taken off
};
