#pragma once

namespace cast_bridge {

// The kinds of audio track.
struct RNAudioTrackType {
  static constexpr const char* kDescriptive = "Descriptive";
  static constexpr const char* kProgram = "Program";
};

}  // namespace cast_bridge
