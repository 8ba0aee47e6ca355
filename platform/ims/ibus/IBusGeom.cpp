#include "platform/ims/ibus/IBusGeom.h"

namespace kq::plat::geom {

namespace {

// A y-up rectangle in Qt's y-down logical pixels.
Rect downOf(const Rect &r, const Rect &main) { return Rect{r.x + main.x, main.y + main.height - (r.y + r.height), r.width, r.height}; }

}  // namespace

Rect fromIBus(int x, int y, int w, int h, const std::vector<ScreenInfo> &screens, const Rect &main) {
  double left = x, top = y, width = w, height = h;
  for (const ScreenInfo &s : screens) {
    const double r = s.ratio > 0 ? s.ratio : 1;
    const Rect down = downOf(s.frame, main);
    // Qt keeps a screen's top-left corner in device pixels and scales its size.
    const Rect native{down.x, down.y, down.width * r, down.height * r};
    if (!native.contains(Point{double(x), double(y)})) continue;
    left = down.x + (x - down.x) / r;
    top = down.y + (y - down.y) / r;
    width = w / r;
    height = h / r;
    break;
  }
  return Rect{left - main.x, main.y + main.height - (top + height), width, height};
}

}  // namespace kq::plat::geom
