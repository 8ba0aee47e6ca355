// Time for everything the programs time: the cloud wait, key taps, the
// rollback window, fades, the daily timer. Timers fire on the main thread;
// tests drive a ManualClock so every timing is virtual.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>

namespace kq::plat {

using TimerId = uint64_t;  // 0 is never a timer

struct Ymd {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const Ymd &) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() = 0;  // seconds since 1970
  // Calls fn after secs, then every secs when repeating, until cancelled.
  virtual TimerId schedule(double secs, bool repeats, std::function<void()> fn) = 0;
  virtual void cancel(TimerId id) = 0;  // unknown or fired ids are fine
  virtual Ymd localDay(double t) = 0;   // the calendar day of t where the user is
  // False for a clock without an event loop, whose timers never fire.
  virtual bool firesTimers() const { return true; }
};

// The calendar day of t in the process's time zone.
Ymd localDayOf(double t);
// Seconds since 1970 from the system clock.
double systemNow();

}  // namespace kq::plat
