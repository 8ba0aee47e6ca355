// The plan editor's live preview, offscreen, with the real fonts and the
// staged mark images: one colour change as a colour dialog sends it while
// the user drags (the record changed, the view told, the preview's bar
// repainted into an image), beside bench_candbar's page.
//   1 ColourToPreview  a well's change to the repainted bar (time per change)
// Colours walk a ramp so that no two changes in a row are equal. Reports
// p50/p95/p99 in microseconds and "out", a hash of the first records'
// colours; a TSV line follows the table.
//
// Run: make bench, or build/release/bench/bench_skin.
#include <benchmark/benchmark.h>

#include <QImage>

#include "KQBenchQtMain.h"
#include "KQBenchReport.h"
#include "KQPrefChangeStep.h"
#include "KQPrefContext.h"
#include "KQPrefSheetHost.h"
#include "KQPrefSkinPlanView.h"
#include "KQPrefSkinPlanWindowController.h"
#include "KQPrefSkinPreview.h"
#include "common/KQCandView.h"
#include "common/KQPrefKeys.h"
#include "platform/core/Runtime.h"

namespace {

using Well = KQPrefSkinPlanWindowController::Well;

// The editor runs outside any sheet here.
class NoSheets : public KQPrefSheetHost {
 public:
  int runSheet(KQPrefSheet &, KQPrefController &) override { return 0; }
};

struct Rig {
  kq::plat::ScopedRuntime runtime{{.bundle = kq::plat::Bundle::current()}};
  KQPrefChangeStep step{[]() -> IKQPreferenceProductor * { return nullptr; }};
  NoSheets sheets;
  KQPrefContext context{step, sheets};
  kq::plat::plist::Dict record = *KQPrefDefaultSkinPlans().array()->at(1).dict();
  KQPrefSkinPlanWindowController editor{context};
  std::unique_ptr<KQPrefSkinPlanView> view;
  Rig() {
    editor.setSkinInfo(&record);
    editor.windowDidLoad();
    view = std::make_unique<KQPrefSkinPlanView>(editor, nullptr);
  }
};

Rig *g_rig = nullptr;

void ColourToPreview(benchmark::State &state) {
  Rig &r = *g_rig;
  KQCandView &bar = *r.view->findChild<KQPrefSkinPreview *>("skinScrollView")->bar();
  QImage image(800, 80, QImage::Format_ARGB32_Premultiplied);
  KQPercentiles changes;
  uint64_t hash = kKQHashSeed;
  int n = 0;
  for (auto _ : state) {
    const double v = (n % 256) / 255.0;
    const KQBenchClock::time_point t = KQBenchClock::now();
    r.editor.editColor(Well::BG, v, 1 - v, 0.5);
    r.editor.changed();
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    changes.add(KQBenchClock::now() - t);
    if (n < 300) hash = (hash ^ uint64_t(bar.backgroundColor().rgb())) * 1099511628211ull;
    ++n;
  }
  changes.report(state, hash, "1.ColourToPreview");
}

}  // namespace

BENCHMARK(ColourToPreview)->Name("1.ColourToPreview/change")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return KQBenchQtMain(argc, argv, g_rig); }
