/*
 * Turns the integer cast state into the name the script receives in "CAST_STATE_CHANGED".
 */
#include "cast_bridge/RNCastSenderConnectionStateAdapter.h"

#include "cast_bridge/RNCastSenderConnectionState.h"

namespace cast_bridge {

std::string RNCastSenderConnectionStateAdapter::convert(int castState) {
  switch (castState) {
    case 1:
      return RNCastSenderConnectionState::kNotConnected;
    case 2:
      return RNCastSenderConnectionState::kConnecting;
    case 3:
      return RNCastSenderConnectionState::kConnected;
    // Zero, negatives and any value above 3 all report "NO_DEVICES_AVAILABLE", so an unknown state
    // is never shown as a connection.
    default:
      return RNCastSenderConnectionState::kNoDevicesAvailable;
  }
}

}  // namespace cast_bridge
