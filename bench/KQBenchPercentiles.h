// Per-case timings of the engine-table benchmarks: the single units of a
// case, reported as p50/p95/p99 in microseconds with a hash of the output,
// and one TSV line per case that main prints after the table (the
// framework runs a case several times; the last run's line counts).
#ifndef KQBENCHPERCENTILES_H
#define KQBENCHPERCENTILES_H

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KQTypes.h"

using KQBenchClock = std::chrono::steady_clock;

inline std::map<std::string, std::string> &KQBenchLines() {
  static std::map<std::string, std::string> lines;
  return lines;
}

struct Percentiles {
  std::vector<double> us;
  void add(KQBenchClock::duration d) { us.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  void report(benchmark::State &state, u64 hash, const char *name) {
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
    KQBenchLines()[name] = line;
  }
};

// After the table: the TSV lines of every case and the peak resident size.
inline void KQBenchPrintLines() {
  printf("case\tunits\tp50_us\tp95_us\tp99_us\tout\n");
  for (const auto &l : KQBenchLines()) printf("%s\n", l.second.c_str());
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) == 0) printf("peak RSS %ld KiB\n", ru.ru_maxrss);
}

#endif
