/*
 * Answers requests through handlers that the LocalHost base runs: one serves files from a folder,
 * the other accepts report requests with an empty page. A download passes a method check, a path
 * check and a size-limited read in that order, and the first to fail decides the answer. Reports
 * are not kept separately but picked out of the base's request log when asked for.
 */
#include "FakeHosts.h"

#include "platform/core/Files.h"

namespace kqtest {

namespace {

constexpr size_t kMaxServedFile = 512u << 20;

// Walks the segments between slashes, so "/a/b.zip" is checked as "a" and "b.zip", while "/a//b"
// and "/a/" fail on an empty segment.
bool servable(const std::string &path) {
  if (path.size() < 2 || path[0] != '/') return false;
  size_t start = 1;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find_first_of("%\\") != std::string::npos)
      return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

DownloadHost::DownloadHost(std::string folder, Options options) : LocalHost(std::move(options)) {
  route("*", [folder = std::move(folder)](const HostRequest &r) {
    if (r.method != "GET") return HostAnswer{405, {}, "GET only\n"};
    if (!servable(r.path)) return HostAnswer{404, {}, "no such file\n"};
    auto bytes = kq::plat::readFile(folder + r.path, kMaxServedFile);
    if (!bytes) return HostAnswer{404, {}, "no such file\n"};
    return HostAnswer{200, {{"Content-Type", "application/octet-stream"}}, std::string(bytes->begin(), bytes->end())};
  });
}

StatsHost::StatsHost(Options options) : LocalHost(std::move(options)) {
  route(kPath, [](const HostRequest &r) {
    if (r.method != "GET") return HostAnswer{405, {}, "GET only\n"};
    return HostAnswer{200, {}, ""};
  });
}

void StatsHost::setBlackHole(bool on) {
  HostFault f;
  f.blackHole = on;
  fault(kPath, f);
}

std::vector<Pairs> StatsHost::reports() const {
  std::vector<Pairs> out;
  for (const HostRequest &r : log())
    if (r.path == kPath) out.push_back(r.params);
  return out;
}

}  // namespace kqtest
