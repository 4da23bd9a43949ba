/*
 * Codes that RNCastSender hands to its promise rejecters; each string is what the script layer
 * receives as the error code, so a renamed value must change on the script side too.
 */
#pragma once

namespace cast_bridge {

// The rejection codes of RNCastSender.
struct RNCastSenderError {
  static constexpr const char* kFailedToPause = "FAILED_TO_PAUSE";
  static constexpr const char* kFailedToQueueNext = "FAILED_TO_QUEUE_NEXT";
  static constexpr const char* kFailedToResume = "FAILED_TO_RESUME";
  static constexpr const char* kFailedToSeek = "FAILED_TO_SEEK";
  static constexpr const char* kFailedToSendCustomMessage = "FAILED_TO_SEND_CUSTOM_MESSAGE";
  // Both setDeviceMute and setDeviceVolume reject with this code.
  static constexpr const char* kFailedToSetDeviceVolume = "FAILED_TO_SET_DEVICE_VOLUME";
  static constexpr const char* kFailedToSetStreamVolume = "FAILED_TO_SET_STREAM_VOLUME";
  static constexpr const char* kFailedToStartSession = "FAILED_TO_START_SESSION";
  // Used when a device volume or mute command finds no attached session.
  static constexpr const char* kNoCastSession = "NO_CAST_SESSION";
  // Used when pause, queueNext, resume, seek or setStreamVolume finds no remote media client.
  static constexpr const char* kNoRemoteMediaClient = "NO_REMOTE_MEDIA_CLIENT";
};

}  // namespace cast_bridge
