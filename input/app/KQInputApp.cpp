/*
 * Builds the program's shared objects, wires them together and takes them down again. start()
 * creates the server, fills the shared struct step by step, connects the options to their targets,
 * loads the preferences and only then claims the bus name and starts the delegate. Everyone works
 * through the same shared struct, so the order of creation and release decides which pointers are
 * valid. release() runs once, from the destructor.
 */
#include "input/app/KQInputApp.h"

#include <QCoreApplication>

#include "input/app/KQAppDelegate.h"
#include "input/controller/IKQCandWindow.h"
#include "input/controller/IKQTipsWindow.h"
#include "input/controller/KQInputController.h"
#include "input/controller/KQInputOption.h"
#include "input/convert/KQInputSymbol.h"
#include "input/windows/KQCandWindow.h"
#include "input/windows/KQPanelWindows.h"
#include "input/windows/KQTipsWindow.h"
#include "platform/core/Runtime.h"
#include "platform/ims/ibus/IBusFrontEnd.h"

using kq::plat::rt;
using kq::plat::ims::IBusFrontEnd;

KQInputApp *KQInputApp::s_current = nullptr;

KQInputApp::KQInputApp(Setup setup)
    : setup_(std::move(setup)),
      shared_(std::make_shared<KQInputShared>()),
      log_(setup_.log ? setup_.log : std::make_shared<std::vector<std::string>>()) {
  s_current = this;
}

KQInputApp::~KQInputApp() {
  release();
  // A later instance may have taken the place, and its pointer must stay.
  if (s_current == this) s_current = nullptr;
}

kq::plat::ims::Server &KQInputApp::g_server() {
  // Valid only while start() has made one of the two servers; before that, or after the release,
  // the second branch dereferences null.
  return frontEnd_ ? frontEnd_->contexts().server() : *localServer_;
}

void KQInputApp::endLoop() { QCoreApplication::exit(0); }

void KQInputApp::useDesktopWindows(Setup &setup, bool wayland) {
  if (wayland) {
    // The output is looked up at each call, not held, and is null while there is no application or
    // front end.
    auto output = []() -> kq::plat::ims::IBusOutput * {
      KQInputApp *app = current();
      return app && app->frontEnd() ? app->frontEnd()->contexts().output() : nullptr;
    };
    setup.makeCand = [output] { return std::make_shared<KQPanelCandWindow>(output); };
    setup.makeTips = [output] { return std::make_shared<KQPanelTipsWindow>(output); };
    return;
  }
  // The bar gets a plain pointer to the conversion layer, so makeCand may run only once that
  // exists, and the bar must be released before it.
  setup.makeCand = [] { return std::make_shared<KQCandWindow>(&current()->g_convert()); };
  setup.barShowsComposition = true;
  setup.makeTips = [] { return std::make_shared<KQTipsWindow>(); };
}

KQInputApp::Start KQInputApp::start() {
  // The input method server first: without IBus there is nothing to serve.
  if (setup_.ibus) {
    // The factory receives the shared struct while its members are still empty; they are filled
    // before the name is requested below.
    frontEnd_ = std::make_unique<IBusFrontEnd>(KQInputController::factory(shared_), rt().screens);
    if (!frontEnd_->connect()) {
      frontEnd_.reset();
      return Start::NoBus;
    }
    frontEnd_->onDisconnected = [] { endLoop(); };
    frontEnd_->contexts().setBarShowsComposition(setup_.barShowsComposition);
    // IBus reports the caret after the client drew the marked text: the bar
    // follows it.
    frontEnd_->contexts().onLocation = [this](kq::plat::ims::IBusClient &client) {
      // The cast gives null for a panel window or no window at all, so only our own bar is moved.
      if (auto *bar = dynamic_cast<KQCandWindow *>(shared_->cand.get())) bar->relocate(&client);
    };
  } else {
    localServer_ = std::make_unique<kq::plat::ims::Server>(KQInputController::factory(shared_));
  }
  log_->push_back("g_server");
  shared_->option = std::make_shared<KQInputOption>();
  log_->push_back("g_option");
  shared_->convert = std::make_shared<KQInputConvert>(setup_.convert);
  log_->push_back("g_convert");
  shared_->symbol = std::make_shared<KQInputSymbol>();
  log_->push_back("g_symbol");
  // The main menu makes the delegate.
  delegate_ = std::make_unique<KQAppDelegate>(shared_);
  log_->push_back("MainMenu");
  if (setup_.makeCand) shared_->cand = setup_.makeCand();
  log_->push_back("g_cand");
  if (setup_.makeTips) shared_->tips = setup_.makeTips();
  log_->push_back("g_tips");
  // Must come after the objects above and before the load: the options skip a null target, so its
  // preferences would not reach it.
  shared_->connectOption();
  shared_->option->prefLoadAll();
  log_->push_back("prefLoadAll");

  // The name last, just before the loop: IBus sends the first engine
  // request as soon as it sees it.
  if (frontEnd_) {
    // Set before the name is requested, so no engine change is missed, and after delegate_ is
    // made, which the callback uses.
    frontEnd_->onGlobalEngineChanged = [this](const std::string &) { delegate_->changeInputMethod(); };
    switch (frontEnd_->requestName()) {
      case IBusFrontEnd::Claim::Primary:
        break;
      case IBusFrontEnd::Claim::Taken:
        // Both early returns leave before the delegate starts observing, so a process without the
        // name runs no daily tasks. What was made stays until release().
        return Start::AlreadyRunning;
      case IBusFrontEnd::Claim::Failed:
        return Start::NameRefused;
    }
    log_->push_back("name");
  }
  delegate_->applicationDidFinishLaunching();
  return Start::Serving;
}

void KQInputApp::releaseControllers() {
  if (frontEnd_) frontEnd_->contexts().releaseAll();
  localServer_.reset();
}

void KQInputApp::release() {
  if (released_) return;
  // Set before the work, so a second call made meanwhile returns at once.
  released_ = true;
  // Each controller saves as it goes, so they go while the conversion layer
  // is still there.
  releaseControllers();
  log_->push_back("release controllers");
  // Goes before the shared objects, so its observers and timer no longer reach for them.
  delegate_.reset();
  shared_->tips.reset();
  log_->push_back("release g_tips");
  shared_->cand.reset();
  log_->push_back("release g_cand");
  shared_->symbol.reset();
  log_->push_back("release g_symbol");
  shared_->convert.reset();
  log_->push_back("release g_convert");
  // Kept until the windows are gone, since the panel windows find their output through it.
  frontEnd_.reset();
  log_->push_back("release g_server");
  shared_->option.reset();
  log_->push_back("release g_option");
}
