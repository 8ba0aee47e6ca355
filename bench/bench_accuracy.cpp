// Conversion accuracy, engine size and memory, in a fresh process:
//   - the engine instance size (level 0, Pinyin method) and the built-in
//     image sizes;
//   - resident memory (VmRSS, and the peak VmHWM) before the engine, once it
//     is ready over the built-in dictionaries and a new user dictionary, and
//     after the whole test set was converted (the dictionary pages it
//     touched are then resident);
//   - the time to a ready engine, first in this process;
//   - sentence accuracy (the first candidate equals the text) and character
//     accuracy (1 - edit distance / length, summed over the set) on
//     data/testset/sentences.tsv, nothing committed, nothing learned.
// A hash of every first candidate follows, so that a faster but different
// build shows. -v lists each miss.
//
// Run: make bench, or build/release/bench/bench_accuracy [-v] [TESTSET].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "KQBenchTestSet.h"
#include "KQEngineSession.h"
#include "KQToolText.h"
#include "KQUserDictFile.h"

namespace {

// VmRSS and VmHWM in KiB from /proc/self/status.
void Memory(long *rss, long *hwm) {
  *rss = *hwm = -1;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) *rss = atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) *hwm = atol(line.c_str() + 6);
  }
}

size_t EditDistance(const std::u16string &a, const std::u16string &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace

int main(int argc, char **argv) {
  bool verbose = false;
  std::string path = KQ_TESTSET;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-v")) {
      verbose = true;
    } else {
      path = argv[i];
    }
  }
  long rss0, hwm0, rss1, hwm1, rss2, hwm2;
  Memory(&rss0, &hwm0);

  std::vector<u8> user(KQUserDictFile::kNewSize, 0);
  KQEngineSession session;
  const auto start = std::chrono::steady_clock::now();
  const KQEngineSession::Open opened = session.open(KQConvertSettings(), &user);
  const double startMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  printf("bench_accuracy: conversion accuracy, engine size and memory\n");
  const std::vector<u32> builtin = KQEngineSession::builtinSizes();
  printf("built-in images: base %u, bigram %u, core %u bytes\n", builtin[0], builtin[1], builtin[2]);
  if (opened != KQEngineSession::Open::Ready) {
    printf("%s; nothing measured\n", KQEngineSession::describe(opened).c_str());
    return 0;
  }
  Memory(&rss1, &hwm1);
  printf("engine instance (level 0, Pinyin method): %u bytes; user dictionary block %zu bytes\n",
         session.instanceSize(), user.size());
  printf("start-up to a ready engine (first in this process, new user dictionary): %.1f ms\n", startMs);

  size_t skipped = 0;
  const std::vector<KQTestPair> pairs = KQReadTestSet(path, &skipped);
  if (pairs.empty()) {
    printf("no test pairs in %s\n", path.c_str());
    return 1;
  }
  size_t exact = 0, chars = 0, charErrors = 0;
  u64 hash = 1469598103934665603ull;
  const auto t0 = std::chrono::steady_clock::now();
  for (const KQTestPair &p : pairs) {
    session.reset();
    for (char k : p.keys) session.addKey((u16)(unsigned char)k);
    const std::u16string got = session.prepare(1) ? session.phrase(0) : std::u16string();
    std::u16string want;
    KQToolText::fromUtf8(p.text, &want);
    for (char16_t c : got) hash = (hash ^ c) * 1099511628211ull;
    hash = (hash ^ 0xFF) * 1099511628211ull;
    const size_t d = EditDistance(got, want);
    chars += want.size();
    charErrors += std::min(d, want.size());
    if (got == want) {
      exact++;
    } else if (verbose) {
      printf("miss %s %s: %s, wanted %s\n", p.id.c_str(), p.keys.c_str(), KQToolText::toUtf8(got).c_str(),
             p.text.c_str());
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  session.reset();
  Memory(&rss2, &hwm2);

  printf("test set %s: %zu pairs (%zu lines skipped), %zu characters, %.1f ms\n", path.c_str(), pairs.size(),
         skipped, chars, ms);
  printf("sentence accuracy: %.1f%% (%zu of %zu)\n", 100.0 * (double)exact / (double)pairs.size(), exact,
         pairs.size());
  printf("character accuracy: %.1f%% (%zu edits over %zu characters)\n",
         100.0 * (1.0 - (double)charErrors / (double)chars), charErrors, chars);
  printf("resident memory KiB: %ld before the engine, %ld ready, %ld after the test set (peak %ld)\n", rss0,
         rss1, rss2, hwm2);
  printf("out %llu\n", (unsigned long long)(hash % 1000000007ull));
  printf("TSV\taccuracy\t%zu\t%.2f\t%.2f\t%u\t%ld\t%ld\t%ld\t%.1f\n", pairs.size(),
         100.0 * (double)exact / (double)pairs.size(), 100.0 * (1.0 - (double)charErrors / (double)chars),
         session.instanceSize(), rss0, rss1, rss2, startMs);
  return 0;
}
