// Background work: counted, detached threads of the installed runtime. A
// worker must hold shared ownership of whatever it calls back into, since
// the objects that started it may be gone when it ends.
#pragma once

#include <functional>
#include <string>

namespace kq::plat {

void spawn(std::string name, std::function<void()> fn);
// Waits until no worker of the runtime runs, at most ms milliseconds; true
// when none is left.
bool joinWorkers(int ms);
int runningWorkers();

}  // namespace kq::plat
