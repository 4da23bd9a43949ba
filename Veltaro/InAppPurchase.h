#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Veltaro/InAppPurchasesFactory.h"
#include "Veltaro/OfferDetails.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/StoreKit/SKPaymentQueue.h"
#include "platform/StoreKit/SKPaymentTransactionObserver.h"
#include "platform/StoreKit/SKProductsRequestDelegate.h"
#include "platform/StoreKit/SKRequest.h"

namespace veltaro {

// Errors of the purchase module itself, next to StoreKit's.
inline constexpr char kInAppPurchaseErrorDomain[] = "InAppPurchase";
enum InAppPurchaseErrorCode : int64_t {
  kInAppPurchaseSupersededError = 1,   // a newer call took the place of this one
  kInAppPurchaseInvalidOfferError = 2, // the offer dictionary cannot be used
  kInAppPurchaseStoppedError = 3,      // the worker stopped before StoreKit answered
};

// Does the purchase module's work with StoreKit: buys a product, restores purchases, reads the receipt.
// It keeps one pending callback, answered exactly once: by the answer to its call, or with an error
// when a newer call replaces it. A purchase whose payment is in the payment queue is past replacing
// by a receipt or restore call, since the user may be charged: it waits aside for its product's
// transaction, and only a newer purchase replaces it. It observes the payment queue from its
// creation to destroy() and finishes every transaction it hears of, purchasing ones excepted. Entries
// may come from any thread; StoreKit calls it on the main thread.
class InAppPurchase : public platform::SKPaymentTransactionObserver,
                      public platform::SKProductsRequestDelegate,
                      public std::enable_shared_from_this<InAppPurchase> {
 public:
  using Callback = std::function<void(platform::Array)>;

  // A worker observing the factory's payment queue.
  static std::shared_ptr<InAppPurchase> make(std::shared_ptr<InAppPurchasesFactory> factory);

  // Buys sku, with userId as the payment's application user name and the optional offer as its
  // discount; answers [null, [receipt, [transaction]]] or [error, []].
  void startPurchase(std::string sku, std::optional<std::string> userId, std::optional<OfferDetails> offer,
                     Callback callback);
  // Answers [null, [receipt, []]], refreshing the receipt first when asked; or [error, []].
  void loadReceipts(bool refresh, Callback callback);
  // Answers [null, [receipt, [restored transactions]]] once StoreKit restored them; or [error, []].
  void startRestore(Callback callback);
  // Answers [null, country code of the storefront, or ""] at once; the pending callback stays.
  void countryCode(const Callback& callback);
  // Stops observing; a pending callback is answered with kInAppPurchaseStoppedError.
  void destroy();

  // The offer of the script's dictionary: five strings, the nonce a UUID and the timestamp a decimal
  // number; or why it does not fit.
  static platform::Result<OfferDetails, std::string> offerDetailsFromDictionary(const platform::Dictionary& offer);
  static platform::Array transactionDictionaries(const std::vector<platform::SKPaymentTransactionPtr>& transactions);
  static platform::Dictionary errorDictionaryFrom(const platform::ErrorPtr& error);

  void paymentQueueUpdatedTransactions(platform::SKPaymentQueue& queue,
                                       const std::vector<platform::SKPaymentTransactionPtr>& transactions) override;
  void paymentQueueRestoreCompletedTransactionsFailedWithError(platform::SKPaymentQueue& queue,
                                                               platform::ErrorPtr error) override;
  void paymentQueueRestoreCompletedTransactionsFinished(platform::SKPaymentQueue& queue) override;
  void productsRequestDidReceiveResponse(const std::shared_ptr<platform::SKProductsRequest>& request,
                                         const platform::SKProductsResponse& response) override;
  void requestDidFinish(const std::shared_ptr<platform::SKRequest>& request) override;
  void requestDidFailWithError(const std::shared_ptr<platform::SKRequest>& request, platform::ErrorPtr error) override;

 private:
  enum class PendingCall { purchase, restore, receipt };

  explicit InAppPurchase(std::shared_ptr<InAppPurchasesFactory> factory);

  // Stores callback as the pending one and drops the request in flight; answers the callback it
  // replaces (and, for a purchase, the purchase waiting on its payment) with
  // kInAppPurchaseSupersededError. request becomes the request in flight.
  void replaceCallback(Callback callback, PendingCall call, std::shared_ptr<platform::SKRequest> request = nullptr);
  // Under mutex_: takes the pending callback out, whatever it waits for.
  Callback takeCallbackLocked();
  // Takes the restore's pending callback out, if one waits.
  Callback takeRestoreCallback();
  // Takes out the callback of the purchase whose payment for productIdentifier is in the queue.
  Callback takePaymentCallback(const std::string& productIdentifier);
  // Under mutex_: forgets the pending user id and offer and the request in flight, which the caller
  // detaches and cancels once the lock is released.
  std::shared_ptr<platform::SKRequest> _clearExistingRequest();
  static void detach(const std::shared_ptr<platform::SKRequest>& request);

  static void _fireError(const Callback& callback, const platform::ErrorPtr& error);
  static void _fireReceiptWithTransactions(const Callback& callback,
                                           const std::vector<platform::SKPaymentTransactionPtr>& transactions);

  void handlePurchasingStateFor(const platform::SKPaymentTransactionPtr& transaction, platform::SKPaymentQueue& queue);
  void handlePurchasedStateFor(const platform::SKPaymentTransactionPtr& transaction, platform::SKPaymentQueue& queue);
  void handleFailedStateFor(const platform::SKPaymentTransactionPtr& transaction, platform::SKPaymentQueue& queue);
  void handleRestoredStateFor(const platform::SKPaymentTransactionPtr& transaction, platform::SKPaymentQueue& queue);
  void handleDeferredStateFor(const platform::SKPaymentTransactionPtr& transaction, platform::SKPaymentQueue& queue);

  const std::shared_ptr<InAppPurchasesFactory> _factory;
  const std::shared_ptr<platform::SKPaymentQueue> paymentQueue_;  // the factory's, observed from make() to destroy()
  // Guards every field below: the entries' thread and StoreKit's main thread meet here. Never held
  // while StoreKit or a callback is called.
  std::mutex mutex_;
  // The call waiting for its answer: a receipt or restore call, or a purchase while its product is
  // looked up.
  Callback _iapCallback;
  PendingCall _pendingCall = PendingCall::purchase;
  // The purchase whose payment is in the payment queue, and its product.
  Callback paymentCallback_;
  std::string paymentProductIdentifier_;
  std::shared_ptr<platform::SKRequest> _storeRequest;
  std::optional<std::string> _pendingUserId;
  std::optional<OfferDetails> _pendingOffer;
  std::vector<platform::SKPaymentTransactionPtr> _restoredTransactions;
  bool destroyed_ = false;
};

}  // namespace veltaro
