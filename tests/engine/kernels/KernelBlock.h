// Caller memory for a kernel instance: 8-aligned, poisoned, with guard
// bytes behind the size the kernel asked for; and the indexes every getter
// must survive.
#ifndef KERNELBLOCK_H
#define KERNELBLOCK_H

#include <cstring>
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

// First, last and beyond a 64- or 256-entry list, and the largest index.
constexpr u16 kIndexes[] = {0, 1, 63, 64, 255, 256, 0xFFFF};

}  // namespace kq_test

#endif
