#pragma once

namespace cast_bridge {

// The caption edge styles a receiver understands.
struct RNCueFontEdgeType {
  static constexpr const char* kNone = "NONE";
  static constexpr const char* kRaised = "RAISED";
  static constexpr const char* kDepressed = "DEPRESSED";
  static constexpr const char* kUniform = "UNIFORM";
  static constexpr const char* kDropShadow = "DROP_SHADOW";
};

}  // namespace cast_bridge
