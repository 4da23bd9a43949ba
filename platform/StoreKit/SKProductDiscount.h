#pragma once

#include <string>

namespace platform {

// An introductory or promotional price of a subscription.
struct SKProductDiscount {
  enum class Type { introductory, subscription };
  enum class PaymentMode { payAsYouGo, payUpFront, freeTrial };

  std::string identifier;  // empty for the introductory offer
  Type type = Type::introductory;
  PaymentMode paymentMode = PaymentMode::freeTrial;
  double price = 0;
  std::string subscriptionPeriod;  // ISO 8601 duration of one period, "P1M"
  int numberOfPeriods = 1;
};

}  // namespace platform
