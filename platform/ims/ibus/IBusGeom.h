// Caret locations from IBus in the programs' y-up points. IBus reports the
// caret in root-window device pixels, y down; each screen's device pixels
// are its points times its pixel ratio from the screen's top-left corner.
//
// Before that, a report is mended for what the clients' IBus modules are
// known to send (seen on Debian 12: IBus 1.5.27, Qt 6.4, GTK 4.8, X11):
//  - Qt's module reports Qt's logical pixels at the client's own scale, not
//    device pixels. That scale is the session's (this program's screen
//    ratio) unless the client scales itself (QT_SCALE_FACTOR); then it is
//    the first usual scale at which the caret lies in the focused window.
//  - GTK 4's module reports (the frame's corner + the caret in the text
//    widget + (0, 32)) times GTK's scale, as a box 50 times the scale wide
//    and as tall as the window. Where the focused window shows its frame
//    the caret is taken back out of that; the 32 stays only for a window
//    that draws its own title bar, which it stands for.
//  - Any other box taller than a line of text keeps its top and takes the
//    height of the last line a client reported (or a default one).
//  - XIM reports its spot with no height, meant as the baseline but in
//    xterm with a scalable font well above the cell's foot: the line is
//    taken as half above the spot and half below.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/Screens.h"

namespace kq::plat::geom {

// Carets up to this many points tall are lines of text; a taller box is not.
inline constexpr double kMaxLinePoints = 72;
// A line's height where no client has told one.
inline constexpr double kDefaultLinePoints = 24;

// The IBus module a report comes from, by the client's name.
enum class CaretModule { Other, Qt, Gtk4 };

// What is known besides the report.
struct CaretSource {
  CaretModule module = CaretModule::Other;
  std::optional<FocusedWindow> focused;  // the focused window, root device pixels
  double lineHeight = 0;                 // device pixels of the last report that was a line, 0 none
};

// A report as root-window device pixels, y down, mended as above; told
// says the height is the client's own line (not a box's or a guess).
struct CaretPixels {
  Rect rect;
  bool told = false;
};
CaretPixels caretPixels(int x, int y, int w, int h, const CaretSource &source, const std::vector<ScreenInfo> &screens,
                        const Rect &main);

// The pixel ratio of the screen holding a device-pixel point (1 on none).
double ratioAt(double x, double y, const std::vector<ScreenInfo> &screens, const Rect &main);

// Device pixels to y-up points, with screens and main (Screens::list,
// Screens::qtMain). A location on no screen counts at ratio 1.
Rect fromIBus(int x, int y, int w, int h, const std::vector<ScreenInfo> &screens, const Rect &main);
Rect fromIBus(const Rect &pixels, const std::vector<ScreenInfo> &screens, const Rect &main);

}  // namespace kq::plat::geom
