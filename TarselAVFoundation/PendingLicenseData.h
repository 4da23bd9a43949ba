#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/AVFoundation/AVContentKeyRequest.h"
#include "platform/AVFoundation/AVContentKeySession.h"
#include "platform/Foundation/URL.h"

namespace tarsel {

// One persistable key being obtained: what to ask for, where it goes, and the request waiting for it.
struct PendingLicenseData {
  bool isOffline = false;
  // Content identifier of the key; absent until known.
  std::optional<std::string> inventoryId;
  // Licence file name (a unique string plus ".key"); absent until assigned.
  std::optional<std::string> licenseName;
  platform::URL assetUrl;
  platform::URL licenseUrl;
  // The application certificate in base64.
  std::optional<std::string> certificateString;
  std::shared_ptr<platform::AVContentKeyRequest> keyRequest;
  std::shared_ptr<platform::AVContentKeySession> keySession;
};

}  // namespace tarsel
