// IBus key events as the controllers see them. IBus gives the keysym, the
// evdev scan code (the X11 keycode - 8) and the modifier state before the
// key; the controllers want the original keyboard's virtual key code, its
// five modifier bits after the key, and the event type (10 key down, 12
// modifiers changed).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ims/Controller.h"

namespace kq::plat::ims {

// The five modifier bits of an IBus state (SHIFT, LOCK, CONTROL, MOD1 and
// MOD4, SUPER or META); other bits drop.
uint64_t flagsFromIBus(uint32_t state);

// none: nothing for the controller (the release of a key other than a
// modifier, Caps Lock's release, keys the table does not know); the engine
// then answers FALSE and the client handles the key.
std::optional<Event> eventFromIBus(uint32_t keyval, uint32_t keycode, uint32_t state);

}  // namespace kq::plat::ims
