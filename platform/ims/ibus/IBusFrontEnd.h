// The input method server over IBus: the connection to the IBus bus, the
// factory that makes the engine objects IBus asks for, and the context table
// those objects feed. kqinput builds it first, requests the component's name
// just before its loop, and ends the loop when IBus goes.
//
// libibus delivers on GLib's default main context, which Qt's event loop
// dispatches on Linux, so one loop serves both; without the GLib dispatcher
// (QT_NO_GLIB) IBus would never be heard and the program must not start.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/InputSourceRegistry.h"
#include "platform/ims/ibus/IBusContexts.h"

typedef struct _IBusBus IBusBus;
typedef struct _IBusFactory IBusFactory;

namespace kq::plat::ims {

class IBusFrontEnd {
 public:
  IBusFrontEnd(Server::Factory factory, Screens &screens);
  ~IBusFrontEnd();
  IBusFrontEnd(const IBusFrontEnd &) = delete;
  IBusFrontEnd &operator=(const IBusFrontEnd &) = delete;

  // True when the running Qt event loop dispatches GLib's main context.
  static bool loopServesGLib();
  // Calls fn on the loop at SIGTERM, SIGINT or SIGHUP.
  static void onTerminationSignals(std::function<void()> fn);

  // Connects and exports the engine factory; false when no IBus bus answers.
  bool connect();
  enum class Claim { Primary, Taken, Failed };
  // The component's name with DO_NOT_QUEUE: Taken when another copy has it.
  Claim requestName();

  IBusContexts &contexts() { return contexts_; }
  IBusBus *bus() const { return bus_; }
  // The global engine through this connection (the registry's switch).
  std::shared_ptr<EngineSwitch> engineSwitch();

  std::function<void(const std::string &engine)> onGlobalEngineChanged;
  std::function<void()> onDisconnected;

 private:
  static void *createEngine(IBusFactory *factory, const char *name, void *self);
  static void engineGone(void *self, void *engine);

  IBusContexts contexts_;
  IBusBus *bus_ = nullptr;
  IBusFactory *factory_ = nullptr;
  void *engine_ = nullptr;  // the IBusEngine of the moment
  std::unique_ptr<IBusOutput> output_;
  uint64_t engines_ = 0;
};

// An EngineSwitch over an IBus connection (its own when bus is null).
std::shared_ptr<EngineSwitch> makeIBusEngineSwitch(IBusBus *bus = nullptr);

}  // namespace kq::plat::ims
