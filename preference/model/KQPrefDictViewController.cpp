/*
 * Runs the turn between two dictionary panes with two timers started by one click. The first swaps
 * the visible pane and refreshes it, the second ends the turn and enables the button again.
 * flipAngle derives the angle from the start time on demand, so no animation state is stored
 * between frames.
 */
#include "KQPrefDictViewController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/Runtime.h"

KQPrefDictViewController::KQPrefDictViewController(KQPrefContext &context)
    : KQPrefPane(context, "KQPrefDictViewController"),
      moreCateDictBtn(addOutlet(KQPrefOutlet::Kind::Button, "moreCateDictBtn", "moreCateDict")) {
  addAction("moreCateDict", [this] { moreCateDict(); });
  moreCateDictBtn.title = kMoreTitle;
  _localDictViewController = std::make_unique<KQPrefLocalDictViewController>(context);
  _onlineDictViewController = std::make_unique<KQPrefOnlineDictViewController>(context);
  _onlineDictViewController->awakeFromNib();
}

KQPrefDictViewController::~KQPrefDictViewController() {
  kq::plat::Clock &clock = kq::plat::rt().clock;
  // Both callbacks capture this, so a pending timer must not outlive the object.
  clock.cancel(swapTimer_);
  clock.cancel(endTimer_);
}

void KQPrefDictViewController::updateView() {
  if (localVisible_) {
    _localDictViewController->updateView();
  } else {
    _onlineDictViewController->updateView();
  }
}

void KQPrefDictViewController::moreCateDict() {
  if (flipping_) return;
  kq::plat::Clock &clock = kq::plat::rt().clock;
  moreCateDictBtn.enabled = false;
  flipping_ = true;
  // Recorded now because the swap inverts localVisible_ halfway, while the direction must hold for
  // the whole turn.
  towardsOnline_ = localVisible_;
  flipStart_ = clock.now();
  if (!clock.firesTimers()) {
    // No event loop to turn on: change over at once.
    _swapViews();
    animationDidStop();
    return;
  }
  swapTimer_ = clock.schedule(kSwapSecs, false, [this] {
    swapTimer_ = 0;
    _swapViews();
    // Timers run outside send, so the observer has to be told here.
    changed();
  });
  endTimer_ = clock.schedule(kFlipSecs, false, [this] {
    endTimer_ = 0;
    animationDidStop();
    changed();
  });
}

void KQPrefDictViewController::_swapViews() {
  localVisible_ = !localVisible_;
  moreCateDictBtn.title = localVisible_ ? kMoreTitle : kLocalTitle;
  updateView();
}

void KQPrefDictViewController::animationDidStop() {
  flipping_ = false;
  moreCateDictBtn.enabled = true;
}

double KQPrefDictViewController::flipAngle() const {
  if (!flipping_) return 0;
  const double t = std::clamp((kq::plat::rt().clock.now() - flipStart_) / kFlipSecs, 0.0, 1.0);
  // Smoothstep: at 0.75 s t is 0.5 and eased is 0.25 * 2 = 0.5, a quarter turn, just when the
  // panes swap.
  const double eased = t * t * (3 - 2 * t);
  return (towardsOnline_ ? -1 : 1) * std::numbers::pi * eased;
}
