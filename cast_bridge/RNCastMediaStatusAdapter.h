#pragma once

#include <string>

#include "cast_bridge/RNCastAudioTrackAdapter.h"
#include "cast_bridge/RNCastMediaAdapter.h"
#include "cast_bridge/RNCastTextTrackAdapter.h"
#include "platform/Cast/MediaStatus.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/EncodableRecord.h"

namespace cast_bridge {

// The body of "MEDIA_STATUS_UPDATED": "playbackState" alone while idle, else with the ad flag, the
// media, the selected tracks and the stream volume.
class RNCastMediaStatusAdapter {
 public:
  struct StatusBody {
    std::string playbackState;
    platform::OmittedWhenAbsent<bool> isAdActive;
    platform::OmittedWhenAbsent<RNCastMediaAdapter::Media> media;
    platform::OmittedWhenAbsent<RNCastAudioTrackAdapter::AudioTrack> selectedAudioTrack;
    platform::OmittedWhenAbsent<RNCastTextTrackAdapter::TextTrack> selectedTextTrack;
    platform::OmittedWhenAbsent<double> volume;

    template <class Visit>
    void visitFields(Visit&& visit) const {
      visit("playbackState", playbackState);
      visit("isAdActive", isAdActive);
      visit("media", media);
      visit("selectedAudioTrack", selectedAudioTrack);
      visit("selectedTextTrack", selectedTextTrack);
      visit("volume", volume);
    }
  };

  static platform::Dictionary convert(const platform::MediaStatus* status);
};

}  // namespace cast_bridge
