// Http over libcurl, the one the programs install. What it enforces, for
// every URL and every redirect alike (redirects are followed here, at most
// five, so each hop is checked before it connects):
//   - only http and https; plain http only to loopback while the settings
//     require https;
//   - TLS peers verified (certificate and host name);
//   - loopback never goes through a proxy;
//   - a request gets 10 s in all; a download 60 s to connect and fails when
//     it moves less than 1 byte/s over 60 s;
//   - answers above MaxResponseBytes and downloads above MaxDownloadBytes
//     are refused;
//   - once MainThread::shutdown has run, a transfer ends within 100 ms and
//     nothing new starts.
// Settings are read from the installed runtime at each call.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Http.h"

namespace kq::plat {

class CurlHttp : public Http {
 public:
  struct Limits {
    int requestMs = 10000;  // a whole request, its redirects included
    int connectMs = 60000;  // a download's connection set-up
    int idleSecs = 60;      // a download slower than 1 byte/s this long fails
    std::string caFile{};   // tests: trust this PEM file instead of the system's
  };

  CurlHttp();
  explicit CurlHttp(Limits limits);

  std::optional<Bytes> request(const std::string &url, const std::string &method, const Bytes *body, Body kind,
                               long *status = nullptr) override;
  // Runs on the calling thread and calls the delegate there; returns after
  // finished or failed. Only a 2xx answer finishes: an error page never
  // replaces dest.
  bool download(const std::string &url, const std::string &dest, Delegate &delegate) override;

 private:
  Limits limits_;
};

// "localhost", 127.0.0.0/8 in dotted decimal, and ::1 (bracketed or not).
bool isLoopbackHost(std::string_view host);

}  // namespace kq::plat
