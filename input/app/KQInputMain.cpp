// kqinput: the input method program, an IBus engine. IBus starts it with
// no arguments; `--register` registers it and exits, `--help` and
// `--version` print and exit, anything else is refused.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "KQCloudFactory.h"
#include "input/app/KQInputApp.h"
#include "input/app/KQTools.h"
#include "platform/core/DesktopEntry.h"
#include "platform/core/InputSourceRegistry.h"
#include "platform/core/Runtime.h"
#include "platform/core/ids.h"
#include "platform/ims/ibus/IBusFrontEnd.h"
#include "platform/ims/ibus/Registration.h"
#include "platform/core/Log.h"
#include "platform/qt/DBusUserNotifier.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/MainThread.h"
#include "platform/qt/QtScreens.h"

using namespace kq::plat;

namespace {

// menuEntries: the programs' desktop entries go into the user's menu too
// (not for a demo's private session, which passes --no-menu-entries).
int registerProgram(bool menuEntries) {
  Runtime::Parts parts;
  const Bundle bundle = Bundle::current();
  parts.bundle = bundle;
  parts.sources = std::make_shared<InputSourceRegistry>(Paths::fromEnvironment(), bundle);
  ScopedRuntime runtime(std::move(parts));
  const bool registered = KQTools::registerInputSource();
  std::cout << "input sources: " << (registered ? "YES" : "NO") << " (" << KQTools::kMethodName << ", "
            << KQTools::kModeName << " enabled from " << bundle.root << ")\n";
  const bool ok = ims::registerWithIBus(bundle, std::cout);
  if (menuEntries) installDesktopEntries(bundle, userApplicationsFolder(), std::cout);
  return ok ? 0 : 1;
}

constexpr const char *kUsage = "usage: kqinput [--register [--no-menu-entries] | --help | --version]\n";

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2) {
    const std::string arg = argv[1];
    if (argc == 2 && arg == "--register") return registerProgram(true);
    if (argc == 3 && arg == "--register" && std::string(argv[2]) == "--no-menu-entries") return registerProgram(false);
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
      std::cout << kUsage
                << "  --register  make IBus and the desktop find the input method (砚舟拼音), then exit\n"
                   "              (--no-menu-entries: leave the user's menu alone)\n"
                   "  --help      this text\n"
                   "  --version   the version\n"
                   "IBus starts kqinput itself, with no argument, when 砚舟拼音 is chosen.\n";
      return 0;
    }
    if (argc == 2 && arg == "--version") {
      std::cout << "kqinput " << ids::kVersion << "\n";
      return 0;
    }
    std::cerr << "kqinput: " << (argc == 2 ? "unknown argument " + arg : std::string("unknown arguments")) << "\n"
              << kUsage;
    return 2;
  }

  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  if (!ims::IBusFrontEnd::loopServesGLib()) {
    std::fprintf(stderr,
                 "kqinput: Qt's event loop does not run GLib's main context (is QT_NO_GLIB set?); "
                 "IBus could not reach the engine\n");
    return 1;
  }
  Runtime::Parts parts = desktopParts();
  parts.screens = std::make_shared<QtScreens>();
  // The input method's own notices (learning that cannot be saved).
  parts.notifier = std::make_shared<DBusUserNotifier>(QDBusConnection::sessionBus(),
                                                      DBusUserNotifier::Sender{"KQInput", "", false});
  {
    const Bundle bundle = Bundle::current();
    parts.bundle = bundle;
    parts.sources = std::make_shared<InputSourceRegistry>(Paths::fromEnvironment(), bundle, parts.bus.get(),
                                                          ims::makeIBusEngineSwitch());
  }
  ScopedRuntime runtime(std::move(parts));
  // IBus discards the engine's stderr: warnings go to a small log in the
  // support folder as well.
  setLogFile(rt().paths.support + "/kqinput.log", "kqinput");

  // Outlives the conversion layer, whose cloud places it makes.
  KQCloudFactory cloud;
  KQInputApp::Setup setup;
  setup.convert.cloud = &cloud;
  KQInputApp::useDesktopWindows(setup, Environment::process().wayland);
  KQInputApp program(std::move(setup));
  switch (program.start()) {
    case KQInputApp::Start::Serving:
      break;
    case KQInputApp::Start::NoBus:
      std::fprintf(stderr,
                   "kqinput: no IBus daemon answers; start ibus-daemon first (IBus starts kqinput itself)\n");
      return 1;
    case KQInputApp::Start::AlreadyRunning:
      return 0;  // another copy serves this IBus
    case KQInputApp::Start::NameRefused:
      std::fprintf(stderr, "kqinput: IBus refused the component's name\n");
      return 1;
  }
  ims::IBusFrontEnd::onTerminationSignals([] { KQInputApp::endLoop(); });
  // When the X server goes (an X logout) Qt ends the process with exit()
  // from inside the loop: the controllers save on the way out.
  std::atexit([] {
    if (KQInputApp *running = KQInputApp::current()) running->releaseControllers();
  });
  app.exec();
  // Cloud queries waiting on the main thread, or in a transfer, end now
  // rather than hold the saves that follow.
  MainThread::shutdown();
  return 0;
}
