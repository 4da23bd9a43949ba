/*
 * The life cycle shared by requests. start() marks the request started under the mutex and calls
 * perform() outside it. Every answer is posted to the main queue, where the cancel flag and the
 * weak delegate are checked again.
 */
#include "platform/StoreKit/SKRequest.h"

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

void SKRequest::setDelegate(std::weak_ptr<SKRequestDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<SKRequestDelegate> SKRequest::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void SKRequest::start() {
  {
    std::lock_guard lock(mutex_);
    // The flag is checked and set under one lock, so two racing starts reach the store only once.
    if (started_ || cancelled_) return;
    started_ = true;
  }
  if (auto backend = StoreKitBackend::installed()) {
    perform(*backend);
  } else {
    performUnreachable();
  }
}

void SKRequest::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
}

bool SKRequest::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void SKRequest::performUnreachable() { deliverFailure(StoreKitBackend::unreachableError()); }

void SKRequest::deliver(std::function<void(SKRequest&, SKRequestDelegate&)> report) {
  DispatchQueue::main()->async([self = shared_from_this(), report = std::move(report)] {
    // Cancellation is checked when the report runs, not when it was queued, so a cancel between
    // the two silences it. A delegate that is already gone drops the report too.
    if (self->isCancelled()) return;
    if (auto delegate = self->delegate()) report(*self, *delegate);
  });
}

void SKRequest::deliverFailure(ErrorPtr error) {
  deliver([error](SKRequest& request, SKRequestDelegate& delegate) {
    delegate.requestDidFailWithError(request.shared_from_this(), error);
  });
}

void SKRequest::deliverFinish() {
  deliver([](SKRequest& request, SKRequestDelegate& delegate) { delegate.requestDidFinish(request.shared_from_this()); });
}

}  // namespace platform
