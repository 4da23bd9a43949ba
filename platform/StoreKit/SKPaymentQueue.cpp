/*
 * Runs the payment queue. Each change to a transaction goes through apply, which replaces or adds
 * it by queue identifier, rewrites the journal with every unfinished transaction and queues a
 * main-thread delivery to observers. Payments go to the installed StoreKitBackend through submit,
 * and its answers come back into apply; restores and store-initiated updates take the same path.
 * finishTransaction only drops an entry and rewrites the journal. mutex_ guards transactions_ and
 * observers_, and deliveries are queued while it is held, so observers hear changes in the order
 * they were made.
 */
#include "platform/StoreKit/SKPaymentQueue.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/SharedSlot.h"
#include "platform/Foundation/UUID.h"
#include "platform/StoreKit/StoreKitBackend.h"

namespace platform {
namespace {

SharedSlot<SKPaymentQueue>& defaultQueueSlot() {
  static auto* slot = new SharedSlot<SKPaymentQueue>;
  return *slot;
}

}  // namespace

std::shared_ptr<SKPaymentQueue> SKPaymentQueue::defaultQueue() {
  return defaultQueueSlot().getOrMake(
      [] { return make(FileManager::defaultManager().libraryDirectory().path() + "/StoreKit/PaymentQueue.json"); });
}

void SKPaymentQueue::resetDefaultQueue() { defaultQueueSlot().set(nullptr); }

std::shared_ptr<SKPaymentQueue> SKPaymentQueue::make(std::string journalPath) {
  // The constructor is private, so every queue lives in a shared_ptr, which weak_from_this and
  // shared_from_this rely on.
  std::shared_ptr<SKPaymentQueue> queue(new SKPaymentQueue(std::move(journalPath)));
  std::vector<SKPaymentTransaction> unanswered;
  {
    std::lock_guard lock(queue->mutex_);
    for (auto& transaction : queue->journal_.read()) {
      if (transaction.transactionState == SKPaymentTransactionState::purchasing) unanswered.push_back(transaction);
      queue->transactions_.push_back(std::make_shared<SKPaymentTransaction>(std::move(transaction)));
    }
  }
  // The previous run ended before the store answered these.
  for (auto& transaction : unanswered) queue->submit(std::move(transaction));
  return queue;
}

SKPaymentQueue::SKPaymentQueue(std::string journalPath) : journal_(std::move(journalPath)) {}

bool SKPaymentQueue::canMakePayments() { return true; }

void SKPaymentQueue::addTransactionObserver(const std::shared_ptr<SKPaymentTransactionObserver>& observer) {
  std::lock_guard lock(mutex_);
  observers_.push_back(observer);
  if (transactions_.empty()) return;
  // Only the new observer hears the current list, which is copied now so later changes are not
  // part of it.
  deliverLocked({observer}, [transactions = transactions_](SKPaymentQueue& queue, SKPaymentTransactionObserver& each) {
    each.paymentQueueUpdatedTransactions(queue, transactions);
  });
}

void SKPaymentQueue::removeTransactionObserver(const std::shared_ptr<SKPaymentTransactionObserver>& observer) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [&](const auto& each) {
    auto strong = each.lock();
    // Also drops observers that are already gone.
    return !strong || strong == observer;
  });
}

bool SKPaymentQueue::isObserving(const std::shared_ptr<SKPaymentTransactionObserver>& observer) const {
  std::lock_guard lock(mutex_);
  return std::any_of(observers_.begin(), observers_.end(), [&](const auto& each) { return each.lock() == observer; });
}

std::vector<SKPaymentTransactionPtr> SKPaymentQueue::transactions() const {
  std::lock_guard lock(mutex_);
  return transactions_;
}

void SKPaymentQueue::addPayment(const SKPayment& payment) {
  SKPaymentTransaction purchasing;
  purchasing.queueIdentifier = UUID().uuidString();
  purchasing.payment = payment;
  // Applied before submitting, so observers hear the purchasing state before any answer.
  apply(purchasing);
  submit(std::move(purchasing));
}

void SKPaymentQueue::submit(SKPaymentTransaction purchasing) {
  auto backend = StoreKitBackend::installed();
  if (!backend) {
    // Without a backend the payment fails at once, and the failure goes through apply like any
    // answer.
    purchasing.transactionState = SKPaymentTransactionState::failed;
    purchasing.error = StoreKitBackend::unreachableError();
    apply(std::move(purchasing));
    return;
  }
  backend->submitPayment(std::move(purchasing), [weakSelf = weak_from_this()](SKPaymentTransaction answered) {
    // Held weakly: an answer that arrives after the queue was released or reset is dropped.
    if (auto self = weakSelf.lock()) self->apply(std::move(answered));
  });
}

