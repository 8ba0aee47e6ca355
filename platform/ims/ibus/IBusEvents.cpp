#include "platform/ims/ibus/IBusEvents.h"

#include <ibus.h>

#include "platform/core/KeyCodes.h"

namespace kq::plat::ims {

namespace {

// The modifier bit a modifier key sets; 0 for other keys.
uint64_t modifierBit(uint16_t code) {
  switch (code) {
    case keys::kShiftKey:
    case keys::kRightShift: return keys::kShift;
    case keys::kControlKey:
    case keys::kRightControl: return keys::kControl;
    case keys::kOptionKey:
    case keys::kRightOption: return keys::kOption;
    case keys::kCommandKey:
    case keys::kRightCommand: return keys::kCommand;
    case keys::kCapsLockKey: return keys::kCapsLock;
    default: return 0;
  }
}

bool isDigitRow(uint16_t code) {
  const char32_t c = keys::usCharacter(code, false);
  return c >= '0' && c <= '9' && !keys::isKeypadKey(code);
}

// The text a key types, as the original platform gives it: Delete is 0x7f,
// Return "\r"; keys without text (arrows, function keys) give none.
QString charactersOf(uint32_t keyval, uint16_t code, uint64_t flags) {
  // With Control held a digit key gives its digit, whatever Shift makes of
  // it in X ("#" for Shift+3).
  if ((flags & keys::kControl) && isDigitRow(code)) return QString(QChar(char16_t(keys::usCharacter(code, false))));
  switch (keyval) {
    case IBUS_KEY_BackSpace: return QString(QChar(0x7f));
    case IBUS_KEY_Return:
    case IBUS_KEY_KP_Enter: return QStringLiteral("\r");
    case IBUS_KEY_Tab:
    case IBUS_KEY_ISO_Left_Tab:
    case IBUS_KEY_KP_Tab: return QStringLiteral("\t");
    case IBUS_KEY_Escape: return QString(QChar(0x1b));
    case IBUS_KEY_Delete:
    case IBUS_KEY_KP_Delete: return QString();
    default: break;
  }
  const gunichar u = ibus_keyval_to_unicode(keyval);
  if (u == 0 || u < 0x20 || u == 0x7f) return QString();
  const char32_t c = u;
  return QString::fromUcs4(&c, 1);
}

}  // namespace

uint64_t flagsFromIBus(uint32_t state) {
  uint64_t flags = 0;
  if (state & IBUS_SHIFT_MASK) flags |= keys::kShift;
  if (state & IBUS_LOCK_MASK) flags |= keys::kCapsLock;
  if (state & IBUS_CONTROL_MASK) flags |= keys::kControl;
  if (state & IBUS_MOD1_MASK) flags |= keys::kOption;
  if (state & (IBUS_MOD4_MASK | IBUS_SUPER_MASK | IBUS_META_MASK)) flags |= keys::kCommand;
  return flags;
}

std::optional<Event> eventFromIBus(uint32_t keyval, uint32_t keycode, uint32_t state) {
  const std::optional<uint16_t> code = keys::macKeyFromEvdev(keycode);
  if (!code) return std::nullopt;
  const bool release = state & IBUS_RELEASE_MASK;
  uint64_t flags = flagsFromIBus(state);
  Event e;
  e.keyCode = *code;
  if (const uint64_t bit = modifierBit(*code)) {
    // The state is the one before the key: the press adds the bit and the
    // release removes it. Caps Lock toggles on its press and sends nothing
    // on its release.
    e.type = kFlagsChanged;
    if (bit == keys::kCapsLock) {
      if (release) return std::nullopt;
      flags ^= keys::kCapsLock;
    } else {
      flags = release ? (flags & ~bit) : (flags | bit);
    }
    e.flags = flags;
    return e;
  }
  if (release) return std::nullopt;
  e.type = kKeyDown;
  e.flags = flags;
  e.characters = charactersOf(keyval, *code, flags);
  const char32_t plain = keys::usCharacter(*code, flags & keys::kShift);
  if (plain) e.charactersIgnoringModifiers = QString(QChar(char16_t(plain)));
  return e;
}

}  // namespace kq::plat::ims
