#pragma once

#include <string>
#include <vector>

namespace cast_bridge {

// The receiver applications registered for the app; the first is the one used where a single id
// is taken.
struct RNCastReceiverApplicationID {
  static constexpr const char* kPrimary = "5C3F8A21";
  static constexpr const char* kSecondary = "7B19E0D4";
  static constexpr const char* kTertiary = "A40C6F93";
  static constexpr const char* kQuaternary = "D2E87B15";
  static constexpr const char* kQuinary = "0F6A93C8";

  static std::vector<std::string> all() { return {kPrimary, kSecondary, kTertiary, kQuaternary, kQuinary}; }
};

}  // namespace cast_bridge
