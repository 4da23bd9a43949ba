#pragma once

#include <memory>

#include "platform/Foundation/Error.h"

namespace platform {

class SKRequest;

// Hears how a StoreKit request ended, on the main thread.
class SKRequestDelegate {
 public:
  virtual ~SKRequestDelegate() = default;

  virtual void requestDidFinish(const std::shared_ptr<SKRequest>& request) {}
  virtual void requestDidFailWithError(const std::shared_ptr<SKRequest>& request, ErrorPtr error) {}
};

}  // namespace platform
