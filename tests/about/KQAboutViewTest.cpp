// Pictures of the about window in each state it passes through, at the
// scale CTest sets (QT_SCALE_FACTOR 1, 1.5 and 2), written to the build's
// snapshots folder, with probes: the download bar filled from the left as
// far as its value, the install button whole inside the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstdlib>
#include <string>

#include "KQAboutRig.h"
#include "about/KQAboutWindow.h"
#include "platform/testing/TestSupport.h"

namespace {

using kqtest::AboutRig;

// An unset variable and an empty one both give "x1"; a scale of 1.5 gives "x1.5". The null test
// has to come first, as getenv returns null when the variable is not set.
std::string scaleName() {
  const char *s = std::getenv("QT_SCALE_FACTOR");
  return std::string("x") + (s && *s ? s : "1");
}

// Puts the scale into the picture's name, as in "about-checking-x1.5", so that runs at different
// scales don't write over each other. The tests take an empty return as a picture that failed.
std::string shot(QWidget *w, const std::string &state) {
  return kqtest::snapshot(w, "about-" + state + "-" + scaleName());
}

// Sum of the differences in red, green and blue: 0 for equal colours, 765 between black and white.
// Alpha is not counted.
int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// A pixel of the window's picture at a point of a child, in device pixels.
QRgb pixelAt(const QImage &image, qreal ratio, const QWidget *child, double fx, double fy) {
  // geometry() is in the parent's coordinates, so the child must sit directly in the pictured
  // window. fx and fy are fractions of its size; at a ratio of 1.5 the point (20, 10) reads pixel
  // (30, 15).
  const QRect r = child->geometry();
  const QPointF p(r.x() + fx * r.width(), r.y() + fy * r.height());
  return image.pixel(int(p.x() * ratio), int(p.y() * ratio));
}

// Every probe of a shown control: inside the window and wide enough for its text.
void expectWhole(const QWidget &window, const QWidget *child) {
  EXPECT_TRUE(child->isVisible());
  EXPECT_TRUE(window.rect().contains(child->geometry())) << child->objectName().toStdString();
  EXPECT_GE(child->width(), child->sizeHint().width()) << child->objectName().toStdString();
}

TEST(KQAboutView, EachStateOfTheWindow) {
  AboutRig r;
  r.release("1.2.0", "p.pkg", std::string(512 << 10, 'v'));
  KQAboutWindow window;
  AppDelegate model(AppDelegate::kRunModeInteractive, r.host);
  window.bind(&model);

  bool pictured = false;
  // Runs inside each stateChanged call, so the window follows the model while settle() is still
  // working. It captures locals by reference.
  r.host.onChange = [&] {
    window.refresh();
    const KQAboutWindowState &s = model.state();
    // Takes one picture, at the first change with the value between 30 and 60. That range keeps
    // the probe at a tenth of the bar in the filled part and the one at nine tenths in the empty
    // part.
    if (pictured || !s.downloadRunning || s.downloadValue < 30 || s.downloadValue > 60) return;
    pictured = true;
    // A failed ASSERT leaves only this lambda, not the test; as pictured is already set, the
    // probes are not tried again.
    ASSERT_FALSE(shot(&window, "downloading").empty());
    const QPixmap grab = window.grab();
    const QImage image = grab.toImage();
    const qreal ratio = grab.devicePixelRatio();
    const QProgressBar *bar = window.downloadIndicator();
    expectWhole(window, bar);
    EXPECT_FALSE(window.checkIndicator()->isVisible());
    EXPECT_FALSE(window.installButton()->isVisible());
    const QRgb highlight = bar->palette().color(QPalette::Highlight).rgb();
    const QRgb filled = pixelAt(image, ratio, bar, 0.1, 0.5);
    const QRgb empty = pixelAt(image, ratio, bar, 0.9, 0.5);
    EXPECT_GT(distance(filled, empty), 60) << "the bar is filled up to its value";
    EXPECT_LT(distance(filled, highlight), distance(empty, highlight));
  };
  model.applicationDidFinishLaunching();
  window.adjustSize();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.versionField()->text(), QStringLiteral("当前版本：1.1.27"));
  EXPECT_TRUE(window.checkIndicator()->isVisible());
  EXPECT_FALSE(window.downloadIndicator()->isVisible());
  EXPECT_FALSE(window.installButton()->isVisible());
  EXPECT_FALSE(shot(&window, "checking").empty());

  // Up to here the window still shows the running check. The download, and with it the picture
  // above, happens inside this call.
  r.settle();
  EXPECT_TRUE(pictured);
  EXPECT_FALSE(shot(&window, "downloaded").empty());
  EXPECT_EQ(window.resultField()->text(), QStringLiteral("检测到新版本 1.2.0"));
  expectWhole(window, window.installButton());
  EXPECT_EQ(window.installButton()->text(), QStringLiteral("立即安装"));
  EXPECT_FALSE(window.downloadIndicator()->isVisible());
  EXPECT_FALSE(window.checkIndicator()->isVisible());
  // The rig outlives the window and the model, which are destroyed first, so the callback must not
  // keep references to them.
  r.host.onChange = nullptr;
}

TEST(KQAboutView, TheLatestVersionAndAReadyPackage) {
  struct Case {
    const char *state;
    bool downloaded;
    const char *text;
  } cases[] = {
      {"latest", false, "您使用的是最新版本"},
      {"ready", true, "检测到新版本 1.2.0，可以安装了"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.state);
    AboutRig r;
    if (c.downloaded) {
      r.release("1.2.0", "p.pkg", "ready");
      r.downloaded("1.2.0", "p.pkg", "ready");
    } else {
      // 1.1.27 is the running version, as the first test reads it from the version field, so this
      // release is no update.
      r.release("1.1.27", "p.pkg", "x");
    }
    KQAboutWindow window;
    AppDelegate model(AppDelegate::kRunModeInteractive, r.host);
    window.bind(&model);
    r.host.onChange = [&] { window.refresh(); };
    model.applicationDidFinishLaunching();
    r.settle();
    // The result text has changed since launch; without a new fit, the width check on the field
    // could fail.
    window.adjustSize();
    EXPECT_FALSE(shot(&window, c.state).empty());
    EXPECT_EQ(window.resultField()->text(), QString::fromUtf8(c.text));
    expectWhole(window, window.resultField());
    EXPECT_EQ(window.installButton()->isVisible(), c.downloaded);
    if (c.downloaded) expectWhole(window, window.installButton());
    r.host.onChange = nullptr;
  }
}

}  // namespace
