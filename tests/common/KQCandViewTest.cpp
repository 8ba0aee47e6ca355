// The candidate bar view: layout with exact metrics, pixels of offscreen
// renders of the default skin, clicks.
#include "common/KQCandView.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/TestSupport.h"

using namespace kq::plat;
using geom::Rect;

namespace {

std::vector<std::u16string> texts(std::initializer_list<const char *> all) {
  std::vector<std::u16string> out;
  for (const char *t : all) out.push_back(QString::fromUtf8(t).toStdU16String());
  return out;
}

struct Recorder : KQCandViewDelegate {
  bool selPageItem(int i) override {
    calls.push_back("sel " + std::to_string(i));
    return true;
  }
  bool pageUp() override {
    calls.push_back("up");
    return false;
  }
  bool pageDown() override {
    calls.push_back("down");
    return true;
  }
  std::vector<std::string> calls;
};

Bundle staged() { return Bundle::at(kqtest::stagedPrefix()); }

// The view drawn on a transparent image, as its window shows it.
QImage render(KQCandView &v) {
  QImage img(v.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  v.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// The brightest channel value over a y-up rectangle of the view's render.
int brightest(const QImage &img, const KQCandView &v, const Rect &r) {
  int best = 0;
  const int H = int(v.getBoundSize().height);
  for (int y = int(H - r.y - r.height); y < int(H - r.y); ++y) {
    for (int x = int(r.x); x < int(r.x + r.width); ++x) {
      const QColor c = img.pixelColor(x, y);
      best = std::max({best, c.red(), c.green(), c.blue()});
    }
  }
  return best;
}

}  // namespace

TEST(KQCandView, LayoutWithExactMetrics) {
  FixedMetrics fixed;
  const Bundle b = staged();
  KQCandView v(nullptr, &fixed, &b);
  // Candidate font 16: "我" 16 wide and 20 high, margins 8, page marks 10;
  // labels at 12: "1." is 12 wide.
  v.setCandidates({.items = texts({"你好", "你", "尼"}), .pageDown = true});
  const std::vector<Rect> &r = v.itemRects();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], (Rect{16, 18, 44, 20}));
  EXPECT_EQ(r[1].x, r[0].x + r[0].width + 10);
  EXPECT_EQ(r[2].x, r[1].x + r[1].width + 10);
  const double end = r[2].x + r[2].width + 10;
  EXPECT_EQ(v.pageUpRect(), (Rect{end, 28, 10, 10}));
  EXPECT_EQ(v.pageDownRect(), (Rect{end, 18, 10, 10}));
  EXPECT_EQ(v.getBoundSize(), (geom::Size{end + 10 + 8 + 8, 20 + 6 + 6 + 12 + 2}));
  EXPECT_EQ(v.size(), QSize(int(end + 26), 46));

  struct Labels {
    KQCandViewState state;
    const char *a, *b, *c;
  } labels[] = {{KQCandViewState::kCandidates, "1.", "2.", "3."},
                {KQCandViewState::kLetters, "a.", "b.", "c."},
                {KQCandViewState::kUMode, "1.", "2.", "3."}};
  for (const Labels &l : labels) {
    SCOPED_TRACE(int(l.state));
    v.setCandidates({.items = texts({"x", "y", "z"}), .view = l.state});
    EXPECT_EQ(v.labelOf(0), l.a);
    EXPECT_EQ(v.labelOf(1), l.b);
    EXPECT_EQ(v.labelOf(2), l.c);
  }

  // The key string alone: no page marks and nothing to click for them.
  v.setCandidates({.items = texts({"nihao"}), .labels = false});
  EXPECT_EQ(v.pageUpRect(), Rect{});
  EXPECT_EQ(v.pageDownRect(), Rect{});
  EXPECT_EQ(v.getBoundSize().width, 16 + 40 + 10 + 8 + 8);
  // With a next page the marks come back.
  v.setCandidates({.items = texts({"nihao"}), .pageDown = true, .labels = false});
  EXPECT_GT(v.pageDownRect().width, 0);
}

