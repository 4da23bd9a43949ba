#pragma once

#include "platform/Cast/MediaTrack.h"
#include "platform/Foundation/Value.h"

namespace cast_bridge {

// The text track dictionary: "displayName" and "language" when known, "type".
class RNCastTextTrackAdapter {
 public:
  static platform::Dictionary convert(const platform::MediaTrack& track);
};

}  // namespace cast_bridge
