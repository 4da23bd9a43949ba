#pragma once

#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Date.h"
#include "platform/Simulation/StoreLedger.h"

namespace platform {

// What the simulated store's receipt says, before it is signed: a JSON object with "bundle_id" and
// "application_version" (from the main bundle's information), "receipt_creation_date" and "in_app",
// one entry per purchase with "product_id", "quantity", "transaction_id", "original_transaction_id",
// "purchase_date" and "original_purchase_date" (ISO 8601).
class StoreReceipt {
 public:
  static Data contents(const std::vector<StorePurchase>& purchases, Date creationDate);
};

}  // namespace platform
