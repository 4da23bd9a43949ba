#pragma once

#include <compare>

namespace platform {

// A point in wall-clock time, as seconds since 1970.
class Date {
 public:
  // Seconds between 1970-01-01 and the platform's reference date 2001-01-01.
  static constexpr double kTimeIntervalBetween1970AndReferenceDate = 978307200.0;

  Date() = default;
  static Date now();
  static Date fromTimeIntervalSince1970(double seconds) { return Date(seconds); }
  static Date fromTimeIntervalSinceReferenceDate(double seconds) {
    return Date(seconds + kTimeIntervalBetween1970AndReferenceDate);
  }

  // A date far in the future (the start of the year 4001), for "never".
  static Date distantFuture() { return fromTimeIntervalSinceReferenceDate(63113904000.0); }

  double timeIntervalSince1970() const { return secondsSince1970_; }
  double timeIntervalSinceReferenceDate() const {
    return secondsSince1970_ - kTimeIntervalBetween1970AndReferenceDate;
  }

  bool operator==(const Date&) const = default;
  auto operator<=>(const Date&) const = default;

 private:
  explicit Date(double secondsSince1970) : secondsSince1970_(secondsSince1970) {}
  double secondsSince1970_ = 0;
};

}  // namespace platform
