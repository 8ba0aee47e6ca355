// Per-key cost of dictionary search and the sentence graph over the built-in
// dictionaries: every case types its sentence key by key into fresh
// contexts, as the Pinyin kernel does, and for each key re-splits the
// lattice, refills the graph from the first changed node and generates the
// sentences, then searches one page of candidates (5) at the last key.
// Cases: 1 a sentence of 10 keys, 2 of 20 keys, 3 of 40 keys, 4 the 40 keys
// with the graph only (no candidate page).
//
// Reported per case: time per key (Google Benchmark's per_key counter), the
// p50, p95 and p99 of single keys in microseconds, and "out", a hash of the
// final sentences' encode ids and the candidates delivered, so a faster
// build that converts differently shows. After the cases: peak RSS and one
// TSV line per case.
//
// Run: make bench (optimised tree), or build/release/bench/bench_search.
// Against an older commit: check it out in a second worktree, build its
// release tree and run its bench_search with the same arguments.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KQDict.h"
#include "PYCandSearch.h"
#include "PYGraph.h"
#include "PYSplit.h"

namespace {

// The engine's Pinyin pieces over the built-in images, as the kernel holds
// them.
struct Bench {
  _PY_PINYIN pinyin;
  _KQ_ENGINE_OPTION option;
  _PY_SPLIT_CONTEXT split;
  std::vector<u64> nodes, reg, list, graphBuf;
  std::unique_ptr<_PY_CAND_SEARCH_CONTEXT> search = std::make_unique<_PY_CAND_SEARCH_CONTEXT>();
  _PY_GRAPH_CONTEXT graph;
  bool ready = false;

  Bench() {
    KQOption_SetDefault(&option);
    PYPinyin_Initialize(&pinyin, &G_PY_PINYIN_DATA);
    nodes.resize(PYSplit_GetInstanceSize(0) / 8 + 1);
    PYSplit_Initialize(&split, &pinyin, &option, nodes.data(), PYSplit_GetInstanceSize(0));
    reg.resize(KQDict_GetInstanceSize(0) / 8 + 1);
    _KQ_DICT_REGISTRY *r = KQDict_Initialize(reg.data(), KQDict_GetInstanceSize(0), 0);
    _KQ_DICT_BLOCK blocks[] = {
        {KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}},
        {KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}},
        {KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}},
    };
    KQDict_AddDict(r, blocks, 3);
    list.resize(PYCandSearch_GetInstanceSize(0) / 8 + 1);
    graphBuf.resize(PYGraph_GetInstanceSize(0) / 8 + 1);
    ready = PYCandSearch_Initilize(search.get(), &split, 0, 0, list.data(), PYCandSearch_GetInstanceSize(0),
                                   r, &option) &&
            PYGraph_Initialize(&graph, &split, search.get(), 0, graphBuf.data(), PYGraph_GetInstanceSize(0));
  }

  u64 hash = 1469598103934665603ull;
  void Mix(u64 v) { hash = (hash ^ v) * 1099511628211ull; }
  static u32 Take(void *p, u8, const _PY_SEARCH_FOUND *f) {
    ((Bench *)p)->Mix(f->pPhrase->nPhraseId);
    return PY_SEARCH_ACCEPT;
  }

  // One key: split, graph, and a page of candidates when asked.
  void Key(const std::vector<u16> &keys, const std::vector<u16> &attrs, u8 n, bool page) {
    PYSplit_Process(&split, keys.data(), attrs.data(), n, n, 0, nullptr, 0);
    PYCandSearch_Reset(search.get());
    PYGraph_Build(&graph, split.nConvertedEnd, n);
    PYGraph_Generate(&graph);
    if (page) PYCandSearch_Search(search.get(), PY_SEARCH_MODE_CAND, 5, (u8)(n - 1), n, Take, this);
  }
};

struct Result {
  std::string name;
  double p50, p95, p99, perKey;
  u64 hash;
};
std::vector<Result> g_results;

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[(size_t)(q * (double)(v.size() - 1))];
}

void TypeKeyByKey(benchmark::State &state, const char *name, const std::string &input, bool page) {
  static Bench *b = new Bench();  // the registry's checks of the images run once
  if (!b->ready) {
    state.SkipWithError("the built-in dictionaries did not attach");
    return;
  }
  std::vector<u16> keys(input.begin(), input.end()), attrs(keys.size(), 0);
  std::vector<double> samples;
  u64 hash = 0;
  for (auto _ : state) {
    PYSplit_Reset(&b->split);
    PYGraph_Reset(&b->graph);
    PYCandSearch_Reset(b->search.get());
    b->hash = 1469598103934665603ull;
    for (u8 k = 1; k <= keys.size(); k++) {
      auto t0 = std::chrono::steady_clock::now();
      b->Key(keys, attrs, k, page);
      auto t1 = std::chrono::steady_clock::now();
      samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    u16 ids[255];
    u8 n = PYGraph_GetSentenceData(&b->graph, 0, ids, 255);
    for (u8 i = 0; i < n; i++) b->Mix(ids[i]);
    hash = b->hash;
    benchmark::DoNotOptimize(n);
  }
  double perKeys = (double)keys.size() * (double)state.iterations();
  state.SetItemsProcessed((int64_t)perKeys);
  // Seconds per key added, shown with an SI prefix (m = milliseconds).
  state.counters["per_key"] =
      benchmark::Counter(perKeys, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Result r = {name, Percentile(samples, 0.5), Percentile(samples, 0.95), Percentile(samples, 0.99), 0, hash};
  double total = 0;
  for (double s : samples) total += s;
  r.perKey = samples.empty() ? 0 : total / (double)samples.size();
  state.counters["p50_us"] = r.p50;
  state.counters["p95_us"] = r.p95;
  state.counters["p99_us"] = r.p99;
  state.counters["out"] = (double)(hash & 0xFFFFFF);
  g_results.erase(
      std::remove_if(g_results.begin(), g_results.end(), [&](const Result &x) { return x.name == name; }),
      g_results.end());
  g_results.push_back(r);
}

const std::string k10 = "jintianhao";                                // 今天好
const std::string k20 = "woaibeijingtiananmen";                      // 我爱北京天安门
const std::string k40 = "womenyiqiquzhongguorenminyinhangbanshiba";  // 我们一起去中国人民银行办事吧

void BM_1_Sentence10(benchmark::State &s) { TypeKeyByKey(s, "1_Sentence10", k10, true); }
void BM_2_Sentence20(benchmark::State &s) { TypeKeyByKey(s, "2_Sentence20", k20, true); }
void BM_3_Sentence40(benchmark::State &s) { TypeKeyByKey(s, "3_Sentence40", k40, true); }
void BM_4_Graph40(benchmark::State &s) { TypeKeyByKey(s, "4_Graph40", k40, false); }

BENCHMARK(BM_1_Sentence10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_2_Sentence20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_3_Sentence40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_4_Graph40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  printf("peak RSS %ld KiB\n", ru.ru_maxrss);
  printf("case\tmean_us_per_key\tp50_us\tp95_us\tp99_us\thash\n");
  for (const Result &r : g_results)
    printf("%s\t%.1f\t%.1f\t%.1f\t%.1f\t%06llx\n", r.name.c_str(), r.perKey, r.p50, r.p95, r.p99,
           (unsigned long long)(r.hash & 0xFFFFFF));
  return 0;
}
