/*
 * Reads the wall clock as seconds since 1970 and turns such times into local calendar days.
 */
#include "platform/core/Clock.h"

#include <chrono>
#include <ctime>

namespace kq::plat {

Ymd localDayOf(double t) {
  time_t secs = static_cast<time_t>(t);
  struct tm tm {};
  localtime_r(&secs, &tm);
  // tm counts years from 1900, months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

double systemNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace kq::plat
