/*
 * Pins the key tables that translate evdev codes into Mac virtual key codes, and the US layout
 * that turns those codes into characters and back. The first tests check code to code, including
 * the modifier keys of both hands; the later ones go between characters and codes and separate
 * keypad keys from main ones. The modifier bits are checked as literal numbers, so a changed
 * constant fails here.
 */
#include <gtest/gtest.h>

#include "platform/core/KeyCodes.h"

namespace kq::plat::keys {
namespace {

// Every key the input controller's key handling names, by its evdev code.
TEST(KeyCodes, EvdevCodesOfTheHandledKeys) {
  struct {
    const char *key;
    uint32_t evdev;
    uint16_t mac;
  } cases[] = {
      {"a", 30, 0},        {"s", 31, 1},         {"z", 44, 6},          {"q", 16, 12},       {"m", 50, 46},
      {"v", 47, 9},        {"1", 2, 18},         {"5", 6, 23},          {"9", 10, 25},       {"0", 11, 29},
      {"=", 13, 24},       {"-", 12, 27},        {"]", 27, 30},         {"[", 26, 33},       {"'", 40, 39},
      {";", 39, 41},       {",", 51, 43},        {"/", 53, 44},         {".", 52, 47},       {"`", 41, 50},
      {"\\", 43, 42},      {"Return", 28, 36},   {"Tab", 15, 48},       {"Space", 57, 49},   {"Delete", 14, 51},
      {"Escape", 1, 53},   {"keypad Enter", 96, 76}, {"keypad .", 83, 65}, {"keypad *", 55, 67}, {"keypad +", 78, 69},
      {"keypad /", 98, 75}, {"keypad -", 74, 78}, {"keypad 0", 82, 82}, {"keypad 1", 79, 83}, {"keypad 4", 75, 86},
      {"keypad 7", 71, 89}, {"keypad 8", 72, 91}, {"keypad 9", 73, 92}, {"Home", 102, 115}, {"Page Up", 104, 116},
      {"End", 107, 119},   {"Page Down", 109, 121}, {"Left", 105, 123}, {"Right", 106, 124}, {"Down", 108, 125},
      {"Up", 103, 126},    {"forward delete", 111, 117},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(macKeyFromEvdev(c.evdev), c.mac);
  }
  // A code without a mapping gives an empty result, not 0, because 0 is the valid Mac code of the
  // A key.
  EXPECT_FALSE(macKeyFromEvdev(0));
  EXPECT_FALSE(macKeyFromEvdev(9999));
}

TEST(KeyCodes, ModifierKeysOfBothHands) {
  struct {
    const char *key;
    uint32_t evdev;
    uint16_t mac;
  } cases[] = {
      {"left Shift", 42, kShiftKey},     {"right Shift", 54, kRightShift},   {"left Control", 29, kControlKey},
      {"right Control", 97, kRightControl}, {"left Alt", 56, kOptionKey},    {"right Alt", 100, kRightOption},
      {"left Super", 125, kCommandKey},  {"right Super", 126, kRightCommand}, {"Caps Lock", 58, kCapsLockKey},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(macKeyFromEvdev(c.evdev), c.mac);
    EXPECT_TRUE(isModifierKey(c.mac));
  }
  // The loop compares the table with the constants, so both could be wrong together; these
  // literals fix the constants themselves.
  EXPECT_EQ(kShiftKey, 56);
  EXPECT_EQ(kControlKey, 59);
  EXPECT_EQ(kOptionKey, 58);
  EXPECT_EQ(kCommandKey, 55);
  EXPECT_EQ(kCapsLockKey, 57);
  EXPECT_FALSE(isModifierKey(49));
}

TEST(KeyCodes, UsTableRoundTripsEveryPrintableCharacter) {
  // The range covers the 95 printable ASCII characters, 0x20 to 0x7e.
  for (char32_t c = 0x20; c < 0x7f; ++c) {
    SCOPED_TRACE(static_cast<int>(c));
    auto key = usKeyFor(c);
    ASSERT_TRUE(key);
    EXPECT_EQ(usCharacter(key->code, key->shift), c);
    // Digits and signs such as "1" or "+" exist on the keypad as well, and the lookup has to
    // prefer the main key: "1" is code 18, not 83.
    EXPECT_FALSE(isKeypadKey(key->code));
  }
  // Code 0 is a real key, so callers must test the optional result and not the code. Case is
  // carried by the shift flag alone.
  EXPECT_EQ(usKeyFor('A')->code, 0);
  EXPECT_TRUE(usKeyFor('A')->shift);
  EXPECT_FALSE(usKeyFor('a')->shift);
  EXPECT_EQ(usKeyFor('\n')->code, kReturn);
  EXPECT_EQ(usKeyFor('\b')->code, kDelete);
  EXPECT_EQ(usKeyFor(0x1b)->code, kEscape);
  EXPECT_EQ(usKeyFor('\t')->code, kTab);
  EXPECT_FALSE(usKeyFor(U'你'));
  // Ignoring modifiers by position: Shift+3 is still "3" unshifted.
  EXPECT_EQ(usCharacter(20, false), U'3');
  EXPECT_EQ(usCharacter(20, true), U'#');
  // Code 92 is the keypad 9, so the table from code to character covers the keypad even though
  // usKeyFor() does not return its keys.
  EXPECT_EQ(usCharacter(92, false), U'9');
  // Zero means that the code types no character.
  EXPECT_EQ(usCharacter(200, false), 0u);
}

// The punctuation keys the key handling names sit where the US layout types
// their characters, and only the keypad keys that type one count as such.
TEST(KeyCodes, NamedPunctuationAndKeypadCharacterKeys) {
  struct {
    char32_t c;
    uint16_t code;
  } named[] = {{'=', kEqual}, {'-', kMinus}, {']', kRightBracket}, {'[', kLeftBracket}, {'\'', kQuote},
               {';', kSemicolon}, {',', kComma}, {'/', kSlash}, {'.', kPeriod}};
  for (const auto &n : named) {
    SCOPED_TRACE(static_cast<int>(n.c));
    ASSERT_TRUE(usKeyFor(n.c));
    EXPECT_EQ(usKeyFor(n.c)->code, n.code);
  }
  // Being on the keypad is not enough: Clear, Enter and "=" are there and still give false, as do
  // main keys that type the same characters.
  struct {
    const char *key;
    uint16_t code;
    bool types;
  } keypad[] = {
      {"keypad .", 65, true},  {"keypad *", 67, true},  {"keypad +", 69, true},     {"keypad /", 75, true},
      {"keypad -", 78, true},  {"keypad 0", 82, true},  {"keypad 5", 87, true},     {"keypad 9", 92, true},
      {"Clear", 71, false},    {"keypad Enter", kKeypadEnter, false}, {"keypad =", 81, false},
      {"main 1", 18, false},   {"main .", kPeriod, false},
  };
  for (const auto &k : keypad) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(isKeypadCharacterKey(k.code), k.types);
  }
}

TEST(KeyCodes, ModifierBits) {
  EXPECT_EQ(kCapsLock, 0x10000u);
  EXPECT_EQ(kShift, 0x20000u);
  EXPECT_EQ(kControl, 0x40000u);
  EXPECT_EQ(kOption, 0x80000u);
  EXPECT_EQ(kCommand, 0x100000u);
  // The mask is the five bits above combined: 0x10000 + 0x20000 + 0x40000 + 0x80000 + 0x100000 =
  // 0x1F0000.
  EXPECT_EQ(kModifierMask, 0x1F0000u);
}

}  // namespace
}  // namespace kq::plat::keys
