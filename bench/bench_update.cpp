// The check of a downloaded update package, as the about program runs it
// after the download, before it offers a recorded package again and before
// the hand-off to the installer: one pass over the file for its MD5 and its
// streamed Ed25519ph signature (KQUpdateSignature::check).
//   1 Verify/64MiB      MD5 and signature of a 64 MiB package
//   2 DigestOnly/64MiB  the same pass without a key: MD5 alone
// The package (fixed pseudo-random contents) and a key pair made for the
// run are written once into a folder of the run's own; the first pass
// warms the page cache and is not counted. Medians over the repetitions
// (default 7; the first argument sets it), in ms and MB/s. "out" is the
// digest, so that a build that reads the file differently shows.
//
// Run: make bench, or build/release/bench/bench_update [repetitions].
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/KQUpdateSignature.h"
#include "platform/core/Files.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kPackageBytes = size_t(64) << 20;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  char tmpl[] = "/tmp/kqbench-update-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string folder = tmpl;
  const std::string path = folder + "/kqinput_1.2.0_amd64.deb";

  kq::plat::Bytes package(kPackageBytes);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (uint8_t &b : package) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<uint8_t>(x);
  }
  KQUpdateSignature::PublicKey key{};
  kq::plat::Bytes secret;
  std::optional<kq::plat::Bytes> signature;
  if (kq::plat::writeAtomic(path, package) && KQUpdateSignature::makeKeyPair(&key, &secret))
    signature = KQUpdateSignature::sign(path, "1.2.0", "kqinput_1.2.0_amd64.deb", secret, kPackageBytes);
  package = {};
  if (!signature) {
    std::fprintf(stderr, "bench_update: could not write and sign the package in %s\n", folder.c_str());
    kq::plat::removeTree(folder);
    return 1;
  }

  struct Case {
    const char *name;
    bool withKey;
  } cases[] = {{"1.Verify/64MiB", true}, {"2.DigestOnly/64MiB", false}};
  std::printf("case\tmedian_ms\tMB_per_s\treps\tvalid\tout\n");
  int status = 0;
  for (const Case &c : cases) {
    const std::optional<KQUpdateSignature::PublicKey> k = c.withKey ? std::optional(key) : std::nullopt;
    auto once = [&] {
      return KQUpdateSignature::check(path, "1.2.0", "kqinput_1.2.0_amd64.deb", *signature, k, kPackageBytes);
    };
    KQUpdateSignature::Check last = once();  // warms the page cache
    std::vector<double> ms;
    for (int r = 0; r < reps; ++r) {
      const auto t0 = Clock::now();
      last = once();
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double m = median(ms);
    const double mbps = static_cast<double>(kPackageBytes) / (1024.0 * 1024.0) / (m / 1000.0);
    std::printf("%s\t%.1f\t%.0f\t%d\t%d\t%s\n", c.name, m, mbps, reps, last.signatureValid, last.md5.c_str());
    if (!last.read || last.signatureValid != c.withKey) status = 1;
  }
  kq::plat::removeTree(folder);
  return status;
}
