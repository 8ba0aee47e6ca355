// The dictionary tab ("tab_dict"): the local category dictionary pane in
// front and the online pane behind it, and one button that turns the tab
// over to the other. The turn lasts 1.5 s on the runtime clock; the panes
// change places at its middle, where the newly shown one is refreshed, and
// the button stays disabled from the click until the turn has ended, so a
// second click meanwhile does nothing.
#pragma once

#include <memory>

#include "KQPrefLocalDictViewController.h"
#include "KQPrefOnlineDictViewController.h"
#include "KQPrefPane.h"
#include "platform/core/Clock.h"

class KQPrefDictViewController : public KQPrefPane {
 public:
  static constexpr double kFlipSecs = 1.5;
  static constexpr double kSwapSecs = 0.75;
  static constexpr const char *kMoreTitle = "更多分类词库";
  static constexpr const char *kLocalTitle = "本地分类词库";

  explicit KQPrefDictViewController(KQPrefContext &context);
  ~KQPrefDictViewController() override;

  bool implementsUpdateView() const override { return true; }
  // Refreshes the pane shown.
  void updateView() override;
  void moreCateDict();

  KQPrefLocalDictViewController &localPane() { return *_localDictViewController; }
  KQPrefOnlineDictViewController &onlinePane() { return *_onlineDictViewController; }
  bool localVisible() const { return localVisible_; }
  bool flipping() const { return flipping_; }
  // The turn's angle now, in radians about the vertical axis: from 0 to -π
  // when turning to the online pane, to +π when turning back, eased in and
  // out; 0 when not turning.
  double flipAngle() const;

  KQPrefOutlet &moreCateDictBtn;

 private:
  void _swapViews();
  void animationDidStop();

  std::unique_ptr<KQPrefLocalDictViewController> _localDictViewController;
  std::unique_ptr<KQPrefOnlineDictViewController> _onlineDictViewController;
  bool localVisible_ = true;
  bool flipping_ = false;
  bool towardsOnline_ = true;
  double flipStart_ = 0;
  kq::plat::TimerId swapTimer_ = 0, endTimer_ = 0;
};
