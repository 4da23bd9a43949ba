#pragma once

#include <memory>
#include <mutex>

#include "platform/AVFoundation/AVAssetResourceLoaderDelegate.h"
#include "platform/AVFoundation/AVAssetResourceLoadingRequest.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"

namespace platform {

// An asset's loader of resources it cannot load itself; it asks its delegate on the delegate's queue.
class AVAssetResourceLoader : public NSObject {
 public:
  // The delegate is held weakly; setting none stops later requests from reaching it.
  void setDelegate(std::weak_ptr<AVAssetResourceLoaderDelegate> delegate, std::shared_ptr<DispatchQueue> delegateQueue);
  std::shared_ptr<AVAssetResourceLoaderDelegate> delegate() const;
  std::shared_ptr<DispatchQueue> delegateQueue() const;

  // The asset needs the content key at keyUrl (an "skd" URI of its playlist). The delegate is asked
  // on its queue; without a delegate, or when it declines and leaves the request open, the request
  // fails. onFinished runs once, on the thread that finishes the request.
  std::shared_ptr<AVAssetResourceLoadingRequest> requestKey(const URL& keyUrl,
                                                            AVAssetResourceLoadingRequest::Completion onFinished = {});

 private:
  mutable std::mutex mutex_;  // guards delegate_ and delegateQueue_; never held while calling out
  std::weak_ptr<AVAssetResourceLoaderDelegate> delegate_;
  std::shared_ptr<DispatchQueue> delegateQueue_;
};

}  // namespace platform
