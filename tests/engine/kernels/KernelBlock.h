// Caller memory for a kernel instance: 8-aligned, poisoned, with guard
// bytes behind the size the kernel asked for; and the indexes every getter
// must survive.
#ifndef KERNELBLOCK_H
#define KERNELBLOCK_H

#include <cstring>
#include <string>
#include <vector>

#include "KQTypes.h"

namespace kq_test {

constexpr u8 kPoison = 0xA5;
constexpr size_t kGuard = 64;

struct KernelBlock {
  std::vector<u64> words;
  size_t size;

  explicit KernelBlock(size_t n) : words((n + kGuard + 7) / 8), size(n) {
    std::memset(words.data(), kPoison, words.size() * 8);
  }
  void *data() { return words.data(); }
  bool GuardIntact() const {
    const u8 *b = reinterpret_cast<const u8 *>(words.data());
    for (size_t i = size; i < words.size() * 8; i++)
      if (b[i] != kPoison) return false;
    return true;
  }
};

// A text buffer that shows whether a getter wrote into it.
struct OutBuffer {
  u16 units[128];
  OutBuffer() { std::memset(units, kPoison, sizeof units); }
  bool Untouched() const {
    const u8 *b = reinterpret_cast<const u8 *>(units);
    for (size_t i = 0; i < sizeof units; i++)
      if (b[i] != kPoison) return false;
    return true;
  }
};

// The units of a UTF-16 text, as the engine takes them.
inline const u16 *Units(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }

// UTF-8 of UTF-16 text, for readable expectations and failure output.
inline std::string Utf8(const std::u16string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | c >> 6);
      out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += (char)(0xE0 | c >> 12);
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xF0 | c >> 18);
      out += (char)(0x80 | ((c >> 12) & 0x3F));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// First, last and beyond a 64- or 256-entry list, and the largest index.
constexpr u16 kIndexes[] = {0, 1, 63, 64, 255, 256, 0xFFFF};

}  // namespace kq_test

#endif
