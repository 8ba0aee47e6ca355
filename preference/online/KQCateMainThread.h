// The hand-off of the programs: the main thread's Qt loop.
#pragma once

#include "KQCateHandOff.h"
#include "platform/qt/MainThread.h"

inline KQCateHandOff KQCateMainThread() {
  return {[](std::function<void()> fn) { kq::plat::MainThread::post(std::move(fn)); },
          [](std::function<void()> fn) { return kq::plat::MainThread::call(std::move(fn)); }};
}
