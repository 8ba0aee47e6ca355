/*
 * Reports screens, pointer and focused window. Screens and pointer come from Qt and are flipped
 * from its y-down coordinates to y-up points relative to the primary screen, whose Qt rectangle is
 * the reference for each conversion. focusedWindow instead asks the X server over Qt's own
 * connection and climbs the window tree from the focus to the top.
 */
#include "platform/qt/QtScreens.h"

#include <xcb/xcb.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>

#include "platform/core/Runtime.h"

namespace kq::plat {

namespace geom {

// A rectangle's y is its bottom edge here and its top edge in Qt, so the height enters the flip.
// On a 1920 by 1080 main screen at 0,0 the rectangle 100,200 sized 300 by 50 gets top 1080 - (200
// + 50) = 830.
QRect toQt(const Rect &r, const Rect &main) {
  const double top = main.y + main.height - (r.y + r.height);
  return QRect(int(std::lround(r.x + main.x)), int(std::lround(top)), int(std::lround(r.width)),
               int(std::lround(r.height)));
}

// The inverse, without rounding: top 830 and height 50 give back y = 1080 - 880 = 200.
Rect fromQt(const QRectF &r, const Rect &main) {
  return Rect{r.x() - main.x, main.y + main.height - (r.y() + r.height()), r.width(), r.height()};
}

Point fromQt(const QPointF &p, const Rect &main) { return Point{p.x() - main.x, main.y + main.height - p.y()}; }

// Looks up the main screen on each call, so a runtime must be installed.
QRect toQt(const Rect &r) { return toQt(r, rt().screens.qtMain()); }
Rect fromQt(const QRectF &r) { return fromQt(r, rt().screens.qtMain()); }

}  // namespace geom

namespace {

geom::Rect rectOf(const QRect &r) { return geom::Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

QList<QScreen *> mainFirst() {
  QList<QScreen *> all = QGuiApplication::screens();
  QScreen *primary = QGuiApplication::primaryScreen();
  // Removed before it is prepended, so the primary is listed once.
  if (primary && all.removeOne(primary)) all.prepend(primary);
  return all;
}

}  // namespace

geom::Rect QtScreens::qtMain() {
  QScreen *primary = QGuiApplication::primaryScreen();
  // Without a primary screen the reference is an empty rectangle at 0,0.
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

namespace {

// A window's rectangle in root coordinates.
std::optional<geom::Rect> rootRectOf(xcb_connection_t *c, xcb_window_t w, xcb_window_t root) {
  // xcb replies are allocated with malloc and belong to the caller, so each is freed once its
  // fields are copied.
  xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g) return std::nullopt;
  const double width = g->width, height = g->height;
  std::free(g);
  // A window's own x and y are relative to its parent, so its corner 0,0 is translated to the root
  // instead.
  xcb_translate_coordinates_reply_t *t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
  if (!t) return std::nullopt;
  const geom::Rect r{double(t->dst_x), double(t->dst_y), width, height};
  std::free(t);
  return r;
}

// Whether the window manager manages w as a program's window (it carries
// WM_STATE); a frame does not.
bool managed(xcb_connection_t *c, xcb_window_t w) {
  static const char kName[] = "WM_STATE";
  // The 1 asks for an existing atom only; if there is none, no window can carry the property.
  xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
  if (!atom) return false;
  const xcb_atom_t state = atom->atom;
  std::free(atom);
  if (state == XCB_NONE) return false;
  // Asks for zero bytes of the value, since the reply's type alone tells whether the property
  // exists.
  xcb_get_property_reply_t *p =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, state, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
  if (!p) return false;
  const bool has = p->type != XCB_NONE;
  std::free(p);
  return has;
}

}  // namespace

std::optional<FocusedWindow> QtScreens::focusedWindow() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *c = x11 ? x11->connection() : nullptr;
  if (!c) return std::nullopt;
  xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  if (!focus) return std::nullopt;
  xcb_window_t w = focus->focus;
  std::free(focus);
  // Both are special focus values, not windows that could be queried.
  if (w == XCB_NONE || w == XCB_INPUT_FOCUS_POINTER_ROOT) return std::nullopt;
  // Up to the child of the root, the frame; the window below it is the
  // program's. Programs focus a child of their window at times (GTK's
  // focus window), which the walk passes. Bounded against a broken tree.
  xcb_window_t below = w;
  // With focus F inside program window P inside frame R, w goes F, P, R while below trails one
  // step behind; at R the frame is R and the client P.
  for (int depth = 0; depth < 32; ++depth) {
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!tree) return std::nullopt;
    const xcb_window_t parent = tree->parent, root = tree->root;
    std::free(tree);
    if (w == root) return std::nullopt;
    if (parent == root || parent == XCB_NONE) {
      std::optional<geom::Rect> frame = rootRectOf(c, w, root);
      // A focused top-level window, or one managed without a frame around it, is its own client.
      std::optional<geom::Rect> client = below == w || managed(c, w) ? frame : rootRectOf(c, below, root);
      if (!frame || !client) return std::nullopt;
      return FocusedWindow{*frame, *client};
    }
    below = w;
    w = parent;
  }
  return std::nullopt;
}

}  // namespace kq::plat
