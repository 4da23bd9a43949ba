#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/AVFoundation/AVAssetResourceLoadingDataRequest.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"
#include "platform/AVFoundation/KeySystem/ServerPlaybackContext.h"

namespace platform {

// A resource (here: a content key) that an asset needs and asks the resource loader's delegate for.
class AVAssetResourceLoadingRequest : public NSObject {
 public:
  // Runs once when the request is finished, with why no content key was installed (null: installed).
  using Completion = std::function<void(ErrorPtr contentKeyError)>;

  AVAssetResourceLoadingRequest(URL url, Completion onFinished);

  // The URL of the requested resource.
  const URL& request() const { return url_; }
  const std::shared_ptr<AVAssetResourceLoadingDataRequest>& dataRequest() const { return dataRequest_; }

  // Key request data (the SPC) for the application certificate and content identifier, or why none
  // is made (a null error where the platform answers with neither); the request keeps its nonce to
  // check the licence against.
  Result<Data> streamingContentKeyRequestData(const Data& appIdentifier, const Data& contentIdentifier,
                                              const std::optional<Dictionary>& options);
  // Finishing a second time changes nothing.
  void finishLoading();
  void finishLoadingWithError(ErrorPtr error);

  // How the request was answered, for the asset and for tests.
  bool isFinished() const;
  // The error the request was finished with.
  ErrorPtr error() const;
  Data respondedData() const { return dataRequest_->respondedData(); }
  // After finishing: why the answer gave no content key (the finishing error, or the key system's
  // refusal of the bytes); null when the key was installed.
  ErrorPtr contentKeyError() const;

 private:
  void finish(ErrorPtr error);

  const URL url_;
  const std::shared_ptr<AVAssetResourceLoadingDataRequest> dataRequest_ =
      std::make_shared<AVAssetResourceLoadingDataRequest>();

  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  Completion onFinished_;
  std::optional<ServerPlaybackContext> context_;
  bool finishing_ = false;  // the first finish has begun; later ones change nothing
  bool finished_ = false;
  ErrorPtr error_;
  ErrorPtr contentKeyError_;
};

}  // namespace platform
