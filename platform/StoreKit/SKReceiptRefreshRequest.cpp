/*
 * Asks the store to refresh the receipt and holds the request alive until the answer; any error
 * becomes a failure, and otherwise the request finishes.
 */
#include "platform/StoreKit/SKReceiptRefreshRequest.h"

namespace platform {

void SKReceiptRefreshRequest::perform(StoreKitBackend& backend) {
  backend.refreshReceipt([self = shared_from_this()](ErrorPtr error) {
    auto& request = static_cast<SKReceiptRefreshRequest&>(*self);
    if (error) {
      request.deliverFailure(error);
    } else {
      request.deliverFinish();
    }
  });
}

}  // namespace platform
