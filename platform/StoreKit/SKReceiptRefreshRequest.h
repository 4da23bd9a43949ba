#pragma once

#include "platform/StoreKit/SKRequest.h"

namespace platform {

// Asks the store to write the app's receipt anew; the delegate hears that it finished or failed.
class SKReceiptRefreshRequest : public SKRequest {
 protected:
  void perform(StoreKitBackend& backend) override;
};

}  // namespace platform
