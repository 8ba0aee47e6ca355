// Keys typed through a chosen keyboard layout, as a table over the
// machine's xkb data.
#include "platform/ims/ibus/XkbLayouts.h"

#include <gtest/gtest.h>
#include <ibus.h>

using kq::plat::ims::XkbLayouts;

namespace {

// evdev scan codes (X11 keycode - 8)
constexpr uint32_t kEvY = 21, kEvQ = 16, kEvA = 30, kEvSemicolon = 39, kEvKP1 = 79, kEvF1 = 59;

// layouts.keyval takes the key as IBus reports it and gives the keyval the chosen layout has at
// that position. The keyval passed in matters where no layout applies, since it must then come
// back unchanged.
TEST(XkbLayouts, KeysGoThroughTheChosenLayoutAndOthersComeAsTheyAre) {
  struct Case {
    const char *name;
    const char *layout;
    uint32_t keyval, keycode, state;
    // The two rows that pass z at the y position tell an untouched event from a translated one: a
    // lookup in a US keymap would give y there, so z shows that none took effect.
    uint32_t want;
  } cases[] = {
      {"German: the US y position types z", "xkb:de", IBUS_KEY_y, kEvY, 0, IBUS_KEY_z},
      {"German with Shift", "xkb:de", IBUS_KEY_Y, kEvY, IBUS_SHIFT_MASK, IBUS_KEY_Z},
      {"German with Caps Lock", "xkb:de", IBUS_KEY_Y, kEvY, IBUS_LOCK_MASK, IBUS_KEY_Z},
      {"German with Control: still z", "xkb:de", IBUS_KEY_y, kEvY, IBUS_CONTROL_MASK, IBUS_KEY_z},
      {"German AltGr+q", "xkb:de", IBUS_KEY_q, kEvQ, IBUS_MOD5_MASK, IBUS_KEY_at},
      {"German: the US semicolon position", "xkb:de", IBUS_KEY_semicolon, kEvSemicolon, 0, IBUS_KEY_odiaeresis},
      {"German: a stays a", "xkb:de", IBUS_KEY_a, kEvA, 0, IBUS_KEY_a},
      {"German: F1 stays F1", "xkb:de", IBUS_KEY_F1, kEvF1, 0, IBUS_KEY_F1},
      {"German keypad with Num Lock", "xkb:de", IBUS_KEY_KP_End, kEvKP1, IBUS_MOD2_MASK, IBUS_KEY_KP_1},
      {"French: the US q position types a", "xkb:fr", IBUS_KEY_q, kEvQ, 0, IBUS_KEY_a},
      {"US leaves the event", "xkb:us", IBUS_KEY_z, kEvY, 0, IBUS_KEY_z},
      {"no layout leaves it", "", IBUS_KEY_z, kEvY, 0, IBUS_KEY_z},
      {"an unknown layout leaves it", "xkb:nonesuch", IBUS_KEY_y, kEvY, 0, IBUS_KEY_y},
      {"a path is no layout name", "xkb:../../../../etc/passwd", IBUS_KEY_y, kEvY, 0, IBUS_KEY_y},
      {"a bracketed variant is refused", "xkb:de(nodeadkeys)", IBUS_KEY_y, kEvY, 0, IBUS_KEY_y},
      {"another platform's id", "com.apple.keylayout.German", IBUS_KEY_y, kEvY, 0, IBUS_KEY_y},
  };
  // One object serves both loops, so that the second can meet the keymaps kept from the first.
  XkbLayouts layouts;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layouts.keyval(QString::fromUtf8(c.layout), c.keyval, c.keycode, c.state), c.want);
  }
  // A second round hits the kept keymaps and gives the same.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("again: ") + c.name);
    EXPECT_EQ(layouts.keyval(QString::fromUtf8(c.layout), c.keyval, c.keycode, c.state), c.want);
  }
}

// layoutName returns the bare name after "xkb:", or an empty string for an id that is to leave the
// event alone. That includes "us", which matches the row above where the event passes through.
TEST(XkbLayouts, OnlyPlainLayoutNamesAreLookedUp) {
  EXPECT_EQ(XkbLayouts::layoutName("xkb:de"), "de");
  EXPECT_EQ(XkbLayouts::layoutName("xkb:us"), "");
  EXPECT_EQ(XkbLayouts::layoutName("xkb:"), "");
  EXPECT_EQ(XkbLayouts::layoutName("de"), "");
  EXPECT_EQ(XkbLayouts::layoutName("xkb:de/../us"), "");
  // The limit is 32 characters without the prefix: 33 give an empty name, 32 come back whole.
  EXPECT_EQ(XkbLayouts::layoutName(QString("xkb:") + QString(33, 'a')), "");
  EXPECT_EQ(XkbLayouts::layoutName(QString("xkb:") + QString(32, 'a')), std::string(32, 'a'));
}

}  // namespace
