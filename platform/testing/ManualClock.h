// A virtual clock for tests: time moves only through advance(), which fires
// the timers that fall due, in order of their due times (ties in the order
// they were scheduled), including timers scheduled by those it fires.
#pragma once

#include <map>
#include <utility>

#include "platform/core/Clock.h"

namespace kq::plat {

class ManualClock : public Clock {
 public:
  explicit ManualClock(double start = 1700000000.0, long utcOffsetSecs = 0)
      : now_(start), offset_(utcOffsetSecs) {}

  double now() override { return now_; }
  TimerId schedule(double secs, bool repeats, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  Ymd localDay(double t) override;

  void advance(double secs);
  void setUtcOffset(long secs) { offset_ = secs; }
  size_t pending() const { return timers_.size(); }

 private:
  struct Timer {
    double due;
    double interval;
    bool repeats;
    std::function<void()> fn;
  };
  double now_;
  long offset_;
  TimerId next_ = 1;
  std::map<TimerId, Timer> timers_;
};

}  // namespace kq::plat
