#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AVFoundation/HLS/HlsResolution.h"

namespace platform {

// The scalar value grammars that tags and attribute values share; each answers none for text
// that does not follow its grammar.
class HlsValueParser {
 public:
  // One or more digits, at most 2^64-1.
  static std::optional<uint64_t> decimalInteger(std::string_view text);
  // Digits with at most one '.', no sign and no exponent; always finite and not negative. Defined
  // below, inline: returned from a call, an optional<double> takes a slow round trip through memory.
  static std::optional<double> decimalFloatingPoint(std::string_view text);
  // "<width>x<height>", each a decimal integer that fits 32 bits.
  static std::optional<HlsResolution> resolution(std::string_view text);
  // "0x" or "0X" and hex digits; an odd count of digits reads as if led by a zero.
  static std::optional<std::vector<uint8_t>> hexadecimalSequence(std::string_view text);
  // The comma-separated items of a quoted list (CODECS, CHARACTERISTICS), blanks trimmed, empty
  // items dropped.
  static std::vector<std::string> commaSeparatedList(std::string_view text);

 private:
  // A decimal floating point through the general conversion, for digits a double does not hold exactly.
  static std::optional<double> convertedDecimalFloatingPoint(std::string_view text);
};

inline std::optional<double> HlsValueParser::decimalFloatingPoint(std::string_view text) {
  // Checks the grammar and gathers the digits in the same pass; durations such as 6.006 are then
  // exact as digits / 10^decimals, both held exactly by a double, which rounds the quotient correctly.
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr uint64_t kLargestExactInteger = uint64_t{1} << 53;
  bool digitSeen = false;
  bool pointSeen = false;
  uint64_t digits = 0;
  size_t decimals = 0;
  bool exact = true;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digitSeen = true;
      exact = exact && digits <= (kLargestExactInteger - 9) / 10;
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      decimals += pointSeen ? 1 : 0;
    } else if (c == '.' && !pointSeen) {
      pointSeen = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digitSeen) return std::nullopt;
  if (exact && decimals < std::size(kPowersOfTen)) return static_cast<double>(digits) / kPowersOfTen[decimals];
  return convertedDecimalFloatingPoint(text);
}

}  // namespace platform
