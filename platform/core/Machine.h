// Facts about the machine for the usage report and the cloud query, and the
// digests and random numbers the programs use.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Bytes.h"

namespace kq::plat {

struct OsVersion {
  long major = 0, minor = 0, patch = 0;
};

class Machine {
 public:
  virtual ~Machine() = default;
  // An id for this system only (never the hardware serial or the raw
  // machine id); none when the machine has no id.
  virtual std::optional<std::string> serial() = 0;
  virtual OsVersion os() = 0;
};

// serial(): HMAC-SHA256 keyed with the machine id file's contents over the
// vendor prefix, in 32 hex digits. os(): the kernel release's first three
// numbers.
class HostMachine : public Machine {
 public:
  explicit HostMachine(std::string machineIdFile = "/etc/machine-id", std::string release = {});
  std::optional<std::string> serial() override;
  OsVersion os() override;

 private:
  std::string idFile_;
  std::string release_;  // uname's release unless given
};

// The leading decimal numbers of a release text, "6.1.0-18-amd64" → 6, 1, 0.
OsVersion parseRelease(std::string_view release);

std::string md5Hex(ByteView data);  // lower-case hex
std::optional<std::string> md5FileHex(const std::string &path, size_t maxBytes = size_t(1) << 32);
uint32_t random32();  // getrandom

}  // namespace kq::plat
