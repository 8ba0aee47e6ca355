// The English dictionaries' hot paths:
//   1 UserSearch/typed   EnDict_User_SearchItem (at most 32 results) over a
//                        full bucket of 512 learned words, once per key as
//                        the candidate merge runs it: every prefix of 16
//                        typed words, half of them stored words with one
//                        letter wrong, half unknown
//   2 UserSearch/miss    the same over words that share no prefix with the
//                        bucket's, so every word pays the subsequence table
// Each case reports p50/p95/p99 of one search in microseconds and "out", a
// hash of the results, so that a faster build that finds differently shows;
// a TSV line per case (last run) and the peak RSS follow the table. The
// words come from a fixed-seed generator.
//
// Run: make bench, or build/release/bench/bench_english. Against an older
// commit: build its release tree in a second worktree and run its
// bench_english.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EnDict.h"
#include "KQBenchReport.h"

namespace {

using Clock = KQBenchClock;

struct Rng {
  u64 s = 47;
  u32 next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return (u32)(s >> 33);
  }
};

std::string Word(Rng &r, char first) {
  std::string w(1, first);
  const u32 n = 2 + r.next() % 12;
  for (u32 i = 0; i < n; i++) w += (char)('a' + r.next() % 26);
  return w;
}

// A user block whose bucket h holds 512 words.
struct FullBucket {
  std::vector<u64> words = std::vector<u64>(EN_USER_SIZE / 8 + 1, 0);
  _EN_USER_DICT dict{};
  std::vector<std::string> stored;
  FullBucket() {
    _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()), EN_USER_SIZE};
    EnDict_User_BuildDict(&b);
    EnDict_InitializeUser(&dict, &b);
    Rng r;
    while (dict.pCounters[7].nCount < EN_USER_WORDS) {
      std::string w = Word(r, 'h');
      if (EnDict_User_InsertPhrase(&dict, reinterpret_cast<const u8 *>(w.data()), (u32)w.size()) !=
          EN_DICT_NONE)
        stored.push_back(w);
    }
  }
};

FullBucket &Shared() {
  static FullBucket f;
  return f;
}

std::vector<std::string> Typed(bool miss) {
  std::vector<std::string> out;
  Rng r;
  r.s = miss ? 11 : 5;
  for (int i = 0; i < 16; i++) {
    if (!miss && i % 2 == 0) {
      std::string w = Shared().stored[r.next() % Shared().stored.size()];
      w[1 + r.next() % (w.size() - 1)] = (char)('a' + r.next() % 26);
      out.push_back(w);
    } else {
      // 'h' then letters the generator's words rarely start with.
      std::string w = miss ? "hzq" : "h";
      w += Word(r, 'x').substr(1);
      out.push_back(w.substr(0, 16));
    }
  }
  return out;
}

void UserSearch(benchmark::State &state, bool miss, const char *name) {
  FullBucket &f = Shared();
  const std::vector<std::string> typed = Typed(miss);
  KQPercentiles p;
  u64 hash = kKQHashSeed;
  _EN_USER_RESULT results[32];
  for (auto _ : state) {
    hash = kKQHashSeed;
    for (const std::string &w : typed) {
      for (size_t n = 1; n <= w.size(); n++) {
        const Clock::time_point t0 = Clock::now();
        const u32 k =
            EnDict_User_SearchItem(&f.dict, results, 32, reinterpret_cast<const u8 *>(w.data()), (u8)n);
        p.add(Clock::now() - t0);
        for (u32 i = 0; i < k; i++)
          hash = (hash ^ results[i].nId ^ (u64)results[i].nDistance << 20) * 1099511628211ull;
        benchmark::DoNotOptimize(hash);
      }
    }
  }
  p.report(state, hash, name);
}

}  // namespace

BENCHMARK_CAPTURE(UserSearch, typed, false, "1.UserSearch/typed")
    ->Name("1.UserSearch/typed")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(UserSearch, miss, true, "2.UserSearch/miss")
    ->Name("2.UserSearch/miss")
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  const int rc = KQBenchMain(argc, argv);
  struct rusage ru;
  if (rc == 0 && getrusage(RUSAGE_SELF, &ru) == 0) printf("peak RSS %ld KiB\n", ru.ru_maxrss);
  return rc;
}
