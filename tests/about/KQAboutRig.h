// The about program's model in process, for tests: a download host with a
// signed release, the build settings pointing at it, a virtual clock, a
// notification daemon in memory, scripted alerts and a host that records
// what the model asks of the window and the application.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeHosts.h"
#include "KQUpdateSite.h"
#include "about/AppDelegate.h"
#include "platform/core/LocalNotify.h"
#include "platform/core/Runtime.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/ManualClock.h"

namespace kqtest {

class RecordingAboutHost : public KQAboutHost {
 public:
  void stateChanged() override {
    ++changes;
    if (onChange) onChange();
  }
  void orderFront() override { ++fronts; }
  void terminate() override { ++terminations; }
  int changes = 0, fronts = 0, terminations = 0;
  std::function<void()> onChange;
};

class AboutRig {
 public:
  struct Options {
    bool key = true;
    bool host = true;
    std::shared_ptr<kq::plat::Launcher> launcher{};  // default: a recorder
    std::vector<std::string> installer{};            // default: the settings' own
  };
  AboutRig() : AboutRig(Options{}) {}
  explicit AboutRig(Options options);
  ~AboutRig();

  // What the download host serves.
  kq::plat::plist::Dict release(const std::string &version, const std::string &name, const std::string &content);
  // A package downloaded and recorded earlier.
  void downloaded(const std::string &version, const std::string &name, const std::string &content);

  // The model in a mode, launched.
  AppDelegate &launch(int runMode);
  // Main-thread events until every worker is done and what they posted has run.
  void settle();

  std::string install() const;

  UpdateSite site;
  DownloadHost downloadHost;
  std::shared_ptr<kq::plat::ManualClock> clock = std::make_shared<kq::plat::ManualClock>();
  std::shared_ptr<kq::plat::FakeUserNotifier> notifier = std::make_shared<kq::plat::FakeUserNotifier>();
  std::shared_ptr<kq::plat::ScriptedPanels> panels = std::make_shared<kq::plat::ScriptedPanels>();
  std::shared_ptr<kq::plat::LocalNotify> bus = std::make_shared<kq::plat::LocalNotify>();
  std::shared_ptr<kq::plat::Launcher> launcher;
  std::unique_ptr<kq::plat::ScopedRuntime> runtime;
  RecordingAboutHost host;
  std::unique_ptr<AppDelegate> model;
};

}  // namespace kqtest
