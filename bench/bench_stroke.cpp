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
// and the stroke method through the engine session the programs run (method
// list {2}, the system dictionary and a 1 MiB user block without seeds, so
// that what one case learns does not change the next's starting point much):
//  12 Engine/key       addKey of each key of 中华人民 typed as its
//                      standard sequences, "'" between characters
//  13 Engine/select    select of the first single character of
//                      each segment of the same keys, in turn
//  14 Engine/component pickComponent of the first component of "25", undone
//                      by Backspace between picks (untimed)
//  15 Accuracy/3000    the 3,000 most frequent characters typed key by key
//                      as their standard sequences (stroke_ranks.tsv):
//                      the rank of each among the single characters of its
//                      list; counters: share at rank 1, within five,
//                      median and worst rank
// Each case reports p50/p95/p99 of one key (one call) in microseconds and
// "out", a hash of the marks of the final search (of the user block, of the
// candidate lists), so that a faster build that computes differently shows;
// a TSV line per case follows the table.
//
// Run: make bench, or build/release/bench/bench_stroke. Against an older
// commit: build its release tree in a second worktree and run its
// bench_stroke.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BHCandPri.h"
#include "BHDict.h"
#include "BHEncode.h"
#include "BHEncodeInt.h"
#include "KQDictId.h"
#include "KQEngine.h"
#include "KQEngineSession.h"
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
  u32 systemSize = 0;
  _BH_DICT sys{}, usr{};
  std::vector<u32> next; /* system phrases of two to four characters not yet learned */
  size_t at = 0;
  bool ok = false;

  Dicts() {
    std::ifstream f(KQ_STROKE_DICT_FILE, std::ios::binary | std::ios::ate);
    if (!f) return;
    const u32 size = (u32)f.tellg();
    systemSize = size;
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

// ---- The method through the engine table ----

// The stroke method as the programs run it: an engine session over the
// system dictionary and a fresh user block.
struct StrokeEngine {
  std::vector<u8> user;
  KQEngineSession s;
  bool ready = false;
  explicit StrokeEngine(Dicts &d) : user(1u << 20, 0) {
    _KQ_BLOCK ub = {user.data(), (u32)user.size()};
    BHDict_UserBuild(&ub, nullptr, nullptr);
    const std::vector<_KQ_DICT_BLOCK> files = {
        {KQ_DICT_ID_BH_SYSTEM, 0, {reinterpret_cast<u8 *>(d.system.data()), d.systemSize}}};
    ready = s.create(&user, files, KQEngineSession::Needs::Tools, KQ_METHOD_STROKE) == KQEngineSession::Open::Ready;
  }
  // The first single character of the list, or -1.
  int FirstSingle() {
    const u16 n = s.prepare(1024);
    for (u16 i = 0; i < n; i++)
      if (s.phrase(i).size() == 1) return i;
    return -1;
  }
  u64 Hash() {
    u64 x = kKQHashSeed;
    for (size_t at = 0; at + 8 <= user.size(); at += 8) {
      u64 w;
      memcpy(&w, user.data() + at, 8);
      x = (x ^ w) * 1099511628211ull;
    }
    return x;
  }
};

// The keys of a text's standard sequences, "'" between characters.
std::vector<u16> KeysOf(const std::u16string &text) {
  auto st = std::make_unique<_BH_ENCODE_STATE>();
  BHEncode_Initialize(st.get());
  std::vector<u16> k(BH_KEY_MAX);
  k.resize(BHEncode_GetEncodeByPhraseString(st.get(), reinterpret_cast<const u16 *>(text.data()), (u16)text.size(),
                                            k.data(), BH_KEY_MAX));
  return k;
}

template <typename Body>
void EngineCase(benchmark::State &state, const char *name, const char *unit, Body body) {
  Dicts &d = TheDicts();
  if (!d.ok) {
    state.SkipWithError("no stroke system dictionary (build kq_stroke_dict)");
    return;
  }
  StrokeEngine e(d);
  if (!e.ready) {
    state.SkipWithError("the engine has no stroke method");
    return;
  }
  KQPercentiles p;
  u64 units = 0;
  for (auto _ : state) units += body(e, p);
  state.counters[unit] = KQPerUnit((double)units);
  p.report(state, e.Hash(), name);
}

void BM_12_EngineKey(benchmark::State &state) {
  const std::vector<u16> keys = KeysOf(u"中华人民");
  EngineCase(state, "Engine/key", "per_key", [&](StrokeEngine &e, KQPercentiles &p) {
    e.s.reset();
    for (u16 k : keys) {
      auto t0 = KQBenchClock::now();
      e.s.addKey(k);
      p.add(KQBenchClock::now() - t0);
    }
    return (u64)keys.size();
  });
}

void BM_13_EngineSelect(benchmark::State &state) {
  const std::vector<u16> keys = KeysOf(u"中华人民");
  EngineCase(state, "Engine/select", "per_select", [&](StrokeEngine &e, KQPercentiles &p) {
    e.s.reset();
    for (u16 k : keys) e.s.addKey(k);
    u64 n = 0;
    for (bool completed = false; !completed && n < 8; n++) {
      const int at = e.FirstSingle();
      if (at < 0) break;
      auto t0 = KQBenchClock::now();
      e.s.select((u16)at);
      p.add(KQBenchClock::now() - t0);
      completed = !e.s.converted().empty();
    }
    return n;
  });
}

void BM_14_EngineComponent(benchmark::State &state) {
  EngineCase(state, "Engine/component", "per_pick", [](StrokeEngine &e, KQPercentiles &p) {
    e.s.reset();
    e.s.addKey('2');
    e.s.addKey('5');
    for (int i = 0; i < 20; i++) {
      auto t0 = KQBenchClock::now();
      e.s.pickComponent(0);
      p.add(KQBenchClock::now() - t0);
      e.s.backspace();
    }
    return (u64)20;
  });
}

std::u16string FromUtf8(const std::string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (int k = 1; k < n && i + k < s.size(); k++) cp = cp << 6 | ((unsigned char)s[i + k] & 0x3F);
    out += (char16_t)cp;
    i += n;
  }
  return out;
}

