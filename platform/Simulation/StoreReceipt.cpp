#include "platform/Simulation/StoreReceipt.h"

#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/ISO8601DateFormatter.h"
#include "platform/Foundation/JSONSerialization.h"

namespace platform {
namespace {

std::string infoString(const Bundle& bundle, const char* key) {
  auto value = bundle.objectForInfoDictionaryKey(key);
  return value && value->isString() ? value->asString() : std::string();
}

}  // namespace

Data StoreReceipt::contents(const std::vector<StorePurchase>& purchases, Date creationDate) {
  ISO8601DateFormatter formatter;
  Array inApp;
  for (const auto& purchase : purchases) {
    inApp.push_back(Dictionary{{"product_id", purchase.productIdentifier},
                               {"quantity", purchase.quantity},
                               {"transaction_id", purchase.transactionIdentifier},
                               {"original_transaction_id", purchase.originalTransactionIdentifier},
                               {"purchase_date", formatter.stringFromDate(purchase.purchaseDate)},
                               {"original_purchase_date", formatter.stringFromDate(purchase.originalPurchaseDate)}});
  }
  auto bundle = Bundle::main();
  Dictionary receipt{{"bundle_id", infoString(*bundle, "CFBundleIdentifier")},
                     {"application_version", infoString(*bundle, "CFBundleVersion")},
                     {"receipt_creation_date", formatter.stringFromDate(creationDate)},
                     {"in_app", std::move(inApp)}};
  // Every part is a string, a number or a list of them, so it always serialises.
  return *JSONSerialization::data(Value(std::move(receipt)));
}

}  // namespace platform
