#pragma once

#include <optional>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

namespace tarsel {

// One pending resource-loading request, as the streaming key exchange stores and answers it.
class TarselAssetResourceLoadingRequest {
 public:
  virtual ~TarselAssetResourceLoadingRequest() = default;

  // Key request data for the application certificate and content identifier, or why it failed
  // (a null error where the platform gave neither).
  virtual platform::Result<platform::Data> loadForApp(const platform::Data& appCertificate,
                                                      const platform::Data& contentIdentifier,
                                                      const std::optional<platform::Dictionary>& options) = 0;
  virtual void respondWith(const platform::Data& data) = 0;
  // Finishes the request, failed when error is set.
  virtual void finishLoadingWith(const platform::ErrorPtr& error) = 0;
};

}  // namespace tarsel
