// Per-key cost of the stroke encoding's search over the shipped tables:
// every case types its keys one by one, and each key runs BHEncode_Search
// over the whole key string so far (as the stroke kernel does), which
// splits, analyses and marks up to four segments from scratch:
//   1 Search/one       "25112141" (国), one segment: one range walk
//   2 Search/two       "2512'25112141" (中国), two segments
//   3 Search/four      "2512'25112141'34'1" (中国人一), four segments
//   4 Search/wildcard  "6251", a segment with a wildcard from the first
//                      key: every sequence is scanned
// and what a commit costs the stroke dictionaries, on a 1 MiB user
// dictionary (306 units: 30,600 phrases, 30,600 group entries) seeded from
// the system dictionary the build writes and filled by learning its
// phrases until eviction begins:
//   5 Learn/full       BHDict_Insert of a new phrase under its group, as
//                      the kernel learns a completed input: an eviction
//                      every time
//   6 Cache/commit     BHDict_ProcessInputCache of committed texts (the
//                      system dictionary's, one to four characters), a
//                      sentence end after every eighth
// and the candidate list over both dictionaries (the user's as cases 5 and
// 6 left it), as the stroke kernel makes it on every key: the search and
// BHCandPri_Generate for each key string typed so far
//   7 Cands/one        "25112141" (国)
//   8 Cands/two        "2512'25112141" (中国)
//   9 Cands/four       "2512'25112141'34'1" (中国人一)
//  10 Cands/wildcard   "6251"
//  11 Cands/page       BHCandPri_Prepare of the next 8 phrases of
//                      "25112141", the list made again when paging runs dry
// Each case reports p50/p95/p99 of one key (one call) in microseconds and
// "out", a hash of the marks of the final search (of the user block, of the
// candidate lists), so that a faster build that computes differently shows;
// a TSV line per case follows the table.
//
// Run: make bench, or build/release/bench/bench_stroke. Against an older
// commit: build its release tree in a second worktree and run its
// bench_stroke.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BHCandPri.h"
#include "BHDict.h"
#include "BHEncode.h"
#include "BHEncodeInt.h"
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

// ---- The dictionaries ----

struct Dicts {
  std::vector<u64> system, user;
  _BH_DICT sys{}, usr{};
  std::vector<u32> next; /* system phrases of two to four characters not yet learned */
  size_t at = 0;
  bool ok = false;

  Dicts() {
    std::ifstream f(KQ_STROKE_DICT_FILE, std::ios::binary | std::ios::ate);
    if (!f) return;
    const u32 size = (u32)f.tellg();
    system.resize(size / 8 + 1);
    f.seekg(0);
    f.read(reinterpret_cast<char *>(system.data()), size);
    _KQ_BLOCK s = {reinterpret_cast<u8 *>(system.data()), size};
    if (!BHDict_Initialize(&sys, &s)) return;
    const u32 userSize = 1u << 20;
    user.assign(userSize / 8, 0);
    _KQ_BLOCK u = {reinterpret_cast<u8 *>(user.data()), userSize};
    _BH_DICT_BUILD_INFO info{};
    info.aInfo[1] = 30 * BHDict_GetUserUnits(userSize);
    if (!BHDict_UserBuild(&u, &info, &s) || !BHDict_Initialize(&usr, &u)) return;
    for (u32 L = 2; L <= 4 && L <= sys.pHeader->nClassCount; L++)
      for (u32 slot = 0; slot < sys.pClass[L - 1].nUsed; slot++) next.push_back(L << 24 | slot);
    // Learn until the first eviction.
    while (at < next.size() && usr.pHeader->nEntryUsed < usr.pHeader->nEntryLimit &&
           usr.pClass[1].nUsed < usr.pClass[1].nCapacity)
      Learn();
    ok = true;
  }
  u16 GroupOf(const u16 *ids, u32 L) {
    u16 g = 0;
    _BHEncode_GetBihuaIdListOf(BHEncode_GetEncodeData(), ids, (u16)L, &g, 1);
    return g;
  }
  u32 Learn() {
    const u32 id = next[at++ % next.size()];
    const u16 *ids = BHDict_GetPhraseData(&sys, id);
    return BHDict_Insert(&usr, ids, (u8)(id >> 24), GroupOf(ids, id >> 24));
  }
  u64 Hash() const {
    u64 h = kKQHashSeed;
    for (u64 w : user) h = (h ^ w) * 1099511628211ull;
    return h;
  }
};

Dicts &TheDicts() {
  static Dicts d;
  return d;
}

// Times each call of one case: 200 a round, percentiles over all.
template <typename Call>
void TimeCalls(benchmark::State &state, const char *name, const char *unit, Call call) {
  Dicts &d = TheDicts();
  if (!d.ok) {
    state.SkipWithError("no stroke system dictionary (build kq_stroke_dict)");
    return;
  }
  KQPercentiles p;
  u64 units = 0;
  for (auto _ : state) {
    for (int i = 0; i < 200; i++, units++) {
      auto t0 = KQBenchClock::now();
      benchmark::DoNotOptimize(call(d, units));
      p.add(KQBenchClock::now() - t0);
    }
  }
  state.counters[unit] = KQPerUnit((double)units);
  p.report(state, d.Hash(), name);
}

