#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Date.h"
#include "platform/Foundation/JSONFile.h"
#include "platform/Foundation/UUID.h"

namespace platform {

// One purchase the simulated store charged.
struct StorePurchase {
  std::string transactionIdentifier;
  std::string originalTransactionIdentifier;  // the product's first purchase when it renews, else itself
  std::string productIdentifier;
  int quantity = 1;
  Date purchaseDate;
  Date originalPurchaseDate;
  // An auto-renewable subscription's: the end of the period bought, and a number of the period's
  // own that the store bills it under.
  std::optional<Date> expirationDate;
  std::optional<int64_t> webOrderLineItemIdentifier;
  std::optional<Date> cancellationDate;  // when the store refunded it
};

// The simulated store's books for the user: every purchase, the transaction numbers handed out and
// the promotional-offer nonces used. Kept in <home>/Library/StoreKit/SimulatedStore.json and read
// anew by each call, so it follows the current home. Not thread-safe: the store serialises calls.
class StoreLedger {
 public:
  std::vector<StorePurchase> purchases() const;
  // Records a purchase; with renews, its original is the product's first purchase, if any. A
  // subscription's purchase runs until expirationDate.
  StorePurchase recordPurchase(const std::string& productIdentifier, int quantity, Date date, bool renews,
                               std::optional<Date> expirationDate = std::nullopt);
  // Marks the purchase of that transaction refunded at date; false when there is none, or it was.
  bool cancelPurchase(const std::string& transactionIdentifier, Date date);
  // A transaction identifier never handed out before.
  std::string makeTransactionIdentifier();
  // False when nonce was used before; otherwise it is used now.
  bool useNonce(const UUID& nonce);
  // What the store knows the device by: made on first use, then kept.
  UUID deviceIdentifier();

 private:
  struct Books {
    int64_t nextTransactionNumber = 1;
    std::vector<StorePurchase> purchases;
    std::vector<std::string> usedNonces;
    std::optional<UUID> deviceIdentifier;
  };

  static std::string path();
  Books read() const;
  void write(const Books& books) const;
};

}  // namespace platform
