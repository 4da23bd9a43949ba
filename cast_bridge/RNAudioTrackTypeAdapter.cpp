/*
 * Turns an optional custom-data string into an audio track type name.
 */
#include "cast_bridge/RNAudioTrackTypeAdapter.h"

#include "cast_bridge/RNAudioTrackType.h"

namespace cast_bridge {

std::string RNAudioTrackTypeAdapter::convert(const std::optional<std::string>& audioTrackType) {
  // The optional equals the constant only when it holds exactly "Descriptive"; none, an empty
  // string or other casing gives "Program".
  return audioTrackType == RNAudioTrackType::kDescriptive ? RNAudioTrackType::kDescriptive : RNAudioTrackType::kProgram;
}

}  // namespace cast_bridge