void BM_5_Learn(benchmark::State &state) {
  TimeCalls(state, "Learn/full", "per_learn", [](Dicts &d, u64) { return d.Learn(); });
}

void BM_6_Cache(benchmark::State &state) {
  static const u16 end = BH_DICT_SENTENCE_END;
  TimeCalls(state, "Cache/commit", "per_commit", [](Dicts &d, u64 k) {
    // Mostly single characters, as strokes are typed; now and then a phrase.
    const u32 L = k % 5 == 4 ? 2 + (u32)(k % 3) : 1;
    const u32 id = L << 24 | (u32)(k * 7919u % d.sys.pClass[L - 1].nUsed);
    if (k % 8 == 7) return BHDict_ProcessInputCache(&d.usr, &end, 1);
    return BHDict_ProcessInputCache(&d.usr, BHDict_GetPhraseData(&d.sys, id), (u8)L);
  });
}

// ---- The candidates ----

struct Cands {
  std::unique_ptr<_BH_ENCODE_STATE> enc = std::make_unique<_BH_ENCODE_STATE>();
  std::unique_ptr<_BH_CAND_STATE> cand = std::make_unique<_BH_CAND_STATE>();
  u64 h = kKQHashSeed;
  explicit Cands(Dicts &d) {
    BHEncode_Initialize(enc.get());
    BHCandPri_Initialize(cand.get(), enc.get(), nullptr, nullptr);
    cand->pSystem = &d.sys;
    cand->pUser = &d.usr;
  }
  u16 Generate(const std::vector<u16> &k, u16 n) {
    BHEncode_Search(enc.get(), k.data(), n, 0, 0, nullptr, 0);
    return BHCandPri_Generate(cand.get(), nullptr, 0);
  }
  void Hash() {
    h = kKQHashSeed;
    for (u16 i = 0; i < cand->stMain.nCount; i++)
      h = (h ^ cand->aMain[i].nPhraseId ^ (u64)cand->aMain[i].nKind << 32) * 1099511628211ull;
  }
};

void TypeCands(benchmark::State &state, const char *keys, const char *name) {
  Dicts &d = TheDicts();
  if (!d.ok) {
    state.SkipWithError("no stroke system dictionary (build kq_stroke_dict)");
    return;
  }
  Cands c(d);
  const std::vector<u16> k(keys, keys + strlen(keys));
  KQPercentiles p;
  u64 units = 0, items = 0;
  for (auto _ : state) {
    for (u16 n = 1; n <= k.size(); n++) {
      auto t0 = KQBenchClock::now();
      items += c.Generate(k, n);
      p.add(KQBenchClock::now() - t0);
      units++;
    }
    c.Hash();
  }
  state.counters["per_key"] = KQPerUnit((double)units);
  state.counters["items"] = (double)items / (double)units;
  p.report(state, c.h, name);
}

void BM_7_CandsOne(benchmark::State &s) { TypeCands(s, "25112141", "Cands/one"); }
void BM_8_CandsTwo(benchmark::State &s) { TypeCands(s, "2512'25112141", "Cands/two"); }
void BM_9_CandsFour(benchmark::State &s) { TypeCands(s, "2512'25112141'34'1", "Cands/four"); }
void BM_10_CandsWildcard(benchmark::State &s) { TypeCands(s, "6251", "Cands/wildcard"); }

void BM_11_CandsPage(benchmark::State &state) {
  Dicts &d = TheDicts();
  if (!d.ok) {
    state.SkipWithError("no stroke system dictionary (build kq_stroke_dict)");
    return;
  }
  Cands c(d);
  const char *keys = "25112141";
  const std::vector<u16> k(keys, keys + strlen(keys));
  c.Generate(k, (u16)k.size());
  KQPercentiles p;
  u64 units = 0;
  for (auto _ : state) {
    for (int i = 0; i < 50; i++, units++) {
      auto t0 = KQBenchClock::now();
      const u16 n = BHCandPri_Prepare(c.cand.get(), nullptr, 0, 8);
      p.add(KQBenchClock::now() - t0);
      if (!n) {
        c.Hash();
        c.Generate(k, (u16)k.size());
      }
    }
  }
  c.Hash();
  state.counters["per_page"] = KQPerUnit((double)units);
  p.report(state, c.h, "Cands/page");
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
BENCHMARK(BM_5_Learn)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_6_Cache)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_7_CandsOne)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_8_CandsTwo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_9_CandsFour)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_10_CandsWildcard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_11_CandsPage)->Unit(benchmark::kMicrosecond)->Iterations(20);

int main(int argc, char **argv) { return KQBenchMain(argc, argv); }
