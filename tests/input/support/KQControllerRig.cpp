/*
 * Assembles an in-process front end for controller tests and takes it down again. The constructor
 * installs a scoped runtime, saves the preferences, fills the shared state that the controllers
 * work on, loads the options into it and finally makes the server whose factory hands that state
 * out. Clients then reach their controllers through the server, and the destructor releases these
 * layers in the opposite order.
 */
#include "KQControllerRig.h"

#include <gtest/gtest.h>

#include "KQInputTestSetup.h"
#include "common/KQPreference.h"
#include "platform/core/LocalNotify.h"
#include "platform/testing/TestSupport.h"

using kq::plat::Runtime;
using kq::plat::ScopedRuntime;

KQControllerRig::KQControllerRig(Options o)
    : root(kqtest::freshFolder("controller")),
      clock(std::make_shared<kq::plat::ManualClock>()),
      launcher(std::make_shared<kq::plat::RecordingLauncher>()) {
  Runtime::Parts parts;
  parts.paths = kq::plat::Paths::underRoot(root);
  parts.bundle = kq::plat::Bundle::at(kqtest::stagedPrefix());
  kq::plat::Settings settings;
  settings.feedbackURL = o.feedbackURL;
  parts.settings = settings;
  // The runtime and the rig hold the same clock object, so a test that moves the rig's clock moves
  // the runtime's too.
  parts.clock = clock;
  parts.bus = std::make_shared<kq::plat::LocalNotify>();
  parts.launcher = launcher;
  runtime = std::make_unique<ScopedRuntime>(std::move(parts));
  setPrefs(o.prefs);

  shared = std::make_shared<KQInputShared>();
  shared->option = std::make_shared<KQInputOption>();
  shared->convert = std::make_shared<KQInputConvert>(kqtest::convertSetup(o.engine, nullptr, root));
  shared->symbol = std::make_shared<KQInputSymbol>();
  // With windows off, the rig's own cand and tips stay null as well.
  if (o.windows) {
    cand = std::make_shared<KQRecordingCandWindow>();
    tips = std::make_shared<KQRecordingTipsWindow>();
    shared->cand = cand;
    shared->tips = tips;
  }
  shared->connectOption();
  shared->option->prefLoadAll();
  server = std::make_unique<kq::plat::ims::Server>(KQInputController::factory(shared));
}

KQControllerRig::~KQControllerRig() {
  // The controllers go first: they save and stop observing while the
  // runtime is there.
  server.reset();
  // This drops only the rig's reference; the recording windows live on in cand and tips until the
  // members are destroyed.
  shared.reset();
  runtime.reset();
}

void KQControllerRig::setPrefs(const PrefList &prefs) {
  if (prefs.empty()) return;
  IKQPreferenceProductor *store = KQPreference::sharedPreferenceProductor();
  for (const auto &[key, value] : prefs) store->setValueByKey(value, key);
  // A failed assertion returns from this function only, so a constructor that called it still runs
  // on to its end.
  ASSERT_TRUE(store->savePreference());
}

KQInputController &KQControllerRig::controllerOf(kq::plat::ims::FakeClient &client) {
  auto *c = dynamic_cast<KQInputController *>(client.controller());
  if (!c) ADD_FAILURE() << "the client has no controller";
  return *c;
}

std::string KQControllerRig::dictDir() const { return root + "/KQInput/Dict"; }

void KQTypeKeys(KQInputController &controller, kq::plat::ims::Client &client, const std::string &keys) {
  // Unlike kqtest::typeKeys, nothing is reset first, so keys add to what the controller already
  // has.
  for (char k : keys) controller.processKey((char16_t)k, client);
}
