/*
 * Matches the custom-data text track kind against the four known names exactly, so "subtitles" in
 * lower case falls back to "ClosedCaptions".
 */
#include "cast_bridge/RNTextTrackTypeAdapter.h"

#include <initializer_list>

#include "cast_bridge/RNTextTrackType.h"

namespace cast_bridge {

std::string RNTextTrackTypeAdapter::convert(const std::optional<std::string>& textTrackType) {
  for (const char* name : {RNTextTrackType::kClosedCaptions, RNTextTrackType::kSubtitles, RNTextTrackType::kForced,
                           RNTextTrackType::kSDH}) {
    // An empty optional is never equal to a string, so an absent kind reaches the fallback.
    if (textTrackType == name) return name;
  }
  return RNTextTrackType::kClosedCaptions;
}

}  // namespace cast_bridge
