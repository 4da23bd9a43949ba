#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Error.h"
#include "platform/StoreKit/SKPayment.h"
#include "platform/StoreKit/SKPaymentQueueJournal.h"
#include "platform/StoreKit/SKPaymentTransaction.h"
#include "platform/StoreKit/SKPaymentTransactionObserver.h"
#include "platform/StoreKit/SKStorefront.h"

namespace platform {

// The queue of payments between the app and the store. Its unfinished transactions are kept in
// <home>/Library/StoreKit/PaymentQueue.json, so a transaction the app did not finish is delivered
// again to the observers of the next run; a finished one is gone. Observers are held weakly and hear
// every change on the main thread, in order. Safe from any thread.
class SKPaymentQueue : public std::enable_shared_from_this<SKPaymentQueue> {
 public:
  // The queue of the process, over the current home; made on first use.
  static std::shared_ptr<SKPaymentQueue> defaultQueue();
  // Simulation: forgets the process's queue, as a new process would; the next defaultQueue() reads
  // the file again. Deliveries already queued for the old queue's observers still run.
  static void resetDefaultQueue();
  // A queue over journalPath; payments the file left purchasing are handed to the store again.
  static std::shared_ptr<SKPaymentQueue> make(std::string journalPath);
  static bool canMakePayments();

  // A new observer hears the queue's unfinished transactions at once.
  void addTransactionObserver(const std::shared_ptr<SKPaymentTransactionObserver>& observer);
  void removeTransactionObserver(const std::shared_ptr<SKPaymentTransactionObserver>& observer);
  // The unfinished transactions, oldest first.
  std::vector<SKPaymentTransactionPtr> transactions() const;

  void addPayment(const SKPayment& payment);
  // Removes the transaction from the queue. Finishing a purchasing transaction throws std::logic_error,
  // as the platform raises; finishing one no longer in the queue does nothing.
  void finishTransaction(const SKPaymentTransactionPtr& transaction);
  void restoreCompletedTransactions();
  void restoreCompletedTransactionsWithApplicationUsername(std::optional<std::string> applicationUsername);
  // The storefront of the user's account; none when the store does not say.
  std::optional<SKStorefront> storefront() const;

  // Used by the store: a transaction it changed or started on its own (an approval, a renewal). It
  // replaces the entry of the same queue identifier, or is added.
  void storeDidUpdateTransaction(SKPaymentTransaction transaction);

 private:
  using ObserverList = std::vector<std::weak_ptr<SKPaymentTransactionObserver>>;

  explicit SKPaymentQueue(std::string journalPath);
  void submit(SKPaymentTransaction purchasing);
  // Records the transaction (replacing its entry), writes the file and queues its delivery.
  void apply(SKPaymentTransaction transaction);
  // On the main queue: each of observers still registered then hears report.
  void deliverLocked(ObserverList observers,
                     std::function<void(SKPaymentQueue&, SKPaymentTransactionObserver&)> report);
  bool isObserving(const std::shared_ptr<SKPaymentTransactionObserver>& observer) const;

  SKPaymentQueueJournal journal_;
  // Guards the fields below. Deliveries are queued while it is held, so they keep the order of the
  // changes; no observer or store is called under it.
  mutable std::mutex mutex_;
  std::vector<SKPaymentTransactionPtr> transactions_;
  ObserverList observers_;
};

}  // namespace platform
