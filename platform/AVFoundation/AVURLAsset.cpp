/*
 * Loads an HLS title from disk or the network and fetches its content keys. loadContents reads the
 * playlists and records the key URLs of kFairPlayStreamingKeyFormat. loadContentKeys waits for
 * that load, then requestKeys asks the content key session, or else the resource loader, for every
 * key at once. The answers are merged through a shared PendingKeys count.
 */
#include "platform/AVFoundation/AVURLAsset.h"

#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/AVFoundation/AVContentKeySession.h"
#include "platform/AVFoundation/HlsAssetContentsBuilder.h"
#include "platform/AVFoundation/HlsTitleReader.h"

namespace platform {

namespace {

// The keys of one loadContentKeys still outstanding, and the first failure among those resolved.
struct PendingKeys {
  std::mutex mutex;  // guards the fields below; never held while calling out
  size_t remaining = 0;
  ErrorPtr firstError;
  std::function<void(ErrorPtr)> completion;
};

// Notes one key's outcome; the last one runs the completion.
void resolveKey(PendingKeys& pending, ErrorPtr error) {
  std::function<void(ErrorPtr)> completion;
  ErrorPtr result;
  {
    std::lock_guard lock(pending.mutex);
    if (error && !pending.firstError) pending.firstError = std::move(error);
    // Only the call that takes remaining to zero gets past here. With three keys, where the second
    // fails with E, the third call reaches zero and reports E.
    if (--pending.remaining > 0) return;
    // The completion is swapped out under the lock and called after unlocking, so it runs once and
    // never while the mutex is held.
    completion.swap(pending.completion);
    result = pending.firstError;
  }
  if (completion) completion(result);
}

}  // namespace

AVURLAsset::AVURLAsset(URL url)
    : url_(std::move(url)), assetCache_(url_.isFileURL() ? std::make_shared<AVAssetCache>(url_) : nullptr) {}

AVAsset::LoadResult AVURLAsset::loadContents() const {
  auto title = HlsTitleReader::read(AVAssetDownloadPackage::playlistURL(url_));
  RETURN_IF_FAILED(title);
  auto loaded = std::make_shared<const HlsTitle>(std::move(title).value());
  {
    std::lock_guard lock(mutex_);
    keyUrls_ = loaded->keyUrls(kFairPlayStreamingKeyFormat);
    loadedTitle_ = loaded;
  }
  return HlsAssetContentsBuilder::build(*loaded);
}

std::shared_ptr<const HlsTitle> AVURLAsset::loadedTitle() const {
  std::lock_guard lock(mutex_);
  return loadedTitle_;
}

void AVURLAsset::loadContentKeys(std::function<void(ErrorPtr)> completion) {
  // self keeps the asset alive until the asynchronous load's callback has run.
  auto self = std::static_pointer_cast<AVURLAsset>(shared_from_this());
  loadValuesAsynchronously({"playable"}, [self, completion = std::move(completion)]() mutable {
    ErrorPtr loadError;
    if (self->statusOfValue("playable", &loadError) == AVKeyValueStatus::failed) {
      if (completion) completion(loadError);
      return;
    }
    std::vector<URL> keyUrls;
    {
      std::lock_guard lock(self->mutex_);
      // Copied under the lock so the key requests go out without holding mutex_.
      keyUrls = self->keyUrls_;
    }
    self->requestKeys(keyUrls, std::move(completion));
  });
}

void AVURLAsset::requestKeys(const std::vector<URL>& keyUrls, std::function<void(ErrorPtr)> completion) {
  // With no keys the completion runs at once, on the calling thread, with no error.
  if (keyUrls.empty()) {
    if (completion) completion(nullptr);
    return;
  }
  auto pending = std::make_shared<PendingKeys>();
  pending->remaining = keyUrls.size();
  pending->completion = std::move(completion);
  // Looked up once, so every key of this call goes to the same source. A session names each key by
  // its absolute URL string.
  auto session = contentKeySession();
  for (const auto& keyUrl : keyUrls) {
    // Every resolver shares pending, which keeps the count alive until the last key answers.
    auto resolve = [pending](ErrorPtr error) { resolveKey(*pending, std::move(error)); };
    if (session) {
      session->requestContentKey(Value(keyUrl.absoluteString()), resolve);
    } else {
      resourceLoader_->requestKey(keyUrl, resolve);
    }
  }
}

}  // namespace platform
