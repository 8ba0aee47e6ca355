// KQAppDelegate: the input method program's delegate. At launch it starts
// observing the preferences program's change notices (their bits wait in
// KQInputShared until the next client activation) and the input-source
// changes (IBus's global engine, the registry's selection notice), and
// starts the daily timer: every 900 s, once per local day, it starts the
// about program's silent update check and sends the usage report, each on a
// worker, and records the day. Made by the main menu; main thread only.
#pragma once

#include <memory>

#include "platform/core/Clock.h"
#include "platform/core/Plist.h"

struct KQInputShared;

class KQAppDelegate {
 public:
  static constexpr double kCheckInterval = 900;

  explicit KQAppDelegate(std::shared_ptr<KQInputShared> shared);
  // Stops observing and cancels the timer.
  ~KQAppDelegate();
  KQAppDelegate(const KQAppDelegate &) = delete;
  KQAppDelegate &operator=(const KQAppDelegate &) = delete;

  void applicationDidFinishLaunching();
  void prefChangedNotify(const kq::plat::plist::Dict &userInfo);
  // The selected input source changed (or may have): the start-up choices
  // are read again when the Pinyin mode is newly selected.
  void changeInputMethod();
  void checkTriggerTimerFired();
  static void checkVersionUpdate();
  static void dailyDataReport();

  bool isLastInputMode() const { return isLastInputMode_; }

 private:
  std::shared_ptr<KQInputShared> shared_;
  bool isLastInputMode_ = false;
  kq::plat::TimerId timer_ = 0;
};
