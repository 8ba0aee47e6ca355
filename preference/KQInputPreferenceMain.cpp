// KQInputPreference: the preferences program. One copy runs: a later launch
// asks the running one to come to the front and exits 0. kqinput's menu,
// the desktop's menu entry and IBus's engine settings all start it with no
// arguments.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "AppDelegate.h"
#include "KQCateMainThread.h"
#include "KQPrefChangeStep.h"
#include "KQPrefDictFiles.h"
#include "KQPrefMainWindow.h"
#include "KQPrefQtSheets.h"
#include "platform/core/Environment.h"
#include "platform/core/InputSourceRegistry.h"
#include "platform/core/Runtime.h"
#include "platform/core/ids.h"
#include "platform/ims/ibus/IBusFrontEnd.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/MainThread.h"
#include "platform/qt/QtScreens.h"
#include "platform/qt/SingleInstance.h"

#ifdef KQ_TEST_HOOKS
#include "KQPrefScriptPanels.h"
#include "KQPrefUiScript.h"
#endif

using namespace kq::plat;

namespace {

// A copy that quits while we ask answers nobody: claim again then. Two
// rounds cover a primary that is just leaving.
constexpr int kClaimRounds = 3;
constexpr int kActivateMs = 2000;
// Receivers confirm a post's sender with the bus when it arrives, which
// fails once the sender has gone: a post just made keeps the program
// connected this long after its window closed.
constexpr double kLingerSecs = 1.5;

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("KQInputPreference");
  QGuiApplication::setDesktopFileName("kqinput-preference");

  Runtime::Parts parts = desktopParts();
  parts.screens = std::make_shared<QtScreens>();
  const Bundle bundle = Bundle::current();
  parts.bundle = bundle;
  parts.sources = std::make_shared<InputSourceRegistry>(Paths::fromEnvironment(), bundle, parts.bus.get(),
                                                        ims::makeIBusEngineSwitch());
#ifdef KQ_TEST_HOOKS
  QString scriptFile, shots;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--ui-script") scriptFile = args[i + 1];
    if (args[i] == "--shots") shots = args[i + 1];
  }
  QStringList script;
  if (!scriptFile.isEmpty() && !KQPrefUiScript::load(scriptFile, &script)) {
    std::fprintf(stderr, "KQInputPreference: cannot read %s\n", qPrintable(scriptFile));
    return 2;
  }
  std::shared_ptr<KQPrefScriptPanels> scriptPanels;
  if (!scriptFile.isEmpty()) {
    scriptPanels = std::make_shared<KQPrefScriptPanels>(parts.panels);
    parts.panels = scriptPanels;
  }
#endif
  ScopedRuntime runtime(std::move(parts));
  // The online pane's workers report through the Qt loop.
  runtime->service<KQCateHandOff>([] { return new KQCateHandOff(KQCateMainThread()); });
  KQPrefDictFiles::useRuntimeClock();

  SingleInstance instance;
  for (int round = 0;; ++round) {
    const SingleInstance::Claim claim = instance.claim(ids::kPreferenceBundle);
    if (claim != SingleInstance::Claim::Secondary) break;  // the primary, or alone without a bus
    if (SingleInstance::activate(ids::kPreferenceBundle, 0, kActivateMs)) return 0;
    if (round + 1 == kClaimRounds) {
      std::fprintf(stderr, "KQInputPreference: another copy holds the name but does not answer\n");
      return 1;
    }
    std::fprintf(stderr, "KQInputPreference: the running copy does not answer; asking again\n");
  }

  KQPrefChangeStep changeStep;
  KQPrefQtSheets sheets;
  KQPrefContext context{changeStep, sheets};
  AppDelegate delegate(context);
  KQPrefMainWindow window(delegate);
  instance.onActivate([&window](int) {
    window.bringToFront();
#ifdef KQ_TEST_HOOKS
    std::printf("activated\n");
    std::fflush(stdout);
#endif
    return true;
  });
  window.start();
#ifdef KQ_TEST_HOOKS
  if (!scriptFile.isEmpty()) {
    auto *ui = new KQPrefUiScript(script, shots.isEmpty() ? QStringLiteral(".") : shots, scriptPanels.get(), &window);
    ui->start();
  }
#endif
  const int code = app.exec();
  // Transfers still running abort, and their hand-offs return at once.
  MainThread::shutdown();
  if (changeStep.lastPost() > 0) {
    const double left = changeStep.lastPost() + kLingerSecs - rt().clock.now();
    if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
  }
  return code;
}
