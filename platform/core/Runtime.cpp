#include "platform/core/Runtime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/core/LocalNotify.h"
#include "platform/core/Log.h"
#include "platform/core/Workers.h"

namespace kq::plat {

namespace {

// Not an owner: the object belongs to the ScopedRuntime that stored it. Null until the first one
// is constructed and again after the outermost one ends.
std::atomic<Runtime *> g_installed{nullptr};

// ---- stand-ins for slots no module fills yet --------------------------

class SystemClock : public Clock {
 public:
  double now() override { return systemNow(); }
  // Lets a caller find out beforehand that schedule() here drops its callback and returns 0.
  bool firesTimers() const override { return false; }
  TimerId schedule(double, bool, std::function<void()>) override {
    once_("no event loop clock is installed; timers do not fire");
    return 0;
  }
  void cancel(TimerId) override {}
  Ymd localDay(double t) override { return localDayOf(t); }

 private:
  WarnOnce once_;
};

// A handler given to observe() is dropped, not kept, so removeObserver() has nothing to undo.
// post() returns false to report that nothing was sent.
class NoBus : public Notify {
 public:
  void observe(const std::string &, const void *, Handler) override { once(); }
  void removeObserver(const void *) override {}
  bool post(const std::string &, const plist::Dict &) override {
    once();
    return false;
  }

 private:
  void once() { once_("no session bus: notifications between programs are off"); }
  WarnOnce once_;
};

class NoHttp : public Http {
 public:
  std::optional<Bytes> request(const std::string &, const std::string &, const Bytes *, Body, long *) override {
    once_("no HTTP client is installed; requests fail");
    return std::nullopt;
  }
  bool download(const std::string &, const std::string &, Delegate &) override {
    once_("no HTTP client is installed; requests fail");
    return false;
  }

 private:
  WarnOnce once_;
};

class NoLauncher : public Launcher {
 public:
  bool launch(const std::string &, const std::vector<std::string> &) override { return refuse(); }
  bool openUrl(const std::string &) override { return refuse(); }
  bool openFile(const std::string &) override { return refuse(); }

 private:
  bool refuse() {
    once_("no launcher is installed; nothing is started");
    return false;
  }
  WarnOnce once_;
};

class NoScreens : public Screens {
 public:
  std::vector<ScreenInfo> list() override {
    once_("no screens are known");
    return {};
  }
  geom::Point mouse() override { return {}; }

 private:
  WarnOnce once_;
};

class NoSources : public InputSources {
 public:
  bool registerBundle(const std::string &) override { return refuse(); }
  std::vector<InputSource> list(InputSource::Kind) override {
    // Called for its warning alone; the false it returns has no meaning for a list.
    refuse();
    return {};
  }
  bool enable(const std::string &) override { return refuse(); }
  bool disable(const std::string &) override { return refuse(); }
  bool select(const std::string &) override { return refuse(); }
  std::optional<InputSource> current() override {
    refuse();
    return std::nullopt;
  }

 private:
  bool refuse() {
    once_("no input-source registry is installed");
    return false;
  }
  WarnOnce once_;
};

class NoNotifier : public UserNotifier {
 public:
  uint32_t deliver(const std::string &, const std::string &) override {
    once_("no notification daemon: the notification is not shown");
    return 0;
  }

 private:
  WarnOnce once_;
};

class NoPanels : public Panels {
 public:
  std::optional<std::string> openFile(const FilePanel &) override { return refuse(); }
  std::optional<std::string> saveFile(const FilePanel &) override { return refuse(); }
  int alert(const Alert &) override {
    refuse();
    // An alert must answer with some int, so it cannot share the nullopt that stands for a
    // cancelled file panel.
    return kAlertDefault;
  }

