#pragma once

#include <string>

#include "platform/Foundation/Error.h"

namespace tarsel {

// Asked by the key paths for licences; held weakly by them, so a delegate that is gone is not called.
class FairPlayLicenseDelegate {
 public:
  virtual ~FairPlayLicenseDelegate() = default;

  // The licence for the asset at assetUrl could not be obtained or applied.
  virtual void licenseRequestFailed(const std::string& assetUrl, const platform::ErrorPtr& error) = 0;
  // Asks for a licence, to come back under requestId; serverPlaybackContext is the key request in
  // padded standard base64.
  virtual void makeLicenseRequest(const std::string& requestId, const std::string& serverPlaybackContext,
                                  const std::string& inventoryId, const std::string& licenseUri) = 0;
};

}  // namespace tarsel
