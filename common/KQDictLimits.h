// Limits on dictionary files that the input method, which reads them, and
// the preferences program, which writes them, must agree on: a file the
// writer made must never be one the reader leaves out.
#pragma once

#include <cstddef>

struct KQDictLimits {
  static constexpr size_t kFileMax = 64u << 20;  // a larger dictionary file is left out
  static constexpr int kCategoryMax = 50;        // category dictionaries read
};
