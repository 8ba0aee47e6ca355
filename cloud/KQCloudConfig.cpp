/*
 * Checks the cloud settings together and copies them out only when all pass.
 */
#include "KQCloudConfig.h"

#include <cstring>

#include "common/KQEndpoints.h"

std::optional<KQCloudConfig> KQCloudConfig::fromSettings(const kq::plat::Settings &s) {
  // The nonce's size is tested here because the copy below takes exactly 24 bytes.
  if (!s.cloudEnabled || !KQEndpoints::isHost(s.cloudURL) || !s.cloudPublicKey || !s.cloudNonce ||
      s.cloudNonce->size() != 24)
    return std::nullopt;
  KQCloudConfig c;
  c.url = s.cloudURL + kPath;
  c.publicKey = *s.cloudPublicKey;
  std::memcpy(c.nonce.data(), s.cloudNonce->data(), 24);
  c.maxPayloadBytes = (size_t)s.maxResponseBytes;
  return c;
}
