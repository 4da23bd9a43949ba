#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AVFoundation/AVAsset.h"
#include "platform/AVFoundation/AVAssetCache.h"
#include "platform/AVFoundation/AVAssetResourceLoader.h"
#include "platform/AVFoundation/AVContentKeyRecipient.h"
#include "platform/AVFoundation/HLS/HlsTitle.h"
#include "platform/Foundation/URL.h"

namespace platform {

// The key format of FairPlay Streaming keys in playlists.
inline constexpr char kFairPlayStreamingKeyFormat[] = "com.apple.streamingkeydelivery";

// An HLS title at a URL: file URLs are read from disk, http and https URLs over the network.
// Its FairPlay keys come from the content key session it was added to last, else from its
// resource loader's delegate.
class AVURLAsset : public AVAsset, public AVContentKeyRecipient {
 public:
  explicit AVURLAsset(URL url);

  const URL& url() const { return url_; }
  const std::shared_ptr<AVAssetResourceLoader>& resourceLoader() const { return resourceLoader_; }
  // The cache of a title on disk (a file URL); none for a streamed title.
  const AVAssetCachePtr& assetCache() const { return assetCache_; }

  // Once the asset has loaded, asks for every FairPlay key its playlists name, all at once;
  // completion runs once, on a global queue or the thread that resolves the last key, with the
  // load's error, the first key's failure, or none.
  void loadContentKeys(std::function<void(ErrorPtr)> completion) override;
  // The playlists as the load read them, once it succeeded; none before, and after a failed load.
  std::shared_ptr<const HlsTitle> loadedTitle() const;

 protected:
  LoadResult loadContents() const override;

 private:
  void requestKeys(const std::vector<URL>& keyUrls, std::function<void(ErrorPtr)> completion);

  const URL url_;
  const std::shared_ptr<AVAssetResourceLoader> resourceLoader_ = std::make_shared<AVAssetResourceLoader>();
  const AVAssetCachePtr assetCache_;

  mutable std::mutex mutex_;  // guards the fields below, written by the load; never held while calling out
  mutable std::vector<URL> keyUrls_;
  mutable std::shared_ptr<const HlsTitle> loadedTitle_;
};

using AVURLAssetPtr = std::shared_ptr<AVURLAsset>;

}  // namespace platform
