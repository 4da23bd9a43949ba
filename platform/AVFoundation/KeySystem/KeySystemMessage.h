#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Foundation/Data.h"

namespace platform {

// The wire form of the simulated key system's messages: a four-letter tag, then fields, each with
// a four-byte big-endian length.
class KeySystemMessage {
 public:
  static Data encode(std::string_view tag, const std::vector<Data>& fields);
  // The fields of a message with this tag and exactly fieldCount fields; none when it is not one.
  static std::optional<std::vector<Data>> decode(std::string_view tag, const Data& message, size_t fieldCount);

  // A message whose last field authenticates the others with HMAC-SHA256 under key.
  static Data encodeSigned(std::string_view tag, std::vector<Data> fields, std::string_view key);
  // Whether the last of the decoded fields of a signed message authenticates the others under key.
  static bool isAuthentic(std::string_view tag, const std::vector<Data>& fields, std::string_view key);
};

}  // namespace platform
