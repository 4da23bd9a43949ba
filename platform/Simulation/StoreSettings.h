#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/StoreKit/SKError.h"

namespace platform {

// How the simulated store and its user answer: what the user does with a payment sheet, which
// requests fail, the storefront and the key promotional offers are signed with.
struct StoreSettings {
  enum class PurchaseAnswer {
    buy,               // the purchase goes through
    cancel,            // the user cancels: failed, SKErrorPaymentCancelled
    fail,              // failed with failureCode
    failWithoutError,  // failed, and the transaction carries no error
    askToBuy,          // deferred until a parent approves or declines
    interrupt,         // failed, SKErrorPaymentCancelled; purchased once the user resolves the interruption
  };

  PurchaseAnswer purchaseAnswer = PurchaseAnswer::buy;
  int64_t failureCode = SKErrorUnknown;
  // Set: that request fails with this code of StoreKit's domain.
  std::optional<int64_t> productsRequestFailureCode;
  std::optional<int64_t> receiptRefreshFailureCode;
  std::optional<int64_t> restoreFailureCode;
  std::string storefrontCountryCode = "USA";  // empty: the store names no storefront
  std::string locale = "en_US";
  std::string offerKeyIdentifier = "SIMULATED-OFFER-KEY";

  bool operator==(const StoreSettings&) const = default;
};

}  // namespace platform