 private:
  std::optional<std::string> refuse() {
    once_("no panels are installed; file panels are cancelled");
    return std::nullopt;
  }
  WarnOnce once_;
};

}  // namespace

// Makes a new object on each call, so each one keeps its own warn-once state.
std::shared_ptr<Notify> standInBus() { return std::make_shared<NoBus>(); }

namespace {

// Leaves a service supplied by the caller alone. StandIn must derive from T and be
// default-constructible.
template <class T, class StandIn>
void fill(std::shared_ptr<T> &slot) {
  if (!slot) slot = std::make_shared<StandIn>();
}

// Returns the parts with no slot left empty, which the Runtime constructor relies on when it
// dereferences each one. The bundle has to be settled before the settings, because Settings::load
// reads its file from that bundle.
Runtime::Parts complete(Runtime::Parts p) {
  if (!p.bundle) p.bundle = Bundle::current();
  if (!p.paths) p.paths = Paths::fromEnvironment();
  if (!p.settings) p.settings = Settings::load(*p.bundle);
  fill<Clock, SystemClock>(p.clock);
  fill<Notify, NoBus>(p.bus);
  fill<Notify, LocalNotify>(p.local);
  fill<Http, NoHttp>(p.http);
  fill<Launcher, NoLauncher>(p.launcher);
  fill<Machine, HostMachine>(p.machine);
  fill<Screens, NoScreens>(p.screens);
  fill<InputSources, NoSources>(p.sources);
  fill<UserNotifier, NoNotifier>(p.notifier);
  fill<Panels, NoPanels>(p.panels);
  return p;
}

}  // namespace

// bundle, paths and settings are copied out of held_, while the services are references to objects
// held_ keeps alive. This runs before the runtime is installed, so code called from here that uses
// rt() still sees the previous runtime, or aborts if there is none.
Runtime::Runtime(Parts parts)
    : held_(complete(std::move(parts))),
      bundle(*held_.bundle),
      paths(*held_.paths),
      settings(*held_.settings),
      clock(*held_.clock),
      bus(*held_.bus),
      local(*held_.local),
      http(*held_.http),
      launcher(*held_.launcher),
      machine(*held_.machine),
      screens(*held_.screens),
      sources(*held_.sources),
      notifier(*held_.notifier),
      panels(*held_.panels) {}

// Covers a Runtime made without a ScopedRuntime; after a ScopedRuntime it merely repeats the same
// step. The flag is set under the mutex so that a thread between testing it and going to sleep
// cannot miss the wake-up.
Runtime::~Runtime() {
  {
    std::lock_guard<std::mutex> lock(handOffs->mutex);
    handOffs->shutDown = true;
  }
  handOffs->wake.notify_all();
}

// Returns a copy, so the caller can walk it while other threads add lines.
std::vector<std::string> Runtime::warnings() const {
  std::lock_guard<std::mutex> lock(warningsMutex_);
  return warnings_;
}

void Runtime::noteWarning(std::string line) {
  std::lock_guard<std::mutex> lock(warningsMutex_);
  warnings_.push_back(std::move(line));
}

// The reference is good only while the installing ScopedRuntime lives, so do not store it beyond
// that.
Runtime &rt() {
  // The acquire pairs with the release in the exchange and the store below, so a thread that sees
  // the pointer also sees the finished object.
  Runtime *r = g_installed.load(std::memory_order_acquire);
  if (!r) {
    std::fprintf(stderr, "kqinput: no runtime is installed\n");
    std::abort();
  }
  return *r;
}

bool hasRuntime() { return g_installed.load(std::memory_order_acquire) != nullptr; }

// runtime_ is declared before previous_, so it is complete when the exchange publishes it. With A
// installed and then B, B keeps A in previous_, and A keeps null.
ScopedRuntime::ScopedRuntime(Runtime::Parts parts)
    : runtime_(std::make_unique<Runtime>(std::move(parts))),
      previous_(g_installed.exchange(runtime_.get(), std::memory_order_acq_rel)) {}

// Hand-offs are shut down before the wait, since a worker blocked on one could otherwise use up
// the whole two seconds.
ScopedRuntime::~ScopedRuntime() {
  {
    std::lock_guard<std::mutex> lock(runtime_->handOffs->mutex);
    runtime_->handOffs->shutDown = true;
  }
  runtime_->handOffs->wake.notify_all();
  // Workers reach the runtime through rt(); give them a bounded time to end.
  if (!joinWorkers(2000)) warn("workers still run as the runtime ends");
  // Comes after the wait, so workers finishing up still find this runtime, and before runtime_ is
  // destroyed, which happens once this body returns. From here on rt() gives the outer runtime.
  g_installed.store(previous_, std::memory_order_release);
}

}  // namespace kq::plat
