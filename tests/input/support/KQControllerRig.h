// A whole front end for controller tests, in process: a runtime of its own
// (a fresh data folder, the staged bundle, a ManualClock, the in-process
// centre as the bus, a recording launcher), the preference file written
// before the options load, the conversion layer over the real engine or a
// table the test gives, the punctuation mapping, recording windows, and the
// context table that FakeClients type into.
#ifndef KQCONTROLLERRIG_H
#define KQCONTROLLERRIG_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KQEngine.h"
#include "KQRecordingWindows.h"
#include "input/controller/KQInputController.h"
#include "input/controller/KQInputOption.h"
#include "input/convert/KQInputConvert.h"
#include "input/convert/KQInputSymbol.h"
#include "platform/core/Runtime.h"
#include "platform/ims/Server.h"
#include "platform/testing/FakeClient.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/ManualClock.h"

class KQControllerRig {
 public:
  // Preferences by the table's keys, as the preferences program sets them.
  using PrefList = std::vector<std::pair<KQPrefKey, kq::plat::plist::Value>>;

  struct Options {
    const _KQ_ENGINE_INTERFACE *engine = nullptr;  // null: the real engine
    PrefList prefs{};                              // saved to the preference file before loading
    std::string feedbackURL{};
    bool windows = true;                           // false: no candidate or tips window
  };

  KQControllerRig() : KQControllerRig(Options()) {}
  explicit KQControllerRig(Options options);
  ~KQControllerRig();
  KQControllerRig(const KQControllerRig &) = delete;
  KQControllerRig &operator=(const KQControllerRig &) = delete;

  // Sets and saves preferences (read at the next load or activation).
  void setPrefs(const PrefList &prefs);

  KQInputConvert &convert() { return *shared->convert; }
  KQInputOption &option() { return *shared->option; }
  KQInputOptionClient &client() { return *shared->option->getClientOption(); }
  KQInputController &controllerOf(kq::plat::ims::FakeClient &client);
  std::string dictDir() const;

  const std::string root;
  std::shared_ptr<kq::plat::ManualClock> clock;
  std::shared_ptr<kq::plat::RecordingLauncher> launcher;
  std::unique_ptr<kq::plat::ScopedRuntime> runtime;
  std::shared_ptr<KQRecordingCandWindow> cand;
  std::shared_ptr<KQRecordingTipsWindow> tips;
  std::shared_ptr<KQInputShared> shared;
  std::unique_ptr<kq::plat::ims::Server> server;
};

// Feeds ASCII keys to a controller as the key handling would.
void KQTypeKeys(KQInputController &controller, kq::plat::ims::Client &client, const std::string &keys);

#endif
