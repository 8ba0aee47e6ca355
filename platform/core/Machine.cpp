/*
 * Derives a stable machine id and the kernel version, and supplies MD5 digests and random numbers.
 * HostMachine fixes its release text at construction but reads the id file again at each serial()
 * call. Both the id and the digests are written out through hex().
 */
#include "platform/core/Machine.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Files.h"
#include "platform/core/ids.h"

namespace kq::plat {

namespace {

std::string hex(const unsigned char *p, size_t n) {
  // The high nibble comes first, so the byte 0x2f becomes "2f".
  static const char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t k = 0; k < n; ++k) {
    out[2 * k] = digits[p[k] >> 4];
    out[2 * k + 1] = digits[p[k] & 15];
  }
  return out;
}

}  // namespace

HostMachine::HostMachine(std::string machineIdFile, std::string release)
    : idFile_(std::move(machineIdFile)), release_(std::move(release)) {
  // If uname fails the text stays empty, and os() then reports 0, 0, 0.
  if (release_.empty()) {
    struct utsname u;
    if (uname(&u) == 0) release_ = u.release;
  }
}

std::optional<std::string> HostMachine::serial() {
  auto id = readFile(idFile_, 4096);
  if (!id) return std::nullopt;
  // Trailing line ends and spaces are cut before keying, so the same id with or without a final
  // newline gives the same serial.
  std::string key(asText(*id));
  while (!key.empty() && (key.back() == '\n' || key.back() == ' ' || key.back() == '\r')) key.pop_back();
  if (key.empty()) return std::nullopt;
  // Keyed by the machine id so the result says nothing about it, and over our
  // own name so other programs' ids from the same file do not match ours.
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  std::string_view msg = ids::kVendorPrefix;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char *>(msg.data()),
            msg.size(), mac, &len) ||
      len < 16)
    return std::nullopt;
  // Half of the 32-byte SHA-256 result is kept: 16 bytes, 32 digits.
  return hex(mac, 16);
}

OsVersion HostMachine::os() { return parseRelease(release_); }

OsVersion parseRelease(std::string_view s) {
  long parts[3] = {0, 0, 0};
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    // A part without a digit ends the scan and leaves the rest at 0, so "6.x" gives 6, 0, 0.
    if (i >= s.size() || s[i] < '0' || s[i] > '9') break;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Further digits are consumed but dropped once v has nine, which caps it at 999999999 and
      // keeps it within a 32-bit long.
      if (v < 100000000) v = v * 10 + (s[i] - '0');
      ++i;
    }
    parts[k] = v;
    if (i >= s.size() || s[i] != '.') break;
    ++i;
  }
  return {parts[0], parts[1], parts[2]};
}

std::string md5Hex(ByteView data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
  return hex(md, len);
}

std::optional<std::string> md5FileHex(const std::string &path, size_t maxBytes) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat below then
  // refuses what is not a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
  unsigned char buf[65536];
  size_t total = 0;
  while (ok) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    total += static_cast<size_t>(r);
    // The limit is applied to bytes actually read, so a file that grows during the loop is stopped
    // too. A file of exactly maxBytes passes.
    ok = total <= maxBytes && EVP_DigestUpdate(ctx, buf, static_cast<size_t>(r)) == 1;
  }
  ::close(fd);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, md, &len) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return hex(md, len);
}

uint32_t random32() {
  uint32_t v = 0;
  auto *p = reinterpret_cast<uint8_t *>(&v);
  size_t have = 0;
  while (have < sizeof v) {
    ssize_t r = getrandom(p + have, sizeof v - have, 0);
    // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop
    // continues from what it has.
    if (r > 0) have += static_cast<size_t>(r);
    else if (errno != EINTR) break;  // never on Linux 3.17+
  }
  return v;
}

}  // namespace kq::plat
