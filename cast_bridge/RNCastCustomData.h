#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/Value.h"

namespace cast_bridge {

// Reads the custom data of a media item or track: only a dictionary counts, anything else is empty.
class RNCastCustomData {
 public:
  static platform::Dictionary of(const std::optional<platform::Value>& customData);
  // The value under key, or null.
  static platform::Value valueOrNull(const platform::Dictionary& customData, const std::string& key);
  // The string under key, or none when it is missing or not a string.
  static std::optional<std::string> string(const platform::Dictionary& customData, const std::string& key);
};

}  // namespace cast_bridge
