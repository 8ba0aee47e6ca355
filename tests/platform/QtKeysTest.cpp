/*
 * Checks the translation of Qt key codes and modifiers into Mac key codes and flag bits. The first
 * test runs a table through macKeyFromQt, the second checks macFlagsFromQt one modifier at a time
 * and then combined. Both work on constants, so no application or window is needed.
 */
#include <gtest/gtest.h>

#include "platform/core/KeyCodes.h"
#include "platform/qt/QtKeys.h"

namespace kq::plat::keys {
namespace {

// The same keys from synthetic Qt events, which carry no scan code.
TEST(QtKeys, QtKeysOfTheHandledKeys) {
  // The keypad flag decides between keys that share a Qt code: Key_Period is 47 on the main block
  // and 65 on the keypad, Key_Minus 27 and 78. A shifted character gives the key it is typed with,
  // so Key_Exclam is 18 just like Key_1, and Key_Backtab is 48 like Key_Tab.
  struct {
    const char *key;
    int qt;
    bool keypad;
    uint16_t mac;
  } cases[] = {
      {"a", Qt::Key_A, false, 0},         {"z", Qt::Key_Z, false, 6},         {"v", Qt::Key_V, false, 9},
      {"1", Qt::Key_1, false, 18},        {"0", Qt::Key_0, false, 29},        {"=", Qt::Key_Equal, false, 24},
      {"-", Qt::Key_Minus, false, 27},    {"]", Qt::Key_BracketRight, false, 30}, {"[", Qt::Key_BracketLeft, false, 33},
      {"'", Qt::Key_Apostrophe, false, 39}, {";", Qt::Key_Semicolon, false, 41}, {",", Qt::Key_Comma, false, 43},
      {"/", Qt::Key_Slash, false, 44},    {".", Qt::Key_Period, false, 47},   {"Shift+; (:)", Qt::Key_Colon, false, 41},
      {"Shift+1 (!)", Qt::Key_Exclam, false, 18}, {"Shift+' (\")", Qt::Key_QuoteDbl, false, 39},
      {"Return", Qt::Key_Return, false, 36}, {"Tab", Qt::Key_Tab, false, 48}, {"Shift+Tab", Qt::Key_Backtab, false, 48},
      {"Space", Qt::Key_Space, false, 49}, {"Delete", Qt::Key_Backspace, false, 51}, {"Escape", Qt::Key_Escape, false, 53},
      {"keypad Enter", Qt::Key_Enter, true, 76}, {"keypad .", Qt::Key_Period, true, 65},
      {"keypad *", Qt::Key_Asterisk, true, 67}, {"keypad +", Qt::Key_Plus, true, 69}, {"keypad /", Qt::Key_Slash, true, 75},
      {"keypad -", Qt::Key_Minus, true, 78}, {"keypad 0", Qt::Key_0, true, 82}, {"keypad 7", Qt::Key_7, true, 89},
      {"keypad 8", Qt::Key_8, true, 91},  {"keypad 9", Qt::Key_9, true, 92},
      {"Home", Qt::Key_Home, false, 115}, {"Page Up", Qt::Key_PageUp, false, 116}, {"End", Qt::Key_End, false, 119},
      {"Page Down", Qt::Key_PageDown, false, 121}, {"Left", Qt::Key_Left, false, 123},
      {"Right", Qt::Key_Right, false, 124}, {"Down", Qt::Key_Down, false, 125}, {"Up", Qt::Key_Up, false, 126},
      {"Shift", Qt::Key_Shift, false, 56}, {"Control", Qt::Key_Control, false, 59}, {"Alt", Qt::Key_Alt, false, 58},
      {"Meta", Qt::Key_Meta, false, 55},   {"Caps Lock", Qt::Key_CapsLock, false, 57},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    // Code 0 is a real answer, the one for A, so 0 must not be used to mean that no key was found.
    EXPECT_EQ(macKeyFromQt(c.qt, c.keypad), c.mac);
  }
  EXPECT_FALSE(macKeyFromQt(Qt::Key_unknown, false));
}

TEST(QtKeys, FiveModifierBits) {
  EXPECT_EQ(macFlagsFromQt(Qt::NoModifier), 0u);
  // Caps Lock comes in as a separate argument because Qt's modifier flags have no bit for it.
  EXPECT_EQ(macFlagsFromQt(Qt::NoModifier, true), kCapsLock);
  EXPECT_EQ(macFlagsFromQt(Qt::ShiftModifier), kShift);
  EXPECT_EQ(macFlagsFromQt(Qt::ControlModifier), kControl);
  EXPECT_EQ(macFlagsFromQt(Qt::AltModifier), kOption);
  EXPECT_EQ(macFlagsFromQt(Qt::MetaModifier), kCommand);
  // KeypadModifier adds no bit of its own; the keypad matters only to the key lookup, where it is
  // passed as a flag.
  EXPECT_EQ(macFlagsFromQt(Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier), kShift | kControl);
}

}  // namespace
}  // namespace kq::plat::keys
