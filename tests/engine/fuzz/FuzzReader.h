// The fuzz targets' reader of operation bytes: little-endian, zeros once
// the input runs out, so that a short tail still decodes.
#ifndef FUZZREADER_H
#define FUZZREADER_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "KQTypes.h"

struct FuzzReader {
  const u8 *p;
  size_t n;
  u8 U8() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  u16 U16() {
    u16 lo = U8();
    return (u16)(lo | (U8() << 8));
  }
  u32 U32() {
    u32 lo = U16();
    return lo | ((u32)U16() << 16);
  }
};

namespace kq_fuzz {

// A broken promise of a module: say which and stop, so the fuzzer keeps the
// input.
inline void Require(bool ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "%s\n", what);
    abort();
  }
}

}  // namespace kq_fuzz

#endif
