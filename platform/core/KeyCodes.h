// Key codes as the input method computes with them: the virtual key codes of
// the original keyboard by position, and its five modifier bits. Events from
// IBus (evdev scan codes: the X11 keycode - 8) and synthetic Qt events are
// translated here once; nothing past this file sees a native code.
#pragma once

#include <cstdint>
#include <optional>

namespace kq::plat::keys {

// Modifier bits of an event's flags word.
inline constexpr uint64_t kCapsLock = 0x10000;
inline constexpr uint64_t kShift = 0x20000;
inline constexpr uint64_t kControl = 0x40000;
inline constexpr uint64_t kOption = 0x80000;
inline constexpr uint64_t kCommand = 0x100000;
inline constexpr uint64_t kModifierMask = kCapsLock | kShift | kControl | kOption | kCommand;

// Virtual key codes the key handling names.
inline constexpr uint16_t kEqual = 24;
inline constexpr uint16_t kMinus = 27;
inline constexpr uint16_t kRightBracket = 30;
inline constexpr uint16_t kLeftBracket = 33;
inline constexpr uint16_t kReturn = 36;
inline constexpr uint16_t kQuote = 39;
inline constexpr uint16_t kSemicolon = 41;
inline constexpr uint16_t kComma = 43;
inline constexpr uint16_t kSlash = 44;
inline constexpr uint16_t kPeriod = 47;
inline constexpr uint16_t kTab = 48;
inline constexpr uint16_t kSpace = 49;
inline constexpr uint16_t kDelete = 51;  // backspace
inline constexpr uint16_t kEscape = 53;
inline constexpr uint16_t kRightCommand = 54;
inline constexpr uint16_t kCommandKey = 55;
inline constexpr uint16_t kShiftKey = 56;
inline constexpr uint16_t kCapsLockKey = 57;
inline constexpr uint16_t kOptionKey = 58;
inline constexpr uint16_t kControlKey = 59;
inline constexpr uint16_t kRightShift = 60;
inline constexpr uint16_t kRightOption = 61;
inline constexpr uint16_t kRightControl = 62;
inline constexpr uint16_t kKeypadEnter = 76;
inline constexpr uint16_t kHome = 115;
inline constexpr uint16_t kPageUp = 116;
inline constexpr uint16_t kForwardDelete = 117;
inline constexpr uint16_t kEnd = 119;
inline constexpr uint16_t kPageDown = 121;
inline constexpr uint16_t kLeft = 123;
inline constexpr uint16_t kRight = 124;
inline constexpr uint16_t kDown = 125;
inline constexpr uint16_t kUp = 126;

// The virtual key code at an evdev scan code's position; none for keys the
// original keyboard does not have.
std::optional<uint16_t> macKeyFromEvdev(uint32_t scancode);
bool isModifierKey(uint16_t macKey);
bool isKeypadKey(uint16_t macKey);
// The keypad keys that type a character: the digits, the decimal point and
// the four operators (not Clear, Enter or the keypad's "=").
bool isKeypadCharacterKey(uint16_t macKey);

// Typing US ASCII (and \r, \t, \b for Delete, \x1b): the key and whether
// Shift is held.
struct UsKey {
  uint16_t code;
  bool shift;
};
std::optional<UsKey> usKeyFor(char32_t c);
// The character a key gives on the US layout by position, with or without
// Shift (the characters ignoring other modifiers); 0 for none.
char32_t usCharacter(uint16_t macKey, bool shift);

}  // namespace kq::plat::keys
