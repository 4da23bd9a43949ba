/*
 * Makes, parses and prints 16-byte UUIDs. A new one is filled from the kernel's random source,
 * with the standard library's device as a fallback, then stamped with version 4 and the RFC 4122
 * variant. fromString and uuidString convert to and from the 36-character dashed hex form.
 */
#include "platform/Foundation/UUID.h"

#include <sys/random.h>

#include <random>

#include "platform/Foundation/HexDigit.h"

namespace platform {
namespace {

constexpr size_t kTextLength = 36;

// These indices split the 36 characters as 8 hex, dash, 4, dash, 4, dash, 4, dash, 12.
bool isDashPosition(size_t index) { return index == 8 || index == 13 || index == 18 || index == 23; }

void fillRandom(UUID::Bytes& bytes) {
  size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may return fewer bytes than asked, so the loop continues where it stopped; an
    // error or zero breaks out.
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled == bytes.size()) return;
  // getrandom is missing only on very old kernels; the library's device source stands in.
  std::random_device device;
  // The fallback refills all 16 bytes, and each draw keeps its low 8 bits.
  for (auto& byte : bytes) byte = static_cast<uint8_t>(device());
}

}  // namespace

UUID::UUID() {
  fillRandom(bytes_);
  // The high nibble of byte 6 becomes 4 and the top bits of byte 8 become 10; for example, 0xF3
  // becomes 0x43 and 0xB3.
  bytes_[6] = static_cast<uint8_t>((bytes_[6] & 0x0F) | 0x40);
  bytes_[8] = static_cast<uint8_t>((bytes_[8] & 0x3F) | 0x80);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
  if (text.size() != kTextLength) return std::nullopt;
  Bytes bytes{};
  size_t nibble = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isDashPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const auto value = hexDigitValue(text[i]);
    if (!value) return std::nullopt;
    // bytes starts zeroed, so OR-ing works: even nibble counts fill the high half and odd ones the
    // low half, so "AB" at the start gives byte 0 = 0xAB.
    bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? *value << 4 : *value));
    ++nibble;
  }
  return UUID(bytes);
}

std::string UUID::uuidString() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(kTextLength);
  for (size_t i = 0; i < bytes_.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes_[i] >> 4]);
    text.push_back(kHex[bytes_[i] & 0xF]);
  }
  return text;
}

}  // namespace platform
