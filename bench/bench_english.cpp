// The English dictionaries' hot paths:
//   1 UserSearch/typed   EnDict_User_SearchItem (at most 32 results) over a
//                        full bucket of 512 learned words, once per key as
//                        the candidate merge runs it: every prefix of 16
//                        typed words, half of them stored words with one
//                        letter wrong, half unknown
//   2 UserSearch/miss    the same over words that share no prefix with the
//                        bucket's, so every word pays the subsequence table
//   3 Corrected/N        one corrected search of the built word trie
//                        (EnCorretor_SearchString, mode 0, every correction,
//                        a heap of 256 as the splitter keeps) for typed
//                        strings of N = 1, 2, 4, 8, 16 and 31 letters: common
//                        words run together and cut to N, half of them with
//                        one letter wrong; also the steps of the walks
// Each case reports p50/p95/p99 of one search in microseconds and "out", a
// hash of the results, so that a faster build that finds differently shows;
// a TSV line per case (last run) and the peak RSS follow the table. The
// words come from a fixed-seed generator.
//
// Before the cases it prints the corrector's accuracy over lintian's list of
// misspellings (Debian lintian, read where it lies; skipped without it): the
// entries whose correction is one word of the trie and whose mistake is
// none, one corrected search each (mode 0, a heap of 5): top-1 (the
// correction is the cheapest result, no other word as cheap) and top-5 (it
// is among the five), by edit kind and for the odd- and even-numbered
// entries.
//
// Run: make bench, or build/release/bench/bench_english. Against an older
// commit: build its release tree in a second worktree and run its
// bench_english.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "EnCorrector.h"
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

// ---- The corrected search over the built trie ----

struct Trie {
  std::vector<u64> words;
  _EN_SYSTEM_DICT dict{};
  alignas(8) u8 op[EN_DAT_OPERATOR_SIZE];
  alignas(8) u8 corr[EN_CORRECTOR_SIZE];
  _EN_DAT_OPERATOR *pOp = nullptr;
  _EN_CORRECTOR *pCorr = nullptr;
  Trie() {
    std::ifstream f(KQ_EN_SYSTEM_FILE, std::ios::binary | std::ios::ate);
    if (!f) return;
    const u32 size = (u32)f.tellg();
    words.assign(size / 8 + 1, 0);
    f.seekg(0);
    f.read(reinterpret_cast<char *>(words.data()), size);
    _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()), size};
    if (!EnDict_InitializeSystem(&dict, &b)) return;
    pOp = EnDATOperator_Initialize(op, nullptr);
    EnDATOperator_AddSystemDictData(pOp, dict.pNodes, dict.nNodes);
    pCorr = EnCorrector_Initialize(corr, pOp);
    EnCorrector_AddDictData(pCorr, dict.pCorrection);
  }
  u32 Find(const std::string &w) const {
    return EnDict_System_FindNode(&dict, reinterpret_cast<const u8 *>(w.data()), (u32)w.size());
  }
  bool IsWord(const std::string &w) const {
    const u32 n = Find(w);
    return n && dict.pNodes[n].nCost;
  }
};

const Trie &BuiltTrie() {
  static Trie t;
  return t;
}

// A result heap over its own items.
struct Results {
  std::vector<_EN_RESULT> items;
  _EN_HEAP heap;
  explicit Results(u32 capacity) : items(capacity + 2) {
    EnDATOperator_InitResultHeap(&heap, items.data(), capacity);
  }
};

// The case class by the splitter's rules.
u32 CaseClass(const std::string &s) {
  u32 capitals = 0, smalls = 0;
  for (unsigned char c : s) capitals += c >= 'A' && c <= 'Z', smalls += c >= 'a' && c <= 'z';
  const bool first = !s.empty() && s[0] >= 'A' && s[0] <= 'Z';
  if (capitals >= 2 && !smalls) return EN_CASE_UPPER;
  if (!capitals) return EN_CASE_LOWER;
  if (first) return capitals == 1 ? EN_CASE_TITLE : EN_CASE_MIXED_CAPITAL;
  return EN_CASE_MIXED_SMALL;
}

