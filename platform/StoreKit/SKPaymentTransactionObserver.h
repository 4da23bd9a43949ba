/*
 * An interface the payment queue calls with batches of transaction states and with how a restore
 * ended. Only the transaction update must be overridden; both restore outcomes default to doing
 * nothing.
 */
#pragma once

#include <vector>

#include "platform/Foundation/Error.h"
#include "platform/StoreKit/SKPaymentTransaction.h"

namespace platform {

class SKPaymentQueue;

// Hears the payment queue's transactions, on the main thread.
class SKPaymentTransactionObserver {
 public:
  virtual ~SKPaymentTransactionObserver() = default;

  virtual void paymentQueueUpdatedTransactions(SKPaymentQueue& queue,
                                               const std::vector<SKPaymentTransactionPtr>& transactions) = 0;
  virtual void paymentQueueRestoreCompletedTransactionsFailedWithError(SKPaymentQueue& queue, ErrorPtr error) {}
  virtual void paymentQueueRestoreCompletedTransactionsFinished(SKPaymentQueue& queue) {}
};

}  // namespace platform
