#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The value of one hexadecimal digit, either case; none for any other character.
constexpr std::optional<uint8_t> hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace platform
