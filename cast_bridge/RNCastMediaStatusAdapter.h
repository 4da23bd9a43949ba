#pragma once

#include <optional>

#include "platform/Cast/MediaStatus.h"
#include "platform/Foundation/Value.h"

namespace cast_bridge {

// The body of "MEDIA_STATUS_UPDATED": "playbackState" alone while idle, else with the ad flag, the
// media, the selected tracks and the stream volume.
class RNCastMediaStatusAdapter {
 public:
  static platform::Dictionary convert(const platform::MediaStatus* status);
  // The dictionary of the first audio (text) track, in track order, whose id is active.
  static std::optional<platform::Dictionary> selectedAudioTrack(const platform::MediaStatus& status);
  static std::optional<platform::Dictionary> selectedTextTrack(const platform::MediaStatus& status);
};

}  // namespace cast_bridge
