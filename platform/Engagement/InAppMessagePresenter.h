#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/Engagement/InAppMessage.h"
#include "platform/Engagement/InAppMessagePresenterDelegate.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// Shows the engagement service's in-app messages, or holds them as its delegate chooses. Showing a
// message is recorded, so tests see what the user saw. Safe from any thread.
class InAppMessagePresenter : public NSObject {
 public:
  // Held weakly.
  std::shared_ptr<InAppMessagePresenterDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<InAppMessagePresenterDelegate>& delegate);

  // A message arrived: shown, held or dropped as the delegate chooses (shown without a delegate).
  void present(const InAppMessage& message);
  // Shows the most recently held message; nothing when none is held.
  void presentNext();

  std::vector<InAppMessage> heldMessages() const;
  std::vector<InAppMessage> presentedMessages() const;

 private:
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  std::weak_ptr<InAppMessagePresenterDelegate> delegate_;
  std::vector<InAppMessage> held_;
  std::vector<InAppMessage> presented_;
};

using InAppMessagePresenterPtr = std::shared_ptr<InAppMessagePresenter>;

}  // namespace platform
