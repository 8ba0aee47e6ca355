// KQCateHandOff: how the list fetch and the downloads reach the main thread.
// The programs pass the Qt loop's (KQCateMainThread.h); tests without a Qt
// loop pass a queue of their own, so the workers run under ThreadSanitizer.
#pragma once

#include <functional>

struct KQCateHandOff {
  // Queues fn to the main thread without waiting; dropped after shutdown.
  std::function<void(std::function<void()>)> post;
  // Runs fn on the main thread and waits; false, at once, after shutdown.
  std::function<bool(std::function<void()>)> call;
};
