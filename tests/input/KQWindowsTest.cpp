// The candidate window's frame under FakeScreens and the tips' timing on a
// ManualClock, read without anything on a real screen; the tips' drawing.
#include <gtest/gtest.h>

#include <QImage>

#include "input/windows/KQCandWindow.h"
#include "input/windows/KQTipsWindow.h"
#include "platform/core/Runtime.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/TestSupport.h"

using namespace kq::plat;
using geom::Rect;

namespace {

// A client whose line rectangles the test sets.
class CaretClient : public ims::Client {
 public:
  QString bundleIdentifier() override { return QString(); }
  int64_t windowLevel() override { return level; }
  void insertText(const QString &, ims::Range) override {}
  void setMarkedText(const QString &, int, ims::Range, ims::Range) override {}
  ims::Range selectedRange() override { return ims::kNotFoundRange; }
  ims::Range markedRange() override { return marked ? ims::Range{0, marked} : ims::kNotFoundRange; }
  Rect lineRect(uint64_t i) override { return i == 0 ? first : last; }
  void overrideKeyboard(const QString &) override {}

  Rect first, last;
  uint64_t marked = 0;
  int64_t level = 0;
};

struct Rig {
  std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>(
      std::vector<ScreenInfo>{{{0, 0, 1440, 900}, {0, 40, 1440, 837}, 1}});
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ScopedRuntime runtime{{.bundle = Bundle::at(kqtest::stagedPrefix()), .clock = clock, .screens = screens}};
  FixedMetrics metrics;
  Bundle bundle = Bundle::at(kqtest::stagedPrefix());
  KQCandWindow cand{nullptr, &metrics, &bundle};
  CaretClient client;

  Rig() {
    // Three candidates: 46 points high with the fixed metrics.
    cand.setCandidates({.items = {u"你好", u"你", u"尼"}, .pageDown = true});
  }
  Rect show(Rect caret, bool exact = true, bool top = false) {
    client.first = client.last = caret;
    cand.showWindow(exact, top, &client);
    return cand.frame();
  }
};

}  // namespace

