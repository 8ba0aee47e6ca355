// The screens and the mouse, in y-up points.
#pragma once

#include <vector>

#include "platform/core/Geom.h"

namespace kq::plat {

struct ScreenInfo {
  geom::Rect frame;    // the whole screen
  geom::Rect visible;  // less panels and docks
};

class Screens {
 public:
  virtual ~Screens() = default;
  virtual std::vector<ScreenInfo> list() = 0;  // main screen first
  virtual geom::Point mouse() = 0;
};

}  // namespace kq::plat
