#pragma once

#include <string>

namespace tarsel {

// A licence request as the script layer receives it.
struct LicenseRequestData {
  std::string requestId;
  std::string serverPlaybackContext;
  std::string inventoryId;
  std::string licenseUri;

  template <class Visit>
  void visitFields(Visit&& visit) const {
    visit("requestId", requestId);
    visit("serverPlaybackContext", serverPlaybackContext);
    visit("inventoryId", inventoryId);
    visit("licenseUri", licenseUri);
  }

  bool operator==(const LicenseRequestData& other) const = default;
};

}  // namespace tarsel
