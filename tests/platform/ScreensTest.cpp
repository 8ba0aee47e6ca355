// Screens in y-up points, and the two conversions to and from Qt.
#include "platform/qt/QtScreens.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

using namespace kq::plat;

TEST(Screens, QtsScreensMainFirstFromTheBottomLeft) {
  QtScreens screens;
  std::vector<ScreenInfo> all = screens.list();
  ASSERT_FALSE(all.empty());
  const QRect g = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(all[0].frame, (geom::Rect{0, 0, double(g.width()), double(g.height())}));
  EXPECT_EQ(all[0].ratio, QGuiApplication::primaryScreen()->devicePixelRatio());
  EXPECT_EQ(screens.qtMain(), (geom::Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())}));
}

TEST(Screens, ConversionsFlipAboutTheMainScreen) {
  const geom::Rect main{100, 50, 1440, 900};  // the main screen's place in Qt
  struct Case {
    geom::Rect up;
    QRect qt;
  } cases[] = {
      {{0, 0, 1440, 900}, QRect(100, 50, 1440, 900)},
      {{10, 0, 200, 40}, QRect(110, 910, 200, 40)},     // along the bottom edge
      {{10, 860, 200, 40}, QRect(110, 50, 200, 40)},    // along the top edge
      {{1440, 100, 1280, 800}, QRect(1540, 50, 1280, 800)},  // a screen to the right, top-aligned
  };
  for (const Case &c : cases) {
    EXPECT_EQ(geom::toQt(c.up, main), c.qt);
    EXPECT_EQ(geom::fromQt(QRectF(c.qt), main), c.up);
  }
  EXPECT_EQ(geom::fromQt(QPointF(100, 950), main), (geom::Point{0, 0}));
}
