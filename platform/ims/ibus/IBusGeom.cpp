#include "platform/ims/ibus/IBusGeom.h"

#include <algorithm>
#include <cmath>

namespace kq::plat::geom {

namespace {

// A y-up rectangle in Qt's y-down logical pixels.
Rect downOf(const Rect &r, const Rect &main) { return Rect{r.x + main.x, main.y + main.height - (r.y + r.height), r.width, r.height}; }

// Qt keeps a screen's top-left corner in device pixels and scales its size.
Rect nativeOf(const ScreenInfo &s, const Rect &main) {
  const double r = s.ratio > 0 ? s.ratio : 1;
  const Rect down = downOf(s.frame, main);
  return Rect{down.x, down.y, down.width * r, down.height * r};
}

// The scales a Qt client is usually run at, after the session's own.
constexpr double kQtScales[] = {1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4};

// Qt's logical pixels of a client at `scale` on the screen whose corner is
// (ox, oy), as device pixels.
Rect scaled(const Rect &r, double ox, double oy, double scale) {
  return Rect{ox + (r.x - ox) * scale, oy + (r.y - oy) * scale, r.width * scale, r.height * scale};
}

bool holds(const Rect &window, const Rect &caret) {
  const Rect grown{window.x, window.y, window.width + 1, window.height + 1};  // an edge counts as inside
  return grown.contains(Point{caret.x, caret.y}) && grown.contains(Point{caret.x, caret.y + caret.height});
}

Rect fromQtLogical(const Rect &r, const CaretSource &source, const std::vector<ScreenInfo> &screens, const Rect &main) {
  double ox = 0, oy = 0, session = 1;
  for (const ScreenInfo &s : screens) {
    const Rect down = downOf(s.frame, main);
    if (!down.contains(Point{r.x, r.y})) continue;
    ox = down.x;
    oy = down.y;
    session = s.ratio > 0 ? s.ratio : 1;
    break;
  }
  if (source.focused) {
    const Rect &window = source.focused->client;
    if (holds(window, scaled(r, ox, oy, session))) return scaled(r, ox, oy, session);
    for (double scale : kQtScales) {
      if (holds(window, scaled(r, ox, oy, scale))) return scaled(r, ox, oy, scale);
    }
  }
  return scaled(r, ox, oy, session);
}

constexpr double kGtk4BoxWidth = 50, kGtk4Title = 32;

// None when the box is not the module's or the caret falls outside the
// focused window.
std::optional<Rect> fromGtk4Box(const Rect &r, const CaretSource &source) {
  if (!source.focused || r.width <= 0 || std::fmod(r.width, kGtk4BoxWidth) != 0) return std::nullopt;
  const double s = r.width / kGtk4BoxWidth;
  const Rect &frame = source.focused->frame, &client = source.focused->client;
  const double cx = r.x / s - frame.x, cy = r.y / s - frame.y - kGtk4Title;
  if (cx < 0 || cy < 0 || cx * s > client.width || cy * s > client.height) return std::nullopt;
  const double title = client.y > frame.y ? 0 : kGtk4Title;  // a title of the frame's: none of its own
  return Rect{client.x + cx * s, client.y + (cy + title) * s, 2 * s, kDefaultLinePoints * s};
}

}  // namespace

double ratioAt(double x, double y, const std::vector<ScreenInfo> &screens, const Rect &main) {
  for (const ScreenInfo &s : screens) {
    if (nativeOf(s, main).contains(Point{x, y})) return s.ratio > 0 ? s.ratio : 1;
  }
  return 1;
}

CaretPixels caretPixels(int x, int y, int w, int h, const CaretSource &source, const std::vector<ScreenInfo> &screens,
                        const Rect &main) {
  Rect r{double(x), double(y), double(w), double(h)};
  if (source.module == CaretModule::Qt) r = fromQtLogical(r, source, screens, main);
  const double ratio = ratioAt(r.x, r.y, screens, main);
  const double line = source.lineHeight > 0 ? source.lineHeight : kDefaultLinePoints * ratio;
  if (r.height <= 0) return {Rect{r.x, r.y - line / 2, r.width, line}, false};
  if (r.height <= kMaxLinePoints * ratio) return {r, true};
  if (source.module == CaretModule::Gtk4) {
    if (std::optional<Rect> caret = fromGtk4Box(r, source)) return {*caret, false};
  }
  r.height = line;
  r.width = std::min(r.width, 2 * ratio);
  return {r, false};
}

Rect fromIBus(const Rect &pixels, const std::vector<ScreenInfo> &screens, const Rect &main) {
  double left = pixels.x, top = pixels.y, width = pixels.width, height = pixels.height;
  for (const ScreenInfo &s : screens) {
    const double r = s.ratio > 0 ? s.ratio : 1;
    const Rect native = nativeOf(s, main);
    if (!native.contains(Point{pixels.x, pixels.y})) continue;
    left = native.x + (pixels.x - native.x) / r;
    top = native.y + (pixels.y - native.y) / r;
    width = pixels.width / r;
    height = pixels.height / r;
    break;
  }
  return Rect{left - main.x, main.y + main.height - (top + height), width, height};
}

Rect fromIBus(int x, int y, int w, int h, const std::vector<ScreenInfo> &screens, const Rect &main) {
  return fromIBus(Rect{double(x), double(y), double(w), double(h)}, screens, main);
}

}  // namespace kq::plat::geom
