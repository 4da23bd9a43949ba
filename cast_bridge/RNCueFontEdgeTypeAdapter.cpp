/*
 * Maps an integer text edge style to an edge name a receiver accepts; zero, negatives and values
 * above 5 return no name.
 */
#include "cast_bridge/RNCueFontEdgeTypeAdapter.h"

#include "cast_bridge/RNCueFontEdgeType.h"

namespace cast_bridge {

std::optional<std::string> RNCueFontEdgeTypeAdapter::convert(int textEdgeStyle) {
  switch (textEdgeStyle) {
    case 1:
      return RNCueFontEdgeType::kNone;
    case 2:
      return RNCueFontEdgeType::kRaised;
    case 3:
      return RNCueFontEdgeType::kDepressed;
    case 4:
      return RNCueFontEdgeType::kUniform;
    case 5:
      return RNCueFontEdgeType::kDropShadow;
    default:
      return std::nullopt;
  }
}

}  // namespace cast_bridge
