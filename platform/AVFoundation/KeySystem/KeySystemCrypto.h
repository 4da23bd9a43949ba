#pragma once

#include <cstddef>
#include <string_view>

#include "platform/Foundation/Data.h"

namespace platform {

// The few primitives the simulated key system is built from.
class KeySystemCrypto {
 public:
  static Data hmacSha256(std::string_view key, const Data& message);
  static Data sha256(const Data& message);
  static Data randomBytes(size_t count);
  // Comparison whose time does not depend on where the inputs differ.
  static bool equalInConstantTime(const Data& left, const Data& right);
  // The bytes XOR the first bytes of a key stream made with HMAC under key from label.
  static Data mask(const Data& bytes, std::string_view key, const Data& label);
};

}  // namespace platform
