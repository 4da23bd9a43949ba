#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/UUID.h"
#include "platform/Simulation/StoreConfiguration.h"
#include "platform/Simulation/StoreCrypto.h"
#include "platform/Simulation/StoreLedger.h"
#include "platform/StoreKit/StoreKitBackend.h"

namespace platform {

// The App Store as the simulated device sees it: the products of a configuration, a user who answers
// payment sheets as the settings say, a parent who approves asks to buy, promotional offers checked
// against the simulation's signing key, and a signed receipt in the app's home. Install it with
// StoreKitBackend::install. Every answer goes out from one serial queue, in order; safe from any thread.
class SimulatedStore : public StoreKitBackend, public std::enable_shared_from_this<SimulatedStore> {
 public:
  // How long a promotional offer's signature stays good, and how far its timestamp may lie ahead.
  static constexpr double kOfferSignatureLifetimeMilliseconds = 24.0 * 60 * 60 * 1000;
  static constexpr double kOfferClockSkewMilliseconds = 5.0 * 60 * 1000;

  static std::shared_ptr<SimulatedStore> make(StoreConfiguration configuration);

  const StoreConfiguration& configuration() const { return configuration_; }
  StoreSettings settings() const;
  void setSettings(StoreSettings settings);

  // The developer's server: the discount for a promotional offer of this purchase, signed with the
  // simulation's key over the bundle id, key id, product, offer, user name, nonce and timestamp
  // (milliseconds since 1970).
  SKPaymentDiscount signPromotionalOffer(const std::string& productIdentifier, const std::string& offerIdentifier,
                                         const std::string& applicationUsername, const UUID& nonce,
                                         double timestamp) const;
  // The certificate a server checks receipts against (PEM).
  std::string receiptCertificatePEM() const { return receiptKey_.certificatePEM(); }
  // The identifier the receipts' hash is made with: on a device, the app's identifier for its vendor.
  UUID deviceIdentifier();

  // The parent answers every ask to buy waiting: approved ones reach the payment queue as purchased,
  // declined ones as failed (SKErrorPaymentCancelled).
  void answerAskToBuy(bool approve);
  // The user resolves every interrupted purchase; each reaches the payment queue as purchased.
  void resolveInterruptedPurchases();
  // The subscription renews: a purchased transaction whose original is its first purchase reaches the
  // payment queue; nothing when it was never bought.
  void renewSubscription(const std::string& productIdentifier);
  // The store refunds the purchase of that transaction: the receipt shows it cancelled from now, and
  // a restore no longer brings it back. Nothing when there is no such purchase.
  void refund(const std::string& transactionIdentifier);
  // Waits until the store has answered everything asked of it so far.
  void waitUntilIdle();

  void requestProducts(std::vector<std::string> productIdentifiers, ProductsAnswer answer) override;
  void submitPayment(SKPaymentTransaction purchasing, TransactionAnswer answer) override;
  void restoreCompletedTransactions(std::optional<std::string> applicationUsername, RestoreAnswer answer) override;
  void refreshReceipt(RefreshAnswer answer) override;
  std::optional<SKStorefront> storefront() override;

 private:
  explicit SimulatedStore(StoreConfiguration configuration);

  static Data offerPayload(const std::string& keyIdentifier, const std::string& productIdentifier,
                           const std::string& offerIdentifier, const std::string& applicationUsername,
                           const UUID& nonce, double timestamp);
  // Why the payment's promotional offer is refused, or none when it has none or it is good. Queue only.
  ErrorPtr offerRefusal(const SKPayment& payment, const StoreSettings& settings);
  // Charges the payment and writes the receipt; the transaction as purchased. Queue only.
  SKPaymentTransaction charge(SKPaymentTransaction transaction, bool renews);
  ErrorPtr writeReceipt();
  // Writes the receipt anew after the books changed; a failure is logged. Queue only.
  void updateReceipt();

  const StoreConfiguration configuration_;
  const StoreCrypto offerKey_;
  const StoreCrypto receiptKey_;
  const std::shared_ptr<DispatchQueue> queue_ = DispatchQueue::make("SimulatedStore");
  mutable std::mutex mutex_;  // guards settings_, set by tests from any thread
  StoreSettings settings_;
  // Confined to queue_.
  StoreLedger ledger_;
  std::vector<SKPaymentTransaction> awaitingApproval_;
  std::vector<SKPaymentTransaction> interrupted_;
};

}  // namespace platform
