/*
 * Runs callbacks from QTimer objects that owner_ parents and timers_ finds by id. A one-shot
 * removes its own entry as it fires, a repeating timer stays until cancel, and destroying owner_
 * deletes the timers that are left.
 */
#include "platform/qt/QtClock.h"

#include <QTimer>
#include <cmath>

namespace kq::plat {

QtClock::QtClock() : owner_(std::make_unique<QObject>()) {}
QtClock::~QtClock() = default;

double QtClock::now() { return systemNow(); }

TimerId QtClock::schedule(double secs, bool repeats, std::function<void()> fn) {
  TimerId id = next_++;
  auto *timer = new QTimer(owner_.get());
  timer->setTimerType(Qt::PreciseTimer);
  timer->setSingleShot(!repeats);
  // Rounds up so short delays are not cut: 1/60 s becomes 17 ms. The cap keeps the cast within
  // int.
  double ms = std::ceil(std::max(0.0, secs) * 1000.0);
  timer->setInterval(static_cast<int>(std::min(ms, 2147483647.0)));
  QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeats, fn = std::move(fn)]() {
    if (!repeats) {
      // Forget the timer before the call, so fn may schedule or cancel freely.
      auto it = timers_.find(id);
      if (it != timers_.end()) {
        // Deleting at once would destroy the running lambda.
        it->second->deleteLater();
        timers_.erase(it);
      }
    }
    fn();
  });
  timers_[id] = timer;
  timer->start();
  return id;
}

void QtClock::cancel(TimerId id) {
  auto it = timers_.find(id);
  // An id that has fired or was cancelled is ignored.
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

Ymd QtClock::localDay(double t) { return localDayOf(t); }

}  // namespace kq::plat
