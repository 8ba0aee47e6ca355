// What the benchmarks print per case: p50/p95/p99 of one unit in
// microseconds, a hash of what was computed (so that a faster build that
// computes differently shows), and one TSV line per case, printed after the
// framework's table by KQPrintBenchLines.
#ifndef KQBENCHREPORT_H
#define KQBENCHREPORT_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using KQBenchClock = std::chrono::steady_clock;

inline std::map<std::string, std::string> &KQBenchLines() {
  static std::map<std::string, std::string> lines;
  return lines;
}

struct KQPercentiles {
  std::vector<double> us;
  void add(KQBenchClock::duration d) { us.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  void report(benchmark::State &state, uint64_t hash, const char *name) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    auto at = [&](double p) { return us[std::min(us.size() - 1, (size_t)(p * (double)us.size()))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p95_us"] = at(0.95);
    state.counters["p99_us"] = at(0.99);
    state.counters["out"] = (double)(hash % 1000000007ull);
    char line[256];
    snprintf(line, sizeof line, "TSV\t%s\t%zu\t%.2f\t%.2f\t%.2f\t%llu", name, us.size(), at(0.50), at(0.95),
             at(0.99), (unsigned long long)(hash % 1000000007ull));
    // The framework runs a case several times; the last run's line counts.
    KQBenchLines()[name] = line;
  }
};

// The mean time of one unit, n units over all of a case's iterations.
inline benchmark::Counter KQPerUnit(double n) {
  return benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr uint64_t kKQHashSeed = 1469598103934665603ull;

inline uint64_t KQBenchMix(uint64_t h, const std::u16string &s) {
  for (char16_t c : s) h = (h ^ c) * 1099511628211ull;
  return (h ^ 0xFF) * 1099511628211ull;
}

inline void KQPrintBenchLines() {
  printf("case\tunits\tp50_us\tp95_us\tp99_us\tout\n");
  for (const auto &l : KQBenchLines()) printf("%s\n", l.second.c_str());
}

// main() of a benchmark that reports through KQPercentiles.
inline int KQBenchMain(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KQPrintBenchLines();
  return 0;
}

#endif
