// A pane of the window (one per tab). The frame makes it at its tab's first
// selection and keeps it to the end; a pane that fills itself from the
// preference file does so in updateView, which the frame calls once, then.
#pragma once

#include "KQPrefController.h"

class KQPrefPane : public KQPrefController {
 public:
  using KQPrefController::KQPrefController;

  virtual bool implementsUpdateView() const { return false; }
  virtual void updateView() {}

  // The frame's call after making the pane.
  void viewCreated();
  int updateViewCount() const { return updateViewCount_; }

 private:
  int updateViewCount_ = 0;
};
