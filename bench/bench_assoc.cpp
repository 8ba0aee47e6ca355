// Association after a commit through the engine table (pfnAsnPrepareItems
// runs after every complete commit, so its tail latency is what a user feels):
//   1 Learn      a new user dictionary learns the test set's lines, committed
//                two and then three syllables at a time: a few thousand
//                phrases and pairs besides the phrases it is seeded with
//                (not timed per call)
//   2 After/1    a word of one syllable, the first of each line, typed and
//                committed (not timed), then pfnAsnPrepareItems timed
//   3 After/2    the same with the first two syllables
//   4 After/4    the same with the first four
// over the built-in dictionaries and the learned user dictionary, learning
// off while measuring so every pass sees the same image. Each case prints
// p50/p95/p99 and the mean in microseconds, the mean item count and "out", a
// hash of every item's text and kind, so that a faster build that
// associates differently shows; a TSV line per case and the peak RSS follow.
//
// Run: make bench, or build/release/bench/bench_assoc [passes] (3 by
// default). Against an older commit: build its release tree in a second
// worktree and run its bench_assoc with the same passes.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KQBenchTestSet.h"
#include "KQEngineSession.h"
#include "KQUserDictFile.h"
#include "PYDict.h"

namespace {

using Clock = std::chrono::steady_clock;

// The syllables of each test-set line.
std::vector<std::vector<std::string>> ReadSyllables(const char *path) {
  size_t skipped = 0;
  std::vector<std::vector<std::string>> lines;
  for (const KQTestPair &p : KQReadTestSet(path, &skipped)) {
    std::vector<std::string> syls(1);
    for (char c : p.pinyin) {
      if (c == '\'')
        syls.emplace_back();
      else
        syls.back() += c;
    }
    lines.push_back(syls);
  }
  return lines;
}

// Types the syllables and selects the first candidate until every key is
// selected, leaving the complete commit for the association operations.
bool CommitFirst(KQEngineSession &s, const std::vector<std::string> &syls, size_t from, size_t n) {
  s.reset();
  for (size_t i = from; i < from + n && i < syls.size(); i++)
    for (char k : syls[i]) s.addKey((u16)k);
  for (u16 round = 0; round <= KQEngineSession::kMaxKeys; round++) {
    if (s.prepare(1) == 0 || !s.select(0)) return false;
    if (!s.converted().empty()) return true;
  }
  return false;
}

u64 Mix(u64 h, const std::u16string &s, u32 info) {
  for (char16_t c : s) h = (h ^ c) * 1099511628211ull;
  return (h ^ (0x100 + info)) * 1099511628211ull;
}

struct Result {
  std::vector<double> us;
  u64 items = 0;
  u64 hash = 1469598103934665603ull;
  double at(double p) const { return us[std::min(us.size() - 1, (size_t)(p * (double)us.size()))]; }
};

}  // namespace

int main(int argc, char **argv) {
  const int passes = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  const std::vector<std::vector<std::string>> lines = ReadSyllables(KQ_TESTSET);
  if (lines.empty()) {
    fprintf(stderr, "bench_assoc: no test set at %s\n", KQ_TESTSET);
    return 1;
  }

  // Case 1.
  std::vector<u8> user(KQUserDictFile::kNewSize, 0);
  size_t commits = 0;
  Clock::time_point start = Clock::now();
  {
    KQEngineSession learner;
    if (learner.open(KQConvertSettings(), &user) != KQEngineSession::Open::Ready) {
      fprintf(stderr, "bench_assoc: no Pinyin method in this engine; nothing measured\n");
      return 1;
    }
    for (size_t chunk : {2, 3}) {
      for (const auto &syls : lines) {
        for (size_t i = 0; i + chunk <= syls.size(); i += chunk) {
          commits += CommitFirst(learner, syls, i, chunk);
          learner.reset();
        }
      }
    }
  }
  const double learnMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  _PY_DICT_STATE state{};
  _KQ_BLOCK block = {user.data(), (u32)user.size()};
  const u32 *pairs = nullptr;
  u32 pairCount = 0;
  u32 phrases = 0;
  if (PYDict_Initialize(&state, &block)) {
    phrases = PYDict_GetPhraseTotal(&state);
    PYDict_GetUserContextPairs(&state, &pairs, &pairCount);
  }
  printf("1.Learn: %zu commits in %.0f ms; the user dictionary holds %u phrases and %u pairs\n", commits,
         learnMs, phrases, pairCount);

  KQConvertSettings settings;
  settings.bLearn = false;
  settings.bAssociate = true;
  KQEngineSession s;
  if (s.open(settings, &user) != KQEngineSession::Open::Ready) return 1;
  const size_t lengths[] = {1, 2, 4};
  Result results[3];
  for (int pass = -1; pass < passes; pass++) {  // pass -1 warms up
    for (const auto &syls : lines) {
      for (int c = 0; c < 3; c++) {
        if (syls.size() < lengths[c] || !CommitFirst(s, syls, 0, lengths[c])) continue;
        Clock::time_point t = Clock::now();
        const u16 n = s.associate();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t).count();
        if (pass < 0) continue;
        Result &r = results[c];
        r.us.push_back(us);
        r.items += n;
        if (pass == 0)
          for (u16 i = 0; i < n; i++) r.hash = Mix(r.hash, s.association(i), s.associationInfo(i));
      }
    }
  }

  printf("%-10s %8s %9s %9s %9s %9s %7s %12s\n", "case", "calls", "p50_us", "p95_us", "p99_us", "mean_us",
         "items", "out");
  std::string tsv;
  for (int c = 0; c < 3; c++) {
    Result &r = results[c];
    if (r.us.empty()) continue;
    std::sort(r.us.begin(), r.us.end());
    double sum = 0;
    for (double v : r.us) sum += v;
    char name[32];
    snprintf(name, sizeof name, "%d.After/%zu", c + 2, lengths[c]);
    const double items = (double)r.items / (double)r.us.size();
    const unsigned long long out = (unsigned long long)(r.hash % 1000000007ull);
    printf("%-10s %8zu %9.2f %9.2f %9.2f %9.2f %7.1f %12llu\n", name, r.us.size(), r.at(0.50), r.at(0.95),
           r.at(0.99), sum / (double)r.us.size(), items, out);
    char line[256];
    snprintf(line, sizeof line, "TSV\t%s\t%zu\t%.2f\t%.2f\t%.2f\t%.2f\t%.1f\t%llu\n", name, r.us.size(), r.at(0.50),
             r.at(0.95), r.at(0.99), sum / (double)r.us.size(), items, out);
    tsv += line;
  }
  fputs(tsv.c_str(), stdout);
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  printf("peak RSS %ld KiB\n", ru.ru_maxrss);
  return 0;
}