TEST(KQCandView, CloudPlacesFontSizesAndHints) {
  FixedMetrics fixed;
  const Bundle b = staged();
  KQCandView v(nullptr, &fixed, &b);
  struct Case {
    KQCloudState state;
    double width;  // of the second rectangle: label 12 plus the measured text
  } cases[] = {
      {KQCloudState::kPending, 12 + 4 * 8}, {KQCloudState::kDiffer, 12 + 64 + 3 * 8},
      {KQCloudState::kSame, 12 + 4 * 8},    {KQCloudState::kFailed, 12 + 4 * 8},
      {KQCloudState::kNone, 12 + 64},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.state));
    v.setCandidates({.items = texts({"我爱", "我爱北京"}), .pageDown = true, .cloud = c.state});
    EXPECT_EQ(v.itemRects()[1].width, c.width);
  }

  struct Size {
    int given, used;
  } sizes[] = {{8, 12}, {12, 12}, {16, 16}, {72, 72}, {100, 72}};
  for (const Size &s : sizes) {
    KQCandFont f;
    f.size = s.given;
    v.setFont(f);
    EXPECT_EQ(v.candFontSize(), s.used) << s.given;
  }
  KQCandFont hei;
  hei.name = "hei";
  v.setFont(hei);

  // "·数字（如：v123）" is 136 wide; its tab goes to the next stop of 32
  // (two widths of "我"), 160, then "·日期（如：v2014）" adds 144.
  v.setCandidates({.view = KQCandViewState::kVHint});
  ASSERT_EQ(v.itemRects().size(), 1u);
  EXPECT_EQ(v.itemRects()[0], (Rect{16, 18, 304, 20}));
  EXPECT_EQ(v.getBoundSize(), (geom::Size{304 + 32, 20 + 26}));
  EXPECT_EQ(v.pageUpRect(), Rect{});
  v.setCandidates({.view = KQCandViewState::kUHint});
  EXPECT_EQ(v.itemRects()[0].height, 20);
  EXPECT_GT(v.itemRects()[0].width, 304);
}

TEST(KQCandView, ClicksGoToTheDelegate) {
  FixedMetrics fixed;
  const Bundle b = staged();
  KQCandView v(nullptr, &fixed, &b);
  Recorder rec;
  v.setDelegate(&rec);
  v.setCandidates({.items = texts({"你好", "你", "尼"}), .pageDown = true});
  const Rect up = v.pageUpRect(), down = v.pageDownRect(), second = v.itemRects()[1];
  v.clickAt({up.x + 2, up.y + 2});  // the upper half, though there is no previous page
  v.clickAt({down.x + 2, down.y + 2});
  v.clickAt({second.x + 1, second.y + 1});
  v.clickAt({2, 2});                             // the shadow
  v.clickAt({second.x - 4, second.y + 4});       // between two candidates
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"up", "down", "sel 1"}));
}

TEST(KQCandView, TheDefaultSkinRendered) {
  const Bundle b = staged();
  KQCandView v(nullptr, nullptr, &b);
  v.setCandidates({.items = texts({"你好", "你", "尼"}), .pageDown = true});
  kqtest::snapshot(&v, "candview-default");
  const QImage img = render(v);
  const int H = int(v.getBoundSize().height);
  // Highlighted text at 255, the others at 198.
  EXPECT_EQ(brightest(img, v, v.itemRects()[0]), 255);
  EXPECT_EQ(brightest(img, v, v.itemRects()[1]), 198);
  EXPECT_EQ(brightest(img, v, v.itemRects()[2]), 198);
  // A black box at alpha 1; the shadow falls below it.
  EXPECT_EQ(img.pixelColor(KQCandView::kShadowLeft + 3, H / 2), QColor(0, 0, 0, 255));
  const int below = H - KQCandView::kShadowTop + 4, above = KQCandView::kShadowBottom - 1;
  const int midX = int(v.getBoundSize().width / 2);
  EXPECT_GT(img.pixelColor(midX, below).alpha(), 0);
  EXPECT_GT(img.pixelColor(midX, below).alpha(), img.pixelColor(midX, above).alpha());
  // The page marks: down (a next page) in the enabled colour, up at 0.6.
  const Rect up = v.pageUpRect(), down = v.pageDownRect();
  EXPECT_EQ(brightest(img, v, down), 198);
  EXPECT_NEAR(brightest(img, v, up), 198 * 0.6, 2);
}

