/*
 * Event names RNCastSender emits to the script layer; each string is the name script listeners
 * subscribe to, so renaming one stops delivery to listeners that still use the old name.
 */
#pragma once

namespace cast_bridge {

// The events of RNCastSender, in the order the module declares them.
struct RNCastSenderEvent {
  static constexpr const char* kAvailableDevicesChanged = "AVAILABLE_DEVICES_CHANGED";
  // Its payload is one of the names in RNCastSenderConnectionState.
  static constexpr const char* kCastStateChanged = "CAST_STATE_CHANGED";
  static constexpr const char* kCustomMessageReceived = "CUSTOM_MESSAGE_RECEIVED";
  static constexpr const char* kDeviceVolumeChanged = "DEVICE_VOLUME_CHANGED";
  static constexpr const char* kMediaStatusUpdated = "MEDIA_STATUS_UPDATED";
  static constexpr const char* kPlayheadPositionUpdated = "PLAYHEAD_POSITION_UPDATED";
  // The session names come in stages: starting before started or start failed, resuming before
  // resumed or resume failed, and ending before ended.
  static constexpr const char* kSessionStarting = "SESSION_STARTING";
  static constexpr const char* kSessionStarted = "SESSION_STARTED";
  static constexpr const char* kSessionStartFailed = "SESSION_START_FAILED";
  static constexpr const char* kSessionResuming = "SESSION_RESUMING";
  static constexpr const char* kSessionResumed = "SESSION_RESUMED";
  static constexpr const char* kSessionResumeFailed = "SESSION_RESUME_FAILED";
  static constexpr const char* kSessionSuspended = "SESSION_SUSPENDED";
  static constexpr const char* kSessionEnding = "SESSION_ENDING";
  static constexpr const char* kSessionEnded = "SESSION_ENDED";
};

}  // namespace cast_bridge
