/*
 * A content key loading request makes key request data through the simulated key system and keeps
 * the resulting context. On finishing, it checks the answered bytes against that context. Only the
 * first finish has effect, and its completion gets the content key error: the finishing error, or
 * else the key system's verdict on the bytes.
 */
#include "platform/AVFoundation/AVAssetResourceLoadingRequest.h"

#include "platform/AVFoundation/AVStreamingContentKeyOptions.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"

namespace platform {

AVAssetResourceLoadingRequest::AVAssetResourceLoadingRequest(URL url, Completion onFinished)
    : url_(std::move(url)), onFinished_(std::move(onFinished)) {}

Result<Data> AVAssetResourceLoadingRequest::streamingContentKeyRequestData(const Data& appIdentifier,
                                                                           const Data& contentIdentifier,
                                                                           const std::optional<Dictionary>& options) {
  auto made =
      SimulatedKeySystem::shared().makeKeyRequestData(appIdentifier, contentIdentifier, requiresPersistentKey(options));
  // On failure the context is left as it was, so a later finish may fall back to the content id
  // named by the URL.
  RETURN_IF_FAILED(made);
  std::lock_guard lock(mutex_);
  context_ = *made;
  return made->serialize();
}

void AVAssetResourceLoadingRequest::finishLoading() { finish(nullptr); }

void AVAssetResourceLoadingRequest::finishLoadingWithError(ErrorPtr error) { finish(std::move(error)); }

void AVAssetResourceLoadingRequest::finish(ErrorPtr error) {
  std::optional<ServerPlaybackContext> context;
  {
    std::lock_guard lock(mutex_);
    // finishing_ is set before the key system is asked outside the lock, so a second or concurrent
    // finish returns here and the bytes are checked once.
    if (finishing_) return;
    finishing_ = true;
    context = context_;
  }
  ErrorPtr contentKeyError = error;
  if (!contentKeyError) {
    // Without a context, no key request data was made, so the content id comes from the key
    // identifier in the request's URL.
    std::string contentId = context ? context->contentId
                                    : SimulatedKeySystem::contentIdOfKeyIdentifier(url_.absoluteString());
    contentKeyError = SimulatedKeySystem::shared().acceptContentKeyResponse(context, contentId, respondedData());
  }
  Completion onFinished;
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    error_ = error;
    contentKeyError_ = contentKeyError;
    onFinished = std::move(onFinished_);
  }
  // The completion is moved out under the lock and called without it, so it may query this
  // request.
  if (onFinished) onFinished(contentKeyError);
}

bool AVAssetResourceLoadingRequest::isFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

ErrorPtr AVAssetResourceLoadingRequest::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

ErrorPtr AVAssetResourceLoadingRequest::contentKeyError() const {
  std::lock_guard lock(mutex_);
  return contentKeyError_;
}

}  // namespace platform
