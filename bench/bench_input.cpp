// The input method's conversion layer over the real engine, as the input
// controller drives it: one KQInputConvert over the built-in dictionaries, a
// new user dictionary and URL and e-mail images in a data folder of its own,
// no cloud client (no place reserved).
//   1 Key      a 20-key sentence typed key by key, each key followed by the
//              page and the composition the controller shows (time per key)
//   2 PageDown after the 20 keys, four page-downs, each followed by the new
//              page (time per page-down)
//   3 Select   a test-set line typed (not timed), then the first item of the
//              page selected until the selection completes, learning on
//              (time per completed selection)
//   4 Save     one forced save of the user, URL and e-mail images, each
//              written to a temporary file, flushed and renamed (time per save)
//   5 SaveMerged  the same save after a second layer on the same data folder
//              saved its own learning: each file is read back, checked and
//              merged before it is written (time per save)
// Each case reports p50/p95/p99 of its unit in microseconds and "out", a hash
// of the texts the layer handed out; a TSV line per case follows the table.
//
// Run: make bench, or build/release/bench/bench_input. Against an older
// commit: build its release tree in a second worktree and run its
// bench_input with the same arguments.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "KQBenchReport.h"
#include "KQBenchTestSet.h"
#include "input/convert/KQInputConvert.h"
#include "platform/core/Files.h"

namespace {

const char kSentence[] = "wufashezhiqishidizhi";  // 无法设置起始地址, 20 keys

// The layer over a data folder removed at exit.
struct Layer {
  std::string root;
  std::unique_ptr<KQInputConvert> convert;

  Layer() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/kqbench-input-XXXXXX";
    root = mkdtemp(tmpl.data()) ? tmpl : std::string();
    owner = true;
    const std::string dict = root + "/KQInput/Dict/";
    kq::plat::makeDirs(dict, 0700);
    // Address images the size of a small learned list.
    const std::vector<u8> image(256u << 10, 0);
    kq::plat::writeAtomic(dict + KQDictFiles::kUrlDictName, kq::plat::ByteView(image.data(), image.size()));
    kq::plat::writeAtomic(dict + KQDictFiles::kEmailDictName, kq::plat::ByteView(image.data(), image.size()));
    open();
  }
  // A second layer on another's data folder.
  explicit Layer(const std::string &shared) : root(shared) { open(); }
  void open() {
    KQInputConvert::Setup setup;
    setup.paths = kq::plat::Paths::underRoot(root);
    setup.bundle = kq::plat::Bundle::current();
    convert = std::make_unique<KQInputConvert>(setup);
  }
  ~Layer() {
    convert.reset();
    if (owner && !root.empty()) kq::plat::removeTree(root);
  }
  bool owner = false;
};

Layer &Shared() {
  static Layer layer;
  return layer;
}

bool Usable(benchmark::State &state) {
  if (Shared().convert->hasEngine()) return true;
  state.SkipWithError("no engine; nothing measured");
  return false;
}

uint64_t MixPage(uint64_t h, const std::vector<std::u16string> &page) {
  for (const auto &t : page) h = KQBenchMix(h, t);
  return h;
}

void Key(benchmark::State &state) {
  if (!Usable(state)) return;
  KQInputConvert &c = *Shared().convert;
  KQPercentiles keys;
  uint64_t hash = kKQHashSeed;
  for (auto _ : state) {
    c.reset();
    hash = kKQHashSeed;
    for (const char *k = kSentence; *k; k++) {
      const KQBenchClock::time_point t = KQBenchClock::now();
      c.processKey((u16)*k);
      const std::vector<std::u16string> &page = c.getPageItems();
      const std::u16string comp = c.getCompString();
      keys.add(KQBenchClock::now() - t);
      hash = KQBenchMix(MixPage(hash, page), comp);
    }
  }
  state.counters["per_key"] = KQPerUnit((double)(state.iterations() * 20));
  keys.report(state, hash, "1.Key");
}

