#pragma once

#include <optional>
#include <string>

namespace cast_bridge {

// One of the four text track kinds when the custom-data string names it exactly; "ClosedCaptions"
// otherwise.
class RNTextTrackTypeAdapter {
 public:
  static std::string convert(const std::optional<std::string>& textTrackType);
};

}  // namespace cast_bridge
