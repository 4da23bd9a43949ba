#pragma once

namespace cast_bridge {

// The cast states the script sees in "CAST_STATE_CHANGED".
struct RNCastSenderConnectionState {
  static constexpr const char* kNoDevicesAvailable = "NO_DEVICES_AVAILABLE";
  static constexpr const char* kNotConnected = "NOT_CONNECTED";
  static constexpr const char* kConnecting = "CONNECTING";
  static constexpr const char* kConnected = "CONNECTED";
};

}  // namespace cast_bridge
