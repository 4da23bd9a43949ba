#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/Foundation/Error.h"
#include "platform/StoreKit/SKRequestDelegate.h"
#include "platform/StoreKit/StoreKitBackend.h"

namespace platform {

// A question to the store, answered to its delegate (held weakly) on the main thread. A request
// keeps itself alive until it was answered; after cancel() its delegate hears nothing more.
class SKRequest : public std::enable_shared_from_this<SKRequest> {
 public:
  virtual ~SKRequest() = default;

  void setDelegate(std::weak_ptr<SKRequestDelegate> delegate);
  std::shared_ptr<SKRequestDelegate> delegate() const;
  // Asks the store once; a second start, or a start after cancel, does nothing.
  void start();
  void cancel();
  bool isCancelled() const;

 protected:
  // Asks the installed store; the answer goes through deliver().
  virtual void perform(StoreKitBackend& backend) = 0;
  // Asked while no store is installed.
  virtual void performUnreachable();
  // Runs report with the delegate on the main queue, unless the request was cancelled by then.
  void deliver(std::function<void(SKRequest& request, SKRequestDelegate& delegate)> report);
  // Tells the delegate that the request failed or finished.
  void deliverFailure(ErrorPtr error);
  void deliverFinish();

 private:
  mutable std::mutex mutex_;  // guards the fields below; never held while the delegate runs
  std::weak_ptr<SKRequestDelegate> delegate_;
  bool started_ = false;
  bool cancelled_ = false;
};

}  // namespace platform