void BM_15_Accuracy(benchmark::State &state) {
  std::ifstream f(KQ_STROKE_RANKS_FILE);
  std::vector<std::string> chars, keyStrings;
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    chars.push_back(line.substr(0, a));
    keyStrings.push_back(line.substr(a + 1, b - a - 1));
  }
  if (chars.empty()) {
    state.SkipWithError("no stroke ranks (build kq_stroke_dict)");
    return;
  }
  std::vector<u32> ranks;
  EngineCase(state, "Accuracy/3000", "per_char", [&](StrokeEngine &e, KQPercentiles &p) {
    ranks.clear();
    for (size_t c = 0; c < chars.size(); c++) {
      const std::u16string want = FromUtf8(chars[c]);
      auto t0 = KQBenchClock::now();
      e.s.reset();
      for (char k : keyStrings[c]) e.s.addKey((u16)(unsigned char)k);
      const u16 n = e.s.prepare(1024);
      p.add(KQBenchClock::now() - t0);
      u32 single = 0, rank = 0;
      for (u16 i = 0; i < n && !rank; i++) {
        const std::u16string phrase = e.s.phrase(i);
        if (phrase.size() != 1) continue;
        single++;
        if (phrase[0] == want[0]) rank = single;
      }
      ranks.push_back(rank ? rank : 0xFFFF);
    }
    return (u64)chars.size();
  });
  if (ranks.empty()) return;
  std::vector<u32> sorted = ranks;
  std::sort(sorted.begin(), sorted.end());
  const double first = (double)std::count(ranks.begin(), ranks.end(), 1u) / (double)ranks.size();
  const double five = (double)std::count_if(ranks.begin(), ranks.end(), [](u32 r) { return r <= 5; }) / (double)ranks.size();
  state.counters["rank1_pct"] = 100.0 * first;
  state.counters["top5_pct"] = 100.0 * five;
  state.counters["median_rank"] = sorted[sorted.size() / 2];
  state.counters["worst_rank"] = sorted.back();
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
BENCHMARK(BM_12_EngineKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_13_EngineSelect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_14_EngineComponent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_15_Accuracy)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) { return KQBenchMain(argc, argv); }
