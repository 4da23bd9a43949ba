#pragma once

namespace cast_bridge {

// The caption sizes a receiver understands.
struct RNCueFontScale {
  static constexpr const char* kExtraLarge = "EXTRA_LARGE";
  static constexpr const char* kLarge = "LARGE";
  static constexpr const char* kMedium = "MEDIUM";
  static constexpr const char* kSmall = "SMALL";
};

}  // namespace cast_bridge
