/*
 * Exercises the hand-over between worker threads and the Qt main loop. Workers send functions with
 * MainThread::call(), which waits for the result, or post(), which does not, and the main thread
 * runs them while its loop turns. Each test installs a ScopedRuntime with a QtClock, and tests
 * that spawn workers join them before the runtime goes away.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/qt/MainThread.h"
#include "platform/qt/QtClock.h"
#include "platform/testing/TestSupport.h"

namespace kq::plat {
namespace {

Runtime::Parts parts() { return {.settings = Settings{}, .clock = std::make_shared<QtClock>()}; }

// libibus delivers on GLib's default main context; Qt's loop must serve it.
TEST(MainThread, QtLoopRunsGLibSources) {
  ScopedRuntime r(parts());
  bool ran = false;
  g_idle_add(
      [](gpointer p) -> gboolean {
        *static_cast<bool *>(p) = true;
        QCoreApplication::exit(0);
        return G_SOURCE_REMOVE;
      },
      &ran);
  // A fallback: if the GLib source never runs, the loop ends with 1 after five seconds and the
  // test fails instead of hanging.
  QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(ran);
}

TEST(MainThread, CallRunsInlineOnTheMainThreadAndWaitsFromAWorker) {
  ScopedRuntime r(parts());
  bool inlineRan = false;
  EXPECT_TRUE(MainThread::call([&] { inlineRan = true; }));
  EXPECT_TRUE(inlineRan);

  std::atomic<bool> onMain{false}, result{false}, finished{false};
  spawn("caller", [&] {
    result = MainThread::call([&] { onMain = MainThread::isMainThread(); });
    finished = true;
  });
  // The worker is blocked until the main thread runs its function, so the main thread has to wait
  // by spinning its loop; a plain join here would deadlock.
  EXPECT_TRUE(kqtest::spinUntil([&] { return finished.load(); }));
  EXPECT_TRUE(result);
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(joinWorkers(5000));
}

TEST(MainThread, ShutdownWakesWaitersAndDropsPosts) {
  ScopedRuntime r(parts());
  // A worker waits on a call the loop never runs: the loop has ended.
  std::atomic<bool> started{false}, ranFn{false};
  std::atomic<int> result{-1};
  spawn("waiter", [&] {
    started = true;
    result = MainThread::call([&] { ranFn = true; }) ? 1 : 0;
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // started is set just before call(), so this pause gives the worker time to be waiting inside
  // it. The loop isn't run meanwhile, so the function can't be served before shutdown().
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  MainThread::shutdown();
  EXPECT_TRUE(joinWorkers(5000));
  EXPECT_EQ(result, 0);

  bool posted = false;
  MainThread::post([&] { posted = true; });
  EXPECT_FALSE(MainThread::call([&] { posted = true; }));
  // Runs whatever is still queued, so a function accepted after the shutdown would show itself in
  // the checks below.
  QCoreApplication::processEvents();
  EXPECT_FALSE(posted);
  EXPECT_FALSE(ranFn);
  EXPECT_TRUE(MainThread::isShutDown());
}

TEST(MainThread, PostsRunInOrderOnTheLoop) {
  ScopedRuntime r(parts());
  std::vector<int> order;
  std::atomic<bool> done{false};
  spawn("poster", [&] {
    // k is captured by value because the function runs later. order needs no lock, since only the
    // main thread touches it.
    for (int k = 0; k < 50; ++k) MainThread::post([&order, k] { order.push_back(k); });
    MainThread::post([&] { done = true; });
  });
  EXPECT_TRUE(kqtest::spinUntil([&] { return done.load(); }));
  ASSERT_EQ(order.size(), 50u);
  for (int k = 0; k < 50; ++k) EXPECT_EQ(order[k], k);
  EXPECT_TRUE(joinWorkers(5000));
}

TEST(QtClock, TimersFireOnTheLoopAndCancelledOnesNever) {
  ScopedRuntime r(parts());
  std::vector<int> fired;
  rt().clock.schedule(0.02, false, [&] { fired.push_back(2); });
  rt().clock.schedule(0.01, false, [&] { fired.push_back(1); });
  TimerId never = rt().clock.schedule(0.015, false, [&] { fired.push_back(99); });
  rt().clock.cancel(never);
  EXPECT_TRUE(kqtest::spinUntil([&] { return fired.size() >= 2; }));
  // The condition is never true, so this simply keeps the loop turning for 30 ms, in which a timer
  // that escaped cancel() would fire.
  kqtest::spinUntil([] { return false; }, std::chrono::milliseconds(30));
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
  EXPECT_EQ(rt().clock.localDay(0).year, localDayOf(0).year);
}

}  // namespace
}  // namespace kq::plat
