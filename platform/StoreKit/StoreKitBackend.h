#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Error.h"
#include "platform/StoreKit/SKPaymentTransaction.h"
#include "platform/StoreKit/SKProductsResponse.h"
#include "platform/StoreKit/SKStorefront.h"

namespace platform {

// The store that StoreKit talks to; the simulation installs one. Answers may come on any thread,
// each exactly once. With none installed, the store is unreachable: every request fails.
class StoreKitBackend {
 public:
  using ProductsAnswer = std::function<void(std::optional<SKProductsResponse> response, ErrorPtr error)>;
  using TransactionAnswer = std::function<void(SKPaymentTransaction transaction)>;
  using RestoreAnswer = std::function<void(std::vector<SKPaymentTransaction> restored, ErrorPtr error)>;
  using RefreshAnswer = std::function<void(ErrorPtr error)>;

  virtual ~StoreKitBackend() = default;

  virtual void requestProducts(std::vector<std::string> productIdentifiers, ProductsAnswer answer) = 0;
  // Asks the user and charges: answers with the purchasing transaction's next state (purchased,
  // failed or deferred), keeping its queue identifier and payment.
  virtual void submitPayment(SKPaymentTransaction purchasing, TransactionAnswer answer) = 0;
  // The user's earlier purchases as restored transactions, each with its original transaction.
  virtual void restoreCompletedTransactions(std::optional<std::string> applicationUsername, RestoreAnswer answer) = 0;
  // Writes the receipt at the main bundle's receipt URL anew.
  virtual void refreshReceipt(RefreshAnswer answer) = 0;
  virtual std::optional<SKStorefront> storefront() = 0;

  static std::shared_ptr<StoreKitBackend> installed();
  // Any thread; none makes the store unreachable again.
  static void install(std::shared_ptr<StoreKitBackend> backend);
  // The error of a request while no store is installed.
  static ErrorPtr unreachableError();
};

}  // namespace platform