u32 Search(const Trie &t, Results &r, const std::string &typed) {
  return EnCorretor_SearchString(t.pCorr, reinterpret_cast<const u8 *>(typed.data()), (u8)typed.size(),
                                 EN_CORRECT_ALL, 0, EN_SEARCH_MODE_WORD, 0, 0, CaseClass(typed), &r.heap);
}

// Common words of the trie (split words of cost below 150), in node order.
std::vector<std::string> CommonWords(const Trie &t) {
  std::vector<std::string> out;
  for (u32 node = 2; node < t.dict.nNodes; node++) {
    const u8 c = t.dict.pNodes[node].nCost2;
    if (!c || c >= 150) continue;
    u8 buf[40];
    const u8 n = EnDict_System_GetNodeString(&t.dict, node, buf, sizeof buf);
    if (n >= 2) out.emplace_back(reinterpret_cast<char *>(buf), n);
  }
  return out;
}

// 64 typed strings of n letters: common words run together, cut to n; every
// second one with a letter after the first wrong.
std::vector<std::string> TypedStrings(const Trie &t, u32 n) {
  static const std::vector<std::string> common = CommonWords(t);
  std::vector<std::string> out;
  if (common.empty()) return out;
  Rng r;
  r.s = 110 + n;
  for (int i = 0; i < 64; i++) {
    std::string s;
    while (s.size() < n) s += common[r.next() % common.size()];
    s.resize(n);
    if (i % 2 && n > 1) s[1 + r.next() % (n - 1)] = (char)('a' + r.next() % 26);
    out.push_back(s);
  }
  return out;
}

void Corrected(benchmark::State &state, u32 n, const char *name) {
  const Trie &t = BuiltTrie();
  if (!t.pCorr) {
    state.SkipWithError("no word trie at " KQ_EN_SYSTEM_FILE);
    return;
  }
  const std::vector<std::string> typed = TypedStrings(t, n);
  Results r(256);
  KQPercentiles p;
  std::vector<double> steps;
  u64 hash = kKQHashSeed;
  for (auto _ : state) {
    hash = kKQHashSeed;
    steps.clear();
    for (const std::string &w : typed) {
      const Clock::time_point t0 = Clock::now();
      const u32 k = Search(t, r, w);
      p.add(Clock::now() - t0);
      steps.push_back(k);
      for (u32 i = 0; i < r.heap.nCount; i++)
        hash = (hash ^ r.items[i].nNode ^ (u64)r.items[i].nCost << 32) * 1099511628211ull;
      benchmark::DoNotOptimize(hash);
    }
  }
  std::sort(steps.begin(), steps.end());
  auto at = [&](double q) { return steps[std::min(steps.size() - 1, (size_t)(q * (double)steps.size()))]; };
  state.counters["steps_p50"] = at(0.50);
  state.counters["steps_p95"] = at(0.95);
  state.counters["steps_p99"] = at(0.99);
  p.report(state, hash, name);
}

// ---- Accuracy over lintian's misspellings ----

const char *const kLintian = "/usr/share/lintian/data/spelling/corrections";

// The kind of edit that turns the mistake into the correction.
enum Kind { kSubstitution, kMissing, kExtra, kSwap, kTwo, kMore, kKinds };
const char *const kKindNames[kKinds] = {
    "one substitution", "missing letter", "extra letter", "swap", "two edits", "more"};

