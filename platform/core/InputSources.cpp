/*
 * Maps two macOS US layout names to "xkb:us"; other ids pass through unchanged.
 */
#include "platform/core/InputSources.h"

namespace kq::plat {

std::string InputSources::canonical(std::string_view layoutId) {
  if (layoutId == "com.apple.keylayout.US" || layoutId == "com.apple.keylayout.ABC") return "xkb:us";
  return std::string(layoutId);
}

}  // namespace kq::plat
