/*
 * Reads the runtime's settings on each call and makes a client only when they give a
 * configuration, after offering the library its limits.
 */
#include "KQCloudFactory.h"

#include <algorithm>

#include "KQCloudConfig.h"
#include "KQInputCloud.h"
#include "platform/core/Runtime.h"
#include "rkproto.h"

bool KQCloudFactory::configured() { return KQCloudConfig::fromSettings(kq::plat::rt().settings).has_value(); }

std::unique_ptr<KQCloudPlace> KQCloudFactory::make() {
  const kq::plat::Settings &s = kq::plat::rt().settings;
  std::optional<KQCloudConfig> config = KQCloudConfig::fromSettings(s);
  if (!config) return nullptr;
  if (!_limitsSet) {
    // The settings reader keeps each value in the library's range.
    rkp_limits limits;
    limits.nMaxResponseBytes = (uint32_t)std::clamp<int64_t>(s.maxResponseBytes, 1, UINT32_MAX);
    limits.nMaxInflateBytes = (uint32_t)std::clamp<int64_t>(s.maxInflateBytes, 1, 256 << 20);
    limits.nSessionKeyMaxMinutes = (uint32_t)std::clamp<int64_t>(s.sessionKeyMaxMinutes, 1, 65535);
    // A refusal leaves the flag false, so the next call tries again; this client is made
    // regardless.
    _limitsSet = rkp_set_limits(&limits) == RKP_OK;
  }
  KQCloud::ServiceMaker maker = _makeService;
  // The lambda keeps its own copy of the configuration because it runs later, on a query thread.
  if (!maker) maker = [c = *config]() { return std::make_unique<KQInputCloud>(c); };
  return std::make_unique<KQCloud>(std::move(maker));
}
