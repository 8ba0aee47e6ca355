// A main thread for the online pane's worker tests without a Qt loop: the
// test's thread runs what the workers hand over while it waits, and
// shutdown() refuses hand-offs and wakes a waiting call, as the programs'
// loop does when they quit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "KQCateHandOff.h"
#include "platform/core/Runtime.h"

class KQCateTestLoop {
 public:
  KQCateTestLoop() = default;
  ~KQCateTestLoop() { stop(); }
  KQCateTestLoop(const KQCateTestLoop &) = delete;
  KQCateTestLoop &operator=(const KQCateTestLoop &) = delete;

  KQCateHandOff handOff() const {
    return {[s = state_](std::function<void()> fn) {
              std::lock_guard<std::mutex> lock(s->mutex);
              if (s->shutDown) return;
              s->queue.push_back(std::move(fn));
              s->wake.notify_all();
            },
            [s = state_](std::function<void()> fn) {
              auto done = std::make_shared<bool>(false);
              std::unique_lock<std::mutex> lock(s->mutex);
              if (s->shutDown) return false;
              // The loop that runs this holds the state.
              State *raw = s.get();
              s->queue.push_back([fn = std::move(fn), done, raw] {
                fn();
                std::lock_guard<std::mutex> inner(raw->mutex);
                *done = true;
                raw->wake.notify_all();
              });
              s->wake.notify_all();
              s->wake.wait(lock, [&] { return *done || s->shutDown; });
              return *done;
            }};
  }

  // Runs hand-offs until pred() holds or limit passes; pred()'s last value.
  bool runUntil(const std::function<bool()> &pred, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> lock(state_->mutex);
        if (!state_->wake.wait_until(lock, end, [&] { return !state_->queue.empty(); })) return pred();
        fn = std::move(state_->queue.front());
        state_->queue.pop_front();
      }
      fn();
    }
    return true;
  }
  // Runs what is queued now.
  void drain() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->queue.empty()) return;
        fn = std::move(state_->queue.front());
        state_->queue.pop_front();
      }
      fn();
    }
  }
  // Also the runtime's, as the programs' loop does: its transfers abort.
  void shutdown() {
    stop();
    if (!kq::plat::hasRuntime()) return;
    const auto h = kq::plat::rt().handOffs;
    {
      std::lock_guard<std::mutex> lock(h->mutex);
      h->shutDown = true;
    }
    h->wake.notify_all();
  }

 private:
  void stop() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->shutDown = true;
    state_->queue.clear();
    state_->wake.notify_all();
  }

  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool shutDown = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
