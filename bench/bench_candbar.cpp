// The candidate bar as the program drives it, offscreen, with the real
// fonts and the staged mark images:
//   1 LayoutAndPaint  a page of five candidates laid out (labels, page
//                     marks) and painted into an image (time per page)
//   2 FrameAndShow    the window's caret, screen and frame for a new caret,
//                     then its geometry set and shown (time per show)
// Pages and carets alternate so that nothing is reused from the last unit.
// Each case reports p50/p95/p99 of one unit in microseconds and "out", a
// hash of the sizes and frames of the first units (the same in every run);
// a TSV line per case follows the table.
//
// Run: make bench, or build/release/bench/bench_candbar. Against an older
// commit: build its release tree in a second worktree and run its
// bench_candbar there.
#include <benchmark/benchmark.h>

#include <QImage>
#include <memory>

#include "KQBenchQtMain.h"
#include "KQBenchReport.h"
#include "common/KQCandView.h"
#include "input/windows/KQCandWindow.h"
#include "platform/core/Runtime.h"
#include "platform/testing/Fakes.h"

namespace {

using kq::plat::geom::Rect;

const std::vector<std::u16string> kPages[2] = {
    {u"你好", u"拟好", u"你", u"尼", u"泥"},
    {u"无法设置", u"无法", u"五发", u"吴", u"无"},
};

// A client whose caret the benchmark moves.
class CaretClient : public kq::plat::ims::Client {
 public:
  QString bundleIdentifier() override { return QString(); }
  int64_t windowLevel() override { return 0; }
  void insertText(const QString &, kq::plat::ims::Range) override {}
  void setMarkedText(const QString &, int, kq::plat::ims::Range, kq::plat::ims::Range) override {}
  kq::plat::ims::Range selectedRange() override { return kq::plat::ims::kNotFoundRange; }
  kq::plat::ims::Range markedRange() override { return {0, 2}; }
  Rect lineRect(uint64_t) override { return caret; }
  void overrideKeyboard(const QString &) override {}

  Rect caret;
};

struct Rig {
  kq::plat::ScopedRuntime runtime{{.bundle = kq::plat::Bundle::current(),
                                   .screens = std::make_shared<kq::plat::FakeScreens>(
                                       std::vector<kq::plat::ScreenInfo>{{{0, 0, 1440, 900}, {0, 40, 1440, 837}, 1}})}};
  KQCandWindow cand{nullptr};
  CaretClient client;
};

// Made in main, after the application and released before it.
Rig *g_rig = nullptr;
Rig &Shared() { return *g_rig; }

uint64_t Mix(uint64_t h, double v) { return (h ^ (uint64_t)(int64_t)v) * 1099511628211ull; }

void LayoutAndPaint(benchmark::State &state) {
  KQCandView &view = Shared().cand.view();
  QImage image(800, 80, QImage::Format_ARGB32_Premultiplied);
  KQPercentiles pages;
  uint64_t hash = kKQHashSeed;
  int n = 0;
  for (auto _ : state) {
    const KQBenchClock::time_point t = KQBenchClock::now();
    view.setCandidates({.items = kPages[n % 2], .hotItem = n % 5, .pageUp = n % 2 == 1, .pageDown = true});
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    pages.add(KQBenchClock::now() - t);
    if (n < 10) hash = Mix(Mix(hash, view.getBoundSize().width), view.getBoundSize().height);
    ++n;
  }
  pages.report(state, hash, "1.LayoutAndPaint");
}

void FrameAndShow(benchmark::State &state) {
  Rig &r = Shared();
  r.cand.setCandidates({.items = kPages[0], .pageDown = true});
  KQPercentiles shows;
  uint64_t hash = kKQHashSeed;
  int n = 0;
  for (auto _ : state) {
    // Along a line, then a line near the bottom where the bar flips.
    r.client.caret = Rect{100.0 + (n % 40) * 9, n % 80 < 40 ? 500.0 : 50.0, 2, 20};
    const KQBenchClock::time_point t = KQBenchClock::now();
    r.cand.showWindow(true, false, &r.client);
    shows.add(KQBenchClock::now() - t);
    if (n < 80) hash = Mix(Mix(hash, r.cand.frame().x), r.cand.frame().y);
    ++n;
  }
  r.cand.hideWindow();
  shows.report(state, hash, "2.FrameAndShow");
}

}  // namespace

BENCHMARK(LayoutAndPaint)->Name("1.LayoutAndPaint/page")->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameAndShow)->Name("2.FrameAndShow/show")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return KQBenchQtMain(argc, argv, g_rig); }
