/*
 * Each model change first refreshes the window and then, with test hooks built, prints a state
 * line; until bind() has given it a model, only the refresh is requested.
 */
#include "about/KQAboutApplication.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>

#include "platform/core/Environment.h"

void KQAboutApplication::stateChanged() {
  window_.refresh();
  if (!model_ || !kq::plat::testHooksBuilt()) return;
  const KQAboutWindowState &s = model_->state();
  // tracedOnce_ lets the first state print even if it equals the default-made traced_; after that
  // an unchanged state prints nothing.
  if (tracedOnce_ && s == traced_) return;
  traced_ = s;
  tracedOnce_ = true;
  std::printf("state window=%d result=%s check=%d download=%d install=%d mode=%d\n", s.windowVisible,
              s.resultVisible ? s.resultText.c_str() : "-", s.checkRunning, s.downloadVisible ? int(s.downloadValue) : -1,
              s.installVisible, model_->runMode());
  std::fflush(stdout);
}

void KQAboutApplication::orderFront() { window_.bringToFront(); }

void KQAboutApplication::terminate() {
  if (kq::plat::testHooksBuilt()) {
    std::printf("quit\n");
    std::fflush(stdout);
  }
  // After the current event: the model may still be on the stack.
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
