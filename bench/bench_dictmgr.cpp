// The dictionary manager's imports as the panes run them, over files:
//   1 TextImport/200000     a UTF-16 text file of 200,000 lines ("text
//                           pinyin frequency", made-up phrases of two to
//                           four common characters) imported as a local
//                           category dictionary (0x3000004)
//   2 PackageInstall/300000 a category package of 300,000 records of the
//                           same kind installed (0x3000001), quantiles
//                           sampled, the image trimmed and written
//   3 PhraseImport/50000    a UTF-16 file of 50,000 personal phrase lines
//                           (key,d=value: the initials of a made-up phrase,
//                           a position 2 to 9, the phrase) imported with
//                           keep current items over a dictionary of 5,000
//                           entries, the new block written; "file" is its
//                           size
// The inputs are written once, with fixed contents, into a folder of the
// run's own. Each repetition runs in a child process of its own, so its
// peak resident memory (the kernel's high-water mark of that child, taken
// as the import returns) is the import's alone; the line gives the child's
// resident memory before the import as well. Medians over the repetitions (default 5; the first
// argument sets it). "out" hashes the written image, so that a faster
// build that writes a different dictionary shows.
//
// Run: make bench, or build/release/bench/bench_dictmgr [repetitions].
// Against an older commit: build its release tree in a second worktree and
// run its bench_dictmgr.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KQCatePackage.h"
#include "KQDictMgr.h"
#include "KQPPMgr.h"
#include "platform/core/Files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double ms = 0;
  long peakKiB = 0;   // the child's high-water mark
  long startKiB = 0;  // its resident memory before the import
  unsigned long long hash = 0;
  unsigned code = 99, count = 0;
  long long bytes = 0;  // the written file's size
};

long residentKiB() {
  FILE *f = std::fopen("/proc/self/status", "r");
  long kib = 0;
  char line[256];
  while (f && std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atol(line + 6);
  }
  if (f) std::fclose(f);
  return kib;
}

unsigned long long hashFile(const std::string &path) {
  std::optional<kq::plat::Bytes> b = kq::plat::readFile(path, 1u << 30);
  unsigned long long h = 1469598103934665603ull;
  if (b) {
    for (uint8_t c : *b) h = (h ^ c) * 1099511628211ull;
  }
  return h % 1000000007ull;
}

// Runs one import in a child, after setup (not timed); its sample.
template <class Import>
Sample inChild(Import import, const std::string &output, const std::function<void()> &setup = nullptr) {
  int fds[2];
  Sample s;
  if (pipe(fds) != 0) return s;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Sample c;
    if (setup) setup();
    c.startKiB = residentKiB();
    kq::plat::removeFile(output);
    const Clock::time_point t0 = Clock::now();
    import(&c);
    c.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // Read after the peak is taken, and in the child, so that this process
    // keeps none of it for the next child.
    struct rusage self;
    getrusage(RUSAGE_SELF, &self);
    c.peakKiB = self.ru_maxrss;
    c.hash = hashFile(output);
    struct stat st;
    c.bytes = stat(output.c_str(), &st) == 0 ? (long long)st.st_size : -1;
    ssize_t n = write(fds[1], &c, sizeof c);
    _exit(n == (ssize_t)sizeof c ? 0 : 1);
  }
  close(fds[1]);
  ssize_t n = read(fds[0], &s, sizeof s);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n != (ssize_t)sizeof s || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return Sample();
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void report(const char *name, const std::vector<Sample> &runs) {
  std::vector<double> ms, peak, start;
  for (const Sample &s : runs) {
    ms.push_back(s.ms);
    peak.push_back((double)s.peakKiB);
    start.push_back((double)s.startKiB);
  }
  const Sample &last = runs.back();
  std::printf("%-24s code %u, %u phrases: %.0f ms, peak RSS %.1f MiB (%.1f MiB before the import), file %lld bytes, "
              "out %llu\n",
              name, last.code, last.count, median(ms), median(peak) / 1024, median(start) / 1024, last.bytes, last.hash);
  std::printf("TSV\t%s\t%zu\t%.1f\t%.0f\t%.0f\t%lld\t%llu\n", name, runs.size(), median(ms), median(peak),
              median(start), last.bytes, last.hash);
}

