/*
 * Checks Timer against the manual clock: repeating and one-shot firing, invalidation from outside
 * and from the timer's own block, and a firing already queued on the main queue that must be
 * dropped if the timer is invalidated first. Each clock advance is followed by pumpPending, which
 * runs what the advance queued on the main loop.
 */
#include "platform/Dispatch/Timer.h"

#include <gtest/gtest.h>

#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"

using namespace platform;
using namespace std::chrono_literals;

TEST(TimerTest, RepeatingTimerFiresOncePerIntervalUntilInvalidated) {
  test_support::ManualClockScope clock;
  int ticks = 0;
  auto timer = Timer::scheduledTimer(1s, true, [&](Timer&) { ++ticks; });
  // 3500 ms at a 1 s interval covers three full intervals, so ticks is 3, not 4.
  clock.advance(3500ms);
  test_support::pumpPending();
  EXPECT_EQ(ticks, 3);
  timer->invalidate();
  clock.advance(5s);
  test_support::pumpPending();
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer->isValid());
}

TEST(TimerTest, OneShotTimerFiresOnceAndBecomesInvalid) {
  test_support::ManualClockScope clock;
  int ticks = 0;
  auto timer = Timer::scheduledTimer(100ms, false, [&](Timer&) { ++ticks; });
  clock.advance(1s);
  test_support::pumpPending();
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(timer->isValid());
}

TEST(TimerTest, TimerCanInvalidateItselfFromItsBlock) {
  test_support::ManualClockScope clock;
  int ticks = 0;
  auto timer = Timer::scheduledTimer(1s, true, [&](Timer& self) {
    // The block invalidates the timer on its second tick, so the remaining three seconds add
    // nothing.
    if (++ticks == 2) self.invalidate();
  });
  for (int i = 0; i < 5; ++i) {
    clock.advance(1s);
    test_support::pumpPending();
  }
  EXPECT_EQ(ticks, 2);
}

TEST(TimerTest, TimerInvalidatedBeforeItsFiringReachesTheRunLoopDoesNotFire) {
  test_support::ManualClockScope clock;
  int ticks = 0;
  auto timer = Timer::scheduledTimer(1s, false, [&](Timer&) { ++ticks; });
  clock.advance(1s);  // the firing is now queued on the main queue
  timer->invalidate();
  test_support::pumpPending();
  EXPECT_EQ(ticks, 0);
}
