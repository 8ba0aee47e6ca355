// KQInputCloud: one synchronous round trip to the cloud service.
//
// It fills a QueryRequest, wraps it in the protocol library's envelope,
// posts it, opens the answer and copies the QueryResponse into the answer
// object. The first query makes first contact (version 6), which leaves the
// service's session key in the library's key manager; while that key is
// live, queries go through version 11. When the library reports the
// session key gone (none live when building, or the service lost it), the
// version-6 handle is dropped and the next query makes first contact again.
//
// Made and called by KQCloud's query threads, one call at a time under its
// lock; it touches only its own handle and the library's key manager.
#ifndef KQINPUTCLOUD_H
#define KQINPUTCLOUD_H

#include <optional>
#include <string>

#include "KQCloudConfig.h"
#include "KQCloudService.h"
#include "platform/core/Bytes.h"
#include "rkproto.h"

class KQInputCloud : public KQCloudService {
 public:
  explicit KQInputCloud(KQCloudConfig config);
  ~KQInputCloud() override;
  KQInputCloud(const KQInputCloud &) = delete;
  KQInputCloud &operator=(const KQInputCloud &) = delete;

  bool sendRequest(const KQCloudRequestData &query, KQCloudResponseData *answer) override;

  // Whether the next query goes through version 11.
  bool holdsHandle() const { return _v6_handle != nullptr; }

 private:
  void firstContact(const std::string &message, KQCloudResponseData *answer);
  void laterQuery(const std::string &message, KQCloudResponseData *answer);
  std::optional<kq::plat::Bytes> post(const uint8_t *envelope, int32_t length);
  // Reads a payload from the library (its trailing NUL dropped) and frees it.
  void takePayload(uint8_t *payload, int32_t length, KQCloudResponseData *answer);
  void dropHandle();

  KQCloudConfig _config;
  rkp_v6 *_v6_handle = nullptr;  // null: the next query makes first contact
  std::string _pMID;             // the machine's app-specific id, "" without one
};

#endif
