#pragma once

#include <memory>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"

namespace platform {

// The local media of a downloaded title, at a file URL naming its playlist or its download package.
class AVAssetCache : public NSObject {
 public:
  explicit AVAssetCache(URL url);

  // Whether the title plays without a network: its playlists read, and every playlist, segment and
  // initialisation section they name is a file that is present. Looks at the disk on every call.
  bool isPlayableOffline() const;

 private:
  const URL url_;
};

using AVAssetCachePtr = std::shared_ptr<AVAssetCache>;

}  // namespace platform
