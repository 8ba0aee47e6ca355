// The controller side of the input method framework: one Controller per text
// input context, made by the context table's factory and released when the
// context goes. The framework calls it on the main thread for activation,
// keys, composition commits, resets and the input menu.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/ims/Client.h"

namespace kq::plat::ims {

// Event types and masks (recognizedEvents).
inline constexpr int kKeyDown = 10;
inline constexpr int kFlagsChanged = 12;
inline constexpr uint64_t kKeyDownMask = 1ull << kKeyDown;
inline constexpr uint64_t kFlagsChangedMask = 1ull << kFlagsChanged;
inline constexpr uint64_t kLeftMouseDownMask = 1ull << 1;
inline constexpr uint64_t kLeftMouseUpMask = 1ull << 2;

// One key or modifier event. flags holds the modifier bits of
// platform/core/KeyCodes.h, keyCode a virtual key code; characters may be
// empty (dead keys, arrows, modifier changes).
struct Event {
  int type = kKeyDown;
  uint64_t flags = 0;
  uint16_t keyCode = 0;
  QString characters;
  QString charactersIgnoringModifiers;
};

struct MenuItem {
  int tag = 0;    // handed back to menuAction
  QString title;
};

class Controller {
 public:
  virtual ~Controller() = default;

  virtual void activateServer(Client &) {}
  virtual void deactivateServer(Client &) {}
  // True when the controller consumed the event; false lets the client have it.
  virtual bool handleEvent(const Event &event, Client &client) = 0;
  virtual uint64_t recognizedEvents(Client &) { return kKeyDownMask | kFlagsChangedMask; }
  // The client wants the composition finished now (a click, a focus change).
  virtual void commitComposition(Client &) {}
  // The client dropped its composition (IBus reset): nothing is committed.
  virtual void reset(Client &) {}
  virtual std::vector<MenuItem> menu() { return {}; }
  virtual void menuAction(int) {}
};

}  // namespace kq::plat::ims
