#pragma once

#include "Veltaro/InAppPurchasesFactory.h"

namespace veltaro {

// The factory of the app: StoreKit's default payment queue.
class StoreKitFactory : public InAppPurchasesFactory {
 public:
  std::shared_ptr<platform::SKPaymentQueue> paymentQueue() override { return platform::SKPaymentQueue::defaultQueue(); }
};

}  // namespace veltaro
