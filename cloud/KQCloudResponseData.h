// One cloud answer. It starts failed (nError 1) and with no texts; an
// opened answer sets nError to the service's error code and, for kOK with
// candidates, the texts of the last candidate. Texts are valid UTF-8 but
// otherwise unchecked: they come from outside the machine.
#ifndef KQCLOUDRESPONSEDATA_H
#define KQCLOUDRESPONSEDATA_H

#include <cstdint>
#include <optional>
#include <string>

struct KQCloudResponseData {
  std::optional<std::string> pResultString;  // the cloud sentence
  std::optional<std::string> pPinyinString;  // its Pinyin
  std::optional<std::string> pCompString;    // its composition text
  uint32_t nCaretPos = 0;                    // caret within pCompString
  uint32_t nVersion = 0;
  uint32_t nCandPos = 0;
  uint32_t nSN = 0;     // the serial the service echoed (or the query's, until it answers)
  uint32_t nError = 1;  // 0 kOK; 1 until an answer was opened
};

#endif
