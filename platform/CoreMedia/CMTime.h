#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace platform {

using CMTimeValue = int64_t;
using CMTimeScale = int32_t;

// A rational time value/timescale seconds, or one of the non-numeric times: invalid, indefinite
// (an unknown duration, as a live stream has) and the two infinities.
struct CMTime {
  enum class Kind { invalid, numeric, indefinite, positiveInfinity, negativeInfinity };

  CMTimeValue value = 0;
  CMTimeScale timescale = 0;
  Kind kind = Kind::invalid;

  static CMTime make(CMTimeValue value, CMTimeScale timescale);
  // The nearest time to seconds in preferredTimescale; NaN gives invalid, infinities their kind.
  static CMTime makeWithSeconds(double seconds, CMTimeScale preferredTimescale);
  static CMTime zero() { return make(0, 1); }
  static CMTime invalid() { return {}; }
  static CMTime indefinite() { return {0, 0, Kind::indefinite}; }
  static CMTime positiveInfinity() { return {0, 0, Kind::positiveInfinity}; }
  static CMTime negativeInfinity() { return {0, 0, Kind::negativeInfinity}; }

  bool isValid() const { return kind != Kind::invalid; }
  bool isNumeric() const { return kind == Kind::numeric; }
  bool isIndefinite() const { return kind == Kind::indefinite; }
  // Seconds as a double: NaN for invalid and indefinite times, +-infinity for the infinities.
  double seconds() const;
  // "{value/timescale = seconds}" or the name of a non-numeric time, for logs.
  std::string description() const;

  // The platform's total order: invalid times are equal to each other and sort after every
  // other time; otherwise -infinity < numeric < indefinite < +infinity. Numeric times compare
  // by exact value across timescales.
  std::strong_ordering operator<=>(const CMTime& other) const;
  bool operator==(const CMTime& other) const { return (*this <=> other) == 0; }
};

inline CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale) { return CMTime::make(value, timescale); }
inline CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale) {
  return CMTime::makeWithSeconds(seconds, preferredTimescale);
}
inline double CMTimeGetSeconds(const CMTime& time) { return time.seconds(); }

}  // namespace platform
