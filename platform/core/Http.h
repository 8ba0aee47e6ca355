// HTTP for the update check, the dictionary downloads, the usage report and
// the cloud. Calls block the calling worker; nothing runs on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Bytes.h"

namespace kq::plat {

enum class Body { OctetStream, LengthOnly };

class Http {
 public:
  struct Delegate {
    virtual ~Delegate() = default;
    virtual void response(int64_t expected /* -1 unknown */) = 0;
    virtual void data(size_t bytes) = 0;
    virtual void finished() = 0;
    virtual void failed() = 0;
  };
  virtual ~Http() = default;
  // GET or POST; the body is ignored for GET. The status is returned for
  // tests only: callers judge the answer by its content.
  virtual std::optional<Bytes> request(const std::string &url, const std::string &method, const Bytes *body,
                                       Body kind, long *status = nullptr) = 0;
  // Into a temporary file beside dest, renamed over it on success; false
  // with no callback when it cannot start.
  virtual bool download(const std::string &url, const std::string &dest, Delegate &delegate) = 0;
};

}  // namespace kq::plat
