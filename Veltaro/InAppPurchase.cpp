/*
 * Drives store purchases, receipt loads and restores for the script, holding at most one pending
 * script callback and at most one store request. Each new purchase, receipt or restore call
 * supersedes the one before: replaceCallback answers the old callback with a superseded error and
 * cancels the old request. A product lookup that finds exactly one product moves the callback into
 * a separate payment slot keyed by product identifier, which only a queue transaction of that
 * product answers. Shared fields are guarded by mutex_, and callbacks are always called after the
 * lock is released.
 */
#include "Veltaro/InAppPurchase.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/ISO8601DateFormatter.h"
#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/EncodableRecord.h"
#include "platform/StoreKit/SKError.h"
#include "platform/StoreKit/SKProductsRequest.h"
#include "platform/StoreKit/SKReceiptRefreshRequest.h"
#include "platform/UIKit/UIDevice.h"

namespace veltaro {

using namespace platform;

namespace {

// Used in the Cocoa error domain when the receipt file exists but its contents cannot be read.
constexpr int64_t kNSFileReadUnknownError = 256;

ErrorPtr storeKitError(int64_t code) { return Error::make(kSKErrorDomain, code); }

// Errors in this module's own domain carry their text as the localized description.
ErrorPtr moduleError(int64_t code, const std::string& description) {
  return Error::make(kInAppPurchaseErrorDomain, code, Dictionary{{kNSLocalizedDescriptionKey, description}});
}

// The offer as the script sends it: five texts, the nonce a UUID's and the timestamp a decimal number's.
struct OfferTexts {
  std::string offerIdentifier;
  std::string keyIdentifier;
  std::string nonce;
  std::string signature;
  std::string timestamp;

