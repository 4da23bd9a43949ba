#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/StoreKit/SKProductDiscount.h"

namespace platform {

// A product of the store as a products request answers it.
struct SKProduct {
  std::string productIdentifier;
  std::string localizedTitle;
  std::string localizedDescription;
  double price = 0;
  std::string priceLocaleIdentifier;            // "en_US"
  std::string subscriptionGroupIdentifier;      // empty for a product that is not a subscription
  std::string subscriptionPeriod;               // ISO 8601 duration, empty when not a subscription
  std::optional<SKProductDiscount> introductoryPrice;
  std::vector<SKProductDiscount> discounts;     // the promotional offers
};

using SKProductPtr = std::shared_ptr<const SKProduct>;

}  // namespace platform
