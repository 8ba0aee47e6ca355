// The screens Qt knows, in y-up points from the main screen's bottom-left
// corner, and the two conversions between that geometry and Qt's y-down
// logical pixels. Nothing else converts.
#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

#include "platform/core/Screens.h"

namespace kq::plat {

namespace geom {
// With main the main screen in Qt's coordinates (Screens::qtMain).
QRect toQt(const Rect &r, const Rect &main);
Rect fromQt(const QRectF &r, const Rect &main);
Point fromQt(const QPointF &p, const Rect &main);
// Against the runtime's screens.
QRect toQt(const Rect &r);
Rect fromQt(const QRectF &r);
}  // namespace geom

// QGuiApplication's screens, the primary first; the mouse from QCursor.
class QtScreens : public Screens {
 public:
  std::vector<ScreenInfo> list() override;
  geom::Point mouse() override;
  geom::Rect qtMain() override;
  // Asks the X server (a few round trips); none on other platforms.
  std::optional<FocusedWindow> focusedWindow() override;
};

}  // namespace kq::plat