std::string utf16leBytes(const std::u16string &text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Phrase lines: each made-up phrase under the initials of its syllables.
std::u16string phraseLines(const std::vector<kqtest::CatePackageRecord> &records, size_t from, size_t to) {
  std::u16string lines = u"\uFEFF;bench\n";
  for (size_t i = from; i < to; i++) {
    const kqtest::CatePackageRecord &r = records[i];
    std::string key(1, r.pinyin[0]);
    for (size_t k = 1; k < r.pinyin.size(); k++) {
      if (r.pinyin[k - 1] == '\'') key += r.pinyin[k];
    }
    lines += kqtest::utf16(key + "," + std::to_string(2 + i % 8) + "=") + r.text + u"\n";
  }
  return lines;
}

// A dictionary file's bytes, 8-aligned, under a manager.
struct PhraseFile {
  std::vector<uint64_t> words;
  alignas(8) unsigned char memory[24];
  _KQ_PPMGR *m = nullptr;
  explicit PhraseFile(const std::string &path) {
    std::optional<kq::plat::Bytes> b = kq::plat::readFile(path, 1u << 30);
    if (!b) return;
    words.assign(b->size() / 8 + 1, 0);
    std::memcpy(words.data(), b->data(), b->size());
    _KQ_BLOCK block = {reinterpret_cast<u8 *>(words.data()), static_cast<u32>(b->size())};
    m = KQPPMgr_Initialize(memory, &block);
  }
};

}  // namespace

int main(int argc, char **argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char *tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_dictmgr.XXXXXX";
  if (!mkdtemp(folder.data())) return 1;
  const std::string text = folder + "/local.txt", package = folder + "/online.diz", output = folder + "/out.mvdic";
  const std::string phrases = folder + "/phrases.txt", current = folder + "/current.mvdic";

  // The inputs are made in a child, so that none of their memory is left
  // in this process for the import children to reuse and hide.
  pid_t maker = fork();
  if (maker == 0) {
    std::u16string lines = u"\uFEFF;bench\n";
    for (const kqtest::CatePackageRecord &r : kqtest::madeUpRecords(200000))
      lines += r.text + u" " + kqtest::utf16(r.pinyin) + u" " + kqtest::utf16(std::to_string(r.frequency)) + u"\n";
    std::string bytes;
    bytes.reserve(lines.size() * 2);
    for (char16_t c : lines) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    kqtest::CatePackage p;
    p.stringId = "bench";
    p.name = u"测试";
    p.records = kqtest::madeUpRecords(300000);
    // The current dictionary: 5,000 other phrases imported into an empty one.
    const std::vector<kqtest::CatePackageRecord> records = kqtest::madeUpRecords(55000);
    const std::string first = folder + "/first.txt";
    std::vector<uint64_t> empty(KQ_PPMGR_BLOCK_MIN / 8);
    _KQ_BLOCK block = {reinterpret_cast<u8 *>(empty.data()), KQ_PPMGR_BLOCK_MIN};
    alignas(8) unsigned char memory[24];
    _KQ_PPMGR *m = KQPPMgr_BuildUserDict(&block) ? KQPPMgr_Initialize(memory, &block) : nullptr;
    u32 kept = 0;
    const bool currentMade =
        m && kq::plat::writeAtomic(first, utf16leBytes(phraseLines(records, 50000, 55000))) &&
        KQPPMgr_ImportDictByTxt(m, first.c_str(), current.c_str(), 0, 9, &kept) == 0 && kept == 5000;
    const bool phrasesMade =
        kq::plat::writeAtomic(phrases, utf16leBytes(phraseLines(records, 0, 50000)));
    _exit(kq::plat::writeAtomic(text, bytes) && kqtest::writeCatePackage(package, p) && currentMade && phrasesMade ? 0
                                                                                                                  : 1);
  }
  int made = 1;
  if (maker < 0 || waitpid(maker, &made, 0) != maker || !WIFEXITED(made) || WEXITSTATUS(made) != 0) return 1;

  std::vector<Sample> textRuns, packageRuns, phraseRuns;
  std::unique_ptr<PhraseFile> cur;
  for (int i = 0; i < repetitions; ++i) {
    textRuns.push_back(inChild(
        [&](Sample *s) {
          s->code = KQDictMgr_ImportDictByTxt(text.c_str(), output.c_str(), KQ_DICT_ID_CATE_IMPORT, &s->count);
        },
        output));
    packageRuns.push_back(inChild(
        [&](Sample *s) {
          s->code = KQDictMgr_ImportDictByDizEx(package.c_str(), output.c_str(), nullptr, &s->count);
        },
        output));
    phraseRuns.push_back(inChild(
        [&](Sample *s) { s->code = KQPPMgr_ImportDictByTxt(cur->m, phrases.c_str(), output.c_str(), 1, 9, &s->count); },
        // Loading the current file is the editor's, not the import's.
        output, [&] { cur = std::make_unique<PhraseFile>(current); }));
  }
  struct stat st;
  const long long textBytes = stat(text.c_str(), &st) == 0 ? (long long)st.st_size : -1;
  const long long packageBytes = stat(package.c_str(), &st) == 0 ? (long long)st.st_size : -1;
  std::printf("bench_dictmgr: %d repetitions, medians; text %lld bytes, package %lld bytes\n", repetitions, textBytes,
              packageBytes);
  report("1.TextImport/200000", textRuns);
  report("2.PackageInstall/300000", packageRuns);
  report("3.PhraseImport/50000", phraseRuns);
  kq::plat::removeTree(folder);
  return 0;
}
