/*
 * Formats and tests what the runtime's machine object reports, asking it anew on each call.
 */
#include "common/KQUtil.h"

#include <cstdio>

#include "platform/core/Runtime.h"

std::optional<std::string> KQUtil::GetGUID() { return kq::plat::rt().machine.serial(); }

std::string KQUtil::GetSysVersion() {
  kq::plat::OsVersion v = kq::plat::rt().machine.os();
  // Three longs of up to 20 characters, "Osx", two dots and the terminator need 66 bytes.
  char text[96];
  std::snprintf(text, sizeof text, "Osx%ld.%ld.%ld", v.major, v.minor, v.patch);
  return text;
}

bool KQUtil::IsGreaterThenSys9() {
  kq::plat::OsVersion v = kq::plat::rt().machine.os();
  return v.major >= 10 && v.minor > 9;
}
