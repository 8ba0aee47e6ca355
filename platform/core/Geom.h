// Screen geometry as the programs compute it: y-up points from the primary
// screen's bottom-left corner.
#pragma once

namespace kq::plat::geom {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point &) const = default;
};
struct Size {
  double width = 0, height = 0;
  bool operator==(const Size &) const = default;
};
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect &) const = default;
  bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

}  // namespace kq::plat::geom
