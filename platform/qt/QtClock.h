// The clock of the programs: the system time and QTimer timers on the main
// thread's loop.
#pragma once

#include <QObject>
#include <map>
#include <memory>

#include "platform/core/Clock.h"

class QTimer;

namespace kq::plat {

class QtClock : public Clock {
 public:
  QtClock();
  ~QtClock() override;
  double now() override;
  TimerId schedule(double secs, bool repeats, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  Ymd localDay(double t) override;

 private:
  std::unique_ptr<QObject> owner_;  // parent of every timer
  std::map<TimerId, QTimer *> timers_;
  TimerId next_ = 1;
};

}  // namespace kq::plat
