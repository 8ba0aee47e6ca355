// The input controller as a client's keys reach it, without IBus: a
// FakeClient typing through the in-process context table into one
// KQInputController, the conversion layer and the real engine over the
// built-in dictionaries, a new user dictionary in a data folder of its own,
// no cloud client. The candidate window is a stand-in that takes the page and
// asks the client for its caret, as the real one does.
//   1 Key       a 20-key sentence typed key by key from an empty input; each
//               key runs the key rules, the engine, the page, the marked text
//               and the window (time per key)
//   2 Sentence  the same 20 keys and the Space that commits the first
//               candidate (time per key, the Space included)
// Each case reports p50/p95/p99 of one key in microseconds and "out", a hash
// of the marked and committed texts; a TSV line per case follows the table.
//
// Run: make bench, or build/release/bench/bench_controller. Against an older
// commit: build its release tree in a second worktree and run its
// bench_controller there.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "KQBenchReport.h"
#include "input/controller/IKQCandWindow.h"
#include "input/controller/KQInputController.h"
#include "input/controller/KQInputOption.h"
#include "input/convert/KQInputConvert.h"
#include "input/convert/KQInputSymbol.h"
#include "platform/core/Files.h"
#include "platform/core/LocalNotify.h"
#include "platform/core/Runtime.h"
#include "platform/testing/FakeClient.h"
#include "platform/testing/ManualClock.h"

namespace {

const char kSentence[] = "wufashezhiqishidizhi";  // 无法设置起始地址, 20 keys

// Takes each page and asks for the caret, as the real window does.
class Window : public IKQCandWindow {
 public:
  void setSender(kq::plat::ims::Client *client, KQCandViewDelegate *controller) override {
    client_ = client;
    delegate_ = controller;
  }
  KQCandViewDelegate *delegate() const override { return delegate_; }
  void setSkin(const KQSkinPlan &, const KQCandFont &) override {}
  void setCandidates(const KQCandPage &page) override { items_ = page.items; }
  bool showWindow(bool, bool, kq::plat::ims::Client *client) override {
    if (client) client->lineRect(0);
    return true;
  }
  void hideWindow() override {}

 private:
  kq::plat::ims::Client *client_ = nullptr;
  KQCandViewDelegate *delegate_ = nullptr;
  std::vector<std::u16string> items_;
};

// The front end over a data folder removed at exit.
struct FrontEnd {
  std::string root;
  std::unique_ptr<kq::plat::ScopedRuntime> runtime;
  std::shared_ptr<KQInputShared> shared;
  std::unique_ptr<kq::plat::ims::Server> server;
  std::unique_ptr<kq::plat::ims::FakeClient> client;

  FrontEnd() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/kqbench-controller-XXXXXX";
    root = mkdtemp(tmpl.data()) ? tmpl : std::string();
    kq::plat::Runtime::Parts parts;
    parts.paths = kq::plat::Paths::underRoot(root);
    parts.bundle = kq::plat::Bundle::current();
    parts.settings = kq::plat::Settings();
    parts.clock = std::make_shared<kq::plat::ManualClock>();
    parts.bus = std::make_shared<kq::plat::LocalNotify>();
    runtime = std::make_unique<kq::plat::ScopedRuntime>(std::move(parts));
    shared = std::make_shared<KQInputShared>();
    shared->option = std::make_shared<KQInputOption>();
    KQInputConvert::Setup setup;
    setup.paths = kq::plat::Paths::underRoot(root);
    setup.bundle = kq::plat::Bundle::current();
    shared->convert = std::make_shared<KQInputConvert>(setup);
    shared->symbol = std::make_shared<KQInputSymbol>();
    shared->cand = std::make_shared<Window>();
    shared->connectOption();
    shared->option->prefLoadAll();
    server = std::make_unique<kq::plat::ims::Server>(KQInputController::factory(shared));
    client = std::make_unique<kq::plat::ims::FakeClient>(*server, QStringLiteral("org.example.bench"));
    client->focusIn();
  }
  ~FrontEnd() {
    client.reset();
    server.reset();
    shared.reset();
    runtime.reset();
    if (!root.empty()) kq::plat::removeTree(root);
  }
};

FrontEnd &Shared() {
  static FrontEnd f;
  return f;
}

bool Usable(benchmark::State &state) {
  if (Shared().shared->convert->hasEngine()) return true;
  state.SkipWithError("no engine; nothing measured");
  return false;
}

// Types the sentence (and a Space when asked), timing each key.
uint64_t TypeSentence(FrontEnd &f, KQPercentiles &keys, bool commit) {
  uint64_t hash = kKQHashSeed;
  std::string typed = kSentence;
  if (commit) typed += ' ';
  for (char k : typed) {
    const QString key = QString(QChar(char16_t(k)));
    const KQBenchClock::time_point t = KQBenchClock::now();
    f.client->type(key);
    keys.add(KQBenchClock::now() - t);
    hash = KQBenchMix(hash, f.client->marked().toStdU16String());
  }
  return KQBenchMix(hash, f.client->text().toStdU16String());
}

// The sentence typed from an empty input, with the committing Space or not.
void Type(benchmark::State &state, bool commit, const char *name) {
  if (!Usable(state)) return;
  FrontEnd &f = Shared();
  KQPercentiles keys;
  uint64_t hash = kKQHashSeed;
  for (auto _ : state) {
    state.PauseTiming();
    f.client->reset();
    f.client->setDocument(QString(), {0, 0});
    state.ResumeTiming();
    hash = TypeSentence(f, keys, commit);
  }
  state.counters["per_key"] = KQPerUnit((double)(state.iterations() * (commit ? 21 : 20)));
  keys.report(state, hash, name);
}

}  // namespace

BENCHMARK_CAPTURE(Type, key, false, "1.Key")->Name("1.Key/20keys")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Type, sentence, true, "2.Sentence")->Name("2.Sentence/21keys")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return KQBenchMain(argc, argv); }
