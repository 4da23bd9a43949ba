#pragma once

#include <memory>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// The answer to a content key request: a licence or a persistable key of the protected key system.
class AVContentKeyResponse : public NSObject {
 public:
  explicit AVContentKeyResponse(Data keyResponseData) : keyResponseData_(std::move(keyResponseData)) {}

  static std::shared_ptr<AVContentKeyResponse> contentKeyResponseWithFairPlayStreamingKeyResponseData(Data data) {
    return std::make_shared<AVContentKeyResponse>(std::move(data));
  }

  const Data& fairPlayStreamingKeyResponseData() const { return keyResponseData_; }

 private:
  const Data keyResponseData_;
};

}  // namespace platform
