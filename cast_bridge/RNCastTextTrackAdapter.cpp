#include "cast_bridge/RNCastTextTrackAdapter.h"

#include "cast_bridge/RNCastCustomData.h"
#include "cast_bridge/RNTextTrackTypeAdapter.h"

namespace cast_bridge {

using namespace platform;

Dictionary RNCastTextTrackAdapter::convert(const MediaTrack& track) {
  Dictionary customData = RNCastCustomData::of(track.customData);
  Dictionary dictionary;
  if (track.name) dictionary.set("displayName", *track.name);
  if (track.languageCode) dictionary.set("language", *track.languageCode);
  dictionary.set("type", RNTextTrackTypeAdapter::convert(RNCastCustomData::string(customData, "textTrackType")));
  return dictionary;
}

}  // namespace cast_bridge
