// "u" mode and assist codes through the engine's operation table, over the
// built-in dictionaries and the character information file and default
// assist table the build stages (share/kqinput beside the program's folder):
//   1 USearch/uhs     the last key of "uhs" typed and the first page (5)
//                     prepared and read: strokes h s, many matches
//   2 USearch/umumu   the same for "umumu": components mu mu
//   3 USearch/few     "uzzzzzzz", which spells hardly a character: the search
//                     walks every single character of the core
//   4 Assist/10       after "zhong" and assist entry, the key s added and a
//                     page of 10 candidates prepared and read
// Each case reports p50/p95/p99 of its unit in microseconds and "out", a
// hash of the texts one run reads, so that a faster build that lists
// differently shows; a TSV line per case (last run) and the peak RSS follow the table.
//
// Run: make bench, or build/release/bench/bench_umode. Against an older
// commit: build its release tree in a second worktree and run its
// bench_umode.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KQBenchReport.h"
#include "KQDictFiles.h"
#include "KQEngineSession.h"
#include "KQUserDictFile.h"

namespace {

using Clock = KQBenchClock;
using Percentiles = KQPercentiles;

// One engine over a new user dictionary and the staged files.
struct Engine {
  std::vector<u8> user = std::vector<u8>(KQUserDictFile::kNewSize, 0);
  KQDictFiles files{std::string(), KQDictFiles::resourceFolder()};
  KQEngineSession session;
  bool ready = false;
  Engine() {
    files.load();
    ready =
        session.open(KQConvertSettings(), &user, files.creationBlocks()) == KQEngineSession::Open::Ready &&
        !files.source(KQDictFiles::kHanInfoDictName).empty();
    files.attach(&session);
  }
};

Engine &Shared() {
  static Engine e;
  return e;
}

bool Usable(benchmark::State &state) {
  if (Shared().ready) return true;
  state.SkipWithError("no Pinyin method or no staged character information file; nothing measured");
  return false;
}

// Reads n candidates and mixes their texts into the hash.
u64 ReadPage(KQEngineSession &s, u16 n, u64 hash) {
  u16 got = s.prepare(n);
  for (u16 i = 0; i < got; i++) hash = KQBenchMix(hash, s.phrase(i));
  return hash;
}

void USearch(benchmark::State &state, const char *keys, const char *name) {
  if (!Usable(state)) return;
  KQEngineSession &s = Shared().session;
  const std::string k = keys;
  Percentiles p;
  u64 hash = kKQHashSeed;
  for (auto _ : state) {
    state.PauseTiming();
    s.reset();
    for (size_t i = 0; i + 1 < k.size(); i++) s.addKey((u16)k[i]);
    state.ResumeTiming();
    const Clock::time_point t0 = Clock::now();
    s.addKey((u16)k.back());
    hash = ReadPage(s, 5, kKQHashSeed);
    p.add(Clock::now() - t0);
  }
  p.report(state, hash, name);
}

void Assist(benchmark::State &state) {
  if (!Usable(state)) return;
  KQEngineSession &s = Shared().session;
  Percentiles p;
  u64 hash = kKQHashSeed;
  for (auto _ : state) {
    state.PauseTiming();
    s.reset();
    for (char c : std::string("zhong")) s.addKey((u16)c);
    s.prepare(5);
    s.enterAssist();
    state.ResumeTiming();
    const Clock::time_point t0 = Clock::now();
    s.assistKey('s');
    hash = ReadPage(s, 10, kKQHashSeed);
    p.add(Clock::now() - t0);
    state.PauseTiming();
    s.leaveAssist();
    state.ResumeTiming();
  }
  p.report(state, hash, "4.Assist/10");
}

}  // namespace

BENCHMARK_CAPTURE(USearch, uhs, "uhs", "1.USearch/uhs")->Name("1.USearch/uhs")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(USearch, umumu, "umumu", "2.USearch/umumu")
    ->Name("2.USearch/umumu")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(USearch, few, "uzzzzzzz", "3.USearch/few")
    ->Name("3.USearch/few")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Assist)->Name("4.Assist/10")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KQPrintBenchLines();
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) == 0) printf("peak RSS %ld KiB\n", ru.ru_maxrss);
  return 0;
}
