/*
 * Turns the script's arguments into calls on the InAppPurchase worker it owns, and stops that
 * worker when the wrapper ends. Only purchase does work of its own: it checks the optional offer
 * dictionary and turns it into OfferDetails before the worker sees it; the other methods forward
 * directly.
 */
#include "Veltaro/InAppPurchaseWrapper.h"

namespace veltaro {

using namespace platform;

InAppPurchaseWrapper::InAppPurchaseWrapper(std::shared_ptr<InAppPurchasesFactory> factory)
    : _iapWorker(InAppPurchase::make(std::move(factory))) {}

// destroy() stops the worker observing the payment queue and answers any pending callback with
// kInAppPurchaseStoppedError.
InAppPurchaseWrapper::~InAppPurchaseWrapper() { _iapWorker->destroy(); }

void InAppPurchaseWrapper::purchase(std::string sku, std::optional<std::string> userId,
                                    std::optional<Dictionary> offer, ScriptCallback callback) {
  std::optional<OfferDetails> details;
  if (offer) {
    auto read = InAppPurchase::offerDetailsFromDictionary(*offer);
    // A bad offer is answered here, and startPurchase is never reached, so a callback already
    // pending in the worker is not superseded by a purchase that could not start.
    if (!read) {
      auto error = Error::make(kInAppPurchaseErrorDomain, kInAppPurchaseInvalidOfferError,
                               Dictionary{{kNSLocalizedDescriptionKey, "The offer cannot be used: " + read.error()}});
      callback({Value(InAppPurchase::errorDictionaryFrom(error)), Value(Array())});
      return;
    }
    details = std::move(*read);
  }
  _iapWorker->startPurchase(std::move(sku), std::move(userId), std::move(details), std::move(callback));
}

void InAppPurchaseWrapper::restorePurchase(ScriptCallback callback) { _iapWorker->startRestore(std::move(callback)); }

void InAppPurchaseWrapper::getReceipts(bool refresh, ScriptCallback callback) {
  _iapWorker->loadReceipts(refresh, std::move(callback));
}

void InAppPurchaseWrapper::getCountryCode(ScriptCallback callback) { _iapWorker->countryCode(callback); }

}  // namespace veltaro