TEST(KQCandView, CloudMarksRendered) {
  const Bundle b = staged();
  KQCandView v(nullptr, nullptr, &b);
  QtMetrics qt;
  const QFont font = fontFor("Lucida Grande", 16);
  const double textWidth = qt.size(QString::fromUtf8("我爱北京"), font).width;
  const double labelWidth = qt.size(QStringLiteral("2."), fontFor("Lucida Grande", 12)).width;
  struct Case {
    KQCloudState state;
    bool text, markAfter;
  } cases[] = {
      {KQCloudState::kDiffer, true, true},
      {KQCloudState::kPending, false, false},
      {KQCloudState::kSame, false, false},
      {KQCloudState::kFailed, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.state));
    v.setCandidates({.items = texts({"我爱", "我爱北京"}), .pageDown = true, .cloud = c.state});
    kqtest::snapshot(&v, "candview-cloud-" + std::to_string(int(c.state)));
    const QImage img = render(v);
    const Rect r = v.itemRects()[1];
    const double start = r.x + labelWidth + KQCandView::kWidthIndexSpace;
    // Where a 16-point mark sits at the text start, and 2 points after the text.
    const int atStart = brightest(img, v, Rect{start, r.y, 16, r.height});
    if (c.text) {
      EXPECT_EQ(brightest(img, v, Rect{start + 17, r.y, textWidth - 17, r.height}), 198) << "the sentence";
      EXPECT_GT(brightest(img, v, Rect{start + textWidth + 2, r.y, 16, r.height}), 100) << "the mark after it";
    } else {
      EXPECT_GT(atStart, 40) << "the mark alone";
      EXPECT_EQ(brightest(img, v, Rect{start + 17, r.y, r.x + r.width - start - 17, r.height}), 0) << "no text";
    }
    if (c.state == KQCloudState::kFailed) {
      EXPECT_LT(atStart, 198 * 0.8 - 20) << "the failure mark is faint";
    }
  }
}

TEST(KQCandView, AMissingMarkImageLeavesTheMarkEmpty) {
  const Bundle none = Bundle::at(kqtest::freshFolder("no-images"));
  FixedMetrics fixed;
  KQCandView v(nullptr, &fixed, &none);
  v.setCandidates({.items = texts({"我爱", "我爱北京"}), .pageDown = true, .cloud = KQCloudState::kPending});
  EXPECT_EQ(v.itemRects()[1].width, 12 + 4 * 8) << "the layout does not change";
  const QImage img = render(v);
  const Rect r = v.itemRects()[1];
  EXPECT_EQ(brightest(img, v, Rect{r.x + 13, r.y, r.width - 13, r.height}), 0);
}

// The mark images are read once: a skin change re-tints them without
// reading the files again (here gone meanwhile).
TEST(KQCandView, ASkinChangeKeepsTheMarkImagesRead) {
  const std::string root = kqtest::freshFolder("marks");
  const Bundle copy = Bundle::at(root);
  ASSERT_TRUE(makeDirs(copy.resource("images")));
  const Bundle b = staged();
  for (const char *name : {"CloudSame", "CloudDiff", "CloudRequest", "CloudFail"}) {
    const std::string image = std::string("images/") + name + ".png";
    const std::optional<Bytes> bytes = readFile(b.resource(image), 1 << 20);
    ASSERT_TRUE(bytes) << name;
    ASSERT_TRUE(writeAtomic(copy.resource(image), ByteView(*bytes)));
  }
  FixedMetrics fixed;
  KQCandView v(nullptr, &fixed, &copy);
  v.setCandidates({.items = texts({"我爱", "我爱北京"}), .pageDown = true, .cloud = KQCloudState::kPending});
  auto mark = [&] {
    const QImage img = render(v);
    const Rect r = v.itemRects()[1];
    return brightest(img, v, Rect{r.x + 13, r.y, r.width - 13, r.height});
  };
  const int shown = mark();
  ASSERT_GT(shown, 40);
  for (const char *name : {"CloudSame", "CloudDiff", "CloudRequest", "CloudFail"})
    ASSERT_TRUE(removeFile(copy.resource(std::string("images/") + name + ".png")));

  KQSkinPlan plan;
  plan.bgColor = {0, 0, 0};
  plan.norCandColor = {198, 198, 198};
  plan.hotCandColor = {255, 255, 255};
  v.setSkin(plan);
  EXPECT_EQ(mark(), shown) << "the same colours: the marks as they were";
  plan.norCandColor = {100, 100, 100};
  v.setSkin(plan);
  const int dimmer = mark();
  EXPECT_GT(dimmer, 20) << "still drawn, from the images read before";
  EXPECT_LT(dimmer, shown - 20) << "in the new candidate colour";
  plan.norCandColor = {198, 198, 198};
  v.setSkin(plan);
  EXPECT_EQ(mark(), shown);
  // Another view reads the folder afresh: no marks there now.
  KQCandView fresh(nullptr, &fixed, &copy);
  fresh.setCandidates({.items = texts({"我爱", "我爱北京"}), .pageDown = true, .cloud = KQCloudState::kPending});
  const QImage img = render(fresh);
  const Rect r = fresh.itemRects()[1];
  EXPECT_EQ(brightest(img, fresh, Rect{r.x + 13, r.y, r.width - 13, r.height}), 0);
}

