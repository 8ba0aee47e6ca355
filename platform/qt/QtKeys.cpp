/*
 * Translates Qt key numbers and modifier bits into the virtual key codes and flag bits of
 * KeyCodes.h. A key is tried against the keypad codes if it came from there, then against the
 * named keys, then against the US layout by its character. The first hit wins, and a key found
 * nowhere gives nullopt.
 */
#include "platform/qt/QtKeys.h"

#include "platform/core/KeyCodes.h"

namespace kq::plat::keys {

namespace {

// One pair of the table below: a Qt::Key value and the virtual key code it becomes.
struct QtKey {
  int qt;
  uint16_t mac;
};

// Keys whose code does not follow from the US table; shifted symbols name
// the key they are typed with.
constexpr QtKey kNamed[] = {
    {Qt::Key_Return, kReturn},     {Qt::Key_Enter, kKeypadEnter},   {Qt::Key_Tab, kTab},
    {Qt::Key_Backtab, kTab},       {Qt::Key_Backspace, kDelete},    {Qt::Key_Escape, kEscape},
    {Qt::Key_Delete, kForwardDelete}, {Qt::Key_Insert, 114},        {Qt::Key_Help, 114},
    {Qt::Key_Home, kHome},         {Qt::Key_End, kEnd},             {Qt::Key_PageUp, kPageUp},
    {Qt::Key_PageDown, kPageDown}, {Qt::Key_Left, kLeft},           {Qt::Key_Right, kRight},
    {Qt::Key_Up, kUp},             {Qt::Key_Down, kDown},           {Qt::Key_Shift, kShiftKey},
    {Qt::Key_Control, kControlKey}, {Qt::Key_Alt, kOptionKey},      {Qt::Key_AltGr, kRightOption},
    {Qt::Key_Meta, kCommandKey},   {Qt::Key_Super_L, kCommandKey},  {Qt::Key_Super_R, kRightCommand},
    {Qt::Key_CapsLock, kCapsLockKey}, {Qt::Key_NumLock, 71},        {Qt::Key_Clear, 71},
    {Qt::Key_F1, 122},  {Qt::Key_F2, 120},  {Qt::Key_F3, 99},   {Qt::Key_F4, 118},  {Qt::Key_F5, 96},
    {Qt::Key_F6, 97},   {Qt::Key_F7, 98},   {Qt::Key_F8, 100},  {Qt::Key_F9, 101},  {Qt::Key_F10, 109},
    {Qt::Key_F11, 103}, {Qt::Key_F12, 111},
};

// The keypad's own codes for what it types.
uint16_t keypadCode(int qtKey) {
  // These keys share their Qt numbers with the main block, so only the caller's keypad flag tells
  // them apart: Key_1 is 83 here.
  switch (qtKey) {
    case Qt::Key_0: return 82;
    case Qt::Key_1: return 83;
    case Qt::Key_2: return 84;
    case Qt::Key_3: return 85;
    case Qt::Key_4: return 86;
    case Qt::Key_5: return 87;
    case Qt::Key_6: return 88;
    case Qt::Key_7: return 89;
    case Qt::Key_8: return 91;
    case Qt::Key_9: return 92;
    case Qt::Key_Period: case Qt::Key_Comma: return 65;
    case Qt::Key_Asterisk: return 67;
    case Qt::Key_Plus: return 69;
    case Qt::Key_Slash: return 75;
    case Qt::Key_Minus: return 78;
    case Qt::Key_Equal: return 81;
    case Qt::Key_Enter: case Qt::Key_Return: return kKeypadEnter;
    case Qt::Key_Clear: case Qt::Key_NumLock: return 71;
    // Marks a key with no keypad code of its own, so the caller goes on to the general tables. An
    // arrow pressed on the keypad thus gets the ordinary arrow code.
    default: return 0xFFFF;
  }
}

}  // namespace

std::optional<uint16_t> macKeyFromQt(int qtKey, bool keypad) {
  if (keypad) {
    uint16_t k = keypadCode(qtKey);
    if (k != 0xFFFF) return k;
  }
  for (const QtKey &k : kNamed)
    if (k.qt == qtKey) return k.mac;
  // Printable keys: Qt's key for them is their (upper-case) Latin-1 code.
  if (qtKey >= 0x20 && qtKey < 0x7f) {
    char32_t c = static_cast<char32_t>(qtKey);
    // Qt numbers letters by their capitals, while the lookup here uses the small letter, the
    // unshifted key: Key_A is 0x41, and 0x41 + 32 = 0x61, 'a'. Shift travels separately, in the
    // flags.
    if (c >= 'A' && c <= 'Z') c += 32;
    if (auto us = usKeyFor(c)) return us->code;
  }
  return std::nullopt;
}

uint64_t macFlagsFromQt(Qt::KeyboardModifiers m, bool capsLock) {
  // Caps Lock comes from the caller; the other bits add to it.
  uint64_t f = capsLock ? kCapsLock : 0;
  if (m & Qt::ShiftModifier) f |= kShift;
  if (m & Qt::ControlModifier) f |= kControl;
  if (m & Qt::AltModifier) f |= kOption;
  if (m & Qt::MetaModifier) f |= kCommand;
  return f;
}

}  // namespace kq::plat::keys
