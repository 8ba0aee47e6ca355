/*
 * Streams a package file once through the consumers that need its bytes: an MD5 digest and a
 * libsodium multi-part signature state when checking, the signature state alone when signing. Both
 * directions feed the signed line first and the file's bytes after it, and that order has to stay
 * identical or no signature verifies. The shared reader may have passed on some chunks before it
 * fails, so its callers discard the running state when it returns false.
 */
#include "common/KQUpdateSignature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

constexpr size_t kChunk = 1u << 20;

bool sodiumReady() {
  // sodium_init returns 0 the first time, 1 when already initialised and -1 on failure. The static
  // runs it once, even with concurrent callers, and a failure is remembered.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

struct MdFree {
  void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

// Feeds every chunk of a regular file (opened through no link) to each
// consumer; false when the file is anything else, larger than maxBytes, or
// cannot be read whole.
bool readChunks(const std::string &path, uint64_t maxBytes, const std::function<void(const uint8_t *, size_t)> &feed) {
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; fstat then rejects whatever
  // is not a regular file. Checking the open descriptor, not the path, ties the answer to the file
  // being read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return false;
  }
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunk]);
  uint64_t total = 0;
  bool ok = true;
  for (;;) {
    ssize_t r = ::read(fd, buffer.get(), kChunk);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      ok = false;
      break;
    }
    if (r == 0) break;
    total += static_cast<uint64_t>(r);
    // The file may grow while it is read.
    if (total > maxBytes) {
      ok = false;
      break;
    }
    // Reached only while the total is within maxBytes, so a chunk that crosses the cap is never
    // fed.
    feed(buffer.get(), static_cast<size_t>(r));
  }
  ::close(fd);
  return ok;
}

std::string hex(const uint8_t *p, size_t n) {
  static const char *kHex = "0123456789abcdef";
  std::string out;
  for (size_t k = 0; k < n; ++k) {
    // High half first: byte 0xA7 gives "a7".
    out += kHex[p[k] >> 4];
    out += kHex[p[k] & 15];
  }
  return out;
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Spaces and line breaks are refused, which keeps the fields of the signed line unambiguous.
bool KQUpdateSignature::isVersionText(std::string_view version) {
  if (version.empty() || version.size() > 32) return false;
  for (char c : version)
    if (!isAlnum(c) && c != '.' && c != '+' && c != '~' && c != '-') return false;
  return true;
}

// With no slash allowed and no leading dot, a name stays one path component and cannot be "..".
bool KQUpdateSignature::isPackageName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name)
    if (!isAlnum(c) && c != '.' && c != '_' && c != '+' && c != '~' && c != '-') return false;
  return true;
}

// Version 1.2 and file a.pkg give "kqinput-update/1 version=1.2 filename=a.pkg" and a line feed.
// Any change to this text invalidates existing signatures.
std::string KQUpdateSignature::signedLine(std::string_view version, std::string_view fileName) {
  return "kqinput-update/1 version=" + std::string(version) + " filename=" + std::string(fileName) + "\n";
}

KQUpdateSignature::Check KQUpdateSignature::check(const std::string &path, std::string_view version,
                                                  std::string_view fileName, kq::plat::ByteView signature,
                                                  const std::optional<PublicKey> &key, uint64_t maxBytes) {
  Check out;
  std::unique_ptr<EVP_MD_CTX, MdFree> md(EVP_MD_CTX_new());
  if (!md || EVP_DigestInit_ex(md.get(), EVP_md5(), nullptr) != 1) return out;
  // When this is false the file is still read and its MD5 reported; only signatureValid stays
  // false.
  const bool verify = key && signature.size() == kSignatureBytes && sodiumReady();
  crypto_sign_state state;
  if (verify) {
    crypto_sign_init(&state);
    const std::string line = signedLine(version, fileName);
    crypto_sign_update(&state, reinterpret_cast<const uint8_t *>(line.data()), line.size());
  }
  bool fed = true;
  out.read = readChunks(path, maxBytes, [&](const uint8_t *p, size_t n) {
    // The update stands before "&& fed" so that it runs for each chunk, while one failure keeps
    // fed false to the end.
    fed = EVP_DigestUpdate(md.get(), p, n) == 1 && fed;
    if (verify) crypto_sign_update(&state, p, n);
  });
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!out.read || !fed || EVP_DigestFinal_ex(md.get(), digest, &size) != 1) {
    // A digest failure counts as an unread file, so read is true only together with a filled md5.
    out.read = false;
    return out;
  }
  out.md5 = hex(digest, size);
  // The verify flag already implies that a key is present and the signature has full length, so
  // both pointers are good for the bytes libsodium reads.
  if (verify) out.signatureValid = crypto_sign_final_verify(&state, signature.data(), key->data()) == 0;
  return out;
}

std::optional<kq::plat::Bytes> KQUpdateSignature::sign(const std::string &path, std::string_view version,
                                                       std::string_view fileName, kq::plat::ByteView secretKey,
                                                       uint64_t maxBytes) {
  if (secretKey.size() != kSecretKeyBytes || !sodiumReady()) return std::nullopt;
  crypto_sign_state state;
  crypto_sign_init(&state);
  const std::string line = signedLine(version, fileName);
  crypto_sign_update(&state, reinterpret_cast<const uint8_t *>(line.data()), line.size());
  if (!readChunks(path, maxBytes, [&](const uint8_t *p, size_t n) { crypto_sign_update(&state, p, n); }))
    return std::nullopt;
  kq::plat::Bytes signature(kSignatureBytes);
  if (crypto_sign_final_create(&state, signature.data(), nullptr, secretKey.data()) != 0) return std::nullopt;
  return signature;
}

bool KQUpdateSignature::makeKeyPair(PublicKey *publicKey, kq::plat::Bytes *secretKey) {
  if (!publicKey || !secretKey || !sodiumReady()) return false;
  // libsodium writes through the bare pointer, so the buffer needs its full 64 bytes beforehand.
  secretKey->assign(kSecretKeyBytes, 0);
  return crypto_sign_keypair(publicKey->data(), secretKey->data()) == 0;
}