void SKPaymentQueue::apply(SKPaymentTransaction transaction) {
  // A new object each time, so a pointer handed out earlier keeps the state it had.
  auto updated = std::make_shared<const SKPaymentTransaction>(std::move(transaction));
  std::lock_guard lock(mutex_);
  auto existing = std::find_if(transactions_.begin(), transactions_.end(), [&](const auto& each) {
    return each->queueIdentifier == updated->queueIdentifier;
  });
  if (existing != transactions_.end()) {
    *existing = updated;
  } else {
    transactions_.push_back(updated);
  }
  std::vector<SKPaymentTransaction> records;
  // The journal is rewritten in full on every change.
  for (const auto& each : transactions_) records.push_back(*each);
  journal_.write(records);
  deliverLocked(observers_, [updated](SKPaymentQueue& queue, SKPaymentTransactionObserver& each) {
    each.paymentQueueUpdatedTransactions(queue, {updated});
  });
}

void SKPaymentQueue::finishTransaction(const SKPaymentTransactionPtr& transaction) {
  if (transaction->transactionState == SKPaymentTransactionState::purchasing) {
    // Checked before locking, so the throw leaves the queue unchanged.
    throw std::logic_error("Cannot finish a purchasing transaction");
  }
  std::lock_guard lock(mutex_);
  auto removed = std::erase_if(transactions_, [&](const auto& each) {
    return each->queueIdentifier == transaction->queueIdentifier;
  });
  // Nothing matched, so the journal is not rewritten.
  if (removed == 0) return;
  std::vector<SKPaymentTransaction> records;
  for (const auto& each : transactions_) records.push_back(*each);
  journal_.write(records);
}

void SKPaymentQueue::restoreCompletedTransactions() { restoreCompletedTransactionsWithApplicationUsername(std::nullopt); }

void SKPaymentQueue::restoreCompletedTransactionsWithApplicationUsername(
    std::optional<std::string> applicationUsername) {
  auto answer = [weakSelf = weak_from_this()](std::vector<SKPaymentTransaction> restored, ErrorPtr error) {
    auto self = weakSelf.lock();
    if (!self) return;
    if (error) {
      std::lock_guard lock(self->mutex_);
      self->deliverLocked(self->observers_, [error](SKPaymentQueue& queue, SKPaymentTransactionObserver& each) {
        each.paymentQueueRestoreCompletedTransactionsFailedWithError(queue, error);
      });
      return;
    }
    // Each restored transaction is delivered through apply first. The finished report is queued
    // after them, so observers hear it last.
    for (auto& transaction : restored) self->apply(std::move(transaction));
    std::lock_guard lock(self->mutex_);
    self->deliverLocked(self->observers_, [](SKPaymentQueue& queue, SKPaymentTransactionObserver& each) {
      each.paymentQueueRestoreCompletedTransactionsFinished(queue);
    });
  };
  auto backend = StoreKitBackend::installed();
  if (!backend) {
    // With no backend, the error report is queued through the same answer path before this call
    // returns.
    answer({}, StoreKitBackend::unreachableError());
    return;
  }
  backend->restoreCompletedTransactions(std::move(applicationUsername), std::move(answer));
}

std::optional<SKStorefront> SKPaymentQueue::storefront() const {
  auto backend = StoreKitBackend::installed();
  if (!backend) return std::nullopt;
  return backend->storefront();
}

void SKPaymentQueue::storeDidUpdateTransaction(SKPaymentTransaction transaction) { apply(std::move(transaction)); }

void SKPaymentQueue::deliverLocked(ObserverList observers,
                                   std::function<void(SKPaymentQueue&, SKPaymentTransactionObserver&)> report) {
  // The delivery keeps the queue alive and checks each observer again when it runs, so one removed
  // in between hears nothing. isObserving takes mutex_, which is free by then because the block
  // runs later on the main queue.
  DispatchQueue::main()->async([self = shared_from_this(), observers = std::move(observers), report = std::move(report)] {
    for (const auto& weakObserver : observers) {
      auto observer = weakObserver.lock();
      if (observer && self->isObserving(observer)) report(*self, *observer);
    }
  });
}

}  // namespace platform
