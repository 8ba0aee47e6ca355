#include "KQInputCloud.h"

#include "KQCloudCodec.h"
#include "common/KQUtil.h"
#include "platform/core/Runtime.h"

namespace {

const uint8_t *bytesOf(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

}  // namespace

KQInputCloud::KQInputCloud(KQCloudConfig config)
    : _config(std::move(config)), _pMID(KQUtil::GetGUID().value_or("")) {}

KQInputCloud::~KQInputCloud() { dropHandle(); }

void KQInputCloud::dropHandle() {
  V6_Destroy(_v6_handle);
  _v6_handle = nullptr;
}

bool KQInputCloud::sendRequest(const KQCloudRequestData &query, KQCloudResponseData *answer) {
  const std::string message = KQCloudCodec::encodeRequest(query, _pMID);
  if (message.empty() || message.size() > UINT32_MAX) return true;
  if (!_v6_handle)
    firstContact(message, answer);
  else
    laterQuery(message, answer);
  return true;
}

void KQInputCloud::firstContact(const std::string &message, KQCloudResponseData *answer) {
  // A new handle with the service's key.
  rkp_v6 *handle = V6_Create();
  if (!handle) return;
  if (V6_AddPublicKey(handle, 0, _config.publicKey.data(), _config.nonce.data()) != RKP_OK) {
    V6_Destroy(handle);
    return;
  }
  // The version-6 envelope.
  int32_t n = 0;
  uint8_t *envelope = V6_BuildRequest(handle, bytesOf(message), (uint32_t)message.size(), &n);
  if (!envelope) {
    V6_Destroy(handle);
    return;
  }
  // The round trip.
  std::optional<kq::plat::Bytes> reply = post(envelope, n);
  rkp_free(envelope);
  if (!reply) {
    V6_Destroy(handle);
    return;
  }
  // Open the answer.
  static const uint8_t kNone = 0;
  uint8_t *payload = V6_ParseResponse(handle, reply->empty() ? &kNone : reply->data(), (uint32_t)reply->size(), &n);
  if (!payload) {
    V6_Destroy(handle);
    return;
  }
  // Once an answer has opened, whatever it says, the handle
  // is kept and later queries go through version 11.
  takePayload(payload, n, answer);
  _v6_handle = handle;
}

void KQInputCloud::laterQuery(const std::string &message, KQCloudResponseData *answer) {
  // A version-11 handle.
  rkp_v11 *handle = V11_Create();
  if (!handle) return;
  // The envelope under the session key; none left means first contact next time.
  int32_t n = 0;
  uint8_t *envelope = V11_BuildRequest(handle, bytesOf(message), (uint32_t)message.size(), &n);
  if (!envelope) {
    if (n == RKP_ERR_NO_SESSION_KEY) dropHandle();
    V11_Destroy(handle);
    return;
  }
  // The round trip.
  std::optional<kq::plat::Bytes> reply = post(envelope, n);
  rkp_free(envelope);
  if (reply) {
    // A service that lost the session key wants first contact
    // again, as a key that ran out does.
    static const uint8_t kNone = 0;
    uint8_t *payload =
        V11_ParseResponse(handle, reply->empty() ? &kNone : reply->data(), (uint32_t)reply->size(), &n);
    if (payload)
      takePayload(payload, n, answer);  // the answer's candidates
    else if (n == RKP_ERR_SESSION_LOST)
      dropHandle();
  }
  // The handle goes.
  V11_Destroy(handle);
}

std::optional<kq::plat::Bytes> KQInputCloud::post(const uint8_t *envelope, int32_t length) {
  const kq::plat::Bytes body(envelope, envelope + length);
  return kq::plat::rt().http.request(_config.url, "POST", &body, kq::plat::Body::LengthOnly);
}

void KQInputCloud::takePayload(uint8_t *payload, int32_t length, KQCloudResponseData *answer) {
  // The library counts the NUL it added; the message does not contain it.
  const size_t n = length > 0 ? (size_t)length - 1 : 0;
  KQCloudCodec::decodeResponse(payload, n, _config.maxPayloadBytes, answer);
  rkp_free(payload);
}
