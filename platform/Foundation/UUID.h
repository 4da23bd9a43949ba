#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A 128-bit universally unique identifier.
class UUID {
 public:
  using Bytes = std::array<uint8_t, 16>;

  // A new random (version 4) identifier.
  UUID();
  explicit UUID(const Bytes& bytes) : bytes_(bytes) {}
  // Parses the 8-4-4-4-12 hexadecimal form, either case; anything else gives none.
  static std::optional<UUID> fromString(std::string_view text);

  // The 8-4-4-4-12 form in upper case.
  std::string uuidString() const;
  const Bytes& bytes() const { return bytes_; }

  bool operator==(const UUID&) const = default;

 private:
  Bytes bytes_{};
};

}  // namespace platform

template <>
struct std::hash<platform::UUID> {
  size_t operator()(const platform::UUID& uuid) const {
    const auto& bytes = uuid.bytes();
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
};
