// Warnings of the platform layer and the programs: one line on stderr each,
// also kept by the installed runtime so that tests can see them, and, once a
// program names one, in a small log file of the user's support folder
// (stderr of a program IBus starts goes nowhere).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace kq::plat {

void warn(std::string_view message);

// From now on every warning is also appended to path, a line each with the
// time and the program's name. The file stays small: past maxBytes it is
// renamed to path.1 (replacing an older one) and begun again. Room for a
// few lines is reserved at once, so that a full disk is still logged. A
// path that is not a regular file is never written. Empty path: no file.
void setLogFile(const std::string &path, const std::string &program, size_t maxBytes = 256u << 10);

// A warning given the first time only: for conditions that repeat on every
// call (no bus, a stand-in slot) and would otherwise flood the log.
class WarnOnce {
 public:
  void operator()(std::string_view message) {
    if (!done_.exchange(true)) warn(message);
  }

 private:
  std::atomic<bool> done_{false};
};

}  // namespace kq::plat
