// KQInputAbout: the about and update program. Without arguments (kqinput's
// menu) it shows its window; with "service" (kqinput's daily timer) it
// checks and downloads without one. One copy runs: a service launch while a
// copy runs exits 0 at once; an interactive one tells the running copy to
// show its window and exits 0, and when no copy answers (one that was just
// quitting) it runs itself.
#include <QApplication>
#include <QThread>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "about/AppDelegate.h"
#include "about/KQAboutApplication.h"
#include "about/KQAboutWindow.h"
#include "common/KQNotification.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/core/ids.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/MainThread.h"
#include "platform/qt/SingleInstance.h"

using namespace kq::plat;

namespace {

constexpr int kClaimRounds = 3;
constexpr int kActivateMs = 2000;
constexpr int kJoinMs = 2000;
constexpr int kQuittingMs = 300;

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  const int runMode = AppDelegate::runModeFromArguments(arguments);

  QApplication app(argc, argv);
  QApplication::setApplicationName("KQInputAbout");
  QGuiApplication::setDesktopFileName("kqinput-about");
  // The model decides when closing the window quits.
  app.setQuitOnLastWindowClosed(false);
  ScopedRuntime runtime(desktopParts());

  SingleInstance instance;
  for (int round = 0;; ++round) {
    const SingleInstance::Claim claim = instance.claim(ids::kAboutBundle);
    if (claim != SingleInstance::Claim::Secondary) break;  // the primary, or alone without a bus
    if (runMode == AppDelegate::kRunModeService) return 0;
    KQNotification::PostNotification(KQ_RUN_MODE_CHANGED_NOTIFICATION_NAME,
                                     {{KQ_RUN_MODE_KEY, plist::Value(AppDelegate::kRunModeInteractive)}});
    std::optional<bool> answer =
        SingleInstance::activate(ids::kAboutBundle, AppDelegate::kRunModeInteractive, kActivateMs);
    if (answer && *answer) return 0;
    // A copy that says no is quitting: give it a moment to leave the name.
    if (answer) QThread::msleep(kQuittingMs);
    if (round + 1 == kClaimRounds) {
      std::fprintf(stderr, "KQInputAbout: another copy holds the name but does not answer\n");
      return 1;
    }
  }

  KQAboutWindow window;
  KQAboutApplication host(window);
  AppDelegate delegate(runMode, host);
  window.bind(&delegate);
  host.bind(&delegate);
  instance.onActivate([&delegate](int mode) { return delegate.activate(mode); });
  delegate.applicationDidFinishLaunching();
  const int code = app.exec();
  MainThread::shutdown();
  joinWorkers(kJoinMs);
  return code;
}
