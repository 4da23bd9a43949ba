#pragma once

#include <optional>
#include <string>

namespace cast_bridge {

// "Descriptive" for exactly that custom-data string; "Program" for anything else.
class RNAudioTrackTypeAdapter {
 public:
  static std::string convert(const std::optional<std::string>& audioTrackType);
};

}  // namespace cast_bridge
