// The one process-wide object: the services every program reaches through
// rt(). main installs one with the real services (plat::desktopParts());
// a test installs its own with fakes (ScopedRuntime), and gets fresh
// per-runtime services (the preference store, the notification centres) and
// fresh hand-off and worker state with it.
//
// Slots left empty get stand-ins: the system clock without timers, the host
// machine, an in-process centre for `local`, and for the rest objects that do
// nothing and warn once.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Http.h"
#include "platform/core/InputSources.h"
#include "platform/core/Launcher.h"
#include "platform/core/Machine.h"
#include "platform/core/Notify.h"
#include "platform/core/Panels.h"
#include "platform/core/Paths.h"
#include "platform/core/Screens.h"
#include "platform/core/Settings.h"
#include "platform/core/UserNotifier.h"

namespace kq::plat {

namespace detail {
// Main-thread hand-offs of one runtime (MainThread).
struct HandOffs {
  std::mutex mutex;
  std::condition_variable wake;
  bool shutDown = false;
};
// Workers of one runtime (spawn, joinWorkers).
struct Workers {
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;
};
}  // namespace detail

class Runtime {
 public:
  struct Parts {
    std::optional<Bundle> bundle{};      // default Bundle::current()
    std::optional<Paths> paths{};        // default Paths::fromEnvironment()
    std::optional<Settings> settings{};  // default Settings::load(bundle)
    std::shared_ptr<Clock> clock{};
    std::shared_ptr<Notify> bus{};
    std::shared_ptr<Notify> local{};
    std::shared_ptr<Http> http{};
    std::shared_ptr<Launcher> launcher{};
    std::shared_ptr<Machine> machine{};
    std::shared_ptr<Screens> screens{};
    std::shared_ptr<InputSources> sources{};
    std::shared_ptr<UserNotifier> notifier{};
    std::shared_ptr<Panels> panels{};
  };

  explicit Runtime(Parts parts);
  ~Runtime();
  Runtime(const Runtime &) = delete;
  Runtime &operator=(const Runtime &) = delete;

 private:
  Parts held_;  // owns every service; declared first so the references below bind to it

 public:
  Bundle bundle;
  Paths paths;
  Settings settings;
  Clock &clock;
  Notify &bus;
  Notify &local;
  Http &http;
  Launcher &launcher;
  Machine &machine;
  Screens &screens;
  InputSources &sources;
  UserNotifier &notifier;
  Panels &panels;

  // One object of type T per runtime, made by make() on first use under the
  // runtime's lock (which make may take again).
  template <class T, class Make>
  std::shared_ptr<T> service(Make make) {
    std::lock_guard<std::recursive_mutex> lock(servicesMutex_);
    auto &slot = services_[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<T>(make());
    return std::static_pointer_cast<T>(slot);
  }
  // The object of type T if one was made.
  template <class T>
  std::shared_ptr<T> existingService() {
    std::lock_guard<std::recursive_mutex> lock(servicesMutex_);
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Warnings given while this runtime was installed, oldest first.
  std::vector<std::string> warnings() const;
  void noteWarning(std::string line);

  const std::shared_ptr<detail::HandOffs> handOffs = std::make_shared<detail::HandOffs>();
  const std::shared_ptr<detail::Workers> workers = std::make_shared<detail::Workers>();

 private:
  std::recursive_mutex servicesMutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  mutable std::mutex warningsMutex_;
  std::vector<std::string> warnings_;
};

// The installed runtime; aborts when there is none.
Runtime &rt();
bool hasRuntime();

// Installs a runtime for its lifetime and puts back the one before it. At
// its end hand-offs are refused and workers get a bounded wait.
class ScopedRuntime {
 public:
  explicit ScopedRuntime(Runtime::Parts parts = {});
  ~ScopedRuntime();
  ScopedRuntime(const ScopedRuntime &) = delete;
  ScopedRuntime &operator=(const ScopedRuntime &) = delete;

  Runtime &operator*() { return *runtime_; }
  Runtime *operator->() { return runtime_.get(); }

 private:
  std::unique_ptr<Runtime> runtime_;
  Runtime *previous_;
};

}  // namespace kq::plat
