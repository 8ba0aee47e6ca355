// The real services of a desktop program: the Qt clock, launcher and panels,
// HTTP over libcurl, the session bus's notifications and the desktop's
// notification daemon, over the defaults of the runtime. Needs a QApplication.
#pragma once

#include "platform/core/Runtime.h"

namespace kq::plat {

Runtime::Parts desktopParts();

}  // namespace kq::plat
