// The download host's side of an update, for tests: packages under pkg/,
// the manifest at update/im_mac_update.ver, and a signing key pair made
// once per test run (never a committed key).
#pragma once

#include <string>

#include "common/KQUpdateSignature.h"
#include "platform/core/Plist.h"

namespace kqtest {

struct UpdateKeys {
  KQUpdateSignature::PublicKey publicKey;
  kq::plat::Bytes secretKey;
};
const UpdateKeys &updateKeys();
// Another pair, for packages signed by someone else.
const UpdateKeys &otherUpdateKeys();

class UpdateSite {
 public:
  static constexpr const char *kManifestPath = "/update/im_mac_update.ver";

  explicit UpdateSite(std::string folder) : folder_(std::move(folder)) {}

  // pkg/<name> with these bytes; its path on the host.
  std::string package(const std::string &name, const std::string &content);
  // A manifest naming pkg/<name> on host: version, filename, url, md5 and
  // the signature (by keys) over version, the last part of filename and the
  // package.
  kq::plat::plist::Dict manifestFor(const std::string &version, const std::string &name, const std::string &host,
                                    const UpdateKeys &keys = updateKeys()) const;
  void publish(const kq::plat::plist::Dict &manifest);
  void publishBytes(const std::string &bytes);

  const std::string &folder() const { return folder_; }
  std::string packageFile(const std::string &name) const { return folder_ + "/pkg/" + name; }

 private:
  std::string folder_;
};

}  // namespace kqtest
