#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Veltaro/InAppPurchase.h"
#include "Veltaro/InAppPurchasesFactory.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptCallback.h"

namespace veltaro {

// The purchase module's facade over its StoreKit worker: the script's arguments in, the worker's
// answers out. Its end stops the worker.
class InAppPurchaseWrapper {
 public:
  explicit InAppPurchaseWrapper(std::shared_ptr<InAppPurchasesFactory> factory);
  ~InAppPurchaseWrapper();
  InAppPurchaseWrapper(const InAppPurchaseWrapper&) = delete;
  InAppPurchaseWrapper& operator=(const InAppPurchaseWrapper&) = delete;

  // An offer dictionary that does not fit is answered [error, []] at once, and nothing is bought.
  void purchase(std::string sku, std::optional<std::string> userId, std::optional<platform::Dictionary> offer,
                platform::ScriptCallback callback);
  void restorePurchase(platform::ScriptCallback callback);
  void getReceipts(bool refresh, platform::ScriptCallback callback);
  void getCountryCode(platform::ScriptCallback callback);

 private:
  const std::shared_ptr<InAppPurchase> _iapWorker;
};

}  // namespace veltaro
