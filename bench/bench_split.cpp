// Per-key cost of the syllable lattice: every case types its input key by
// key into a fresh lattice (as the Pinyin method does) and reports the time
// per key added. Cases: 1 a typical sentence, 2 a 60-key input, 3 initials
// only, 4 nine-key digits, 5 a shuangpin input (scheme 7), 6 Backspace and
// retype at the end of a long input.
//
// Run: make bench (optimised tree), or build/release/bench/bench_split
// --benchmark_format=json for the machine-readable form. Against an older
// commit: check it out in a second worktree, build its release tree and run
// its bench_split with the same arguments. The "lattice" counter is a hash
// of the final lattices' path costs and back links, so a faster build that
// splits differently shows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "PYSplit.h"

namespace {

struct Bench {
  _PY_PINYIN pinyin;
  _KQ_ENGINE_OPTION option;
  _PY_SPLIT_CONTEXT ctx;
  std::vector<u64> buffer;
  explicit Bench(u8 scheme) {
    KQOption_SetDefault(&option);
    PYPinyin_Initialize(&pinyin, &G_PY_PINYIN_DATA);
    buffer.resize(PYSplit_GetInstanceSize(0) / 8);
    PYSplit_Initialize(&ctx, &pinyin, &option, buffer.data(), PYSplit_GetInstanceSize(0));
    _PY_KEYMAP_SCHEME s{};
    s.nId = scheme;
    PYSplit_SetScheme(&ctx, &s);
  }
  u64 Hash() const {
    u64 h = 1469598103934665603ull;
    for (u32 i = 0; i < ctx.nNodeCount; i++) {
      const _PY_SPLIT_NODE &n = ctx.pNode[i];
      h = (h ^ n.nPathCost) * 1099511628211ull;
      for (u32 k = 0; k < n.nBackLinkCount; k++) {
        u32 v;
        memcpy(&v, &n.aBackLink[k], 4);
        h = (h ^ v) * 1099511628211ull;
      }
    }
    return h;
  }
};

void TypeKeyByKey(benchmark::State &state, u8 scheme, const std::string &input, bool retype) {
  Bench b(scheme);
  std::vector<u16> keys(input.begin(), input.end()), attrs(keys.size(), 0);
  u64 hash = 0;
  u8 n = (u8)keys.size();
  if (retype) PYSplit_Process(&b.ctx, keys.data(), attrs.data(), n, n, 0, nullptr, 0);
  for (auto _ : state) {
    if (!retype) {
      PYSplit_Reset(&b.ctx);
      for (u8 k = 1; k <= n; k++) PYSplit_Process(&b.ctx, keys.data(), attrs.data(), k, k, 0, nullptr, 0);
    } else {
      PYSplit_Process(&b.ctx, keys.data(), attrs.data(), (u8)(n - 1), (u8)(n - 1), 0, nullptr, 0);
      PYSplit_Process(&b.ctx, keys.data(), attrs.data(), n, n, 0, nullptr, 0);
    }
    hash = b.Hash();
    benchmark::DoNotOptimize(b.ctx.nNodeCount);
  }
  u64 keysTyped = retype ? 2 : keys.size();
  state.SetItemsProcessed((int64_t)(state.iterations() * keysTyped));
  /* Seconds per key added, shown with an SI prefix (u = microseconds). */
  state.counters["per_key"] = benchmark::Counter((double)keysTyped * (double)state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["lattice"] = (double)(hash & 0xFFFFFF);
}

const std::string kSentence = "womenyiqiquzhongguorenminyinhangbanshi";  // 38 keys
const std::string kLong =
    "zhonghuarenmingongheguowansuishijierenminda"  // 60 keys
    "tuanjiewansuiwans";
const std::string kInitials = "zgrmghgwsdsjrmdtjwsw";     // 20 initials
const std::string kNineKey = "9466448264737642648";       // zhongguorenmin...
const std::string kShuangpin = "vsgorfmbghgosjwmuivfdt";  // scheme 7 keys

void BM_1_Sentence(benchmark::State &s) { TypeKeyByKey(s, PY_SCHEME_FULL_PINYIN, kSentence, false); }
void BM_2_Long60(benchmark::State &s) { TypeKeyByKey(s, PY_SCHEME_FULL_PINYIN, kLong.substr(0, 60), false); }
void BM_3_Initials(benchmark::State &s) { TypeKeyByKey(s, PY_SCHEME_FULL_PINYIN, kInitials, false); }
void BM_4_NineKey(benchmark::State &s) { TypeKeyByKey(s, PY_SCHEME_NINE_KEY, kNineKey, false); }
void BM_5_Shuangpin(benchmark::State &s) { TypeKeyByKey(s, 7, kShuangpin, false); }
void BM_6_BackspaceRetype60(benchmark::State &s) {
  TypeKeyByKey(s, PY_SCHEME_FULL_PINYIN, kLong.substr(0, 60), true);
}

BENCHMARK(BM_1_Sentence)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_2_Long60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_3_Initials)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_4_NineKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_5_Shuangpin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_6_BackspaceRetype60)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
