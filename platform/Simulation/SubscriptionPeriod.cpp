/*
 * Maps the fixed set of sold duration strings to a count and a unit, and computes where a period
 * ends. Weeks are stored as days and a year as twelve months, so after needs only two cases.
 */
#include "platform/Simulation/SubscriptionPeriod.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace platform {
namespace {

struct KnownPeriod {
  std::string_view text;
  int count;
  SubscriptionPeriod::Unit unit;
};

constexpr KnownPeriod kKnownPeriods[] = {
    {"P3D", 3, SubscriptionPeriod::Unit::day},    {"P1W", 7, SubscriptionPeriod::Unit::day},
    {"P2W", 14, SubscriptionPeriod::Unit::day},   {"P1M", 1, SubscriptionPeriod::Unit::month},
    {"P2M", 2, SubscriptionPeriod::Unit::month},  {"P3M", 3, SubscriptionPeriod::Unit::month},
    {"P6M", 6, SubscriptionPeriod::Unit::month},  {"P1Y", 12, SubscriptionPeriod::Unit::month},
};

}  // namespace

std::optional<SubscriptionPeriod> SubscriptionPeriod::parse(std::string_view text) {
  for (const auto& known : kKnownPeriods) {
    if (known.text == text) return SubscriptionPeriod(known.count, known.unit);
  }
  return std::nullopt;
}

Date SubscriptionPeriod::after(Date start) const {
  double seconds = start.timeIntervalSince1970();
  // Day periods add whole 24-hour spans with no calendar, so P1W is exactly 604800 seconds.
  if (unit_ == Unit::day) return Date::fromTimeIntervalSince1970(seconds + count_ * 24.0 * 60 * 60);
  double whole = std::floor(seconds);
  std::time_t time = static_cast<std::time_t>(whole);
  std::tm calendar{};
  gmtime_r(&time, &calendar);
  int day = calendar.tm_mday;
  calendar.tm_mon += count_;
  // Setting the day to 1 before moving the month keeps timegm from spilling a 31st into the month
  // after. timegm carries a month past December into the next year, and gmtime_r splits it back so
  // tm_mon indexes the table.
  calendar.tm_mday = 1;
  std::time_t firstOfMonth = timegm(&calendar);
  gmtime_r(&firstOfMonth, &calendar);
  // A period that starts on the 31st ends on the last day of a shorter month.
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = calendar.tm_year + 1900;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int lastDay = kDaysInMonth[calendar.tm_mon] + (calendar.tm_mon == 1 && leap ? 1 : 0);
  // Clamps the start day: January 31 plus P1M gives February 28, or 29 in a leap year. The time of
  // day and the fractional seconds carry over.
  calendar.tm_mday = std::min(day, lastDay);
  return Date::fromTimeIntervalSince1970(static_cast<double>(timegm(&calendar)) + (seconds - whole));
}

}  // namespace platform
