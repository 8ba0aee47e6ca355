/*
 * Records a hot key from key presses and also checks, names, stores and reads back such
 * combinations. A press is reduced to the four modifiers, tested against the fixed rules, then
 * offered to the taken_ callback, and becomes the current combination if neither objects.
 * Acceptance, refusal and cancelling each end the recording, and the latter two leave the earlier
 * combination in place.
 */
#include "KQPrefHotKeyRecorder.h"

#include <algorithm>
#include <array>

#include "common/KQPrefKeys.h"

namespace keys = kq::plat::keys;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

// Flag bits outside these four are ignored when combinations are compared or recorded.
constexpr uint64_t kKept = keys::kShift | keys::kControl | keys::kOption | keys::kCommand;

// Letter codes by position.
constexpr uint16_t kQ = 12, kW = 13, kT = 17, kL = 37;
constexpr uint16_t kF4 = 118;

// An entry matches on the key and the exact set of modifiers, so Ctrl+Q is reserved but
// Ctrl+Shift+Q is not.
constexpr KQPrefReservedHotKey kReserved[] = {
    {{keys::kTab, keys::kOption}, "Alt+Tab switches windows"},
    {{kF4, keys::kOption}, "Alt+F4 closes the window"},
    {{kL, keys::kCommand}, "Super+L locks the screen"},
    {{keys::kForwardDelete, keys::kControl | keys::kOption}, "Ctrl+Alt+Delete belongs to the desktop"},
    {{kT, keys::kControl | keys::kOption}, "Ctrl+Alt+T opens a terminal"},
    {{kQ, keys::kControl}, "Ctrl+Q quits this program"},
    {{kW, keys::kControl}, "Ctrl+W closes this window"},
    {{keys::kSpace, keys::kControl}, "Ctrl+Space switches input sources"},
    {{keys::kSpace, keys::kCommand}, "Super+Space switches input sources"},
};

// F1..F20 by their codes, in order.
constexpr std::array<uint16_t, 20> kFunctionKeys = {122, 120, 99, 118, 96,  97,  98, 100, 101, 109,
                                                    103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

int functionNumber(uint16_t code) {
  auto it = std::find(kFunctionKeys.begin(), kFunctionKeys.end(), code);
  // The position gives the number: code 122 at index 0 is F1 and 118 at index 3 is F4. 0 means no
  // function key.
  return it == kFunctionKeys.end() ? 0 : int(it - kFunctionKeys.begin()) + 1;
}

std::string keyName(uint16_t code) {
  if (int f = functionNumber(code)) return "F" + std::to_string(f);
  switch (code) {
    case keys::kSpace: return "Space";
    case keys::kTab: return "Tab";
    case keys::kReturn: return "Enter";
    case keys::kEscape: return "Esc";
    case keys::kDelete: return "Backspace";
    case keys::kForwardDelete: return "Delete";
    case keys::kHome: return "Home";
    case keys::kEnd: return "End";
    case keys::kPageUp: return "PgUp";
    case keys::kPageDown: return "PgDown";
    case keys::kLeft: return "Left";
    case keys::kRight: return "Right";
    case keys::kUp: return "Up";
    case keys::kDown: return "Down";
    default: break;
  }
  // Keys without a name above are shown by their unshifted US character, with letters in upper
  // case. The range leaves out space and control characters; what falls outside it appears as "#"
  // and the code.
  char32_t c = keys::usCharacter(code, false);
  if (c > 0x20 && c < 0x7f) {
    char ch = char(c);
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return std::string(1, ch);
  }
  return "#" + std::to_string(code);
}

}  // namespace

std::span<const KQPrefReservedHotKey> KQPrefReservedHotKeys() { return kReserved; }

