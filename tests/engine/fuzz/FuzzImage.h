// A file the build writes, read whole into 8-aligned words for a fuzz
// target's descriptors; its length through *pSize, 0 when it is absent.
#ifndef FUZZIMAGE_H
#define FUZZIMAGE_H

#include <fstream>
#include <vector>

#include "KQTypes.h"

inline std::vector<u64> FuzzReadImage(const char *path, u32 *pSize) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  *pSize = f ? (u32)f.tellg() : 0;
  std::vector<u64> words((*pSize + 7) / 8, 0);
  f.seekg(0);
  f.read(reinterpret_cast<char *>(words.data()), *pSize);
  return words;
}

#endif
