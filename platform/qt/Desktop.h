// The real services of a desktop program: the Qt clock, HTTP over libcurl,
// the Qt launcher and panels over the defaults of the runtime. Needs a
// QApplication.
#pragma once

#include "platform/core/Runtime.h"

namespace kq::plat {

Runtime::Parts desktopParts();

}  // namespace kq::plat
