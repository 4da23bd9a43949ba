#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/Date.h"
#include "platform/Foundation/Error.h"
#include "platform/StoreKit/SKPayment.h"

namespace platform {

enum class SKPaymentTransactionState : int { purchasing = 0, purchased = 1, failed = 2, restored = 3, deferred = 4 };

struct SKPaymentTransaction;
using SKPaymentTransactionPtr = std::shared_ptr<const SKPaymentTransaction>;

// One state of a payment in the payment queue. The queue hands out a new object each time the state
// changes; queueIdentifier says which payment it belongs to.
struct SKPaymentTransaction {
  std::string queueIdentifier;  // the payment's entry in the queue, stable across its states
  SKPayment payment;
  SKPaymentTransactionState transactionState = SKPaymentTransactionState::purchasing;
  std::optional<std::string> transactionIdentifier;  // set once purchased or restored
  std::optional<Date> transactionDate;
  ErrorPtr error;                                     // why a failed transaction failed, when known
  SKPaymentTransactionPtr originalTransaction;        // the first purchase of a restore or a renewal
};

}  // namespace platform
