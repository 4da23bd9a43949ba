#pragma once

#include <memory>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Value.h"

namespace platform {

class AVContentKeySession;
class AVContentKeyRequest;
class AVPersistableContentKeyRequest;

// Receives a content key session's requests, on the session's delegate queue.
class AVContentKeySessionDelegate {
 public:
  virtual ~AVContentKeySessionDelegate() = default;

  virtual void didProvideContentKeyRequest(const std::shared_ptr<AVContentKeySession>& session,
                                           const std::shared_ptr<AVContentKeyRequest>& keyRequest) = 0;
  // Follows AVContentKeyRequest::respondByRequestingPersistableContentKeyRequest.
  virtual void didProvidePersistableContentKeyRequest(
      const std::shared_ptr<AVContentKeySession>& session,
      const std::shared_ptr<AVPersistableContentKeyRequest>& keyRequest) {}
  // The platform replaced a persistable key that is in use; the new bytes should be stored.
  virtual void didUpdatePersistableContentKey(const std::shared_ptr<AVContentKeySession>& session,
                                              const Data& persistableContentKey, const Value& keyIdentifier) {}
};

}  // namespace platform
