#pragma once

#include <string>
#include <vector>

#include "platform/StoreKit/SKProduct.h"

namespace platform {

// What a products request found: the products known to the store and the identifiers it does not know.
struct SKProductsResponse {
  std::vector<SKProductPtr> products;
  std::vector<std::string> invalidProductIdentifiers;
};

}  // namespace platform
