#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A byte buffer with the platform's base64 rules.
class Data {
 public:
  Data() = default;
  explicit Data(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  static Data fromString(std::string_view text);

  // Strict decode: only the base64 alphabet with correct padding; anything else gives none.
  static std::optional<Data> fromBase64(std::string_view text);
  // Lenient decode: characters outside the alphabet are skipped, as with the ignore-unknown option.
  static std::optional<Data> fromBase64IgnoringUnknown(std::string_view text);
  // Padded standard base64 without line breaks.
  std::string base64EncodedString() const;

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const uint8_t* data() const { return bytes_.data(); }

  bool operator==(const Data&) const = default;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace platform
