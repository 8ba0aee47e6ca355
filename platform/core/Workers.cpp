/*
 * Runs named jobs on detached threads, counted under one mutex. Each thread shares ownership of
 * the counter, so it can report its end later.
 */
#include "platform/core/Workers.h"

#include <pthread.h>

#include <chrono>
#include <thread>

#include "platform/core/Runtime.h"

namespace kq::plat {

void spawn(std::string name, std::function<void()> fn) {
  std::shared_ptr<detail::Workers> w = rt().workers;
  {
    std::lock_guard<std::mutex> lock(w->mutex);
    // Counted before the thread starts, so a joinWorkers call right after spawn cannot miss it.
    ++w->running;
  }
  std::thread([w, name = std::move(name), fn = std::move(fn)]() mutable {
    // Linux refuses thread names over 15 bytes instead of shortening them.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    fn();
    fn = nullptr;  // what it captured goes before the count drops
    std::lock_guard<std::mutex> lock(w->mutex);
    --w->running;
    w->done.notify_all();
  }).detach();
}

bool joinWorkers(int ms) {
  std::shared_ptr<detail::Workers> w = rt().workers;
  std::unique_lock<std::mutex> lock(w->mutex);
  return w->done.wait_for(lock, std::chrono::milliseconds(ms), [&] { return w->running == 0; });
}

int runningWorkers() {
  std::shared_ptr<detail::Workers> w = rt().workers;
  std::lock_guard<std::mutex> lock(w->mutex);
  return w->running;
}

}  // namespace kq::plat
