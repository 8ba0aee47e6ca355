// Machine facts for the usage report, the cloud query and the silent-mode
// defaults, over the runtime's machine.
#pragma once

#include <optional>
#include <string>

class KQUtil {
 public:
  // The machine's app-specific id; none on a machine without one (callers
  // that need text send "").
  static std::optional<std::string> GetGUID();
  // "Osx%ld.%ld.%ld" of the system's three version numbers.
  static std::string GetSysVersion();
  // Major version at least 10 and minor above 9.
  static bool IsGreaterThenSys9();
};
