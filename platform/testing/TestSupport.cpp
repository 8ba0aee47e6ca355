/*
 * Pumps Qt events while a test waits, and finds the folders for test files and pictures from the
 * environment and build-time macros.
 */
#include "platform/testing/TestSupport.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include "platform/core/Files.h"

namespace kqtest {

bool spinUntil(const std::function<bool()> &pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (pred()) return true;
    // One last look, since the condition may have come true between the check above and reading
    // the clock.
    if (std::chrono::steady_clock::now() >= end) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents returns at once when nothing is pending; the sleep keeps the wait from using a
    // whole core.
    QThread::msleep(1);
  }
}

std::string snapshot(QWidget *widget, const std::string &name) {
  std::string folder = std::string(KQ_BUILD_DIR) + "/snapshots";
  if (!widget || !kq::plat::makeDirs(folder)) return {};
  std::string path = folder + "/" + name + ".png";
  return widget->grab().save(QString::fromStdString(path), "PNG") ? path : std::string();
}

std::string dataRoot() {
  const char *v = std::getenv("XDG_DATA_HOME");
  return v ? v : "";
}

std::string freshFolder(const std::string &tag) {
  const char *root = std::getenv("KQTEST_ROOT");
  std::string base = std::string(root ? root : "/tmp") + "/t";
  kq::plat::makeDirs(base, 0700);
  // mkdtemp fills in the X's, so the same tag gives a different folder on each call.
  std::string tmpl = base + "/" + tag + "-XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

std::string stagedPrefix() { return KQ_STAGED_PREFIX; }

}  // namespace kqtest
