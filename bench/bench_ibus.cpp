// One key's round trip through ibus-daemon: a client sends a key press to a
// private daemon running the staged kqinput and waits for the engine's
// answer and the preedit or commit it causes. "nihao " typed over and over,
// a few thousand presses; median and 99th percentile in microseconds.
//
// Runs itself inside dbus-run-session with fresh folders of its own, so the
// user's IBus and data are never touched. Against an older commit: build
// that commit's release tree and run its bench_ibus (the staged prefix is
// compiled in). Options: --keys N (default 3000).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "IBusTestKit.h"
#include "KQBenchSession.h"
#include "platform/core/Files.h"

using namespace kqtest;
using Clock = std::chrono::steady_clock;

namespace {

int inner(int keys) {
  KQBenchFolders folders("ibus");
  if (!folders.ok()) return 2;
  setenv("KQTEST_ROOT", folders.root().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int rc = 1;
  {
    IBusDaemon daemon(std::string(KQ_STAGED_PREFIX) + "/share/ibus/component");
    if (!daemon.start()) {
      std::fprintf(stderr, "bench_ibus: no ibus-daemon\n");
    } else {
      IBusTestBus bus;
      IBusTestContext ctx(bus, "gtk3-im:bench");
      ctx.focusIn();
      if (!ctx.setEngine("kqpinyin") || !ctx.waitFor("properties", std::chrono::seconds(30))) {
        std::fprintf(stderr, "bench_ibus: the engine did not start\n");
      } else {
        const std::string text = "nihao ";
        for (int i = 0; i < 20; ++i) ctx.type(text);  // warm-up
        ctx.take();
        std::vector<double> us;
        uint64_t hash = 1469598103934665603ull;
        for (int i = 0; i < keys; ++i) {
          UsIBusKey k;
          usIBusKey(text[size_t(i) % text.size()], &k);
          const auto t0 = Clock::now();
          const bool handled = ctx.key(k.keyval, k.keycode, 0);
          us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
          ctx.key(k.keyval, k.keycode, 1u << 30);
          hash = (hash ^ (handled ? 1 : 2)) * 1099511628211ull;
        }
        for (const IBusSignal &s : ctx.take()) {
          for (char c : s.text) hash = (hash ^ (unsigned char)c) * 1099511628211ull;
        }
        std::sort(us.begin(), us.end());
        auto at = [&](double p) { return us[std::min(us.size() - 1, size_t(p * double(us.size())))]; };
        std::printf("IBus round trip per key press (client -> ibus-daemon -> kqinput -> back), %zu presses\n",
                    us.size());
        std::printf("  p50 %.1f us  p95 %.1f us  p99 %.1f us\n", at(0.5), at(0.95), at(0.99));
        std::printf("case\tunits\tp50_us\tp95_us\tp99_us\tout\n");
        std::printf("TSV\t1.IBusKeyRoundTrip\t%zu\t%.2f\t%.2f\t%.2f\t%llu\n", us.size(), at(0.5), at(0.95),
                    at(0.99), (unsigned long long)(hash % 1000000007ull));
        rc = 0;
      }
    }
  }
  return rc;
}

}  // namespace

int main(int argc, char **argv) {
  int keys = 3000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--keys") == 0) keys = std::max(1, std::atoi(argv[i + 1]));
  }
  KQBenchEnterPrivateSession(argc, argv, "KQBENCH_IBUS_INNER", KQ_PRIVATE_BUS_CONFIG);
  return inner(keys);
}
