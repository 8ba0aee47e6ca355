// KQNetwork: the programs' HTTP requests and file downloads, over the
// runtime's Http (which checks schemes, TLS, proxies, limits and sizes).
// Both block the calling thread, so callers run them on workers, never on
// the main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Bytes.h"
#include "platform/core/Http.h"

class KQNetwork {
 public:
  using Delegate = kq::plat::Http::Delegate;

  // The body that came back, whatever its status, or none when the exchange
  // failed or took more than 10 s. A GET sends no body even when one is
  // given; a POST sends it as application/octet-stream.
  static std::optional<kq::plat::Bytes> syncRequestUrl(const std::string &url, const std::string &httpMethod,
                                                       const kq::plat::Bytes *httpBody);

  // Downloads into destinationPath, which only a whole download replaces.
  // NO, with no callback, when it cannot start; otherwise YES once the
  // delegate has had response, data and exactly one of finished or failed,
  // all on this thread.
  static bool downlownUrl(const std::string &url, const std::string &destinationPath, Delegate &delegate);
};
