#pragma once

#include <cstdint>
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
  // Digits with at most one '.', no sign and no exponent; always finite and not negative.
  static std::optional<double> decimalFloatingPoint(std::string_view text);
  // "<width>x<height>", each a decimal integer that fits 32 bits.
  static std::optional<HlsResolution> resolution(std::string_view text);
  // "0x" or "0X" and hex digits; an odd count of digits reads as if led by a zero.
  static std::optional<std::vector<uint8_t>> hexadecimalSequence(std::string_view text);
  // The comma-separated items of a quoted list (CODECS, CHARACTERISTICS), blanks trimmed, empty
  // items dropped.
  static std::vector<std::string> commaSeparatedList(std::string_view text);
};

}  // namespace platform
