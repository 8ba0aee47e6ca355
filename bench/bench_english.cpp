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
//   4 Engine/word12      typing through the engine table (method 3 alone,
//                        the built words and pairs, a new user block), the
//                        time of each key: the key, then the first page of
//                        six candidates prepared and read; 32 words of 12
//                        letters, half with a letter wrong
//   5 Engine/run30       the same for 32 runs of three words, 30 letters
//   6 Engine/page        after each of those inputs, pages 2 to 5 read one
//                        by one (five more candidates each), the time of one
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
// entries. Then the same entries typed key by key through the engine table
// as a user types them: top-1 (the correction is the first candidate after
// the text as typed) and top-5 (among the five after it).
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
#include "KQDictFiles.h"
#include "KQEngineSession.h"
#include "KQUserDictFile.h"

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

// ---- Through the engine table ----

// An engine of the English method alone over the built files (read from the
// folder the trie lies in) and a new user block.
struct EnglishEngine {
  std::string folder = std::string(KQ_EN_SYSTEM_FILE).substr(0, std::string(KQ_EN_SYSTEM_FILE).rfind('/'));
  KQDictFiles files{"", folder, KQ_METHOD_ENGLISH};
  KQUserDictFile user{"", KQUserDictFile::englishFormat()};
  KQEngineSession session;
  bool ready = false;
  EnglishEngine() {
    files.load();
    user.load();
    KQConvertSettings settings;
    settings.nMethod = KQ_METHOD_ENGLISH;
    ready = files.absentMessage().empty() &&
            session.open(settings, &user.image(), files.creationBlocks()) == KQEngineSession::Open::Ready;
  }
};

EnglishEngine &Engine() {
  static EnglishEngine e;
  return e;
}

u64 ReadCandidates(KQEngineSession &s, u16 from, u16 to, u64 hash) {
  for (u16 i = from; i < to; i++) hash = KQBenchMix(hash, s.phrase(i));
  return hash;
}

// 32 inputs: words of 12 letters, or runs of three words of 30 letters in
// all; every second one with a letter after the first wrong.
std::vector<std::string> EngineInputs(bool runs) {
  const Trie &t = BuiltTrie();
  std::vector<std::string> words;
  for (const std::string &w : CommonWords(t)) {
    bool letters = true;
    for (char c : w) letters &= c >= 'a' && c <= 'z';
    if (letters) words.push_back(w);
  }
  std::vector<std::string> out;
  if (words.empty()) return out;
  Rng r;
  r.s = runs ? 30 : 12;
  while (out.size() < 32) {
    std::string s;
    if (runs) {
      const std::string &a = words[r.next() % words.size()], &b = words[r.next() % words.size()];
      if (a.size() + b.size() >= 28) continue;
      const size_t need = 30 - a.size() - b.size();
      std::string c;
      for (int tries = 0; tries < 2000 && c.size() != need; tries++) c = words[r.next() % words.size()];
      if (c.size() != need) continue;
      s = a + b + c;
    } else {
      s = words[r.next() % words.size()];
      if (s.size() != 12) continue;
    }
    if (out.size() % 2) s[1 + r.next() % (s.size() - 1)] = (char)('a' + r.next() % 26);
    out.push_back(s);
  }
  return out;
}

constexpr u16 kEnginePage = 6;  // the text as typed and five after it

void EngineKeys(benchmark::State &state, bool runs, const char *name) {
  EnglishEngine &e = Engine();
  if (!e.ready) {
    state.SkipWithError("no English files beside " KQ_EN_SYSTEM_FILE);
    return;
  }
  const std::vector<std::string> inputs = EngineInputs(runs);
  KQPercentiles p;
  u64 hash = kKQHashSeed;
  for (auto _ : state) {
    hash = kKQHashSeed;
    for (const std::string &in : inputs) {
      e.session.reset();
      for (char c : in) {
        const Clock::time_point t0 = Clock::now();
        e.session.addKey((u16)c);
        const u16 n = e.session.prepare(kEnginePage);
        hash = ReadCandidates(e.session, 0, n, hash);
        p.add(Clock::now() - t0);
      }
      benchmark::DoNotOptimize(hash);
    }
  }
  e.session.reset();
  p.report(state, hash, name);
}

