/*
 * Drives ManualClock by explicit steps, so that the firing order, the time a callback reads and
 * the local date can be checked exactly without waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/ManualClock.h"

namespace kq::plat {
namespace {

TEST(ManualClock, FiresDueTimersInOrderAndCancelledOnesNever) {
  ManualClock c(1000);
  std::vector<std::string> fired;
  c.schedule(2.0, false, [&] { fired.push_back("b@" + std::to_string(int(c.now()))); });
  c.schedule(1.0, false, [&] { fired.push_back("a@" + std::to_string(int(c.now()))); });
  TimerId cancelled = c.schedule(1.5, false, [&] { fired.push_back("cancelled"); });
  c.schedule(2.0, false, [&] { fired.push_back("b2"); });  // same time: scheduled later, fires later
  TimerId tick = c.schedule(0.75, true, [&] { fired.push_back("tick"); });
  c.cancel(cancelled);
  c.advance(0.5);
  EXPECT_TRUE(fired.empty());
  c.advance(1.6);  // to 1002.1
  c.cancel(tick);
  // tick is due at 1000.75, 1001.5 and 1002.25; the clock stops at 1002.1, so it fires twice,
  // around a at 1001.
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "a@1001", "tick", "b@1002", "b2"}));
  EXPECT_DOUBLE_EQ(c.now(), 1002.1);
  EXPECT_EQ(c.pending(), 0u);
}

TEST(ManualClock, TimersScheduledByTimersFireInTheSameAdvance) {
  ManualClock c(0);
  std::vector<double> at;
  // Inside a callback now() is the timer's due time, 1 and then 1 + 1 = 2, not the 5 the advance
  // ends at.
  c.schedule(1, false, [&] {
    at.push_back(c.now());
    c.schedule(1, false, [&] { at.push_back(c.now()); });
  });
  c.advance(5);
  EXPECT_EQ(at, (std::vector<double>{1, 2}));
}

TEST(ManualClock, LocalDayInASettableZone) {
  // 2015-06-01 23:30 UTC.
  ManualClock c(1433201400);
  EXPECT_EQ(c.localDay(c.now()), (Ymd{2015, 6, 1}));
  // At +8 hours 23:30 becomes 07:30 the next day; at -5 it is 18:30 the same day.
  c.setUtcOffset(8 * 3600);
  EXPECT_EQ(c.localDay(c.now()), (Ymd{2015, 6, 2}));
  c.setUtcOffset(-5 * 3600);
  EXPECT_EQ(c.localDay(c.now()), (Ymd{2015, 6, 1}));
}

}  // namespace
}  // namespace kq::plat
