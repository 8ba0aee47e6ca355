#include "platform/core/Log.h"

#include <cstdio>
#include <string>

#include "platform/core/Runtime.h"

namespace kq::plat {

void warn(std::string_view message) {
  std::string line = "kqinput: warning: ";
  line += message;
  std::fprintf(stderr, "%s\n", line.c_str());
  if (hasRuntime()) rt().noteWarning(std::string(message));
}

}  // namespace kq::plat
