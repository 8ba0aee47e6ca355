/*
 * Passes both requests straight to the runtime's Http object and returns its results unchanged;
 * the one thing fixed here is the octet-stream body type.
 */
#include "common/KQNetwork.h"

#include "platform/core/Runtime.h"

std::optional<kq::plat::Bytes> KQNetwork::syncRequestUrl(const std::string &url, const std::string &httpMethod,
                                                         const kq::plat::Bytes *httpBody) {
  return kq::plat::rt().http.request(url, httpMethod, httpBody, kq::plat::Body::OctetStream);
}

bool KQNetwork::downlownUrl(const std::string &url, const std::string &destinationPath, Delegate &delegate) {
  return kq::plat::rt().http.download(url, destinationPath, delegate);
}
