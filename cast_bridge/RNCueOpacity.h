#pragma once

namespace cast_bridge {

// The caption opacity steps a receiver understands.
struct RNCueOpacity {
  static constexpr double kQuarter = 0.25;
  static constexpr double kHalf = 0.5;
  static constexpr double kThreeQuarters = 0.75;
  static constexpr double kOpaque = 1.0;
};

}  // namespace cast_bridge
