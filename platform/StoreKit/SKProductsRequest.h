#pragma once

#include <set>
#include <string>

#include "platform/StoreKit/SKRequest.h"

namespace platform {

// Asks the store for products by identifier; a delegate that is an SKProductsRequestDelegate hears
// the response, then every delegate hears that the request finished (or failed).
class SKProductsRequest : public SKRequest {
 public:
  explicit SKProductsRequest(std::set<std::string> productIdentifiers);

  const std::set<std::string>& productIdentifiers() const { return productIdentifiers_; }

 protected:
  void perform(StoreKitBackend& backend) override;

 private:
  const std::set<std::string> productIdentifiers_;
};

}  // namespace platform
