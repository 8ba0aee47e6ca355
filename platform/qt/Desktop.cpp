#include "platform/qt/Desktop.h"

#include "platform/core/CurlHttp.h"
#include "platform/qt/DBusNotify.h"
#include "platform/qt/DBusUserNotifier.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtLauncher.h"
#include "platform/qt/QtPanels.h"

namespace kq::plat {

Runtime::Parts desktopParts() {
  Runtime::Parts p;
  p.clock = std::make_shared<QtClock>();
  p.http = std::make_shared<CurlHttp>();
  p.launcher = std::make_shared<QtLauncher>();
  p.panels = std::make_shared<QtPanels>();
  p.bus = DBusNotify::sessionOrStandIn();
  p.notifier = std::make_shared<DBusUserNotifier>();
  return p;
}

}  // namespace kq::plat
