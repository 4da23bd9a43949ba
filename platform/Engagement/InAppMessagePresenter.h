#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Engagement/AnimatedImageViewProvider.h"
#include "platform/Engagement/InAppMessage.h"
#include "platform/Engagement/InAppMessagePresenterDelegate.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// A message as it was shown: with the view of its image when it has an image URL and the
// process-wide provider makes views.
struct PresentedInAppMessage {
  InAppMessage message;
  UIViewPtr imageView;
};

// Shows the engagement service's in-app messages, or holds them as its delegate chooses. Showing a
// message is recorded, so tests see what the user saw. Safe from any thread; a message with an image
// must be shown on the main thread, where its image view is made.
class InAppMessagePresenter : public NSObject {
 public:
  // The process-wide provider of image views; empty operations (the default) make no view.
  static AnimatedImageViewProvider animatedImageViewProvider();
  static void setAnimatedImageViewProvider(AnimatedImageViewProvider provider);

  // Held weakly.
  std::shared_ptr<InAppMessagePresenterDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<InAppMessagePresenterDelegate>& delegate);

  // A message arrived: shown, held or dropped as the delegate chooses (shown without a delegate).
  void present(const InAppMessage& message);
  // Shows the most recently held message; nothing when none is held.
  void presentNext();

  std::vector<InAppMessage> heldMessages() const;
  std::vector<PresentedInAppMessage> presentedMessages() const;

 private:
  void show(const InAppMessage& message);

  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  std::weak_ptr<InAppMessagePresenterDelegate> delegate_;
  std::vector<InAppMessage> held_;
  std::vector<PresentedInAppMessage> presented_;
};

using InAppMessagePresenterPtr = std::shared_ptr<InAppMessagePresenter>;

}  // namespace platform
