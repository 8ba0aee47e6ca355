/*
 * Checks the drawing helpers: fades, window levels, fonts, text metrics, bundle images, masks and
 * shadows. Fades run on a ManualClock, so time moves only when a test advances it and the values
 * are repeatable. Pictures are drawn in memory and judged by single pixels, with tolerances where
 * blurring makes exact values unsuitable.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "platform/core/Files.h"
#include "platform/qt/Pictures.h"
#include "platform/qt/Windows.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/TestSupport.h"

namespace kq::plat {
namespace {

TEST(Fader, AlphaAtVirtualTimes) {
  ManualClock clock(100);
  std::vector<double> applied;
  Fader f(clock, [&](double a) { applied.push_back(a); });
  f.set(0);
  f.animate(1.0, 0.15);
  EXPECT_TRUE(f.running());
  clock.advance(0.05);
  // The fade moves in steps of 1/60 s, so alpha may lag the ideal line by one step: 1/60/0.15, or
  // about 0.11.
  EXPECT_NEAR(f.alpha(), 0.05 / 0.15, 1.0 / 60 / 0.15 + 1e-9);
  clock.advance(0.05);
  EXPECT_NEAR(f.alpha(), 0.10 / 0.15, 1.0 / 60 / 0.15 + 1e-9);
  clock.advance(0.1);
  EXPECT_DOUBLE_EQ(f.alpha(), 1.0);
  EXPECT_FALSE(f.running());
  // A finished fade must leave no timer behind, or the clock would go on ticking for nothing.
  EXPECT_EQ(clock.pending(), 0u);
  // 60 steps a second: nine steps for 0.15 s, plus the first set.
  EXPECT_EQ(applied.size(), 10u);
  // A new animation from where the old one stopped.
  f.animate(0.0, 0.15);
  clock.advance(0.075);
  // Turns the fade round halfway. After 0.075 s of 0.15 s alpha is near 0.5, and the new animation
  // has to start there and not jump to either end.
  f.animate(1.0, 0.15);
  double mid = f.alpha();
  EXPECT_GT(mid, 0.3);
  EXPECT_LT(mid, 0.7);
  clock.advance(1);
  EXPECT_DOUBLE_EQ(f.alpha(), 1.0);
}

TEST(Windows, LevelFlags) {
  QWidget plain, bar, tips;
  applyLevel(&plain, 0);
  applyLevel(&bar, 1);
  applyLevel(&tips, kShieldingLevel);
  EXPECT_EQ(levelOf(&plain), 0);
  EXPECT_EQ(levelOf(&bar), 1);
  EXPECT_EQ(levelOf(&tips), kShieldingLevel);
  EXPECT_FALSE(plain.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(plain.testAttribute(Qt::WA_TranslucentBackground));
  // Raised windows must not take the focus from the application being typed in, hence the no-focus
  // and show-without-activating checks on both.
  for (QWidget *w : {&bar, &tips}) {
    Qt::WindowFlags f = w->windowFlags();
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::ToolTip);
    EXPECT_TRUE(f & Qt::FramelessWindowHint);
    EXPECT_TRUE(f & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
  }
  EXPECT_FALSE(bar.windowFlags() & Qt::X11BypassWindowManagerHint);
  // Only the shielding level bypasses the window manager; level 1 stays under its control.
  EXPECT_TRUE(tips.windowFlags() & Qt::X11BypassWindowManagerHint);
}

TEST(Pictures, FontNames) {
  struct {
    const char *name;
    const char *family;
  } cases[] = {
      {"Lucida Grande", "DejaVu Sans"},
      {"LucidaGrande", "DejaVu Sans"},
      {"hei", "WenQuanYi Micro Hei"},
      {"DejaVu Sans Mono", "DejaVu Sans Mono"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QFont f = fontFor(c.name, 16);
    EXPECT_EQ(QFontInfo(f).family().toStdString(), c.family);
    EXPECT_EQ(f.pixelSize(), 16);
  }
  // Pixel sizes are whole numbers, so the fractional 12.4 comes out as 12.
  EXPECT_EQ(fontFor("hei", 12.4).pixelSize(), 12);
}

TEST(Pictures, FixedMetricsAreExact) {
  FixedMetrics m;
  QFont f = fontFor("hei", 16);
  // The fixed metrics depend only on the pixel size. At 16, "我" is 16 wide, each of the four
  // characters in "1.ab" is 8, making 32, and the height of 20 is ascent 16 plus descent 4.
  EXPECT_EQ(m.size(QStringLiteral("我"), f), (geom::Size{16, 20}));
  EXPECT_EQ(m.size(QStringLiteral("1.ab"), f), (geom::Size{32, 20}));
  EXPECT_EQ(m.size(QStringLiteral("\t"), f).width, 32);
  EXPECT_EQ(m.ascent(f), 16);
  EXPECT_EQ(m.descent(f), 4);
  QtMetrics real;
  EXPECT_GT(real.size(QStringLiteral("我"), f).width, 0);
}

// Draws an opaque disc on a transparent square. The corners stay at alpha 0, which lets the fill
// test see that colour lands only where the mask is opaque.
QImage circleMask(int size) {
  QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  QPainter p(&mask);
  p.setBrush(Qt::black);
  p.setPen(Qt::NoPen);
  p.drawEllipse(0, 0, size, size);
  return mask;
}

TEST(Pictures, MaskFilledWithAColour) {
  QImage out = fillMask(circleMask(20), QColor(200, 30, 40));
  QColor centre = out.pixelColor(10, 10);
  EXPECT_EQ(centre, QColor(200, 30, 40));
  EXPECT_EQ(out.pixelColor(0, 0).alpha(), 0);
}

TEST(Pictures, ImagesByNameFromTheBundle) {
  std::string root = kqtest::freshFolder("bundle");
  ASSERT_TRUE(makeDirs(root + "/share/kqinput/images"));
  ASSERT_TRUE(circleMask(8).save(QString::fromStdString(root + "/share/kqinput/images/CloudSame.png")));
  ASSERT_TRUE(writeAtomic(root + "/share/kqinput/images/Broken.png", "not a png"));
  Bundle b = Bundle::at(root);
  auto img = bundleImage(b, "CloudSame");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->size(), QSize(8, 8));
  EXPECT_FALSE(bundleImage(b, "CloudFail"));
  EXPECT_FALSE(bundleImage(b, "Broken"));
  // The path would lead to the existing CloudSame.png, so the refusal comes from the name itself:
  // an image name may not climb out of its folder.
  EXPECT_FALSE(bundleImage(b, "../images/CloudSame"));
}

TEST(Pictures, ShadowIsSoftAndBeyondTheShape) {
  QImage square(20, 20, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::black);
  QImage s = shadowOf(square, QColor(0, 0, 0, 102), 8);
  // The shadow needs room for its blur of 8 on each side: 20 + 2 * 8 = 36. The square's own area
  // therefore starts at column 8.
  ASSERT_EQ(s.size(), QSize(36, 36));
  // Three samples along the middle row: 18 is the centre, 8 the first column of the shape and 3
  // lies five pixels outside it. Alpha has to fall in that order, from about the colour's own 102.
  int inside = s.pixelColor(18, 18).alpha(), edge = s.pixelColor(8, 18).alpha(), out = s.pixelColor(3, 18).alpha();
  EXPECT_NEAR(inside, 102, 2);
  EXPECT_GT(edge, out);
  EXPECT_LT(edge, inside);
  EXPECT_GT(out, 0);
  EXPECT_EQ(s.pixelColor(0, 0).alpha(), 0);
}

TEST(Pictures, SnapshotWritesAPng) {
  QWidget w;
  w.resize(40, 30);
  w.setStyleSheet("background: red");
  std::string path = kqtest::snapshot(&w, "platform-snapshot");
  ASSERT_FALSE(path.empty());
  // Loading the file again shows that it is a readable picture of the widget's size, not merely
  // that a path was returned.
  QImage back(QString::fromStdString(path));
  EXPECT_EQ(back.size(), QSize(40, 30));
}

}  // namespace
}  // namespace kq::plat
