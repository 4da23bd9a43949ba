#pragma once

#include <utility>
#include <vector>

#include "platform/AVFoundation/AVAssetTrack.h"
#include "platform/AVFoundation/AVAssetVariant.h"
#include "platform/AVFoundation/AVMediaCharacteristic.h"
#include "platform/AVFoundation/AVMediaSelectionGroup.h"
#include "platform/CoreMedia/CMTime.h"

namespace platform {

// What an asset learns about its media when it loads its values.
struct AVAssetContents {
  CMTime duration = CMTime::invalid();  // indefinite for a live stream
  std::vector<AVAssetTrackPtr> tracks;
  std::vector<AVAssetVariantPtr> variants;  // in the media's order
  // One group per characteristic that offers a choice (audible, legible), in the media's order.
  std::vector<std::pair<AVMediaCharacteristic, AVMediaSelectionGroupPtr>> mediaSelectionGroups;
  bool playable = false;
};

}  // namespace platform
