// The screens and the mouse, in y-up points.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/Geom.h"

namespace kq::plat {

// The top-level window that holds the keyboard focus, in root-window device
// pixels (y down): the window manager's frame around it (the window itself
// where there is none) and the program's own window inside.
struct FocusedWindow {
  geom::Rect frame;
  geom::Rect client;
};

struct ScreenInfo {
  geom::Rect frame;    // the whole screen
  geom::Rect visible;  // less panels and docks
  double ratio = 1;    // device pixels per point
};

class Screens {
 public:
  virtual ~Screens() = default;
  virtual std::vector<ScreenInfo> list() = 0;  // main screen first
  virtual geom::Point mouse() = 0;
  // The main screen in Qt's y-down logical pixels, the reference of the
  // y-up geometry (its bottom-left corner is the y-up origin).
  virtual geom::Rect qtMain() {
    std::vector<ScreenInfo> all = list();
    return all.empty() ? geom::Rect{} : geom::Rect{0, 0, all[0].frame.width, all[0].frame.height};
  }
  // None where the display server does not tell (anything but X11).
  virtual std::optional<FocusedWindow> focusedWindow() { return std::nullopt; }
};

}  // namespace kq::plat
