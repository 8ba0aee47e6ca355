// IBus key events as the controllers get them, as a table.
#include "platform/ims/ibus/IBusEvents.h"

#include <gtest/gtest.h>
#include <ibus.h>

#include "platform/core/KeyCodes.h"

using namespace kq::plat;
using namespace kq::plat::ims;

namespace {

// evdev scan codes (X11 keycode - 8)
constexpr uint32_t kEvA = 30, kEvC = 46, kEv3 = 4, kEvKP1 = 79, kEvLeftShift = 42, kEvLeftMeta = 125,
                   kEvCapsLock = 58, kEvBackspace = 14, kEvLeft = 105, kEvReturn = 28;

// One row: the raw key event as IBus hands it over, then what eventFromIBus must make of it. Where
// event is false the fields after it are not compared, so their zeros and empty strings mean
// nothing.
struct Case {
  const char *name;
  // keycode is an evdev scan code, not the X11 keycode, which is 8 higher; state holds IBus
  // modifier bits and, for a key going up, IBUS_RELEASE_MASK.
  uint32_t keyval, keycode, state;
  bool event;  // an event for the controller at all
  int type;
  uint64_t flags;
  // 0 is a real key code here, the one the letter a gets, so it can't stand for a missing key.
  uint16_t code;
  const char *characters;
  // Compared for key-down rows alone; with Control+Shift+3 it stays "#" while characters becomes
  // "3".
  const char *ignoring;
};

}  // namespace

TEST(IBusEvents, Table) {
  // The modifier rows rest on state being what held before the key moved: Shift going down comes
  // with state 0 and must give kShift, and going up with IBUS_SHIFT_MASK set must give flags 0.
  // Caps Lock toggles at its press, so LOCK set gives 0 and LOCK clear gives kCapsLock, and its
  // release yields no event.
  const Case cases[] = {
      {"a", IBUS_KEY_a, kEvA, 0, true, kKeyDown, 0, 0, "a", "a"},
      {"A with Shift", IBUS_KEY_A, kEvA, IBUS_SHIFT_MASK, true, kKeyDown, keys::kShift, 0, "A", "A"},
      {"a with Caps Lock", IBUS_KEY_A, kEvA, IBUS_LOCK_MASK, true, kKeyDown, keys::kCapsLock, 0, "A", "a"},
      {"Control+Alt+c", IBUS_KEY_c, kEvC, IBUS_CONTROL_MASK | IBUS_MOD1_MASK, true, kKeyDown,
       keys::kControl | keys::kOption, 8, "c", "c"},
      {"Control+Shift+3 gives its digit", IBUS_KEY_numbersign, kEv3, IBUS_CONTROL_MASK | IBUS_SHIFT_MASK, true,
       kKeyDown, keys::kControl | keys::kShift, 20, "3", "#"},
      {"Shift+3 without Control", IBUS_KEY_numbersign, kEv3, IBUS_SHIFT_MASK, true, kKeyDown, keys::kShift, 20, "#",
       "#"},
      {"keypad 1", IBUS_KEY_KP_1, kEvKP1, 0, true, kKeyDown, 0, 83, "1", "1"},
      {"Backspace is Delete", IBUS_KEY_BackSpace, kEvBackspace, 0, true, kKeyDown, 0, keys::kDelete, "\x7f", "\x7f"},
      {"Return", IBUS_KEY_Return, kEvReturn, 0, true, kKeyDown, 0, keys::kReturn, "\r", "\r"},
      {"an arrow has no characters", IBUS_KEY_Left, kEvLeft, 0, true, kKeyDown, 0, keys::kLeft, "", ""},
      {"other bits drop", IBUS_KEY_a, kEvA, IBUS_MOD2_MASK | IBUS_BUTTON1_MASK, true, kKeyDown, 0, 0, "a", "a"},
      {"a letter's release", IBUS_KEY_a, kEvA, IBUS_RELEASE_MASK, false, 0, 0, 0, "", ""},
      {"Shift press", IBUS_KEY_Shift_L, kEvLeftShift, 0, true, kFlagsChanged, keys::kShift, keys::kShiftKey, "", ""},
      {"Shift release", IBUS_KEY_Shift_L, kEvLeftShift, IBUS_SHIFT_MASK | IBUS_RELEASE_MASK, true, kFlagsChanged, 0,
       keys::kShiftKey, "", ""},
      {"Super release with MOD4", IBUS_KEY_Super_L, kEvLeftMeta, IBUS_MOD4_MASK | IBUS_SUPER_MASK | IBUS_RELEASE_MASK,
       true, kFlagsChanged, 0, keys::kCommandKey, "", ""},
      {"Caps Lock press with LOCK set", IBUS_KEY_Caps_Lock, kEvCapsLock, IBUS_LOCK_MASK, true, kFlagsChanged, 0,
       keys::kCapsLockKey, "", ""},
      {"Caps Lock press with LOCK clear", IBUS_KEY_Caps_Lock, kEvCapsLock, 0, true, kFlagsChanged, keys::kCapsLock,
       keys::kCapsLockKey, "", ""},
      {"Caps Lock release", IBUS_KEY_Caps_Lock, kEvCapsLock, IBUS_LOCK_MASK | IBUS_RELEASE_MASK, false, 0, 0, 0, "",
       ""},
      {"a key the table does not know", 0x1008ff12, 240, 0, false, 0, 0, 0, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Event> e = eventFromIBus(c.keyval, c.keycode, c.state);
    // An ASSERT, because the lines below dereference e; a mismatch ends the test, so later rows
    // don't run.
    ASSERT_EQ(bool(e), c.event);
    if (!e) continue;
    EXPECT_EQ(e->type, c.type);
    EXPECT_EQ(e->flags, c.flags);
    EXPECT_EQ(e->keyCode, c.code);
    EXPECT_EQ(e->characters, QString::fromUtf8(c.characters));
    if (c.type == kKeyDown) {
      EXPECT_EQ(e->charactersIgnoringModifiers, QString::fromUtf8(c.ignoring));
    }
  }
}
