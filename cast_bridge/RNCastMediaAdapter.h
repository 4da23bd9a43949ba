#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cast_bridge/RNCastAudioTrackAdapter.h"
#include "cast_bridge/RNCastTextTrackAdapter.h"
#include "platform/Cast/MediaInformation.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/EncodableRecord.h"

namespace cast_bridge {

// The media item as the script receives it; the custom data's keys are null when missing, and the
// series keys are there for a TV show only.
class RNCastMediaAdapter {
 public:
  struct Media {
    double assetDuration = 0;
    std::vector<RNCastAudioTrackAdapter::AudioTrack> audioTracks;
    platform::Value brand;
    platform::OmittedWhenAbsent<int64_t> episodeNumber;
    platform::Value imageURLTemplate;
    platform::Value nextViewableID;
    platform::OmittedWhenAbsent<int64_t> seasonNumber;
    platform::OmittedWhenAbsent<std::string> seriesTitle;
    std::string streamType;
    platform::Value skippableSections;
    std::vector<RNCastTextTrackAdapter::TextTrack> textTracks;
    platform::OmittedWhenAbsent<std::string> title;
    platform::Value viewableID;
    platform::Value vodType;

    template <class Visit>
    void visitFields(Visit&& visit) const {
      visit("assetDuration", assetDuration);
      visit("audioTracks", audioTracks);
      visit("brand", brand);
      visit("episodeNumber", episodeNumber);
      visit("imageURLTemplate", imageURLTemplate);
      visit("nextViewableID", nextViewableID);
      visit("seasonNumber", seasonNumber);
      visit("seriesTitle", seriesTitle);
      visit("streamType", streamType);
      visit("skippableSections", skippableSections);
      visit("textTracks", textTracks);
      visit("title", title);
      visit("viewableID", viewableID);
      visit("vodType", vodType);
    }
  };

  // None without the item or its metadata.
  static std::optional<Media> convert(const platform::MediaInformation* media);
};

}  // namespace cast_bridge