TEST(KQCandView, BorderFollowsTheBackgroundsAlpha) {
  FixedMetrics fixed;
  const Bundle b = staged();
  KQCandView v(nullptr, &fixed, &b);
  KQSkinPlan plan;
  plan.bgColor = {10, 20, 300};
  plan.bgAlpha = 0.5;
  v.setSkin(plan);
  EXPECT_NEAR(v.backgroundColor().alphaF(), 0.5, 1e-4);
  EXPECT_NEAR(v.borderColor().alphaF(), 0.3, 1e-4);
  EXPECT_EQ(v.backgroundColor().blue(), 255) << "components clamp";
}

// For a client that draws no marked text the composition sits above the
// candidates, which keep their row at the bottom of the box; the box grows
// by the row and takes its width; an empty composition takes the row away.
TEST(KQCandView, TheCompositionRowAboveTheCandidates) {
  FixedMetrics fixed;
  const Bundle b = staged();
  KQCandView v(nullptr, &fixed, &b);
  v.setCandidates({.items = texts({"你好", "你"}), .pageDown = true});
  const geom::Size one = v.getBoundSize();
  const std::vector<Rect> candidates = v.itemRects();
  const Rect up = v.pageUpRect(), down = v.pageDownRect();

  v.setComposition(QStringLiteral("ni hao"), 6);
  EXPECT_EQ(v.itemRects(), candidates) << "the candidates keep their places";
  EXPECT_EQ(v.pageUpRect(), up);
  EXPECT_EQ(v.pageDownRect(), down);
  // "ni hao": six units of the fixed metrics' 8 (half a "我"), 20 high.
  EXPECT_EQ(v.compositionRect(), (Rect{16, 18 + 20 + KQCandView::kCompositionGap, 48, 20}));
  EXPECT_EQ(v.getBoundSize(), (geom::Size{one.width, one.height + KQCandView::kCompositionGap + 20}));
  // A long composition widens the box.
  v.setComposition(QString(40, QLatin1Char('n')), 40);
  EXPECT_EQ(v.getBoundSize().width, 16 + 320 + 8 + 8);
  // A new page keeps the composition; an empty one takes the row away.
  v.setCandidates({.items = texts({"你"})});
  EXPECT_EQ(v.composition(), QString(40, QLatin1Char('n')));
  v.setComposition(QString(), 0);
  EXPECT_EQ(v.compositionRect(), Rect{});
  v.setCandidates({.items = texts({"你好", "你"}), .pageDown = true});
  EXPECT_EQ(v.getBoundSize(), one);
}

TEST(KQCandView, TheCompositionRowRendered) {
  const Bundle b = staged();
  KQCandView v(nullptr, nullptr, &b);
  v.setCandidates({.items = texts({"你好", "你"}), .pageDown = true});
  v.setComposition(QStringLiteral("nihao"), 5);
  kqtest::snapshot(&v, "candview-composition");
  const QImage img = render(v);
  EXPECT_EQ(brightest(img, v, v.compositionRect()), 198) << "in the candidates' colour";
  EXPECT_EQ(brightest(img, v, v.itemRects()[0]), 255);
}
