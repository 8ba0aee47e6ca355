// One cloud query as the client hands it to the round trip. Texts are
// UTF-8; a null text was never set. The last-commit and local-sentence
// texts are carried for the message's sake but never set or sent.
#ifndef KQCLOUDREQUESTDATA_H
#define KQCLOUDREQUESTDATA_H

#include <cstdint>
#include <optional>
#include <string>

struct KQCloudRequestData {
  std::optional<std::string> pInputString;  // the composition's Pinyin input
  std::optional<std::string> pLocalString;
  std::optional<std::string> pLastInput;
  std::optional<std::string> pLastCommit;
  std::optional<std::string> pLastComp;
  std::optional<std::string> pLastPinyin;
  uint32_t nFuzzy = 0;           // the engine's fuzzy mask
  uint32_t nTradition = 0;       // always 0: the service answers simplified text
  uint32_t nCorrect = 0;         // typo correction on
  uint32_t nCaretPos = 0;        // caret within pInputString
  uint32_t nPinyinSchemeId = 0;  // full Pinyin or a double Pinyin scheme
  uint32_t nVersion = 0;
  uint32_t nSN = 0;              // serial number of the query
};

#endif
