/*
** The stroke system dictionary's writer: lays a phrase list out in one pass
** into the block BHDict_Build and BHDict_Append in list order would make,
** byte for byte (appending one by one shifts every later group's entries,
** which is quadratic at the list's size). Shared by kqstrokedict and the
** test that compares both ways.
*/
#ifndef KQSTROKEDICTWRITER_H
#define KQSTROKEDICTWRITER_H

#include <string>
#include <vector>

#include "BHDict.h"

struct KQStrokePhrase {
  std::vector<u16> aHanIds; /* 1..65 Han ids of the built-in stroke tables */
  u32 nWeight;
};

/* An 8-aligned block. */
struct KQStrokeImage {
  std::vector<u64> aWords;
  _KQ_BLOCK stBlock{};
  void reset(u32 bytes) {
    aWords.assign((bytes + 7) / 8, 0);
    stBlock = {reinterpret_cast<u8 *>(aWords.data()), bytes};
  }
};

class KQStrokeDictWriter {
 public:
  /* Lays out the phrases, which come in the order a builder appends them
  ** (descending weight); a phrase without a stroke group (a character of
  ** no sequence) is left out, as BHDict_Append leaves it. False with a
  ** message for a phrase the format cannot hold. */
  bool write(const std::vector<KQStrokePhrase> &phrases, u32 threshold, KQStrokeImage *pImage);
  const _BH_DICT_BUILD_INFO &info() const { return info_; }
  u32 skipped() const { return skipped_; }
  const std::string &error() const { return error_; }

 private:
  _BH_DICT_BUILD_INFO info_{};
  u32 skipped_ = 0;
  std::string error_;
};

#endif
