#pragma once

namespace cast_bridge {

// The receiver playback states the script sees.
struct RNPlaybackState {
  static constexpr const char* kIdle = "IDLE";
  static constexpr const char* kPreparing = "PREPARING";
  static constexpr const char* kBuffering = "BUFFERING";
  static constexpr const char* kPlaying = "PLAYING";
  static constexpr const char* kPaused = "PAUSED";
};

}  // namespace cast_bridge
