// Warnings of the platform layer and the programs: one line on stderr each,
// also kept by the installed runtime so that tests can see them.
#pragma once

#include <atomic>
#include <string_view>

namespace kq::plat {

void warn(std::string_view message);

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
