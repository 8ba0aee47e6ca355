// The Pinyin method through the engine's operation table, as a front end
// drives it, over the built-in dictionaries and a new user dictionary:
//   1 TypeKey     a 20-key sentence typed key by key (time per key)
//   2 PageRead    the first five pages after a key, each prepared and read
//                 (texts, info bits, composition; time per page)
//   3 Commit      the best sentence of a test-set line selected until every
//                 key is fixed, with learning on (time per commit)
//   4 StartUp     a ready engine from nothing: size, memory, dictionaries
//                 attached (existing user image, or a new one built)
// Each case reports p50/p95/p99 of its unit in microseconds and "out", a
// hash of what the engine returned, so that a faster build that converts
// differently shows; a TSV line per case (last run) and the peak RSS follow
// the table.
//
// Run: make bench, or build/release/bench/bench_convert. Against an older
// commit: build its release tree in a second worktree and run its
// bench_convert. Engine size, resident memory and accuracy: bench_accuracy.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KQBenchReport.h"
#include "KQBenchTestSet.h"
#include "KQEngineSession.h"
#include "KQUserDictFile.h"

namespace {

using Clock = KQBenchClock;
using Percentiles = KQPercentiles;

const char kSentence[] = "wufashezhiqishidizhi";  // 无法设置起始地址, 20 keys

// One engine over a new user dictionary, shared by the cases.
struct Engine {
  std::vector<u8> user = std::vector<u8>(KQUserDictFile::kNewSize, 0);
  KQEngineSession session;
  bool ready = false;
  Engine() { ready = session.open(KQConvertSettings(), &user) == KQEngineSession::Open::Ready; }
};

Engine &Shared() {
  static Engine e;
  return e;
}

// The engine the commit case learned in; its user image is the "existing"
// one of the start-up case.
std::unique_ptr<Engine> &Learner() {
  static std::unique_ptr<Engine> e;
  return e;
}

bool Usable(benchmark::State &state) {
  if (Shared().ready) return true;
  state.SkipWithError("no Pinyin method in this engine; nothing measured");
  return false;
}

void TypeKey(benchmark::State &state) {
  if (!Usable(state)) return;
  KQEngineSession &s = Shared().session;
  Percentiles keys;
  u64 hash = 1469598103934665603ull;
  for (auto _ : state) {
    s.reset();
    for (const char *k = kSentence; *k; k++) {
      Clock::time_point t = Clock::now();
      s.addKey((u16)*k);
      keys.add(Clock::now() - t);
    }
    state.PauseTiming();
    s.prepare(1);
    hash = KQBenchMix(1469598103934665603ull, s.phrase(0));
    state.ResumeTiming();
  }
  state.counters["per_key"] = KQPerUnit((double)(state.iterations() * 20));
  keys.report(state, hash, "1.TypeKey");
}

void PageRead(benchmark::State &state) {
  if (!Usable(state)) return;
  KQEngineSession &s = Shared().session;
  Percentiles pages;
  u64 hash = 1469598103934665603ull;
  for (auto _ : state) {
    // A fresh list, as after a key.
    state.PauseTiming();
    s.reset();
    for (const char *k = kSentence; *k; k++) s.addKey((u16)*k);
    s.rewind();
    hash = 1469598103934665603ull;  // the last run's pages only
    state.ResumeTiming();
    for (u16 page = 0; page < 5; page++) {
      Clock::time_point start = Clock::now();
      const u16 got = s.prepareMore(5);
      for (u16 i = 0; i < got; i++) {
        const u16 index = (u16)(page * 5 + i);
        hash = KQBenchMix(hash, s.phrase(index));
        hash ^= s.info(index);
      }
      u8 caret = 0;
      s.composition((u16)(page * 5), &caret);
      pages.add(Clock::now() - start);
    }
  }
  state.counters["per_page"] = KQPerUnit((double)(state.iterations() * 5));
  pages.report(state, hash, "2.PageRead");
}

void Commit(benchmark::State &state) {
  if (!Usable(state)) return;
  const std::vector<KQTestPair> &pairs = KQTestSetOnce(KQ_TESTSET);
  if (pairs.empty()) {
    state.SkipWithError("no test set at " KQ_TESTSET);
    return;
  }
  // A new user dictionary per run, so that what the run commits (and its
  // hash) does not depend on how often the framework ran the case before.
  Learner().reset(new Engine());
  KQEngineSession &s = Learner()->session;
  Percentiles commits;
  u64 hash = 1469598103934665603ull;
  size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const KQTestPair &p = pairs[next++ % pairs.size()];
    s.reset();
    for (char k : p.keys) s.addKey((u16)k);
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    const std::u16string text = s.commitBest();
    // The first pass over the set only, so the hash does not depend on the
    // number of iterations.
    if (next <= pairs.size()) hash = KQBenchMix(hash, text);
    commits.add(Clock::now() - start);
  }
  state.counters["per_commit"] = KQPerUnit((double)state.iterations());
  commits.report(state, hash, "3.Commit");
}

void StartUp(benchmark::State &state) {
  if (!Usable(state)) return;
  const bool fresh = state.range(0) != 0;
  // An existing dictionary: one that has learned.
  const std::vector<u8> existing = Learner() ? Learner()->user : Shared().user;
  Percentiles starts;
  u64 hash = 1469598103934665603ull;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<u8> user = fresh ? std::vector<u8>(KQUserDictFile::kNewSize, 0) : existing;
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    {
      KQEngineSession s;
      const bool ok = s.open(KQConvertSettings(), &user) == KQEngineSession::Open::Ready;
      starts.add(Clock::now() - start);
      hash = (1469598103934665603ull ^ ok) * 1099511628211ull;
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  starts.report(state, hash, fresh ? "4.StartUp/new-user" : "4.StartUp/user-image");
}

}  // namespace

BENCHMARK(TypeKey)->Name("1.TypeKey/20keys")->Unit(benchmark::kMicrosecond);
BENCHMARK(PageRead)->Name("2.PageRead/5pages")->Unit(benchmark::kMicrosecond);
BENCHMARK(Commit)->Name("3.Commit/learn")->Unit(benchmark::kMicrosecond);
BENCHMARK(StartUp)->Name("4.StartUp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KQPrintBenchLines();
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) == 0) printf("peak RSS %ld KiB\n", ru.ru_maxrss);
  if (Shared().ready) printf("engine instance %u bytes\n", Shared().session.instanceSize());
  return 0;
}
