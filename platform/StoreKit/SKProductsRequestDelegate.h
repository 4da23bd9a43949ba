#pragma once

#include <memory>

#include "platform/StoreKit/SKProductsResponse.h"
#include "platform/StoreKit/SKRequestDelegate.h"

namespace platform {

class SKProductsRequest;

// Hears the products a products request found, then that it finished.
class SKProductsRequestDelegate : public SKRequestDelegate {
 public:
  virtual void productsRequestDidReceiveResponse(const std::shared_ptr<SKProductsRequest>& request,
                                                 const SKProductsResponse& response) = 0;
};

}  // namespace platform
