#pragma once

#include <memory>

#include "platform/StoreKit/SKPaymentQueue.h"

namespace veltaro {

// Where the purchase worker finds StoreKit's payment queue.
class InAppPurchasesFactory {
 public:
  virtual ~InAppPurchasesFactory() = default;
  virtual std::shared_ptr<platform::SKPaymentQueue> paymentQueue() = 0;
};

}  // namespace veltaro
