#include "cast_bridge/RNCastAudioTrackAdapter.h"

#include "cast_bridge/RNAudioTrackTypeAdapter.h"
#include "cast_bridge/RNCastCustomData.h"

namespace cast_bridge {

using namespace platform;

Dictionary RNCastAudioTrackAdapter::convert(const MediaTrack& track) {
  Dictionary customData = RNCastCustomData::of(track.customData);
  Dictionary dictionary;
  if (track.name) dictionary.set("displayName", *track.name);
  if (auto forced = RNCastCustomData::string(customData, "forcedTextLanguage")) dictionary.set("forcedTextLanguage", *forced);
  if (track.languageCode) dictionary.set("language", *track.languageCode);
  dictionary.set("type", RNAudioTrackTypeAdapter::convert(RNCastCustomData::string(customData, "audioTrackType")));
  return dictionary;
}

}  // namespace cast_bridge
