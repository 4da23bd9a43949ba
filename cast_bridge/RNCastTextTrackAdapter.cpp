/*
 * Builds the script-facing text track from a cast media track, taking the display name and
 * language from the track and the kind from its custom data.
 */
#include "cast_bridge/RNCastTextTrackAdapter.h"

#include "cast_bridge/RNCastCustomData.h"
#include "cast_bridge/RNTextTrackTypeAdapter.h"

namespace cast_bridge {

using namespace platform;

RNCastTextTrackAdapter::TextTrack RNCastTextTrackAdapter::convert(const MediaTrack& track) {
  Dictionary customData = RNCastCustomData::of(track.customData);
  // A missing or unknown "textTrackType" entry becomes "ClosedCaptions".
  return {.displayName = track.name,
          .language = track.languageCode,
          .type = RNTextTrackTypeAdapter::convert(RNCastCustomData::string(customData, "textTrackType"))};
}

}  // namespace cast_bridge
