#include "cast_bridge/RNCastMediaAdapter.h"

#include "cast_bridge/RNCastAudioTrackAdapter.h"
#include "cast_bridge/RNCastCustomData.h"
#include "cast_bridge/RNCastTextTrackAdapter.h"

namespace cast_bridge {

using namespace platform;

std::optional<Dictionary> RNCastMediaAdapter::convert(const MediaInformation* media) {
  if (!media || !media->metadata) return std::nullopt;
  const MediaMetadata& metadata = *media->metadata;
  Dictionary customData = RNCastCustomData::of(media->customData);
  Array audioTracks;
  Array textTracks;
  for (const auto& track : media->mediaTracks.value_or(std::vector<MediaTrack>{})) {
    if (track.type == MediaTrackType::audio) audioTracks.push_back(RNCastAudioTrackAdapter::convert(track));
    if (track.type == MediaTrackType::text) textTracks.push_back(RNCastTextTrackAdapter::convert(track));
  }
  bool tvShow = metadata.metadataType == MediaMetadataType::tvShow;

  Dictionary dictionary;
  dictionary.set("assetDuration", media->streamDuration);
  dictionary.set("audioTracks", std::move(audioTracks));
  dictionary.set("brand", RNCastCustomData::valueOrNull(customData, "brand"));
  if (tvShow) dictionary.set("episodeNumber", metadata.integerForKey(kMetadataKeyEpisodeNumber));
  dictionary.set("imageURLTemplate", RNCastCustomData::valueOrNull(customData, "imageURLTemplate"));
  dictionary.set("nextViewableID", RNCastCustomData::valueOrNull(customData, "nextAssetID"));
  if (tvShow) dictionary.set("seasonNumber", metadata.integerForKey(kMetadataKeySeasonNumber));
  if (tvShow) {
    if (auto seriesTitle = metadata.stringForKey(kMetadataKeySeriesTitle)) dictionary.set("seriesTitle", *seriesTitle);
  }
  dictionary.set("streamType", media->streamType == MediaStreamType::live ? "LIVE" : "BUFFERED");
  dictionary.set("skippableSections", RNCastCustomData::valueOrNull(customData, "skippableSections"));
  dictionary.set("textTracks", std::move(textTracks));
  if (auto title = metadata.stringForKey(kMetadataKeyTitle)) dictionary.set("title", *title);
  dictionary.set("viewableID", RNCastCustomData::valueOrNull(customData, "assetID"));
  dictionary.set("vodType", RNCastCustomData::valueOrNull(customData, "vodType"));
  return dictionary;
}

}  // namespace cast_bridge
