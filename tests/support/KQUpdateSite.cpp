/*
 * Writes an update's package and manifest into a folder that a test host can serve. A test first
 * calls package to store the file, then manifestFor, which reads that file for its md5 and
 * signature, and then publish, which puts the manifest in place as XML. publishBytes takes raw
 * bytes instead, so a test can also serve a manifest that is no valid plist.
 */
#include "KQUpdateSite.h"

#include <cstdlib>

#include "platform/core/Files.h"

namespace kqtest {

namespace {

UpdateKeys makeKeys() {
  UpdateKeys k;
  if (!KQUpdateSignature::makeKeyPair(&k.publicKey, &k.secretKey)) std::abort();
  return k;
}

}  // namespace

const UpdateKeys &updateKeys() {
  // Made on the first call and kept for the rest of the process, so signer and checker see the
  // same pair.
  static const UpdateKeys keys = makeKeys();
  return keys;
}

const UpdateKeys &otherUpdateKeys() {
  static const UpdateKeys keys = makeKeys();
  return keys;
}

std::string UpdateSite::package(const std::string &name, const std::string &content) {
  kq::plat::makeDirs(folder_ + "/pkg");
  kq::plat::writeAtomic(packageFile(name), content);
  return "/pkg/" + name;
}

kq::plat::plist::Dict UpdateSite::manifestFor(const std::string &version, const std::string &name,
                                              const std::string &host, const UpdateKeys &keys) const {
  const std::string file = packageFile(kq::plat::lastPathComponent(name));
  // Only the md5 of this result is used.
  KQUpdateSignature::Check c = KQUpdateSignature::check(file, version, "", {}, std::nullopt, uint64_t(1) << 32);
  std::optional<kq::plat::Bytes> signature =
      KQUpdateSignature::sign(file, version, kq::plat::lastPathComponent(name), keys.secretKey, uint64_t(1) << 32);
  kq::plat::plist::Dict d{{"version", version},
                          {"message", "a test release"},
                          {"filename", name},
                          {"url", host + "/pkg/" + kq::plat::lastPathComponent(name)},
                          {"md5", c.md5},
                          {"cmdline", "rm -rf ~"}};
  // Without a signature the entry is left out altogether, not stored empty.
  if (signature) d.insert_or_assign("signature", kq::plat::plist::Value(*signature));
  return d;
}

void UpdateSite::publish(const kq::plat::plist::Dict &manifest) {
  publishBytes(kq::plat::plist::toXml(kq::plat::plist::Value(manifest)));
}

void UpdateSite::publishBytes(const std::string &bytes) {
  kq::plat::makeDirs(folder_ + "/update");
  kq::plat::writeAtomic(folder_ + kManifestPath, bytes);
}

}  // namespace kqtest
