// KQUpdateSignature: the detached signature that lets an update package be
// offered for install. A release signs, with its Ed25519 secret key, a line
// naming the package's version and file name followed by the package itself
// (Ed25519ph, so the package is streamed, never held in memory); the
// programs verify it with the public key of the build settings
// (UpdateSigningKey). Because the line names the version, an old package
// signed for its own version cannot pass as a newer one, and because it
// names the file, not as another file either.
//
// The same pass over the file gives its MD5 digest, which the manifest also
// names. Files are read through no link and only when regular.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Bytes.h"

class KQUpdateSignature {
 public:
  static constexpr size_t kSignatureBytes = 64;
  static constexpr size_t kPublicKeyBytes = 32;
  static constexpr size_t kSecretKeyBytes = 64;
  using PublicKey = std::array<uint8_t, kPublicKeyBytes>;

  // The version and file name a manifest may name, and so the only ones a
  // signed line holds: a version is at most 32 of [0-9A-Za-z.+~-]; a file
  // name 1 to 128 of [0-9A-Za-z._+~-], not starting with "." or "-".
  static bool isVersionText(std::string_view version);
  static bool isPackageName(std::string_view name);

  // What precedes the package under the signature.
  static std::string signedLine(std::string_view version, std::string_view fileName);

  struct Check {
    bool read = false;             // the file was a regular file within the cap, read whole
    std::string md5;               // its digest, lower-case hex, when read
    bool signatureValid = false;   // the signature verifies under the key
  };
  // One pass over the file at path. A signature of another length, or no
  // key, never verifies.
  static Check check(const std::string &path, std::string_view version, std::string_view fileName,
                     kq::plat::ByteView signature, const std::optional<PublicKey> &key, uint64_t maxBytes);

  // The signature of the file at path, none when it cannot be read or the
  // secret key is not 64 bytes.
  static std::optional<kq::plat::Bytes> sign(const std::string &path, std::string_view version,
                                             std::string_view fileName, kq::plat::ByteView secretKey,
                                             uint64_t maxBytes);

  // A fresh key pair from the system's random source.
  static bool makeKeyPair(PublicKey *publicKey, kq::plat::Bytes *secretKey);
};
