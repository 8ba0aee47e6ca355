// KQAboutApplication: the host of the about program's model in the real
// program: it keeps the window in step with the model, brings it to the
// front and quits the application. Builds with test hooks also print each
// new state as one line on standard output, which the process tests read.
#pragma once

#include "about/AppDelegate.h"
#include "about/KQAboutHost.h"
#include "about/KQAboutWindow.h"

class KQAboutApplication final : public KQAboutHost {
 public:
  explicit KQAboutApplication(KQAboutWindow &window) : window_(window) {}
  void bind(AppDelegate *model) { model_ = model; }

  void stateChanged() override;
  void orderFront() override;
  void terminate() override;

 private:
  KQAboutWindow &window_;
  AppDelegate *model_ = nullptr;
  KQAboutWindowState traced_;
  bool tracedOnce_ = false;
};
