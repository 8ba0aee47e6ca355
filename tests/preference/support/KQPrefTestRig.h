// The preferences program's controllers in a test runtime: a fresh support
// folder, the in-process centre as the bus (each post recorded with the
// file as an observer read it then), scripted panels, a manual clock and a
// sheet host that runs each sheet through the test's next handler.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KQPrefChangeStep.h"
#include "KQPrefContext.h"
#include "KQPrefSheet.h"
#include "KQPrefSheetHost.h"
#include "platform/core/LocalNotify.h"
#include "platform/core/Runtime.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/ManualClock.h"

// Runs each sheet: windowDidLoad, then the next handler (none: the sheet
// is closed at once, as Escape closes it). Its code as the host gives it.
class KQPrefScriptedSheets : public KQPrefSheetHost {
 public:
  void next(std::function<void(KQPrefSheet &)> handler) { handlers_.push_back(std::move(handler)); }
  int runSheet(KQPrefSheet &sheet, KQPrefController &owner) override;

  std::vector<std::string> ran;  // class names, in order
  std::vector<int> codes;

 private:
  std::deque<std::function<void(KQPrefSheet &)>> handlers_;
};

struct KQPrefTestRig {
  struct Options {
    bool store = true;  // false: the program has no store
    bool bus = true;    // false: the stand-in of a program without a bus
    std::string downloadHost{};             // the settings' DownloadHost
    std::shared_ptr<kq::plat::Http> http{};  // none: the stand-in
  };
  KQPrefTestRig() : KQPrefTestRig(Options{}) {}
  explicit KQPrefTestRig(Options options);
  ~KQPrefTestRig();

  std::string file() const;  // the preference file
  // The file's dictionary; none when it is missing or does not load.
  std::optional<kq::plat::plist::Dict> read() const;
  // Another program's save: the file with key set to value.
  void writeBehind(std::string_view key, kq::plat::plist::Value value) const;
  void writeFile(const kq::plat::plist::Dict &d) const;

  std::string root;
  std::shared_ptr<kq::plat::LocalNotify> bus = std::make_shared<kq::plat::LocalNotify>();
  std::shared_ptr<kq::plat::ScriptedPanels> panels = std::make_shared<kq::plat::ScriptedPanels>();
  std::shared_ptr<kq::plat::ManualClock> clock = std::make_shared<kq::plat::ManualClock>();
  std::shared_ptr<kq::plat::FakeInputSources> sources = std::make_shared<kq::plat::FakeInputSources>();
  std::unique_ptr<kq::plat::ScopedRuntime> runtime;
  KQPrefScriptedSheets sheets;
  std::unique_ptr<KQPrefChangeStep> changeStep;
  std::unique_ptr<KQPrefContext> context;

  // Every KQ_Pref_Flag posted, and the file an observer read at that post.
  std::vector<int64_t> posts;
  std::vector<std::optional<kq::plat::plist::Dict>> fileAtPost;
};
