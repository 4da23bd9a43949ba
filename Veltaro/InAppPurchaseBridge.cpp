/*
 * Exposes the purchase module to the script layer. Each exported method fetches the process-wide
 * wrapper through iap() and passes its arguments on unchanged. The wrapper sits in a heap Facade
 * that is never freed and is guarded by its mutex. iap() makes it on first use over a
 * StoreKitFactory, and setIap swaps it out. Each call holds its own shared_ptr copy, so a wrapper
 * that is replaced during a call lives until that call returns.
 */
#include "Veltaro/InAppPurchaseBridge.h"

#include <mutex>

#include "Veltaro/StoreKitFactory.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace veltaro {
namespace {

using namespace platform;

struct Facade {
  std::mutex mutex;  // guards wrapper: every module method queue reads it
  std::shared_ptr<InAppPurchaseWrapper> wrapper;
};

Facade& facade() {
  // Allocated once and never deleted, so the facade is still there for calls that arrive while
  // static objects are being destroyed at exit.
  static auto* instance = new Facade;
  return *instance;
}

}  // namespace

SCRIPT_REGISTER_MODULE(InAppPurchaseBridge);

std::vector<ScriptMethodDescriptor> InAppPurchaseBridge::scriptMethods() {
  return {
      exportScriptMethod("purchase:userId:offer:callback:", &InAppPurchaseBridge::purchase),
      exportScriptMethod("restorePurchase:", &InAppPurchaseBridge::restorePurchase),
      exportScriptMethod("getReceipts:callback:", &InAppPurchaseBridge::getReceipts),
      exportScriptMethod("getCountryCode:", &InAppPurchaseBridge::getCountryCode),
  };
}

std::shared_ptr<InAppPurchaseWrapper> InAppPurchaseBridge::iap() {
  std::lock_guard lock(facade().mutex);
  // Made lazily under the lock, so two first calls from different threads share one wrapper
  // instead of each making its own.
  if (!facade().wrapper) facade().wrapper = std::make_shared<InAppPurchaseWrapper>(std::make_shared<StoreKitFactory>());
  return facade().wrapper;
}

void InAppPurchaseBridge::setIap(std::shared_ptr<InAppPurchaseWrapper> wrapper) {
  std::shared_ptr<InAppPurchaseWrapper> previous;
  {
    std::lock_guard lock(facade().mutex);
    previous = std::exchange(facade().wrapper, std::move(wrapper));
  }
  // The previous facade ends here, outside the lock, unless a call in progress still holds it.
}

void InAppPurchaseBridge::purchase(std::string sku, std::optional<std::string> userId, std::optional<Dictionary> offer,
                                   ScriptCallback callback) {
  iap()->purchase(std::move(sku), std::move(userId), std::move(offer), std::move(callback));
}

void InAppPurchaseBridge::restorePurchase(ScriptCallback callback) { iap()->restorePurchase(std::move(callback)); }

void InAppPurchaseBridge::getReceipts(bool refresh, ScriptCallback callback) {
  iap()->getReceipts(refresh, std::move(callback));
}

void InAppPurchaseBridge::getCountryCode(ScriptCallback callback) { iap()->getCountryCode(std::move(callback)); }

}  // namespace veltaro
