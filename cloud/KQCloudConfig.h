// Where the cloud service is and how to reach it, from the build settings.
// Only a build that names the service (CloudURL, checked as
// scheme://host[:port]), gives its public key and nonce, and leaves
// CloudEnabled on has a configuration: without one nothing is ever sent.
#ifndef KQCLOUDCONFIG_H
#define KQCLOUDCONFIG_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Settings.h"

struct KQCloudConfig {
  static constexpr const char *kPath = "/pinyin_cloud";

  std::string url;                      // CloudURL + kPath
  std::array<uint8_t, 32> publicKey{};  // the service's Curve25519 key
  std::array<uint8_t, 24> nonce{};      // CloudNonce's 24 character codes
  size_t maxPayloadBytes = 0;           // a larger opened payload is refused (MaxResponseBytes)

  static std::optional<KQCloudConfig> fromSettings(const kq::plat::Settings &settings);
};

#endif
