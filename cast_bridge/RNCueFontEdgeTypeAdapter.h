#pragma once

#include <optional>
#include <string>

namespace cast_bridge {

// The caption edge name of a text edge style (1 to 5); none for undefined and anything else.
class RNCueFontEdgeTypeAdapter {
 public:
  static std::optional<std::string> convert(int textEdgeStyle);
};

}  // namespace cast_bridge
