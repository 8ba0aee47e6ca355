// Hand-offs to the main thread's event loop (Qt's, which dispatches on
// GLib's default main context, where libibus delivers too). State belongs to
// the installed runtime, so each test's runtime starts fresh.
#pragma once

#include <functional>

namespace kq::plat {

class MainThread {
 public:
  // Queued to the loop; dropped after shutdown().
  static void post(std::function<void()> fn);
  // Runs fn on the main thread and waits for it: inline when called there.
  // False, without waiting further, once shutdown() has run; a call waiting
  // then wakes at once.
  static bool call(std::function<void()> fn);
  // After the loop has ended: refuse hand-offs and wake every waiter. Main
  // thread only.
  static void shutdown();
  static bool isShutDown();
  static bool isMainThread();
};

}  // namespace kq::plat
