// The input method program in process for tests: a runtime of its own (a
// fresh data folder, the staged bundle, a ManualClock, a recording launcher,
// an in-memory input-source registry, HTTP to the local hosts, the bus the
// test gives or the in-process centre) and the program over it with
// recording windows, its creation log kept by the test.
#pragma once

#include <memory>
#include <string>

#include "KQRecordingWindows.h"
#include "common/KQPreference.h"
#include "input/app/KQInputApp.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/LocalNotify.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/TestSupport.h"

namespace kqtest {

namespace plist = kq::plat::plist;

// 2023-11-14 22:13:20 UTC: the next local day (UTC) begins 6400 s later.
inline constexpr double kStart = 1700000000;

class Program {
 public:
  explicit Program(std::string statsHost = "", std::shared_ptr<kq::plat::Notify> bus = nullptr)
      : root(kqtest::freshFolder("program")) {
    clock = std::make_shared<kq::plat::ManualClock>(kStart);
    launcher = std::make_shared<kq::plat::RecordingLauncher>();
    sources = std::make_shared<kq::plat::FakeInputSources>();
    kq::plat::Settings settings;
    settings.statsHost = statsHost;
    kq::plat::Runtime::Parts parts;
    parts.paths = kq::plat::Paths::underRoot(root);
    parts.bundle = kq::plat::Bundle::at(kqtest::stagedPrefix());
    parts.settings = settings;
    parts.clock = clock;
    parts.bus = bus ? bus : std::make_shared<kq::plat::LocalNotify>();
    parts.launcher = launcher;
    parts.sources = sources;
    parts.http = std::make_shared<kq::plat::CurlHttp>();
    runtime = std::make_unique<kq::plat::ScopedRuntime>(std::move(parts));
    KQInputApp::Setup setup;
    setup.ibus = false;
    setup.log = log;
    setup.makeCand = [this] { return cand = std::make_shared<KQRecordingCandWindow>(); };
    setup.makeTips = [this] { return tips = std::make_shared<KQRecordingTipsWindow>(); };
    app = std::make_unique<KQInputApp>(std::move(setup));
  }
  ~Program() {
    app.reset();
    kq::plat::joinWorkers(15000);
    runtime.reset();
  }

  void setPref(KQPrefKey key, plist::Value v) {
    IKQPreferenceProductor *store = KQPreference::sharedPreferenceProductor();
    store->setValueByKey(v, key);
    store->savePreference();
  }

  const std::string root;
  std::shared_ptr<kq::plat::ManualClock> clock;
  std::shared_ptr<kq::plat::RecordingLauncher> launcher;
  std::shared_ptr<kq::plat::FakeInputSources> sources;
  std::unique_ptr<kq::plat::ScopedRuntime> runtime;
  std::shared_ptr<KQRecordingCandWindow> cand;
  std::shared_ptr<KQRecordingTipsWindow> tips;
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<KQInputApp> app;
};

}  // namespace kqtest
