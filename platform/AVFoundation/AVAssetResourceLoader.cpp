/*
 * Keeps the delegate and its queue under one mutex and turns a need for a content key into a
 * loading request that the delegate is asked about on its queue. requestKey returns the request at
 * once. It is refused at once when no queue is set; otherwise the delegate or the queued refusal
 * finishes it later.
 */
#include "platform/AVFoundation/AVAssetResourceLoader.h"

#include "platform/AVFoundation/AVError.h"

namespace platform {

void AVAssetResourceLoader::setDelegate(std::weak_ptr<AVAssetResourceLoaderDelegate> delegate,
                                        std::shared_ptr<DispatchQueue> delegateQueue) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
  delegateQueue_ = std::move(delegateQueue);
}

std::shared_ptr<AVAssetResourceLoaderDelegate> AVAssetResourceLoader::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

std::shared_ptr<DispatchQueue> AVAssetResourceLoader::delegateQueue() const {
  std::lock_guard lock(mutex_);
  return delegateQueue_;
}

std::shared_ptr<AVAssetResourceLoadingRequest> AVAssetResourceLoader::requestKey(
    const URL& keyUrl, AVAssetResourceLoadingRequest::Completion onFinished) {
  auto request = std::make_shared<AVAssetResourceLoadingRequest>(keyUrl, std::move(onFinished));
  // The queue is read once here, but the delegate is read again on the queue, so a delegate set to
  // none in between refuses the request there.
  auto queue = delegateQueue();
  if (!queue) {
    request->finishLoadingWithError(AVError::make(AVError::Code::resourceLoadingRefused));
    return request;
  }
  // The captured self keeps the loader alive until the queued block has run.
  auto self = std::static_pointer_cast<AVAssetResourceLoader>(shared_from_this());
  queue->async([self, request] {
    auto delegate = self->delegate();
    bool waits = delegate && delegate->shouldWaitForLoadingOfRequestedResource(self, request);
    // A delegate that declined after finishing the request itself keeps its own answer.
    if (!waits && !request->isFinished()) {
      request->finishLoadingWithError(AVError::make(AVError::Code::resourceLoadingRefused));
    }
  });
  return request;
}

}  // namespace platform