void EnginePages(benchmark::State &state, const char *name) {
  EnglishEngine &e = Engine();
  if (!e.ready) {
    state.SkipWithError("no English files beside " KQ_EN_SYSTEM_FILE);
    return;
  }
  std::vector<std::string> inputs = EngineInputs(false);
  for (const std::string &s : EngineInputs(true)) inputs.push_back(s);
  KQPercentiles p;
  u64 hash = kKQHashSeed;
  for (auto _ : state) {
    hash = kKQHashSeed;
    for (const std::string &in : inputs) {
      e.session.reset();
      for (char c : in) e.session.addKey((u16)c);
      u16 shown = e.session.prepare(kEnginePage);
      for (int page = 2; page <= 5; page++) {
        const Clock::time_point t0 = Clock::now();
        const u16 more = e.session.prepareMore(5);
        hash = ReadCandidates(e.session, shown, (u16)(shown + more), hash);
        p.add(Clock::now() - t0);
        shown = (u16)(shown + more);
      }
      benchmark::DoNotOptimize(hash);
    }
  }
  e.session.reset();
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

// The tallies of one way of finding the corrections: all entries, the odd-
// and even-numbered ones, and by edit kind.
struct Tallies {
  Tally all, half[2], kind[kKinds];
  void Add(const std::string &typed, const std::string &word, bool top1, bool top5) {
    for (Tally *x : {&all, &half[all.n % 2], &kind[KindOf(typed, word)]})
      x->n++, x->top1 += top1, x->top5 += top5;
  }
  void Print() const {
    all.Print("all entries");
    half[0].Print("odd-numbered");
    half[1].Print("even-numbered");
    for (int k = 0; k < kKinds; k++) kind[k].Print(kKindNames[k]);
  }
  void PrintTsv(const char *name) const {
    printf("TSV\t%s\t%u\t%u\t%u\t%u\t%u\n", name, all.n, all.top1, all.top5, half[1].top1, half[1].top5);
  }
};

// Calls f(typed, word) for each entry whose correction is one word of the
// trie and whose mistake is none; false without the list.
template <class F>
bool ForEachEntry(const Trie &t, F f) {
  std::ifstream in(kLintian);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const size_t bar = line.find("||");
    if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
    const std::string typed = line.substr(0, bar), word = line.substr(bar + 2);
    if (word.find(' ') != std::string::npos || !t.IsWord(word) || t.IsWord(typed)) continue;
    f(typed, word);
  }
  return true;
}

void PrintAccuracy() {
  const Trie &t = BuiltTrie();
  if (!t.pCorr) {
    printf("accuracy: skipped (no word trie)\n");
    return;
  }
  Results r(5);
  Tallies tallies;
  u32 ties = 0;
  u64 hash = kKQHashSeed;
  const bool listed = ForEachEntry(t, [&](const std::string &typed, const std::string &word) {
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
    ties += top5 && !cheaper && tie;
    tallies.Add(typed, word, top5 && !cheaper && !tie, top5);
    for (u32 i = 0; i < n; i++)
      hash = (hash ^ r.items[i].nNode ^ (u64)r.items[i].nCost << 32) * 1099511628211ull;
  });
  if (!listed) {
    printf("accuracy: skipped (no lintian list)\n");
    return;
  }
  printf("accuracy over %s: one corrected search, mode 0, a heap of 5\n", kLintian);
  tallies.Print();
  printf("  cheapest with another word as cheap (not top-1): %u; out %llu\n", ties,
         (unsigned long long)(hash % 1000000007ull));
  tallies.PrintTsv("accuracy");
}

// The same entries typed key by key through the engine table, the first
// page prepared after the last key.
void PrintEngineAccuracy() {
  const Trie &t = BuiltTrie();
  EnglishEngine &e = Engine();
  if (!t.pCorr || !e.ready) {
    printf("accuracy through the engine: skipped (no English files)\n");
    return;
  }
  Tallies tallies;
  u32 skipped = 0;
  u64 hash = kKQHashSeed;
  const bool listed = ForEachEntry(t, [&](const std::string &typed, const std::string &word) {
    bool keys = typed.size() <= e.session.maxKeys();
    for (char c : typed) keys &= e.session.isKey((u8)c);
    if (!keys) {
      skipped++;
      return;
    }
    e.session.reset();
    for (char c : typed) e.session.addKey((u8)c);
    const u16 n = e.session.prepare(kEnginePage);
    bool top1 = false, top5 = false;
    for (u16 i = 1; i < n; i++) {
      const std::u16string cand = e.session.phrase(i);
      hash = KQBenchMix(hash, cand);
      if (cand == std::u16string(word.begin(), word.end())) top5 = true, top1 = i == 1;
    }
    tallies.Add(typed, word, top1, top5);
  });
  e.session.reset();
  if (!listed) {
    printf("accuracy through the engine: skipped (no lintian list)\n");
    return;
  }
  printf("accuracy through the engine table (method 3, typed key by key, the first page of 6):\n");
  tallies.Print();
  printf("  entries with a character that is no key: %u; out %llu\n", skipped,
         (unsigned long long)(hash % 1000000007ull));
  tallies.PrintTsv("engine-accuracy");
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

BENCHMARK_CAPTURE(EngineKeys, word12, false, "4.Engine/word12")
    ->Name("4.Engine/word12")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EngineKeys, run30, true, "5.Engine/run30")
    ->Name("5.Engine/run30")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EnginePages, page, "6.Engine/page")->Name("6.Engine/page")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  PrintAccuracy();
  PrintEngineAccuracy();
  const int rc = KQBenchMain(argc, argv);
  struct rusage ru;
  if (rc == 0 && getrusage(RUSAGE_SELF, &ru) == 0) printf("peak RSS %ld KiB\n", ru.ru_maxrss);
  return rc;
}
