// The widget-free half of a hot-key recorder: one combination {key code,
// modifier flags} in the input method's own codes, recorded from the next
// key press after the user starts it. The view turns its key events into
// codes (platform/qt/QtKeys.h) and draws what this holds.
//
// The desktop keeps no list of its own shortcuts for a program to ask, so
// kReservedHotKeys is that list: a combination needs Control, Alt or Super,
// or Shift with Space, Tab or a function key, and none of the table's rows
// is taken from the desktop or from this program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/core/KeyCodes.h"
#include "platform/core/Plist.h"

struct KQPrefHotKey {
  uint16_t keyCode = 0;
  uint64_t flags = 0;  // Shift, Control, Option and Command bits only
  bool operator==(const KQPrefHotKey &) const = default;
};

struct KQPrefReservedHotKey {
  KQPrefHotKey combo;
  const char *why;  // the tooltip's reason
};

// Alt+Tab, Alt+F4, Super+L, Control+Alt+Delete, Control+Alt+T, Control+Q,
// Control+W, Control+Space, Super+Space. Print is refused as well: it has
// no key code in the input method's table, so it cannot be recorded.
std::span<const KQPrefReservedHotKey> KQPrefReservedHotKeys();

// The reason a combination cannot be a hot key; none when it can.
std::optional<std::string> KQPrefHotKeyRefusal(const KQPrefHotKey &combo);

// "Ctrl+Shift+T", "Alt+F4", "Shift+Space".
std::string KQPrefHotKeyText(const KQPrefHotKey &combo);

// A stored hot-key record {KeyCode, KeyFlags}; none for a value of another
// shape or out of range (an empty recorder, the value kept).
std::optional<KQPrefHotKey> KQPrefHotKeyFromValue(const kq::plat::plist::Value *value);
kq::plat::plist::Value KQPrefHotKeyValue(const KQPrefHotKey &combo);

class KQPrefHotKeyRecorder {
 public:
  // Asked before a combination is kept: true when something else has it
  // (reason says what). The change callback gets each kept combination.
  using Taken = std::function<bool(const KQPrefHotKey &, std::string &reason)>;
  using Changed = std::function<void(const KQPrefHotKey &)>;

  explicit KQPrefHotKeyRecorder(std::string name) : name_(std::move(name)) {}

  const std::string &name() const { return name_; }
  void setTaken(Taken fn) { taken_ = std::move(fn); }
  void setChanged(Changed fn) { changed_ = std::move(fn); }

  const std::optional<KQPrefHotKey> &combination() const { return combo_; }
  void setCombination(std::optional<KQPrefHotKey> combo) { combo_ = combo; }
  // What the control shows: the combination, "Type a hot key" while
  // recording, empty without one.
  std::string text() const;
  // Why the last combination was refused; empty after one was kept.
  const std::string &toolTip() const { return toolTip_; }

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool recording() const { return recording_; }

  // Click, Space or Enter on the control: start recording (enabled only).
  void begin();
  void cancel() { recording_ = false; }
  // A key press while focused. keyCode none: a key without a code. True
  // when the recorder used the press. Caps Lock in flags is dropped: a
  // stored Caps Lock bit would never match with Caps Lock off.
  bool press(std::optional<uint16_t> keyCode, uint64_t flags);

 private:
  void refuse(std::string why);

  std::string name_;
  Taken taken_;
  Changed changed_;
  std::optional<KQPrefHotKey> combo_;
  std::string toolTip_;
  bool enabled_ = true;
  bool recording_ = false;
};
