// One online-pane test's world: a download host over a folder of its own
// (the list and packages go under its ciku/), a fresh data root, and a
// runtime whose DownloadHost is that host, with the real HTTP client.
#pragma once

#include <memory>
#include <string>

#include "FakeHosts.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/testing/TestSupport.h"

struct KQCateOnlineRig {
  explicit KQCateOnlineRig(bool withHost = true, int64_t maxResponseBytes = 4ll << 20)
      : site(kqtest::freshFolder("site")), host(site), data(kqtest::freshFolder("data")) {
    kq::plat::makeDirs(site + "/ciku");
    host.start();
    kq::plat::Settings s;
    if (withHost) s.downloadHost = host.url();
    s.maxResponseBytes = maxResponseBytes;
    runtime = std::make_unique<kq::plat::ScopedRuntime>(kq::plat::Runtime::Parts{
        .paths = kq::plat::Paths::underRoot(data), .settings = s, .http = std::make_shared<kq::plat::CurlHttp>()});
  }

  // A file the host serves at /ciku/<name>.
  void serve(const std::string &name, std::string_view content) {
    kq::plat::writeAtomic(site + "/ciku/" + name, content);
  }
  std::string cate() const { return kq::plat::rt().paths.dict() + "/Cate"; }

  std::string site;
  kqtest::DownloadHost host;
  std::string data;
  std::unique_ptr<kq::plat::ScopedRuntime> runtime;
};
