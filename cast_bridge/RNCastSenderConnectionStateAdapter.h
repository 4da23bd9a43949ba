#pragma once

#include <string>

namespace cast_bridge {

// The connection state name of a cast state: 1 "NOT_CONNECTED", 2 "CONNECTING", 3 "CONNECTED",
// anything else "NO_DEVICES_AVAILABLE".
class RNCastSenderConnectionStateAdapter {
 public:
  static std::string convert(int castState);
};

}  // namespace cast_bridge
