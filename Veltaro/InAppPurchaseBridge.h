#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Veltaro/InAppPurchaseWrapper.h"
#include "platform/ScriptHost/ScriptCallback.h"
#include "platform/ScriptHost/ScriptModule.h"

namespace veltaro {

// Purchases for the script layer, seen as "InAppPurchase". Every method answers through its callback
// with [error dictionary or null, result]. All instances share one process-wide worker.
class InAppPurchaseBridge : public platform::ScriptModule {
 public:
  static std::string scriptModuleName() { return "InAppPurchase"; }
  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  // The process's facade, made on first use over StoreKit's default payment queue.
  static std::shared_ptr<InAppPurchaseWrapper> iap();
  // Replaces it; none makes the next use start a new one, as a new process would.
  static void setIap(std::shared_ptr<InAppPurchaseWrapper> wrapper);

  // Buys sku (with the offer when given) and calls back (error, [receipt, [transaction]]).
  void purchase(std::string sku, std::optional<std::string> userId, std::optional<platform::Dictionary> offer,
                platform::ScriptCallback callback);
  // Restores the user's earlier purchases and calls back (error, [receipt, transactions]).
  void restorePurchase(platform::ScriptCallback callback);
  // Calls back (error, [receipt, []]), asking the store for a fresh receipt first when refresh.
  void getReceipts(bool refresh, platform::ScriptCallback callback);
  // Calls back (null, the storefront's country code), "" when there is none.
  void getCountryCode(platform::ScriptCallback callback);
};

}  // namespace veltaro
