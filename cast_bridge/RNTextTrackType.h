#pragma once

namespace cast_bridge {

// The kinds of text track.
struct RNTextTrackType {
  static constexpr const char* kClosedCaptions = "ClosedCaptions";
  static constexpr const char* kSubtitles = "Subtitles";
  static constexpr const char* kForced = "Forced";
  static constexpr const char* kSDH = "SDH";
};

}  // namespace cast_bridge
