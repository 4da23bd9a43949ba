#pragma once

#include "platform/Cast/MediaTrack.h"
#include "platform/Foundation/Value.h"

namespace cast_bridge {

// The audio track dictionary: "displayName", "forcedTextLanguage", "language" when known, "type".
class RNCastAudioTrackAdapter {
 public:
  static platform::Dictionary convert(const platform::MediaTrack& track);
};

}  // namespace cast_bridge
