/*
 * Assembles the runtime in which the about tests run the program's model: a real HTTP client talks
 * to a local download host, while the test holds the clock, bus, notifier and panels. A test sets
 * the scene with release() or downloaded(), calls launch() to create the model and start its work,
 * then settle() to let that work finish.
 */
#include "KQAboutRig.h"

#include "common/KQPreference.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Files.h"
#include "platform/core/Workers.h"
#include "platform/testing/TestSupport.h"

namespace kqtest {

using namespace kq::plat;

AboutRig::AboutRig(Options options) : site(freshFolder("site")), downloadHost(site.folder()) {
  downloadHost.start();
  launcher = options.launcher ? options.launcher : std::make_shared<RecordingLauncher>();
  // An option left out keeps the default of Settings. Without the key, a newer release is reported
  // but not offered for install.
  Settings s;
  if (options.host) s.downloadHost = downloadHost.url();
  if (options.key) s.updateSigningKey = updateKeys().publicKey;
  if (!options.installer.empty()) s.installerCommand = options.installer;
  runtime = std::make_unique<ScopedRuntime>(Runtime::Parts{.bundle = Bundle::at(stagedPrefix()),
                                                           .paths = Paths::underRoot(freshFolder("data")),
                                                           .settings = s,
                                                           .clock = clock,
                                                           .bus = bus,
                                                           .http = std::make_shared<CurlHttp>(),
                                                           .launcher = launcher,
                                                           .notifier = notifier,
                                                           .panels = panels});
}

AboutRig::~AboutRig() {
  // Workers finish before the model goes, and the model goes while the runtime it uses is still in
  // place.
  settle();
  model.reset();
}

std::string AboutRig::install() const { return rt().paths.install(); }

plist::Dict AboutRig::release(const std::string &version, const std::string &name, const std::string &content) {
  site.package(name, content);
  plist::Dict m = site.manifestFor(version, name, downloadHost.url());
  site.publish(m);
  return m;
}

// Leaves both traces of an earlier download: the file in the install folder and the saved record
// of its version and path. Call it before launch().
void AboutRig::downloaded(const std::string &version, const std::string &name, const std::string &content) {
  makeDirs(install(), 0700);
  writeAtomic(install() + "/" + name, content);
  IKQPreferenceProductor *store = KQPreference::sharedPreferenceProductor();
  store->setValueByKey(
      plist::Value(plist::Dict{{"downloadVersion", version}, {"downloadFilePath", install() + "/" + name}}),
      KQPrefKey::newVersionInfo);
  store->savePreference();
}

AppDelegate &AboutRig::launch(int runMode) {
  // The model is stored before its work starts, so a host callback can already reach it through
  // the rig.
  model = std::make_unique<AppDelegate>(runMode, host);
  model->applicationDidFinishLaunching();
  return *model;
}

void AboutRig::settle() {
  // The first wait ends once no worker runs, within 30 seconds. The second never meets its
  // condition and so spins for 20 ms, letting results already queued for the main thread arrive.
  spinUntil([] { return runningWorkers() == 0; }, std::chrono::seconds(30));
  spinUntil([] { return false; }, std::chrono::milliseconds(20));
}

}  // namespace kqtest
