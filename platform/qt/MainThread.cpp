#include "platform/qt/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/core/Log.h"
#include "platform/core/Runtime.h"

namespace kq::plat {

namespace {

using detail::HandOffs;

bool stopped(HandOffs &h) {
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.shutDown;
}

// Queues fn on the application object's thread. The task checks the
// runtime's flag again when it runs, so nothing queued before shutdown runs
// after it.
bool enqueue(const std::shared_ptr<HandOffs> &h, std::function<void()> fn) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) {
    static WarnOnce once;
    once("no application object: a main-thread hand-off is dropped");
    return false;
  }
  QMetaObject::invokeMethod(
      app,
      [h, fn = std::move(fn)]() {
        if (!stopped(*h)) fn();
      },
      Qt::QueuedConnection);
  return true;
}

}  // namespace

bool MainThread::isMainThread() {
  QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void MainThread::post(std::function<void()> fn) {
  std::shared_ptr<HandOffs> h = rt().handOffs;
  if (stopped(*h)) return;
  enqueue(h, std::move(fn));
}

bool MainThread::call(std::function<void()> fn) {
  std::shared_ptr<HandOffs> h = rt().handOffs;
  if (stopped(*h)) return false;
  if (isMainThread()) {
    fn();
    return true;
  }
  // The task and the waiter share `done`; the waiter's frame stays valid until
  // it returns, and after a shutdown the task no longer runs fn.
  auto done = std::make_shared<bool>(false);
  bool queued = enqueue(h, [h, done, &fn]() {
    fn();
    std::lock_guard<std::mutex> lock(h->mutex);
    *done = true;
    h->wake.notify_all();
  });
  if (!queued) return false;
  std::unique_lock<std::mutex> lock(h->mutex);
  h->wake.wait(lock, [&] { return *done || h->shutDown; });
  return *done;
}

void MainThread::shutdown() {
  std::shared_ptr<HandOffs> h = rt().handOffs;
  {
    std::lock_guard<std::mutex> lock(h->mutex);
    h->shutDown = true;
  }
  h->wake.notify_all();
}

bool MainThread::isShutDown() { return stopped(*rt().handOffs); }

}  // namespace kq::plat
