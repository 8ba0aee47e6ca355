// The cloud service's stand-in, on the local host core: POST /pinyin_cloud
// with the service's side of both envelopes.
//
// It holds a test key pair (its public key and nonce go into the test's
// settings: settings()), opens version-6 requests with its secret key and
// version-11 requests with the session keys it gave out, and answers from a
// script keyed by the query's input. Faults beside the core's own: a bad
// checksum, a wrong header byte, a version-11 status, an announced length
// past every limit, and forgotten session keys (an unknown key id, which it
// answers with status 3, session lost, as a real service would).
//
// Every request is decoded into the log: the envelope's version, the key
// entry index (version 6) or key id (version 11), and the QueryRequest with
// the numbers of the fields it carried. A request it cannot open is logged
// with the reason and answered 400.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LocalHost.h"
#include "RkTestServer.h"
#include "cloud.pb.h"
#include "platform/core/Settings.h"

namespace kqtest {

struct CloudItem {
  std::string sentence, pinyin, comp;
  uint32_t caretpos = 0;
};

// One answer: the error code and candidates, and, for version 6, the key
// part: a new session key (N = 16) with its id and lifetime, or none (N = 0).
struct CloudScript {
  int ec = cloud_proto::QueryResponse::kOK;
  std::vector<CloudItem> items{};
  bool sessionKey = true;
  std::optional<uint16_t> keyId{};  // none: the next of the host's own ids
  uint16_t lifetime = 60;         // minutes
  std::optional<uint32_t> sn{};   // none: the query's serial is echoed
  std::optional<std::string> payload{};  // these bytes in place of the QueryResponse
};

struct CloudFaults {
  bool badCrc = false;
  bool wrongHeaderByte = false;    // byte 2 of a version-6 answer, the version byte of a version-11 one
  uint8_t v11Status = 0;           // 3: session lost; 5: refused
  bool oversizedLength = false;    // the body announces 0xFFFFFFF0 bytes
  bool forgetSessionKeys = false;  // every key id is unknown
};

struct CloudRequestLog {
  int version = 0;   // 6 or 11; 0 when the bytes are neither
  int keyIndex = 0;  // version 6: the key entry the request names, from 1
  int keyId = -1;    // version 11: the session key id
  bool opened = false;
  std::string why;   // why it did not open
  cloud_proto::QueryRequest request;
  std::vector<int> fields;  // field numbers the request carried, in order
};

class CloudHost : public LocalHost {
 public:
  static constexpr const char *kPath = "/pinyin_cloud";

  explicit CloudHost(Options options = {});

  // Settings for a client of this host: CloudURL, key, nonce, cloud on.
  kq::plat::Settings settings(kq::plat::Settings base = {}) const;
  const rktest::ServerKeys &keys() const;

  // The answer for an input; inputs without one get the default (kNotFound,
  // a session key).
  void script(const std::string &input, CloudScript script);
  void setDefault(CloudScript script);
  void setFaults(CloudFaults faults);

  std::vector<CloudRequestLog> decoded() const;
  // Called on the connection's thread with each decoded request.
  void onDecoded(std::function<void(const CloudRequestLog &)> fn);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kqtest