TEST(KQCandWindow, FrameRules) {
  Rig r;
  const double w = r.cand.view().getBoundSize().width, h = r.cand.view().getBoundSize().height;
  ASSERT_EQ(h, 46);
  struct Case {
    const char *name;
    Rect caret;
    Rect frame;
  } cases[] = {
      {"below the caret line", {100, 500, 2, 20}, {100, 500 - 46 - 3, w, 46}},
      {"no room below: on top of the line", {100, 60, 2, 20}, {100, 80, w, 46}},
      {"below the area", {100, 30, 2, 20}, {100, 40, w, 46}},
      {"at the right edge", {1430, 500, 2, 20}, {1440 - w, 451, w, 46}},
      {"left of the area", {-50, 500, 2, 20}, {0, 451, w, 46}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    r.cand.hideWindow();
    EXPECT_EQ(r.show(c.caret), c.frame);
    EXPECT_TRUE(r.cand.isShown());
  }
  // The rule itself, with a bar 40 high and a caret 20 points above the
  // visible bottom: on top of the caret line.
  EXPECT_EQ(r.cand.getFrameRect({100, 60, 2, 20}, {200, 40}, {0, 0}, {0, 40, 1440, 837}), (Rect{100, 80, 200, 40}));
}

TEST(KQCandWindow, AlongOneLineOnlyXMoves) {
  Rig r;
  const Rect first = r.show({100, 500, 2, 20});
  // The client's caret drifts a little as the marked text grows.
  for (int i = 1; i <= 5; ++i) {
    const Rect f = r.show({100.0 + 10 * i, 500.0 + (i % 2 ? 3 : -2), 2, 20});
    EXPECT_EQ(f.y, first.y);
    EXPECT_EQ(f.x, 100.0 + 10 * i);
  }
  // An IBus client: unit 0 stays at the composition's start, the last unit
  // follows the caret reported after the marked text; x stays, y too.
  r.client.marked = 5;
  r.client.first = {100, 500, 2, 20};
  r.client.last = {150, 501, 2, 20};
  r.cand.showWindow(true, false, &r.client);
  EXPECT_EQ(r.cand.frame().x, 100);
  EXPECT_EQ(r.cand.frame().y, first.y);
  // The next line: the bar moves down with it.
  r.client.last = {100, 470, 2, 20};
  r.cand.relocate(&r.client);
  EXPECT_EQ(r.cand.frame().y, 470 - 46 - 3);
}

TEST(KQCandWindow, ACaretOnTheSecondScreenStaysInItsVisibleArea) {
  Rig r;
  r.screens->screens.push_back({{1440, 100, 1280, 800}, {1440, 100, 1280, 780}, 2});
  const Rect f = r.show({2700, 120, 2, 20});
  const Rect s{1440, 100, 1280, 780};
  EXPECT_GE(f.x, s.x);
  EXPECT_LE(f.x + f.width, s.x + s.width);
  EXPECT_GE(f.y, s.y);
  EXPECT_LE(f.y + f.height, s.y + s.height);
  EXPECT_EQ(r.cand.getProperScreenRect(), s);
}

TEST(KQCandWindow, AZeroRectangleKeepsTheLastPositionAndLevels) {
  Rig r;
  const Rect f = r.show({300, 500, 2, 20}, false);
  EXPECT_EQ(r.show({0, 0, 0, 0}, false), f) << "a client without exact carets";
  EXPECT_EQ(r.show({0, 0, 0, 0}, true), f) << "an exact client that knows no caret yet";
  r.client.level = 5;
  r.show({300, 500, 2, 20});
  EXPECT_EQ(levelOf(&r.cand), 6);
  r.show({300, 500, 2, 20}, true, true);
  EXPECT_EQ(levelOf(&r.cand), 10005);
}

TEST(KQCandWindow, ExactClientsTakeTheWholeCaretAndTheFlagSaysShown) {
  Rig r;
  // After a hide the caret's height is the client's, so the bar above the
  // line does not cover it.
  r.show({300, 500, 2, 20});
  r.cand.hideWindow();
  EXPECT_EQ(r.show({300, 60, 2, 20}), (Rect{300, 80, r.cand.frame().width, 46}));
  // ... and the bar keeps its line after a hide too.
  const double y = r.show({300, 500, 2, 20}).y;
  EXPECT_EQ(r.show({320, 504, 2, 20}).y, y);
  // A bar at y 0 is shown all the same: it keeps its line.
  r.screens->screens[0].visible = {0, -200, 1440, 1100};
  r.cand.hideWindow();
  EXPECT_EQ(r.show({300, 49, 2, 20}).y, 0);
  EXPECT_EQ(r.show({310, 51, 2, 20}).y, 0);
}

TEST(KQTipsWindow, FadesInStaysASecondAndFadesOut) {
  Rig r;
  KQTipsWindow tips;
  r.client.first = {300, 500, 2, 20};
  tips.showTips(1, &r.client);
  EXPECT_EQ(tips.frame(), (Rect{304, 499 - 24, 24, 24}));
  EXPECT_EQ(tips.alpha(), 0);
  r.clock->advance(0.075);
  EXPECT_NEAR(tips.alpha(), 0.5, 0.1);
  r.clock->advance(0.075);
  EXPECT_EQ(tips.alpha(), 1);
  r.clock->advance(0.849);
  EXPECT_EQ(tips.alpha(), 1);
  r.clock->advance(0.076);
  EXPECT_NEAR(tips.alpha(), 0.5, 0.1);
  EXPECT_TRUE(tips.isOrderedIn());
  EXPECT_TRUE(tips.isVisible());
  r.clock->advance(0.076);
  EXPECT_EQ(tips.alpha(), 0);
  EXPECT_FALSE(tips.isOrderedIn()) << "faded out, the window is taken off";
  EXPECT_FALSE(tips.isVisible());
  tips.hideTips();
  EXPECT_FALSE(tips.isOrderedIn());
  // Shown again, it fades in as before.
  tips.showTips(0, &r.client);
  EXPECT_TRUE(tips.isVisible());
  r.clock->advance(0.15);
  EXPECT_EQ(tips.alpha(), 1);
}

TEST(KQTipsWindow, NeverTakesInput) {
  Rig r;
  KQTipsWindow tips;
  EXPECT_TRUE(tips.windowFlags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(tips.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(tips.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST(KQTipsWindow, ASecondTipCancelsTheFirstFadeOut) {
  Rig r;
  KQTipsWindow tips;
  r.client.first = {300, 500, 2, 20};
  tips.showTips(1, &r.client);
  r.clock->advance(0.5);
  tips.showTips(0, &r.client);
  r.clock->advance(0.15);
  EXPECT_EQ(tips.alpha(), 1);
  r.clock->advance(0.849);  // 1.499 s
  EXPECT_EQ(tips.alpha(), 1) << "the first tip's fade-out was cancelled";
  r.clock->advance(0.152);  // 1.651 s
  EXPECT_EQ(tips.alpha(), 0);
  EXPECT_EQ(tips.view().kind(), 0u);
}

TEST(KQTipsWindow, NearTheRightOrBottomEdgeTheTipGoesToTheMouse) {
  Rig r;
  KQTipsWindow tips;
  r.screens->mousePosition = {700, 400};
  struct Case {
    const char *name;
    geom::Point caret;
    geom::Point at;  // the tip's top-left corner less (4, -1)
  } cases[] = {
      {"room", {300, 500}, {300, 500}},
      {"within 24 of the right edge", {1420, 500}, {700, 400}},
      {"within 24 of the bottom", {300, 10}, {700, 400}},
      {"off every screen", {-10, 500}, {700, 400}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    r.client.first = {c.caret.x, c.caret.y, 2, 20};
    tips.showTips(2, &r.client);
    EXPECT_EQ(tips.frame(), (Rect{c.at.x + 4, c.at.y - 1 - 24, 24, 24}));
  }
}

namespace {

// The tip drawn on a transparent image: the count of pixels in the text
// colour (white) and their leftmost and rightmost columns.
struct Ink {
  int count = 0, left = 99, right = -1;
};
Ink inkOf(KQTipsView &v) {
  QImage img(v.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  v.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  Ink ink;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixelColor(x, y).lightness() > 160) {
        ++ink.count;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
    }
  }
  return ink;
}

}  // namespace

TEST(KQTipsView, KindsAndSkin) {
  KQTipsView v;
  for (uint32_t kind : {0u, 1u, 6u, 7u, 8u}) {
    v.setTips(kind);
    kqtest::snapshot(&v, "tips-" + std::to_string(kind));
  }
  v.setTips(1);
  const Ink en = inkOf(v);
  EXPECT_GT(en.count, 10) << "EN";
  EXPECT_LT(en.left, 9);
  EXPECT_GT(en.right, 14);
  v.setTips(6);
  const Ink marks = inkOf(v);
  EXPECT_GT(marks.count, 4);
  EXPECT_LT(marks.left, 12) << "the comma in the left half";
  EXPECT_GT(marks.right, 12) << "the full stop in the right half";
  v.setTips(8);
  EXPECT_EQ(inkOf(v).count, 0) << "a kind above 7 draws only the box";

  KQSkinPlan plan;
  plan.bgColor = {20, 40, 60};
  plan.hotCandColor = {255, 0, 0};
  plan.bgAlpha = 0.5;
  v.setSkin(plan);
  EXPECT_NEAR(v.borderColor().alphaF(), 0.35, 1e-3);
  EXPECT_NEAR(v.backgroundColor().alphaF(), 0.5, 1e-3);
  EXPECT_EQ(v.textColor(), QColor(255, 0, 0));
}
