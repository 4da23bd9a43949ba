/*
 * Builds the script-facing audio track from a media track: the name and language come from the
 * track, and the forced text language and type come from its custom data.
 */
#include "cast_bridge/RNCastAudioTrackAdapter.h"

#include "cast_bridge/RNAudioTrackTypeAdapter.h"
#include "cast_bridge/RNCastCustomData.h"

namespace cast_bridge {

using namespace platform;

RNCastAudioTrackAdapter::AudioTrack RNCastAudioTrackAdapter::convert(const MediaTrack& track) {
  // Custom data that is missing or not a dictionary becomes empty, so forcedTextLanguage is left
  // absent and the type falls back to "Program".
  Dictionary customData = RNCastCustomData::of(track.customData);
  return {.displayName = track.name,
          .forcedTextLanguage = RNCastCustomData::string(customData, "forcedTextLanguage"),
          .language = track.languageCode,
          .type = RNAudioTrackTypeAdapter::convert(RNCastCustomData::string(customData, "audioTrackType"))};
}

}  // namespace cast_bridge