  // Lets fromDictionary read each field by its key; a field whose value is not a string is named
  // in the error.
  template <class Visit>
  void visitFields(Visit&& visit) const {
    visit("offerIdentifier", offerIdentifier);
    visit("keyIdentifier", keyIdentifier);
    visit("nonce", nonce);
    visit("signature", signature);
    visit("timestamp", timestamp);
  }
};

// As the platform prints an optional identifier: Optional("1000") or nil.
std::string optionalText(const std::optional<std::string>& text) {
  return text ? "Optional(\"" + *text + "\")" : "nil";
}

}  // namespace

// make is the way to get an observing worker: the observer is added once a shared_ptr owns the
// worker, and the constructor alone adds none.
std::shared_ptr<InAppPurchase> InAppPurchase::make(std::shared_ptr<InAppPurchasesFactory> factory) {
  std::shared_ptr<InAppPurchase> worker(new InAppPurchase(std::move(factory)));
  worker->paymentQueue_->addTransactionObserver(worker);
  return worker;
}

// paymentQueue_ is initialized from _factory, so _factory must be declared before it.
InAppPurchase::InAppPurchase(std::shared_ptr<InAppPurchasesFactory> factory)
    : _factory(std::move(factory)), paymentQueue_(_factory->paymentQueue()) {}

// ---- Entries

void InAppPurchase::startPurchase(std::string sku, std::optional<std::string> userId,
                                  std::optional<OfferDetails> offer, Callback callback) {
  // The lookup is for this one SKU. The delegate is held weakly, so a pending request does not
  // keep the worker alive.
  auto request = std::make_shared<SKProductsRequest>(std::set<std::string>{sku});
  request->setDelegate(weak_from_this());
  // Installing the request first supersedes any earlier call and cancels that call's request.
  replaceCallback(std::move(callback), PendingCall::purchase, request);
  {
    // replaceCallback released the lock, so another call may have replaced and cancelled this
    // request in between; in that case it must not start.
    std::lock_guard lock(mutex_);
    if (_storeRequest != request) return;  // a newer call came first
    _pendingUserId = std::move(userId);
    _pendingOffer = std::move(offer);
  }
  // Started, unlocked, only after the user and offer are stored, so the response finds them.
  request->start();
}

void InAppPurchase::loadReceipts(bool refresh, Callback callback) {
  if (refresh) {
    // The refresh is answered through requestDidFinish or requestDidFailWithError, and the receipt
    // file is read at that point.
    auto request = std::make_shared<SKReceiptRefreshRequest>();
    request->setDelegate(weak_from_this());
    replaceCallback(std::move(callback), PendingCall::receipt, request);
    request->start();
    return;
  }
  // Answered at once, so it never waits as the pending callback; it still ends the one pending.
  replaceCallback(nullptr, PendingCall::receipt);
  // Reads the receipt file now and sends no transactions.
  _fireReceiptWithTransactions(callback, {});
}

void InAppPurchase::startRestore(Callback callback) {
  // A restore uses no store request: its answers come through the payment queue's observer calls.
  replaceCallback(std::move(callback), PendingCall::restore);
  {
    std::lock_guard lock(mutex_);
    // Cleared so that transactions restored by an earlier run are not reported again.
    _restoredTransactions.clear();
  }
  paymentQueue_->restoreCompletedTransactions();
}

void InAppPurchase::countryCode(const Callback& callback) {
  std::string code;
  // Before 13.0 the storefront is not read and the code stays empty.
  if (UIDevice::currentDevice()->isSystemVersionAtLeast("13.0")) {
    if (auto storefront = paymentQueue_->storefront()) code = storefront->countryCode;
  }
  // Always answers with no error and a country code that may be empty.
  callback({Value(), Value(code)});
}

void InAppPurchase::destroy() {
  Callback pending;
  Callback paying;
  std::shared_ptr<SKRequest> request;
  {
    std::lock_guard lock(mutex_);
    // A second destroy does nothing.
    if (destroyed_) return;
    destroyed_ = true;
    pending = takeCallbackLocked();
    paying = std::exchange(paymentCallback_, nullptr);
    request = _clearExistingRequest();
    _restoredTransactions.clear();
  }
  detach(request);
  // shared_from_this needs the worker to be owned by a shared_ptr, which make ensures.
  paymentQueue_->removeTransactionObserver(shared_from_this());
  // Both the pending and the paying callback get the stopped error; _fireError skips whichever is
  // null.
  auto stopped = moduleError(kInAppPurchaseStoppedError, "The purchase service stopped");
  _fireError(pending, stopped);
  _fireError(paying, stopped);
}

// ---- Pending callback and request

void InAppPurchase::replaceCallback(Callback callback, PendingCall call, std::shared_ptr<SKRequest> request) {
  // Swaps in the new callback, call kind and request under one lock, then cancels the dropped
  // request and answers the replaced callbacks outside it. The paying callback is dropped only
  // when the new call is a purchase, so a receipt load or a restore leaves it waiting for its
  // transaction.
  Callback replaced;
  Callback replacedPayment;
  std::shared_ptr<SKRequest> dropped;
  {
    std::lock_guard lock(mutex_);
    replaced = takeCallbackLocked();
    if (call == PendingCall::purchase) replacedPayment = std::exchange(paymentCallback_, nullptr);
    // This also clears the stored user and offer, which belonged to the dropped request.
    dropped = _clearExistingRequest();
    _iapCallback = std::move(callback);
    _pendingCall = call;
    _storeRequest = std::move(request);
  }
  detach(dropped);
  auto superseded = moduleError(kInAppPurchaseSupersededError, "A newer purchase call replaced this one");
  _fireError(replaced, superseded);
  _fireError(replacedPayment, superseded);
}

// Must be called with mutex_ held, and it leaves the slot empty.
InAppPurchase::Callback InAppPurchase::takeCallbackLocked() { return std::exchange(_iapCallback, nullptr); }

InAppPurchase::Callback InAppPurchase::takeRestoreCallback() {
  std::lock_guard lock(mutex_);
  // Only a pending restore is answered here; a purchase or receipt call that is waiting keeps its
  // callback.
  if (_pendingCall != PendingCall::restore) return nullptr;
  return takeCallbackLocked();
}

InAppPurchase::Callback InAppPurchase::takePaymentCallback(const std::string& productIdentifier) {
  std::lock_guard lock(mutex_);
  // A transaction for another product leaves the paying callback in place.
  if (paymentProductIdentifier_ != productIdentifier) return nullptr;
  return std::exchange(paymentCallback_, nullptr);
}

// The caller holds mutex_. The request is returned so it can be detached after unlocking.
std::shared_ptr<SKRequest> InAppPurchase::_clearExistingRequest() {
  _pendingUserId.reset();
  _pendingOffer.reset();
  return std::exchange(_storeRequest, nullptr);
}

// The delegate is cleared before the cancel, so later calls from the cancelled request, if any, do
// not reach this worker.
void InAppPurchase::detach(const std::shared_ptr<SKRequest>& request) {
  if (!request) return;
  request->setDelegate({});
  request->cancel();
}

// ---- Answers

// Not the host's renderErrorForScript: the purchase callback's contract is the full description and no user info.
Dictionary InAppPurchase::errorDictionaryFrom(const ErrorPtr& error) {
  // error must not be null.
  return Dictionary{{"domain", error->domain()}, {"code", error->code()}, {"message", error->description()}};
}

void InAppPurchase::_fireError(const Callback& callback, const ErrorPtr& error) {
  if (!callback) return;
  // The error goes first and an empty array second, the same two-slot shape as a successful
  // answer.
  callback({Value(errorDictionaryFrom(error)), Value(Array())});
}

void InAppPurchase::_fireReceiptWithTransactions(const Callback& callback,
                                                 const std::vector<SKPaymentTransactionPtr>& transactions) {
  if (!callback) return;
  // A missing receipt URL is reported as an unknown store error, while a URL with no file behind
  // it gives an empty receipt and no error.
  auto receiptURL = Bundle::main()->appStoreReceiptURL();
  if (!receiptURL) return _fireError(callback, storeKitError(SKErrorUnknown));
  std::string receipt;
  auto& files = FileManager::defaultManager();
  if (files.fileExists(receiptURL->path())) {
    auto contents = files.contents(receiptURL->path());
    // A file that exists but cannot be read fails, with its path in the error.
    if (!contents) {
      return _fireError(callback, Error::make(kNSCocoaErrorDomain, kNSFileReadUnknownError,
                                              Dictionary{{kNSFilePathErrorKey, receiptURL->path()}}));
    }
    receipt = contents->base64EncodedString();
  }
  // On success the error slot is null and the second slot holds the base64 receipt and the
  // transaction dictionaries.
  callback({Value(), Value(Array{Value(receipt), Value(transactionDictionaries(transactions))})});
}

Array InAppPurchase::transactionDictionaries(const std::vector<SKPaymentTransactionPtr>& transactions) {
  // Dates are printed in ISO 8601, and a missing identifier or date becomes the empty string.
  ISO8601DateFormatter formatter;
  Array dictionaries;
  for (const auto& transaction : transactions) {
    Dictionary entry{
        {"transactionIdentifier", transaction->transactionIdentifier.value_or("")},
        {"transactionDate",
         transaction->transactionDate ? formatter.stringFromDate(*transaction->transactionDate) : std::string()},
        {"payment", Dictionary{{"quantity", transaction->payment.quantity},
                               {"productIdentifier", transaction->payment.productIdentifier}}},
        {"transactionState", static_cast<int>(transaction->transactionState)}};
    // original is added only for a transaction that has an original transaction.
    if (const auto& original = transaction->originalTransaction) {
      entry.set("original", Dictionary{{"transactionIdentifier", original->transactionIdentifier.value_or("")}});
    }
    dictionaries.push_back(std::move(entry));
  }
  return dictionaries;
}

// Example timestamps: "1234.5" and "1e3" pass, while "12abc", " 12", "" and "inf" are refused.
Result<OfferDetails, std::string> InAppPurchase::offerDetailsFromDictionary(const Dictionary& offer) {
  auto texts = fromDictionary<OfferTexts>(offer);
  if (!texts) return "the offer's \"" + texts.error().field + "\" is not a string";
  auto nonce = UUID::fromString(texts->nonce);
  if (!nonce) return std::string("the offer's \"nonce\" is not a UUID");
  const std::string& timestampText = texts->timestamp;
  char* end = nullptr;
  double timestamp = std::strtod(timestampText.c_str(), &end);
  // strtod skips leading space and stops at the first bad character, so both are checked: the
  // first character must not be a space, and parsing must consume every character.
  if (timestampText.empty() || std::isspace(static_cast<unsigned char>(timestampText.front())) ||
      end != timestampText.c_str() + timestampText.size() || !std::isfinite(timestamp)) {
    return std::string("the offer's \"timestamp\" is not a number");
  }
  return OfferDetails{texts->offerIdentifier, texts->keyIdentifier, *nonce, texts->signature, timestamp};
}

// ---- StoreKit's calls

void InAppPurchase::productsRequestDidReceiveResponse(const std::shared_ptr<SKProductsRequest>& request,
                                                      const SKProductsResponse& response) {
  std::optional<std::string> userId;
  std::optional<OfferDetails> offer;
  Callback notFound;
  {
    std::lock_guard lock(mutex_);
    // A response for a request that was already replaced or detached is ignored.
    if (_storeRequest != request) return;
    userId = _pendingUserId;
    offer = _pendingOffer;
    // Anything but exactly one product, whether none or several, answers the pending callback with
    // product-not-available.
    if (response.products.size() != 1) {
      notFound = takeCallbackLocked();
    } else {
      // From here the user may be charged: the purchase waits for its transaction.
      paymentCallback_ = takeCallbackLocked();
      paymentProductIdentifier_ = response.products.front()->productIdentifier;
    }
    // The request is cleared now, so its later requestDidFinish finds no match and sends no
    // receipt.
    _clearExistingRequest();
  }
  detach(request);
  if (response.products.size() != 1) return _fireError(notFound, storeKitError(SKErrorStoreProductNotAvailable));

  // The payment is built from the user and offer copied under the lock.
  SKPayment payment = SKPayment::paymentWithProduct(*response.products.front());
  payment.applicationUsername = std::move(userId);
  if (offer) {
    payment.paymentDiscount =
        SKPaymentDiscount{offer->offerIdentifier, offer->keyIdentifer, offer->nonce, offer->signature, offer->timestamp};
  }
  // From here the purchase is answered by paymentQueueUpdatedTransactions, through a transaction
  // of this product.
  paymentQueue_->addPayment(payment);
}

void InAppPurchase::requestDidFailWithError(const std::shared_ptr<SKRequest>& request, ErrorPtr error) {
  Callback callback;
  {
    std::lock_guard lock(mutex_);
    // The failure of a request that is no longer current is ignored.
    if (_storeRequest != request) return;
    callback = takeCallbackLocked();
    _clearExistingRequest();
  }
  detach(request);
  _fireError(callback, error);
}

void InAppPurchase::requestDidFinish(const std::shared_ptr<SKRequest>& request) {
  Callback callback;
  {
    std::lock_guard lock(mutex_);
    if (_storeRequest != request) return;
    // Only a receipt refresh takes the callback. For any other request the callback stays unset,
    // and the receipt read below returns early on null.
    if (std::dynamic_pointer_cast<SKReceiptRefreshRequest>(request)) callback = takeCallbackLocked();
    _clearExistingRequest();
  }
  detach(request);
  _fireReceiptWithTransactions(callback, {});
}

void InAppPurchase::paymentQueueUpdatedTransactions(SKPaymentQueue& queue,
                                                    const std::vector<SKPaymentTransactionPtr>& transactions) {
  // Transactions are handled in the order given; every state except purchasing finishes the
  // transaction on the queue.
  for (const auto& transaction : transactions) {
    switch (transaction->transactionState) {
      case SKPaymentTransactionState::purchasing:
        handlePurchasingStateFor(transaction, queue);
        break;
      case SKPaymentTransactionState::purchased:
        handlePurchasedStateFor(transaction, queue);
        break;
      case SKPaymentTransactionState::failed:
        handleFailedStateFor(transaction, queue);
        break;
      case SKPaymentTransactionState::restored:
        handleRestoredStateFor(transaction, queue);
        break;
      case SKPaymentTransactionState::deferred:
        handleDeferredStateFor(transaction, queue);
        break;
    }
  }
}

void InAppPurchase::paymentQueueRestoreCompletedTransactionsFailedWithError(SKPaymentQueue&, ErrorPtr error) {
  // Only a pending restore is answered; takeRestoreCallback gives null otherwise, and _fireError
  // then skips the call.
  _fireError(takeRestoreCallback(), error);
}

void InAppPurchase::paymentQueueRestoreCompletedTransactionsFinished(SKPaymentQueue&) {
  std::vector<SKPaymentTransactionPtr> restored;
  Callback callback;
  {
    std::lock_guard lock(mutex_);
    if (_pendingCall == PendingCall::restore) callback = takeCallbackLocked();
    // Copied, not taken: the list stays until the next startRestore or destroy clears it.
    restored = _restoredTransactions;
  }
  _fireReceiptWithTransactions(callback, restored);
}

// ---- One transaction by its state; only a transaction of the paying purchase's product answers it.

void InAppPurchase::handlePurchasingStateFor(const SKPaymentTransactionPtr& transaction, SKPaymentQueue&) {
  print("IAP: purchasing product id " + transaction->payment.productIdentifier);
}

void InAppPurchase::handlePurchasedStateFor(const SKPaymentTransactionPtr& transaction, SKPaymentQueue& queue) {
  const std::string& product = transaction->payment.productIdentifier;
  print("IAP: purchased product id " + product);
  // The paying callback gets the receipt with this one transaction, and the transaction is
  // finished even when no callback matches.
  _fireReceiptWithTransactions(takePaymentCallback(product), {transaction});
  queue.finishTransaction(transaction);
}

void InAppPurchase::handleFailedStateFor(const SKPaymentTransactionPtr& transaction, SKPaymentQueue& queue) {
  const std::string& product = transaction->payment.productIdentifier;
  print("IAP: Purchase failed for product id " + product);
  // The store's own error is passed on when there is one, otherwise an unknown error.
  _fireError(takePaymentCallback(product),
             transaction->error ? transaction->error : storeKitError(SKErrorUnknown));
  queue.finishTransaction(transaction);
}

void InAppPurchase::handleRestoredStateFor(const SKPaymentTransactionPtr& transaction, SKPaymentQueue& queue) {
  std::optional<std::string> original;
  // original stays none when there is no original transaction, and also when the original has no
  // identifier.
  if (transaction->originalTransaction) original = transaction->originalTransaction->transactionIdentifier;
  print("IAP: Purchase restored for product id " + transaction->payment.productIdentifier + ": " +
        optionalText(transaction->transactionIdentifier) + " (original " + optionalText(original) + ")");
  {
    std::lock_guard lock(mutex_);
    // Collected for the restore-finished call to report.
    _restoredTransactions.push_back(transaction);
  }
  queue.finishTransaction(transaction);
}

void InAppPurchase::handleDeferredStateFor(const SKPaymentTransactionPtr& transaction, SKPaymentQueue& queue) {
  const std::string& product = transaction->payment.productIdentifier;
  print("IAP: Purchase deferred for product id " + product);
  // A deferred purchase is answered at once as payment-not-allowed. Its callback is then gone, so
  // a later outcome of the same purchase finds no callback.
  _fireError(takePaymentCallback(product), storeKitError(SKErrorPaymentNotAllowed));
  queue.finishTransaction(transaction);
}

}  // namespace veltaro
