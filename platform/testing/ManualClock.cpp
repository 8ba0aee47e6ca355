/*
 * Keeps virtual time and a map of pending timers; advance() steps now_ to each due time in turn
 * and runs that timer's callback on the caller's stack.
 */
#include "platform/testing/ManualClock.h"

#include <ctime>
#include <limits>

namespace kq::plat {

TimerId ManualClock::schedule(double secs, bool repeats, std::function<void()> fn) {
  if (secs < 0) secs = 0;
  TimerId id = next_++;
  timers_[id] = Timer{now_ + secs, secs, repeats, std::move(fn)};
  return id;
}

void ManualClock::cancel(TimerId id) { timers_.erase(id); }

Ymd ManualClock::localDay(double t) {
  time_t secs = static_cast<time_t>(t) + offset_;
  struct tm tm {};
  gmtime_r(&secs, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

void ManualClock::advance(double secs) {
  const double end = now_ + (secs > 0 ? secs : 0);
  for (;;) {
    // The earliest due timer; ids grow, so the first of equal times wins.
    TimerId best = 0;
    double bestDue = std::numeric_limits<double>::infinity();
    for (const auto &[id, t] : timers_)
      if (t.due <= end && t.due < bestDue) {
        best = id;
        bestDue = t.due;
      }
    if (best == 0) break;
    now_ = bestDue;
    Timer &t = timers_[best];
    // Copied because the erase below, or a cancel() from inside the callback, would destroy the
    // function while it runs.
    std::function<void()> fn = t.fn;
    // A repeating timer with interval 0 fires once and goes; kept, it would stay due and the loop
    // would never end.
    if (t.repeats && t.interval > 0)
      t.due += t.interval;
    else
      timers_.erase(best);
    fn();
  }
  now_ = end;
}

}  // namespace kq::plat
