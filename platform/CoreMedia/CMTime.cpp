/*
 * Builds times, converts them to seconds and text, and orders them. make is the one path to a
 * numeric time and turns a non-positive timescale into invalid. makeWithSeconds maps NaN and the
 * infinities to their kinds, and otherwise ends in make. Ordering ranks kinds first and compares
 * values only when both times are numeric.
 */
#include "platform/CoreMedia/CMTime.h"

#include <cmath>
#include <limits>

namespace platform {
namespace {

// Rank of a kind in the platform's order; numeric times of equal rank compare by value.
int rank(CMTime::Kind kind) {
  switch (kind) {
    case CMTime::Kind::negativeInfinity: return 0;
    case CMTime::Kind::numeric: return 1;
    case CMTime::Kind::indefinite: return 2;
    case CMTime::Kind::positiveInfinity: return 3;
    case CMTime::Kind::invalid: return 4;
  }
  return 4;
}

}  // namespace

CMTime CMTime::make(CMTimeValue value, CMTimeScale timescale) {
  if (timescale <= 0) return invalid();
  return {value, timescale, Kind::numeric};
}

CMTime CMTime::makeWithSeconds(double seconds, CMTimeScale preferredTimescale) {
  if (std::isnan(seconds) || preferredTimescale <= 0) return invalid();
  if (std::isinf(seconds)) return seconds > 0 ? positiveInfinity() : negativeInfinity();
  // Coarsen the timescale until the value fits, as the platform does for very long times.
  constexpr double kLimit = static_cast<double>(std::numeric_limits<CMTimeValue>::max());
  // Example: 1e12 seconds at timescale 1e9 would need 1e21, past the int64 limit. Seven integer
  // halvings bring the timescale to 7812500, which gives a value of 7.8125e18.
  CMTimeScale timescale = preferredTimescale;
  while (timescale > 1 && std::fabs(seconds * timescale) >= kLimit) timescale /= 2;
  double scaled = seconds * timescale;
  // Reached only when halving stopped at timescale 1 and the value still does not fit; the sign
  // picks the infinity. kLimit is 2^63 as a double, so any value strictly below it rounds into an
  // int64.
  if (std::fabs(scaled) >= kLimit) return seconds > 0 ? positiveInfinity() : negativeInfinity();
  return make(static_cast<CMTimeValue>(std::llround(scaled)), timescale);
}

double CMTime::seconds() const {
  switch (kind) {
    // make gives every numeric time it builds a positive timescale, so this divides by at least 1.
    case Kind::numeric: return static_cast<double>(value) / timescale;
    case Kind::positiveInfinity: return std::numeric_limits<double>::infinity();
    case Kind::negativeInfinity: return -std::numeric_limits<double>::infinity();
    case Kind::invalid:
    case Kind::indefinite: return std::numeric_limits<double>::quiet_NaN();
  }
  return std::numeric_limits<double>::quiet_NaN();
}

std::string CMTime::description() const {
  switch (kind) {
    case Kind::numeric:
      // Example: make(1, 2) prints {1/2 = 0.500000}, because std::to_string writes six decimals.
      return "{" + std::to_string(value) + "/" + std::to_string(timescale) + " = " + std::to_string(seconds()) + "}";
    case Kind::invalid: return "{INVALID}";
    case Kind::indefinite: return "{INDEFINITE}";
    case Kind::positiveInfinity: return "{+INFINITY}";
    case Kind::negativeInfinity: return "{-INFINITY}";
  }
  return "{INVALID}";
}

std::strong_ordering CMTime::operator<=>(const CMTime& other) const {
  // Times of different kinds are decided by rank alone, so any numeric time sorts below indefinite
  // whatever its value.
  if (auto byRank = rank(kind) <=> rank(other.kind); byRank != 0) return byRank;
  // Two times of the same non-numeric kind, such as two invalid times, are equal whatever their
  // value fields hold.
  if (kind != Kind::numeric) return std::strong_ordering::equal;
  // Cross-multiplied in 128 bits so no timescale pair overflows.
  __int128 left = static_cast<__int128>(value) * other.timescale;
  __int128 right = static_cast<__int128>(other.value) * timescale;
  return left <=> right;
}

}  // namespace platform
