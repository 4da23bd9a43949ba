#pragma once

#include <optional>
#include <string>

#include "platform/StoreKit/SKPaymentDiscount.h"
#include "platform/StoreKit/SKProduct.h"

namespace platform {

// A request to buy a product; set its fields, then add it to the payment queue, which keeps a copy.
struct SKPayment {
  std::string productIdentifier;
  int quantity = 1;
  std::optional<std::string> applicationUsername;  // an opaque identifier of the app's user
  std::optional<SKPaymentDiscount> paymentDiscount;

  static SKPayment paymentWithProduct(const SKProduct& product) {
    SKPayment payment;
    payment.productIdentifier = product.productIdentifier;
    return payment;
  }

  bool operator==(const SKPayment&) const = default;
};

}  // namespace platform