std::optional<std::string> KQPrefHotKeyRefusal(const KQPrefHotKey &combo) {
  const uint64_t flags = combo.flags & kKept;
  // Checked before the general rules, because a reserved combination such as Ctrl+Q would
  // otherwise pass the modifier test below.
  for (const KQPrefReservedHotKey &r : kReserved) {
    if (r.combo.keyCode == combo.keyCode && r.combo.flags == flags) return std::string(r.why);
  }
  if (keys::isModifierKey(combo.keyCode)) return std::string("A modifier alone is no hot key");
  if (flags & (keys::kControl | keys::kOption | keys::kCommand)) return std::nullopt;
  const bool shiftable = combo.keyCode == keys::kSpace || combo.keyCode == keys::kTab ||
                         functionNumber(combo.keyCode) != 0;
  // Shift counts here only with keys that type no visible character: Shift+F5 passes, while
  // Shift+A and F5 alone are refused.
  if ((flags & keys::kShift) && shiftable) return std::nullopt;
  return std::string("A hot key needs Ctrl, Alt or Super, or Shift with Space, Tab or a function key");
}

// The modifier order is fixed, so the same combination reads the same however it was pressed.
std::string KQPrefHotKeyText(const KQPrefHotKey &combo) {
  std::string s;
  if (combo.flags & keys::kControl) s += "Ctrl+";
  if (combo.flags & keys::kOption) s += "Alt+";
  if (combo.flags & keys::kCommand) s += "Super+";
  if (combo.flags & keys::kShift) s += "Shift+";
  return s + keyName(combo.keyCode);
}

std::optional<KQPrefHotKey> KQPrefHotKeyFromValue(const Value *value) {
  const Dict *d = value ? value->dict() : nullptr;
  if (!d) return std::nullopt;
  auto code = d->find(KQPrefEntry::kKeyCode);
  auto flags = d->find(KQPrefEntry::kKeyFlags);
  if (code == d->end() || flags == d->end()) return std::nullopt;
  const int64_t *c = code->second.integer();
  const int64_t *f = flags->second.integer();
  // The limits make the casts below lossless. Nothing here applies the refusal rules, so a stored
  // combination is returned even if recording would reject it.
  if (!c || !f || *c < 0 || *c > 127 || *f < 0 || *f > int64_t(UINT32_MAX)) return std::nullopt;
  return KQPrefHotKey{uint16_t(*c), uint64_t(*f)};
}

Value KQPrefHotKeyValue(const KQPrefHotKey &combo) {
  return Value(Dict{{std::string(KQPrefEntry::kKeyCode), Value(int64_t(combo.keyCode))},
                    {std::string(KQPrefEntry::kKeyFlags), Value(int64_t(combo.flags))}});
}

std::string KQPrefHotKeyRecorder::text() const {
  if (recording_) return "Type a hot key";
  return combo_ ? KQPrefHotKeyText(*combo_) : std::string();
}

void KQPrefHotKeyRecorder::setEnabled(bool on) {
  enabled_ = on;
  // Disabling abandons a recording in progress but keeps the combination already set.
  if (!on) recording_ = false;
}

void KQPrefHotKeyRecorder::begin() {
  if (enabled_) recording_ = true;
}

void KQPrefHotKeyRecorder::refuse(std::string why) {
  toolTip_ = std::move(why);
  recording_ = false;
}

// The result tells whether the press was consumed, not whether it was accepted: a refused key also
// gives true, and false means no recording was running.
bool KQPrefHotKeyRecorder::press(std::optional<uint16_t> keyCode, uint64_t flags) {
  if (!recording_) return false;
  flags &= kKept;
  if (keyCode && keys::isModifierKey(*keyCode)) return true;  // still waiting for the key
  // Esc cancels only without modifiers; Ctrl+Esc goes on to the checks like other keys. The tool
  // tip is left unchanged.
  if (keyCode && *keyCode == keys::kEscape && flags == 0) {
    recording_ = false;
    return true;
  }
  // A press without a key code can't be stored, so it is refused instead of waiting for another
  // key.
  if (!keyCode) {
    refuse("This key cannot be a hot key");
    return true;
  }
  const KQPrefHotKey combo{*keyCode, flags};
  if (auto why = KQPrefHotKeyRefusal(combo)) {
    refuse(*why);
    return true;
  }
  std::string reason;
  // The callback is optional and may leave reason empty, in which case a general text is used.
  if (taken_ && taken_(combo, reason)) {
    refuse(reason.empty() ? "Taken by another hot key" : reason);
    return true;
  }
  combo_ = combo;
  toolTip_.clear();
  recording_ = false;
  // Called last, so a callback that looks at the recorder finds the new combination, no tool tip
  // and recording off.
  if (changed_) changed_(combo);
  return true;
}
