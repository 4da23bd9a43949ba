/*
 * Builds the script-facing media record from a media item. Identifiers and extras come from its
 * custom data, the title and series fields from its metadata, and the audio and text tracks from
 * their own adapters.
 */
#include "cast_bridge/RNCastMediaAdapter.h"

#include "cast_bridge/RNCastCustomData.h"

namespace cast_bridge {

using namespace platform;

std::optional<RNCastMediaAdapter::Media> RNCastMediaAdapter::convert(const MediaInformation* media) {
  // An item without metadata gives none, just as a missing item does, so the status body then
  // leaves out its media key.
  if (!media || !media->metadata) return std::nullopt;
  const MediaMetadata& metadata = *media->metadata;
  Dictionary customData = RNCastCustomData::of(media->customData);
  Media converted;
  converted.assetDuration = media->streamDuration;
  converted.brand = RNCastCustomData::valueOrNull(customData, "brand");
  converted.imageURLTemplate = RNCastCustomData::valueOrNull(customData, "imageURLTemplate");
  // The script's nextViewableID and viewableID come from the custom data's nextAssetID and assetID
  // keys.
  converted.nextViewableID = RNCastCustomData::valueOrNull(customData, "nextAssetID");
  // Every stream type other than live is reported as "BUFFERED".
  converted.streamType = media->streamType == MediaStreamType::live ? "LIVE" : "BUFFERED";
  converted.skippableSections = RNCastCustomData::valueOrNull(customData, "skippableSections");
  converted.title = metadata.stringForKey(kMetadataKeyTitle);
  converted.viewableID = RNCastCustomData::valueOrNull(customData, "assetID");
  converted.vodType = RNCastCustomData::valueOrNull(customData, "vodType");
  // A missing track list counts as empty. Tracks of any other type go into neither list, and each
  // list keeps the item's track order.
  for (const auto& track : media->mediaTracks.value_or(std::vector<MediaTrack>{})) {
    if (track.type == MediaTrackType::audio) converted.audioTracks.push_back(RNCastAudioTrackAdapter::convert(track));
    if (track.type == MediaTrackType::text) converted.textTracks.push_back(RNCastTextTrackAdapter::convert(track));
  }
  // Episode, season and series title are read only for TV-show metadata; for other metadata types
  // these keys stay absent.
  if (metadata.metadataType == MediaMetadataType::tvShow) {
    converted.episodeNumber = metadata.integerForKey(kMetadataKeyEpisodeNumber);
    converted.seasonNumber = metadata.integerForKey(kMetadataKeySeasonNumber);
    converted.seriesTitle = metadata.stringForKey(kMetadataKeySeriesTitle);
  }
  return converted;
}

}  // namespace cast_bridge
