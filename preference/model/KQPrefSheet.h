// A sheet: loaded when shown (windowDidLoad), ended by its own confirm
// action with endSheet(1); the host closes its window then.
#pragma once

#include <functional>

#include "KQPrefController.h"

class KQPrefSheet : public KQPrefController {
 public:
  using KQPrefController::KQPrefController;

  virtual void windowDidLoad() {}
  void endSheet(int returnCode);
  bool ended() const { return ended_; }
  int returnCode() const { return returnCode_; }
  // The host's: closes the sheet's window.
  void onEnd(std::function<void(int)> fn) { onEnd_ = std::move(fn); }

 private:
  bool ended_ = false;
  int returnCode_ = 0;
  std::function<void(int)> onEnd_;
};
