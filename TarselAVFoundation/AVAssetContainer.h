#pragma once

#include <memory>
#include <utility>

#include "platform/AVFoundation/AVURLAsset.h"

namespace tarsel {

// The asset chosen for a manifest: the downloaded copy when it plays offline, else the streaming one.
class AVAssetContainer {
 public:
  AVAssetContainer(std::shared_ptr<platform::AVURLAsset> asset, bool isOffline)
      : asset(std::move(asset)), isOffline(isOffline) {}

  std::shared_ptr<platform::AVURLAsset> asset;
  bool isOffline;
};

}  // namespace tarsel
