/*
 * Plays the App Store for the StoreKit backend. Each request is posted onto queue_, where a
 * StoreLedger records purchases, refunds and offer nonces, and each charge or refund rewrites a
 * signed receipt file. submitPayment checks the product and any promotional offer, then follows
 * the settings' purchase answer. Deferred and interrupted transactions wait in two lists until
 * answerAskToBuy or resolveInterruptedPurchases posts them to SKPaymentQueue. settings_ is read
 * through settings(), which copies it under mutex_, so each queued task works from one snapshot.
 */
#include "platform/Simulation/SimulatedStore.h"

#include <algorithm>
#include <cmath>
#include <cctype>

#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Simulation/StoreReceipt.h"
#include "platform/Simulation/SubscriptionPeriod.h"
#include "platform/StoreKit/SKError.h"
#include "platform/StoreKit/SKPaymentQueue.h"

namespace platform {
namespace {

// The separator between the signed fields of a promotional offer (U+2063, invisible separator).
constexpr char kOfferFieldSeparator[] = "\xE2\x81\xA3";

// Builds an error in SKErrorDomain whose user info holds description under the
// localized-description key; the store's own refusals below are made here.
ErrorPtr storeError(int64_t code, const std::string& description) {
  return Error::make(kSKErrorDomain, code, Dictionary{{kNSLocalizedDescriptionKey, description}});
}

// The cast to unsigned char keeps bytes above 127 in std::tolower's valid argument range.
std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Every product type except consumable can be restored; restoreCompletedTransactions skips
// consumable purchases.
bool isRestorable(StoreConfiguration::ProductType type) { return type != StoreConfiguration::ProductType::consumable; }

}  // namespace

// The constructor is private and the class uses enable_shared_from_this, so the store is created
// here inside a shared_ptr. The queued tasks capture shared_from_this() so the store stays alive
// until they run.
std::shared_ptr<SimulatedStore> SimulatedStore::make(StoreConfiguration configuration) {
  return std::shared_ptr<SimulatedStore>(new SimulatedStore(std::move(configuration)));
}

// Two separate StoreCrypto keys: one signs and verifies promotional offers, the other signs
// receipt containers. settings_ starts as a copy of the configuration's settings and can later be
// replaced without touching configuration_.
SimulatedStore::SimulatedStore(StoreConfiguration configuration)
    : configuration_(std::move(configuration)),
      offerKey_("Simulated Store Offer Key"),
      receiptKey_("Simulated Store Receipts"),
      settings_(configuration_.settings) {}

// Returns a copy taken under mutex_, so a caller keeps a consistent snapshot while setSettings
// runs on another thread.
StoreSettings SimulatedStore::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void SimulatedStore::setSettings(StoreSettings settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

// Builds the bytes that are signed and verified: the main bundle's identifier, empty if absent,
// then each field preceded by the separator. The user name and nonce text are lowercased, and the
// timestamp is truncated to whole milliseconds. For example, 1500.7 and 1500.2 both end the
// payload with 1500. signPromotionalOffer and offerRefusal both build the payload here, so their
// results agree when they pass equal values.
Data SimulatedStore::offerPayload(const std::string& keyIdentifier, const std::string& productIdentifier,
                                  const std::string& offerIdentifier, const std::string& applicationUsername,
                                  const UUID& nonce, double timestamp) {
  std::string text = stringField(Bundle::main()->infoDictionary(), "CFBundleIdentifier").value_or("");
  for (const std::string& field :
       {keyIdentifier, productIdentifier, offerIdentifier, lowercase(applicationUsername), lowercase(nonce.uuidString()),
        std::to_string(static_cast<int64_t>(timestamp))}) {
    text += kOfferFieldSeparator;
    text += field;
  }
  return Data::fromString(text);
}

SKPaymentDiscount SimulatedStore::signPromotionalOffer(const std::string& productIdentifier,
                                                       const std::string& offerIdentifier,
                                                       const std::string& applicationUsername, const UUID& nonce,
                                                       double timestamp) const {
  // Takes the key identifier from the current settings. offerRefusal compares against the settings
  // in force when the payment arrives, so changing offerKeyIdentifier in between gets the discount
  // refused as an invalid signature.
  std::string keyIdentifier = settings().offerKeyIdentifier;
  Data signature = offerKey_.sign(
      offerPayload(keyIdentifier, productIdentifier, offerIdentifier, applicationUsername, nonce, timestamp));
  return SKPaymentDiscount{offerIdentifier, keyIdentifier, nonce, signature.base64EncodedString(), timestamp};
}

ErrorPtr SimulatedStore::offerRefusal(const SKPayment& payment, const StoreSettings& settings) {
  if (!payment.paymentDiscount) return nullptr;
  const SKPaymentDiscount& discount = *payment.paymentDiscount;
  // An empty identifier, key identifier or signature is reported as missing parameters before the
  // product or its offers are looked up.
  if (discount.identifier.empty() || discount.keyIdentifier.empty() || discount.signature.empty()) {
    return storeError(SKErrorMissingOfferParams, "The promotional offer lacks a parameter");
  }
  // The offer must be one of the discounts configured for this very product. An unknown product
  // and an offer of another product both give SKErrorInvalidOfferIdentifier.
  const auto* product = configuration_.find(payment.productIdentifier);
  bool knownOffer = product && std::any_of(product->product.discounts.begin(), product->product.discounts.end(),
                                           [&](const auto& offer) { return offer.identifier == discount.identifier; });
  if (!knownOffer) return storeError(SKErrorInvalidOfferIdentifier, "The promotional offer identifier is not valid");

  auto invalid = [] { return storeError(SKErrorInvalidSignature, "The promotional offer's signature is not valid"); };
  if (discount.keyIdentifier != settings.offerKeyIdentifier) return invalid();
  // Timestamps are milliseconds since 1970, so now is scaled to match. With the 86,400,000 ms
  // lifetime, a timestamp 90,000,000 ms behind now is refused, and so is one more than 300,000 ms
  // ahead. NaN or infinity fails the isfinite test first.
  double now = Date::now().timeIntervalSince1970() * 1000;
  if (!std::isfinite(discount.timestamp) || now - discount.timestamp > kOfferSignatureLifetimeMilliseconds ||
      discount.timestamp - now > kOfferClockSkewMilliseconds) {
    return invalid();
  }
  // Text that is not valid base64 yields no data and is refused at the next check. A missing user
  // name counts as empty, matching a discount signed with an empty name.
  auto signature = Data::fromBase64(discount.signature);
  Data payload = offerPayload(discount.keyIdentifier, payment.productIdentifier, discount.identifier,
                              payment.applicationUsername.value_or(""), discount.nonce, discount.timestamp);
  if (!signature || !offerKey_.verify(payload, *signature)) return invalid();
  // The nonce reaches the ledger only after every other check has passed, so a payment refused
  // earlier leaves the ledger untouched. A false answer from useNonce refuses the offer.
  if (!ledger_.useNonce(discount.nonce)) return invalid();
  return nullptr;
}

// Runs only on queue_, since ledger_ is confined there. Only auto-renewable subscriptions get an
// expiration, with their period counted from now.
SKPaymentTransaction SimulatedStore::charge(SKPaymentTransaction transaction, bool renews) {
  Date now = Date::now();
  std::optional<Date> expiration;
  const auto* product = configuration_.find(transaction.payment.productIdentifier);
  if (product && product->type == StoreConfiguration::ProductType::autoRenewableSubscription) {
    // The configuration refuses a subscription whose period the store does not sell.
    expiration = SubscriptionPeriod::parse(product->product.subscriptionPeriod)->after(now);
  }
  StorePurchase purchase = ledger_.recordPurchase(transaction.payment.productIdentifier, transaction.payment.quantity,
                                                  now, renews, expiration);
  transaction.transactionState = SKPaymentTransactionState::purchased;
  transaction.transactionIdentifier = purchase.transactionIdentifier;
  transaction.transactionDate = purchase.purchaseDate;
  // Clears any error the incoming transaction carried, so the result reads as a plain purchase.
  transaction.error = nullptr;
  // The identifiers differ when the ledger ties this purchase to an earlier one, as for a renewal.
  // The answer then carries an original transaction with the earlier identifier and date. When
  // both identifiers are equal, no original is attached.
  if (purchase.originalTransactionIdentifier != purchase.transactionIdentifier) {
    auto original = std::make_shared<SKPaymentTransaction>();
    original->payment = transaction.payment;
    original->transactionState = SKPaymentTransactionState::purchased;
    original->transactionIdentifier = purchase.originalTransactionIdentifier;
    original->transactionDate = purchase.originalPurchaseDate;
    transaction.originalTransaction = std::move(original);
  }
  // A failed receipt write is only logged, so the charge still answers as purchased.
  updateReceipt();
  return transaction;
}

void SimulatedStore::updateReceipt() {
  if (auto error = writeReceipt()) NSLog("SimulatedStore: cannot write the receipt: " + error->description());
}

// Signs receipt contents built from all ledger purchases, the current date and the ledger's device
// identifier. Creates the receipt path's parent directory, then writes the file with mode 0600.
// Returns the first error from either step.
ErrorPtr SimulatedStore::writeReceipt() {
  Data container = receiptKey_.signedContainer(StoreReceipt::contents(ledger_.purchases(), Date::now(), ledger_.deviceIdentifier()));
  std::string path = Bundle::main()->appStoreReceiptURL()->path();
  auto& files = FileManager::defaultManager();
  if (auto error = files.createDirectory(URL::fileURLWithPath(path).deletingLastPathComponent().path(), true)) {
    return error;
  }
  return files.write(path, container, true, 0600);
}

// Answers from queue_. A configured products-request failure code fails the whole request with no
// response. Otherwise identifiers are looked up in order, so ["a", "x"] with only "a" configured
// gives one product and invalidProductIdentifiers ["x"].
void SimulatedStore::requestProducts(std::vector<std::string> productIdentifiers, ProductsAnswer answer) {
  queue_->async([self = shared_from_this(), productIdentifiers = std::move(productIdentifiers),
                 answer = std::move(answer)] {
    if (auto code = self->settings().productsRequestFailureCode) {
      answer(std::nullopt, storeError(*code, "The products request failed"));
      return;
    }
    SKProductsResponse response;
    for (const auto& identifier : productIdentifiers) {
      if (const auto* product = self->configuration_.find(identifier)) {
        response.products.push_back(std::make_shared<SKProduct>(product->product));
      } else {
        response.invalidProductIdentifiers.push_back(identifier);
      }
    }
    answer(std::move(response), nullptr);
  });
}

// Uses one settings snapshot for the whole payment. An unknown product fails first, then a refused
// offer, and only then is purchaseAnswer consulted. fail marks the transaction failed with the
// given error, possibly none, and answers it.
void SimulatedStore::submitPayment(SKPaymentTransaction purchasing, TransactionAnswer answer) {
  queue_->async([self = shared_from_this(), transaction = std::move(purchasing), answer = std::move(answer)]() mutable {
    StoreSettings settings = self->settings();
    auto fail = [&](ErrorPtr error) {
      transaction.transactionState = SKPaymentTransactionState::failed;
      transaction.error = std::move(error);
      answer(std::move(transaction));
    };
    if (!self->configuration_.find(transaction.payment.productIdentifier)) {
      return fail(storeError(SKErrorPaymentInvalid, "The product is not sold"));
    }
    if (auto refusal = self->offerRefusal(transaction.payment, settings)) return fail(refusal);
    using Answer = StoreSettings::PurchaseAnswer;
    switch (settings.purchaseAnswer) {
      case Answer::buy:
        return answer(self->charge(std::move(transaction), false));
      case Answer::cancel:
        return fail(storeError(SKErrorPaymentCancelled, "The user cancelled the payment"));
      case Answer::fail:
        return fail(storeError(settings.failureCode, "The payment failed"));
      case Answer::failWithoutError:
        return fail(nullptr);
      // The deferred copy waits for answerAskToBuy, which posts the outcome to SKPaymentQueue
      // because this answer has already carried the deferred state.
      case Answer::askToBuy:
        transaction.transactionState = SKPaymentTransactionState::deferred;
        self->awaitingApproval_.push_back(transaction);
        return answer(std::move(transaction));
      case Answer::interrupt:
        // The copy is stored before fail marks the transaction failed, so
        // resolveInterruptedPurchases later charges it without that error.
        self->interrupted_.push_back(transaction);
        return fail(storeError(SKErrorPaymentCancelled, "The purchase was interrupted"));
    }
  });
}

void SimulatedStore::answerAskToBuy(bool approve) {
  queue_->async([self = shared_from_this(), approve] {
    // std::exchange empties the waiting list before the loop, so each deferred transaction is
    // answered once. Asks made after this task runs wait for the next call.
    auto waiting = std::exchange(self->awaitingApproval_, {});
    for (auto& transaction : waiting) {
      if (approve) {
        transaction = self->charge(std::move(transaction), false);
      } else {
        transaction.transactionState = SKPaymentTransactionState::failed;
        transaction.error = storeError(SKErrorPaymentCancelled, "The purchase was declined");
      }
      SKPaymentQueue::defaultQueue()->storeDidUpdateTransaction(std::move(transaction));
    }
  });
}

void SimulatedStore::resolveInterruptedPurchases() {
  // Empties the interrupted list first, as answerAskToBuy does, then charges each transaction and
  // posts it as purchased.
  queue_->async([self = shared_from_this()] {
    auto interrupted = std::exchange(self->interrupted_, {});
    for (auto& transaction : interrupted) {
      SKPaymentQueue::defaultQueue()->storeDidUpdateTransaction(self->charge(std::move(transaction), false));
    }
  });
}

void SimulatedStore::renewSubscription(const std::string& productIdentifier) {
  queue_->async([self = shared_from_this(), productIdentifier] {
    auto purchases = self->ledger_.purchases();
    // A renewal needs some ledger purchase of the product. The new transaction gets a fresh queue
    // identifier, and the other payment fields keep their defaults.
    bool bought = std::any_of(purchases.begin(), purchases.end(),
                              [&](const auto& each) { return each.productIdentifier == productIdentifier; });
    if (!bought) return;
    SKPaymentTransaction renewal;
    renewal.queueIdentifier = UUID().uuidString();
    renewal.payment.productIdentifier = productIdentifier;
    SKPaymentQueue::defaultQueue()->storeDidUpdateTransaction(self->charge(std::move(renewal), true));
  });
}

void SimulatedStore::refund(const std::string& transactionIdentifier) {
  queue_->async([self = shared_from_this(), transactionIdentifier] {
    // The receipt is rewritten only when the ledger found and cancelled the purchase; an unknown
    // identifier changes nothing.
    if (self->ledger_.cancelPurchase(transactionIdentifier, Date::now())) self->updateReceipt();
  });
}

UUID SimulatedStore::deviceIdentifier() {
  // Runs synchronously on queue_ because ledger_ is confined there.
  return queue_->sync([&] { return ledger_.deviceIdentifier(); });
}

void SimulatedStore::waitUntilIdle() {
  // Because queue_ is serial, this empty task returns only after every task queued before it has
  // run.
  queue_->sync([] {});
}

void SimulatedStore::restoreCompletedTransactions(std::optional<std::string>, RestoreAnswer answer) {
  // The user name argument is ignored. Each ledger purchase of a restorable, still-configured and
  // uncancelled product becomes a restored transaction. It gets a newly made identifier and the
  // current date, and its original carries the purchase's identifier, date and quantity.
  queue_->async([self = shared_from_this(), answer = std::move(answer)] {
    if (auto code = self->settings().restoreFailureCode) {
      answer({}, storeError(*code, "The restore failed"));
      return;
    }
    std::vector<SKPaymentTransaction> restored;
    for (const auto& purchase : self->ledger_.purchases()) {
      const auto* product = self->configuration_.find(purchase.productIdentifier);
      if (!product || !isRestorable(product->type) || purchase.cancellationDate) continue;
      auto original = std::make_shared<SKPaymentTransaction>();
      original->payment.productIdentifier = purchase.productIdentifier;
      original->payment.quantity = purchase.quantity;
      original->transactionState = SKPaymentTransactionState::purchased;
      original->transactionIdentifier = purchase.transactionIdentifier;
      original->transactionDate = purchase.purchaseDate;

      SKPaymentTransaction transaction;
      transaction.queueIdentifier = UUID().uuidString();
      transaction.payment = original->payment;
      transaction.transactionState = SKPaymentTransactionState::restored;
      transaction.transactionIdentifier = self->ledger_.makeTransactionIdentifier();
      transaction.transactionDate = Date::now();
      transaction.originalTransaction = std::move(original);
      restored.push_back(std::move(transaction));
    }
    answer(std::move(restored), nullptr);
  });
}

void SimulatedStore::refreshReceipt(RefreshAnswer answer) {
  queue_->async([self = shared_from_this(), answer = std::move(answer)] {
    // Unless a refresh failure code is set, writes the receipt anew and answers with the write's
    // error, or none on success.
    if (auto code = self->settings().receiptRefreshFailureCode) {
      answer(storeError(*code, "The receipt refresh failed"));
      return;
    }
    answer(self->writeReceipt());
  });
}

std::optional<SKStorefront> SimulatedStore::storefront() {
  std::string countryCode = settings().storefrontCountryCode;
  // An empty country code means no storefront; otherwise the code fills both fields of
  // SKStorefront.
  if (countryCode.empty()) return std::nullopt;
  return SKStorefront{countryCode, countryCode};
}

}  // namespace platform
