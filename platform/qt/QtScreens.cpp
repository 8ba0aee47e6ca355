#include "platform/qt/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/core/Runtime.h"

namespace kq::plat {

namespace geom {

QRect toQt(const Rect &r, const Rect &main) {
  const double top = main.y + main.height - (r.y + r.height);
  return QRect(int(std::lround(r.x + main.x)), int(std::lround(top)), int(std::lround(r.width)),
               int(std::lround(r.height)));
}

Rect fromQt(const QRectF &r, const Rect &main) {
  return Rect{r.x() - main.x, main.y + main.height - (r.y() + r.height()), r.width(), r.height()};
}

Point fromQt(const QPointF &p, const Rect &main) { return Point{p.x() - main.x, main.y + main.height - p.y()}; }

QRect toQt(const Rect &r) { return toQt(r, rt().screens.qtMain()); }
Rect fromQt(const QRectF &r) { return fromQt(r, rt().screens.qtMain()); }

}  // namespace geom

namespace {

geom::Rect rectOf(const QRect &r) { return geom::Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

QList<QScreen *> mainFirst() {
  QList<QScreen *> all = QGuiApplication::screens();
  QScreen *primary = QGuiApplication::primaryScreen();
  if (primary && all.removeOne(primary)) all.prepend(primary);
  return all;
}

}  // namespace

geom::Rect QtScreens::qtMain() {
  QScreen *primary = QGuiApplication::primaryScreen();
  return primary ? rectOf(primary->geometry()) : geom::Rect{};
}

std::vector<ScreenInfo> QtScreens::list() {
  const geom::Rect main = qtMain();
  std::vector<ScreenInfo> out;
  for (QScreen *s : mainFirst()) {
    out.push_back({geom::fromQt(QRectF(s->geometry()), main), geom::fromQt(QRectF(s->availableGeometry()), main),
                   s->devicePixelRatio()});
  }
  return out;
}

geom::Point QtScreens::mouse() { return geom::fromQt(QPointF(QCursor::pos()), qtMain()); }

}  // namespace kq::plat
