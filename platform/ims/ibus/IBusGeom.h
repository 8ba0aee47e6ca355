// Caret locations from IBus in the programs' y-up points. IBus reports the
// caret in root-window device pixels, y down; each screen's device pixels
// are its points times its pixel ratio from the screen's top-left corner.
#pragma once

#include <vector>

#include "platform/core/Screens.h"

namespace kq::plat::geom {

// screens and main (Screens::list, Screens::qtMain). A location on no
// screen counts at ratio 1.
Rect fromIBus(int x, int y, int w, int h, const std::vector<ScreenInfo> &screens, const Rect &main);

}  // namespace kq::plat::geom
