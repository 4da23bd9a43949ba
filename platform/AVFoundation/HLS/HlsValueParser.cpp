/*
 * Converts HLS attribute value text into integers, floats, resolutions, byte sequences and string
 * lists. Malformed text gives nullopt rather than a partial value.
 */
#include "platform/AVFoundation/HLS/HlsValueParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/Foundation/HexDigit.h"

namespace platform {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<uint64_t> HlsValueParser::decimalInteger(std::string_view text) {
  // Rejects empty text and any non-digit before parsing, so a sign or a space never gets through.
  if (text.empty() || !std::all_of(text.begin(), text.end(), isDigit)) return std::nullopt;
  uint64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value above 18446744073709551615 overflows from_chars and gives nullopt.
  if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> HlsValueParser::convertedDecimalFloatingPoint(std::string_view text) {
  double value = 0;
  const auto [end, status] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (status != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<HlsResolution> HlsValueParser::resolution(std::string_view text) {
  // Splits at the first x: "1920x1080" gives 1920 and 1080, while "1920x1080x2" fails because its
  // height text still holds an x.
  const size_t separator = text.find('x');
  if (separator == std::string_view::npos) return std::nullopt;
  const auto width = decimalInteger(text.substr(0, separator));
  const auto height = decimalInteger(text.substr(separator + 1));
  // Each side must fit in 32 bits, so 4294967296 is refused.
  constexpr uint64_t kLargest = std::numeric_limits<uint32_t>::max();
  if (!width || !height || *width > kLargest || *height > kLargest) return std::nullopt;
  return HlsResolution{static_cast<uint32_t>(*width), static_cast<uint32_t>(*height)};
}

std::optional<std::vector<uint8_t>> HlsValueParser::hexadecimalSequence(std::string_view text) {
  if (!text.starts_with("0x") && !text.starts_with("0X")) return std::nullopt;
  std::string_view digits = text.substr(2);
  if (digits.empty()) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve((digits.size() + 1) / 2);
  size_t index = 0;
  // An odd digit count makes the first digit a byte of its own: "0xABC" becomes 0x0A, 0xBC.
  if (digits.size() % 2 == 1) {
    const auto low = hexDigitValue(digits[0]);
    if (!low) return std::nullopt;
    bytes.push_back(*low);
    index = 1;
  }
  for (; index < digits.size(); index += 2) {
    const auto high = hexDigitValue(digits[index]);
    const auto low = hexDigitValue(digits[index + 1]);
    if (!high || !low) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(*high << 4 | *low));
  }
  return bytes;
}

std::vector<std::string> HlsValueParser::commaSeparatedList(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    // Without a comma, the rest of the text is one item.
    const size_t comma = std::min(text.find(','), text.size());
    std::string_view item = text.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // Spaces around an item are trimmed and empty items dropped: "a, ,b" gives a and b.
    if (!item.empty()) items.emplace_back(item);
    // Clamped so that a last item without a comma empties the text instead of running past its
    // end.
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return items;
}

}  // namespace platform
