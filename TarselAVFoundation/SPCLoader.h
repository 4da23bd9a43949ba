/*
 * Adapts a platform resource-loading request to TarselAssetResourceLoadingRequest, so the key
 * exchange needs only loadForApp, respondWith and finishLoadingWith.
 */
#pragma once

#include <memory>

#include "TarselAVFoundation/TarselAssetResourceLoadingRequest.h"
#include "platform/AVFoundation/AVAssetResourceLoadingRequest.h"
#include "platform/Foundation/NSObject.h"

namespace tarsel {

// A platform loading request behind the small interface the key exchange uses.
class SPCLoader : public platform::NSObject, public TarselAssetResourceLoadingRequest {
 public:
  // Every method dereferences loadingRequest without a check, so it must not be null.
  explicit SPCLoader(std::shared_ptr<platform::AVAssetResourceLoadingRequest> loadingRequest);

  platform::Result<platform::Data> loadForApp(const platform::Data& appCertificate,
                                              const platform::Data& contentIdentifier,
                                              const std::optional<platform::Dictionary>& options) override;
  void respondWith(const platform::Data& data) override;
  void finishLoadingWith(const platform::ErrorPtr& error) override;

 private:
  // Held for the loader's whole life and never replaced.
  const std::shared_ptr<platform::AVAssetResourceLoadingRequest> _loadingRequest;
};

}  // namespace tarsel
