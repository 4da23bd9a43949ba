/*
 * Checks that a subscription period parsed from an ISO 8601 duration moves a start date forward by
 * its length, clamping to the month's last day. It also checks that the listed strings outside the
 * accepted set are refused.
 */
#include "platform/Simulation/SubscriptionPeriod.h"

#include <gtest/gtest.h>

#include "platform/Foundation/ISO8601DateFormatter.h"

using namespace platform;

namespace {

// 2024-01-31T10:00:00Z and friends, as seconds since 1970.
constexpr double kJanuary31st2024 = 1706695200;
constexpr double kFebruary29th2024 = 1709200800;

TEST(SubscriptionPeriodTest, APeriodEndsOnTheSameCalendarDayOrTheMonthsLast) {
  struct Case {
    const char* period;
    double start;
    const char* end;
  };
  ISO8601DateFormatter formatter;
  // Day and week periods add whole days. Month and year periods keep the day of the month where
  // they can, so January 31st plus one month lands on February 29th, and February 29th plus a year
  // lands on February 28th.
  for (const Case& c : std::initializer_list<Case>{
           {"P3D", kJanuary31st2024, "2024-02-03T10:00:00Z"},
           {"P1W", kFebruary29th2024, "2024-03-07T10:00:00Z"},
           {"P1M", kJanuary31st2024, "2024-02-29T10:00:00Z"},
           {"P2M", kJanuary31st2024, "2024-03-31T10:00:00Z"},
           {"P6M", kFebruary29th2024, "2024-08-29T10:00:00Z"},
           {"P1Y", kFebruary29th2024, "2025-02-28T10:00:00Z"},
       }) {
    auto period = SubscriptionPeriod::parse(c.period);
    ASSERT_TRUE(period) << c.period;
    EXPECT_EQ(formatter.stringFromDate(period->after(Date::fromTimeIntervalSince1970(c.start))), c.end) << c.period;
  }
  for (const char* unsold : {"", "P1D", "P5M", "P2Y", "p1m", "P1M ", "1M"}) {
    EXPECT_FALSE(SubscriptionPeriod::parse(unsold)) << unsold;
  }
}

}  // namespace
