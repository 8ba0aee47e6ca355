// Per-key cost of the stroke encoding's search over the shipped tables:
// every case types its keys one by one, and each key runs BHEncode_Search
// over the whole key string so far (as the stroke kernel does), which
// splits, analyses and marks up to four segments from scratch:
//   1 Search/one       "25112141" (国), one segment: one range walk
//   2 Search/two       "2512'25112141" (中国), two segments
//   3 Search/four      "2512'25112141'34'1" (中国人一), four segments
//   4 Search/wildcard  "6251", a segment with a wildcard from the first
//                      key: every sequence is scanned
// Each case reports p50/p95/p99 of one key in microseconds and "out", a
// hash of the marks of the final search, so that a faster build that marks
// differently shows; a TSV line per case follows the table.
//
// Run: make bench, or build/release/bench/bench_stroke. Against an older
// commit: build its release tree in a second worktree and run its
// bench_stroke.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BHEncode.h"
#include "KQBenchReport.h"

namespace {

void TypeKeys(benchmark::State &state, const char *keys, const char *name) {
  auto st = std::make_unique<_BH_ENCODE_STATE>();
  if (BHEncode_Initialize(st.get()) != 1) {
    state.SkipWithError("no stroke tables");
    return;
  }
  const std::vector<u16> k(keys, keys + strlen(keys));
  KQPercentiles p;
  u64 units = 0;
  for (auto _ : state) {
    for (u16 n = 1; n <= k.size(); n++) {
      auto t0 = KQBenchClock::now();
      BHEncode_Search(st.get(), k.data(), n, 0, 0, nullptr, 0);
      p.add(KQBenchClock::now() - t0);
      units++;
    }
  }
  u64 h = kKQHashSeed;
  for (u16 i = 0; i < st->pData->nHanTotal; i++) h = (h ^ st->aHanMark[i]) * 1099511628211ull;
  state.counters["per_key"] = KQPerUnit((double)units);
  p.report(state, h, name);
}

void BM_1_One(benchmark::State &s) { TypeKeys(s, "25112141", "Search/one"); }
void BM_2_Two(benchmark::State &s) { TypeKeys(s, "2512'25112141", "Search/two"); }
void BM_3_Four(benchmark::State &s) { TypeKeys(s, "2512'25112141'34'1", "Search/four"); }
void BM_4_Wildcard(benchmark::State &s) { TypeKeys(s, "6251", "Search/wildcard"); }

}  // namespace

BENCHMARK(BM_1_One)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_2_Two)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_3_Four)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_4_Wildcard)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return KQBenchMain(argc, argv); }
