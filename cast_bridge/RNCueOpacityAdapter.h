#pragma once

namespace cast_bridge {

// The caption opacity a receiver takes: a step (0.25, 0.5, 0.75, 1.0) as it is, else 0.33 below
// 0.4, 0.66 below 0.8, and 1.0 for the rest (not-a-number included).
class RNCueOpacityAdapter {
 public:
  static double convert(double opacity);
};

}  // namespace cast_bridge