void PageDown(benchmark::State &state) {
  if (!Usable(state)) return;
  KQInputConvert &c = *Shared().convert;
  KQPercentiles downs;
  uint64_t hash = kKQHashSeed;
  int64_t moves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.reset();
    for (const char *k = kSentence; *k; k++) c.processKey((u16)*k);
    c.getPageItems();
    hash = kKQHashSeed;
    state.ResumeTiming();
    for (int i = 0; i < 4; i++) {
      const KQBenchClock::time_point t = KQBenchClock::now();
      if (!c.pageDown()) break;
      const std::vector<std::u16string> &page = c.getPageItems();
      downs.add(KQBenchClock::now() - t);
      hash = MixPage(hash, page);
      moves++;
    }
  }
  state.counters["per_page"] = KQPerUnit((double)moves);
  downs.report(state, hash, "2.PageDown");
}

void Select(benchmark::State &state) {
  if (!Usable(state)) return;
  const std::vector<KQTestPair> &pairs = KQTestSetOnce(KQ_TESTSET);
  if (pairs.empty()) {
    state.SkipWithError("no test set at " KQ_TESTSET);
    return;
  }
  KQInputConvert &c = *Shared().convert;
  KQPercentiles selections;
  uint64_t hash = kKQHashSeed;
  size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const KQTestPair &p = pairs[next++ % pairs.size()];
    c.reset();
    for (char k : p.keys) c.processKey((u16)k);
    c.getPageItems();
    state.ResumeTiming();
    const KQBenchClock::time_point t = KQBenchClock::now();
    std::u16string text;
    // Each selection fixes at least one key.
    for (size_t round = 0; round <= p.keys.size() && text.empty(); round++) {
      if (c.getPageItemCount() == 0) break;
      text = c.selPageItem(0);
      if (text.empty()) c.getPageItems();
    }
    selections.add(KQBenchClock::now() - t);
    if (next <= pairs.size()) hash = KQBenchMix(hash, text);
  }
  state.counters["per_selection"] = KQPerUnit((double)state.iterations());
  selections.report(state, hash, "3.Select");
}

void Save(benchmark::State &state) {
  if (!Usable(state)) return;
  KQInputConvert &c = *Shared().convert;
  KQPercentiles saves;
  for (auto _ : state) {
    state.PauseTiming();
    c.delCandItem(0);  // one counted action, so that the forced save writes
    state.ResumeTiming();
    const KQBenchClock::time_point t = KQBenchClock::now();
    c.save(true);
    saves.add(KQBenchClock::now() - t);
  }
  const bool saved = c.commitTimes() == 0;
  saves.report(state, saved ? kKQHashSeed : 0, "4.Save");
  if (!saved) state.SkipWithError("the save failed");
}

// One completed selection of the keys (learning), from an empty input.
void Learn(KQInputConvert &c, const char *keys) {
  c.reset();
  for (const char *k = keys; *k; k++) c.processKey((u16)*k);
  for (int round = 0; round < 32 && !c.getPageItems().empty(); round++) {
    if (!c.selPageItem(0).empty()) break;
  }
  c.reset();
}

void SaveMerged(benchmark::State &state) {
  if (!Usable(state)) return;
  KQInputConvert &c = *Shared().convert;
  Layer other(Shared().root);
  KQPercentiles saves;
  for (auto _ : state) {
    state.PauseTiming();
    Learn(*other.convert, "shiyan");
    other.convert->saveLearned();
    Learn(c, "jiqi");
    state.ResumeTiming();
    const KQBenchClock::time_point t = KQBenchClock::now();
    c.saveLearned();
    saves.add(KQBenchClock::now() - t);
  }
  const bool saved = !c.learningUnsaved();
  saves.report(state, saved ? kKQHashSeed : 0, "5.SaveMerged");
  if (!saved) state.SkipWithError("the save failed");
}

}  // namespace

BENCHMARK(Key)->Name("1.Key/20keys")->Unit(benchmark::kMicrosecond);
BENCHMARK(PageDown)->Name("2.PageDown/4pages")->Unit(benchmark::kMicrosecond);
BENCHMARK(Select)->Name("3.Select/learn")->Unit(benchmark::kMicrosecond);
BENCHMARK(Save)->Name("4.Save/3images")->Unit(benchmark::kMillisecond);
BENCHMARK(SaveMerged)->Name("5.SaveMerged/3images")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return KQBenchMain(argc, argv); }
