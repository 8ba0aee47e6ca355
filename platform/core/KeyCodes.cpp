#include "platform/core/KeyCodes.h"

#include <array>

namespace kq::plat::keys {

namespace {

struct EvdevKey {
  uint16_t evdev;
  uint16_t mac;
};

// evdev scan code → virtual key code, by position on a US keyboard. Num Lock
// sits where the keypad's Clear is, Insert where Help is.
constexpr EvdevKey kEvdev[] = {
    {1, 53},    // Escape
    {2, 18},    {3, 19},   {4, 20},   {5, 21},   {6, 23},   {7, 22},   {8, 26},  {9, 28},  {10, 25}, {11, 29},
    {12, 27},   // -
    {13, 24},   // =
    {14, 51},   // Backspace → Delete
    {15, 48},   // Tab
    {16, 12},   {17, 13},  {18, 14},  {19, 15},  {20, 17},  {21, 16},  {22, 32}, {23, 34}, {24, 31}, {25, 35},
    {26, 33},   // [
    {27, 30},   // ]
    {28, 36},   // Return
    {29, 59},   // left Control
    {30, 0},    {31, 1},   {32, 2},   {33, 3},   {34, 5},   {35, 4},   {36, 38}, {37, 40}, {38, 37},
    {39, 41},   // ;
    {40, 39},   // '
    {41, 50},   // `
    {42, 56},   // left Shift
    {43, 42},   // backslash
    {44, 6},    {45, 7},   {46, 8},   {47, 9},   {48, 11},  {49, 45},  {50, 46},
    {51, 43},   // ,
    {52, 47},   // .
    {53, 44},   // /
    {54, 60},   // right Shift
    {55, 67},   // keypad *
    {56, 58},   // left Alt → Option
    {57, 49},   // Space
    {58, 57},   // Caps Lock
    {59, 122},  {60, 120}, {61, 99},  {62, 118}, {63, 96},  {64, 97},  {65, 98}, {66, 100}, {67, 101}, {68, 109},  // F1-F10
    {69, 71},   // Num Lock → keypad Clear
    {71, 89},   {72, 91},  {73, 92},  // keypad 7 8 9
    {74, 78},   // keypad -
    {75, 86},   {76, 87},  {77, 88},  // keypad 4 5 6
    {78, 69},   // keypad +
    {79, 83},   {80, 84},  {81, 85},  // keypad 1 2 3
    {82, 82},   // keypad 0
    {83, 65},   // keypad .
    {86, 10},   // the key beside left Shift on ISO keyboards
    {87, 103},  {88, 111},  // F11 F12
    {96, 76},   // keypad Enter
    {97, 62},   // right Control
    {98, 75},   // keypad /
    {100, 61},  // right Alt → right Option
    {102, 115}, // Home
    {103, 126}, // Up
    {104, 116}, // Page Up
    {105, 123}, // Left
    {106, 124}, // Right
    {107, 119}, // End
    {108, 125}, // Down
    {109, 121}, // Page Down
    {110, 114}, // Insert → Help
    {111, 117}, // Delete → forward delete
    {113, 74},  {114, 73}, {115, 72},  // mute, volume down, up
    {117, 81},  // keypad =
    {125, 55},  // left Super → Command
    {126, 54},  // right Super → right Command
    {183, 105}, {184, 107}, {185, 113}, {186, 106}, {187, 64}, {188, 79}, {189, 80}, {190, 90},  // F13-F20
};

// US layout by virtual key code: {unshifted, shifted}.
struct UsPair {
  char32_t plain, shifted;
};
constexpr std::array<UsPair, 128> usTable() {
  std::array<UsPair, 128> t{};
  const char *letters = "asdfhgzxcv";  // codes 0..9
  for (int k = 0; k < 10; ++k) t[k] = {char32_t(letters[k]), char32_t(letters[k] - 32)};
  struct {
    uint16_t code;
    char plain, shifted;
  } rest[] = {
      {11, 'b', 'B'},  {12, 'q', 'Q'},  {13, 'w', 'W'},  {14, 'e', 'E'},  {15, 'r', 'R'}, {16, 'y', 'Y'},
      {17, 't', 'T'},  {18, '1', '!'},  {19, '2', '@'},  {20, '3', '#'},  {21, '4', '$'}, {22, '6', '^'},
      {23, '5', '%'},  {24, '=', '+'},  {25, '9', '('},  {26, '7', '&'},  {27, '-', '_'}, {28, '8', '*'},
      {29, '0', ')'},  {30, ']', '}'},  {31, 'o', 'O'},  {32, 'u', 'U'},  {33, '[', '{'}, {34, 'i', 'I'},
      {35, 'p', 'P'},  {36, '\r', '\r'}, {37, 'l', 'L'}, {38, 'j', 'J'},  {39, '\'', '"'}, {40, 'k', 'K'},
      {41, ';', ':'},  {42, '\\', '|'}, {43, ',', '<'},  {44, '/', '?'},  {45, 'n', 'N'}, {46, 'm', 'M'},
      {47, '.', '>'},  {48, '\t', '\t'}, {49, ' ', ' '}, {50, '`', '~'},  {51, 0x7f, 0x7f}, {53, 0x1b, 0x1b},
      {65, '.', '.'},  {67, '*', '*'},  {69, '+', '+'},  {75, '/', '/'},  {76, 0x03, 0x03}, {78, '-', '-'},
      {81, '=', '='},  {82, '0', '0'},  {83, '1', '1'},  {84, '2', '2'},  {85, '3', '3'}, {86, '4', '4'},
      {87, '5', '5'},  {88, '6', '6'},  {89, '7', '7'},  {91, '8', '8'},  {92, '9', '9'},
  };
  for (const auto &r : rest) t[r.code] = {char32_t(r.plain), char32_t(r.shifted)};
  return t;
}
constexpr std::array<UsPair, 128> kUs = usTable();

}  // namespace

std::optional<uint16_t> macKeyFromEvdev(uint32_t scancode) {
  for (const EvdevKey &k : kEvdev)
    if (k.evdev == scancode) return k.mac;
  return std::nullopt;
}

bool isModifierKey(uint16_t k) { return k >= kRightCommand && k <= kRightControl; }

bool isKeypadKey(uint16_t k) {
  switch (k) {
    case 65: case 67: case 69: case 71: case 75: case 76: case 78: case 81:
    case 82: case 83: case 84: case 85: case 86: case 87: case 88: case 89: case 91: case 92:
      return true;
    default:
      return false;
  }
}

bool isKeypadCharacterKey(uint16_t k) {
  constexpr uint16_t kClear = 71, kKeypadEquals = 81;
  return isKeypadKey(k) && k != kClear && k != kKeypadEnter && k != kKeypadEquals;
}

std::optional<UsKey> usKeyFor(char32_t c) {
  if (c == '\n') c = '\r';
  if (c == '\b') c = 0x7f;
  // The main block first, so digits and '.' come from the main keys, not the keypad.
  for (uint16_t code = 0; code < 64; ++code) {
    if (kUs[code].plain == c && c != 0) return UsKey{code, false};
    if (kUs[code].shifted == c && c != 0) return UsKey{code, true};
  }
  return std::nullopt;
}

char32_t usCharacter(uint16_t macKey, bool shift) {
  if (macKey >= kUs.size()) return 0;
  return shift ? kUs[macKey].shifted : kUs[macKey].plain;
}

}  // namespace kq::plat::keys
