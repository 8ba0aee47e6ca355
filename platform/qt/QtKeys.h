// Synthetic Qt key events (no scan code) in the key codes and modifier bits
// of platform/core/KeyCodes.h.
#pragma once

#include <Qt>
#include <cstdint>
#include <optional>

namespace kq::plat::keys {

// The virtual key code of a Qt key, by its US position; keypad says the
// event came from the keypad (Qt::KeypadModifier).
std::optional<uint16_t> macKeyFromQt(int qtKey, bool keypad);
// Caps Lock (which Qt does not carry in modifiers), Shift, Control, Option
// (Alt) and Command (Super or Meta).
uint64_t macFlagsFromQt(Qt::KeyboardModifiers modifiers, bool capsLock = false);

}  // namespace kq::plat::keys
