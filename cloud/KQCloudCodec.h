// The cloud query's messages on the wire: a query becomes a serialised
// QueryRequest, and an opened payload becomes an answer.
//
// Payloads come from outside the machine. Before the protocol-buffer
// runtime sees one, its size is checked against a limit and its field
// structure walked (top level and each candidate): every tag, length and
// varint must lie inside the payload, and groups, which these messages
// never use, are refused. The runtime then insists on the required fields
// (the error code, each candidate's sentence), and every text must be
// UTF-8. A refused payload leaves the answer as it was.
#ifndef KQCLOUDCODEC_H
#define KQCLOUDCODEC_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "KQCloudRequestData.h"
#include "KQCloudResponseData.h"

class KQCloudCodec {
 public:
  static constexpr const char *kProduct = "morvel_mac";
  static constexpr uint32_t kAppType = 1;
  static constexpr uint32_t kRequestNum = 1;

  // input, sn, version, product, uid, app_type, fuzzy_flag, trad_flag,
  // correct_flag, request_num, pinyin_scheme and optional_caretpos; nothing
  // else. Empty when the message cannot be serialised.
  static std::string encodeRequest(const KQCloudRequestData &query, const std::string &uid);

  // Reads a payload (without the NUL the protocol library adds) into
  // answer: nSN and nError from the message, and for kOK the texts of the
  // last candidate (a missing text reads as empty). False, with answer
  // untouched, when the payload is refused.
  static bool decodeResponse(const uint8_t *payload, size_t length, size_t maxBytes, KQCloudResponseData *answer);
};

#endif