// Edit distance with adjacent swaps counted as one edit.
u32 Distance(const std::string &a, const std::string &b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<u32>> d(n + 1, std::vector<u32>(m + 1));
  for (size_t i = 0; i <= n; i++) d[i][0] = (u32)i;
  for (size_t j = 0; j <= m; j++) d[0][j] = (u32)j;
  for (size_t i = 1; i <= n; i++)
    for (size_t j = 1; j <= m; j++) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

Kind KindOf(const std::string &typed, const std::string &word) {
  const u32 d = Distance(typed, word);
  if (d >= 3) return kMore;
  if (d == 2) return kTwo;
  if (typed.size() + 1 == word.size()) return kMissing;
  if (typed.size() == word.size() + 1) return kExtra;
  for (size_t i = 0; i < typed.size(); i++)
    if (typed[i] != word[i])
      return i + 1 < typed.size() && typed[i] == word[i + 1] && typed[i + 1] == word[i] ? kSwap
                                                                                        : kSubstitution;
  return kSubstitution;
}

struct Tally {
  u32 n = 0, top1 = 0, top5 = 0;
  void Print(const char *name) const {
    if (!n) return;
    printf("  %-18s %6u  top-1 %6u (%5.1f%%)  top-5 %6u (%5.1f%%)\n", name, n, top1, 100.0 * top1 / n, top5,
           100.0 * top5 / n);
  }
};

void PrintAccuracy() {
  const Trie &t = BuiltTrie();
  std::ifstream f(kLintian);
  if (!f || !t.pCorr) {
    printf("accuracy: skipped (%s)\n", !t.pCorr ? "no word trie" : "no lintian list");
    return;
  }
  Results r(5);
  Tally all, half[2], kind[kKinds];
  u32 ties = 0;
  u64 hash = kKQHashSeed;
  std::string line;
  while (std::getline(f, line)) {
    const size_t bar = line.find("||");
    if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
    const std::string typed = line.substr(0, bar), word = line.substr(bar + 2);
    if (word.find(' ') != std::string::npos || !t.IsWord(word) || t.IsWord(typed)) continue;
    Search(t, r, typed);
    const u32 n = EnHeap_SortItems(&r.heap), node = t.Find(word);
    bool top5 = false, cheaper = false, tie = false;
    u32 cost = 0;
    for (u32 i = 0; i < n; i++)
      if (r.items[i].nNode == node) {
        top5 = true, cost = r.items[i].nCost;
        break;
      }
    for (u32 i = 0; i < n && top5; i++) {
      if (r.items[i].nNode == node) continue;
      cheaper |= r.items[i].nCost < cost;
      tie |= r.items[i].nCost == cost;
    }
    const bool top1 = top5 && !cheaper && !tie;
    ties += top5 && !cheaper && tie;
    for (Tally *x : {&all, &half[all.n % 2], &kind[KindOf(typed, word)]})
      x->n++, x->top1 += top1, x->top5 += top5;
    for (u32 i = 0; i < n; i++)
      hash = (hash ^ r.items[i].nNode ^ (u64)r.items[i].nCost << 32) * 1099511628211ull;
  }
  printf("accuracy over %s: one corrected search, mode 0, a heap of 5\n", kLintian);
  all.Print("all entries");
  half[0].Print("odd-numbered");
  half[1].Print("even-numbered");
  for (int k = 0; k < kKinds; k++) kind[k].Print(kKindNames[k]);
  printf("  cheapest with another word as cheap (not top-1): %u; out %llu\n", ties,
         (unsigned long long)(hash % 1000000007ull));
  printf("TSV\taccuracy\t%u\t%u\t%u\t%u\t%u\n", all.n, all.top1, all.top5, half[1].top1, half[1].top5);
}

}  // namespace

BENCHMARK_CAPTURE(UserSearch, typed, false, "1.UserSearch/typed")
    ->Name("1.UserSearch/typed")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(UserSearch, miss, true, "2.UserSearch/miss")
    ->Name("2.UserSearch/miss")
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(Corrected, 1, 1, "3.Corrected/1")->Name("3.Corrected/1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Corrected, 2, 2, "3.Corrected/2")->Name("3.Corrected/2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Corrected, 4, 4, "3.Corrected/4")->Name("3.Corrected/4")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Corrected, 8, 8, "3.Corrected/8")->Name("3.Corrected/8")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Corrected, 16, 16, "3.Corrected/16")->Name("3.Corrected/16")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Corrected, 31, 31, "3.Corrected/31")->Name("3.Corrected/31")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  PrintAccuracy();
  const int rc = KQBenchMain(argc, argv);
  struct rusage ru;
  if (rc == 0 && getrusage(RUSAGE_SELF, &ru) == 0) printf("peak RSS %ld KiB\n", ru.ru_maxrss);
  return rc;
}
