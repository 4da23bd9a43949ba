/*
 * Runs a products request. The identifier set is handed to the installed store as a vector, and
 * its answer becomes either a failure or a report through SKRequest's deliver path.
 */
#include "platform/StoreKit/SKProductsRequest.h"

#include <vector>

#include "platform/StoreKit/SKProductsRequestDelegate.h"

namespace platform {

SKProductsRequest::SKProductsRequest(std::set<std::string> productIdentifiers)
    : productIdentifiers_(std::move(productIdentifiers)) {}

void SKProductsRequest::perform(StoreKitBackend& backend) {
  std::vector<std::string> identifiers(productIdentifiers_.begin(), productIdentifiers_.end());
  // The captured shared_from_this keeps the request alive until the store answers. An answer
  // without a response becomes a failure that carries the store's error.
  backend.requestProducts(std::move(identifiers), [self = shared_from_this()](std::optional<SKProductsResponse> response,
                                                                              ErrorPtr error) {
    auto& request = static_cast<SKProductsRequest&>(*self);
    if (!response) {
      request.deliverFailure(error);
      return;
    }
    request.deliver([response = std::move(*response)](SKRequest& request, SKRequestDelegate& delegate) {
      auto products = std::static_pointer_cast<SKProductsRequest>(request.shared_from_this());
      // A delegate that is not a products delegate skips the response but still hears the finish.
      if (auto* productsDelegate = dynamic_cast<SKProductsRequestDelegate*>(&delegate)) {
        productsDelegate->productsRequestDidReceiveResponse(products, response);
      }
      // The response may have cancelled the request.
      if (!request.isCancelled()) delegate.requestDidFinish(products);
    });
  });
}

}  // namespace platform
