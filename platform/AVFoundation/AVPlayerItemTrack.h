#pragma once

#include <memory>

#include "platform/AVFoundation/AVAssetTrack.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// A track of a player item: the asset track it presents. Immutable once made.
class AVPlayerItemTrack : public NSObject {
 public:
  explicit AVPlayerItemTrack(AVAssetTrackPtr assetTrack) : assetTrack_(std::move(assetTrack)) {}

  // None when the item presents media the asset has no track for.
  const AVAssetTrackPtr& assetTrack() const { return assetTrack_; }

 private:
  const AVAssetTrackPtr assetTrack_;
};

using AVPlayerItemTrackPtr = std::shared_ptr<const AVPlayerItemTrack>;

}  // namespace platform
