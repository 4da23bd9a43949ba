#pragma once

#include <memory>

namespace platform {

class AVAssetResourceLoader;
class AVAssetResourceLoadingRequest;

// Loads resources an asset cannot load itself (content keys), on the loader's delegate queue.
class AVAssetResourceLoaderDelegate {
 public:
  virtual ~AVAssetResourceLoaderDelegate() = default;

  // True when the delegate will finish loadingRequest later; false when it cannot (the loader then
  // fails a request the delegate left unfinished).
  virtual bool shouldWaitForLoadingOfRequestedResource(
      const std::shared_ptr<AVAssetResourceLoader>& resourceLoader,
      const std::shared_ptr<AVAssetResourceLoadingRequest>& loadingRequest) = 0;
};

}  // namespace platform
