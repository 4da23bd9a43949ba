/*
 * Asks the delegate for a display choice for each message, then shows it, holds it or drops it.
 * presentNext later shows held messages one at a time. The image-view provider is process-wide and
 * sits behind its own mutex, apart from each presenter's mutex_.
 */
#include "platform/Engagement/InAppMessagePresenter.h"

namespace platform {
namespace {

struct ProviderState {
  std::mutex mutex;  // guards provider, set at launch and read wherever messages are shown
  AnimatedImageViewProvider provider;
};

ProviderState& providerState() {
  // The state is allocated once and never freed, so no destructor runs for it at exit.
  static auto* state = new ProviderState;
  return *state;
}

}  // namespace

AnimatedImageViewProvider InAppMessagePresenter::animatedImageViewProvider() {
  std::lock_guard lock(providerState().mutex);
  return providerState().provider;
}

void InAppMessagePresenter::setAnimatedImageViewProvider(AnimatedImageViewProvider provider) {
  std::lock_guard lock(providerState().mutex);
  providerState().provider = std::move(provider);
}

std::shared_ptr<InAppMessagePresenterDelegate> InAppMessagePresenter::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void InAppMessagePresenter::setDelegate(const std::shared_ptr<InAppMessagePresenterDelegate>& delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = delegate;
}

void InAppMessagePresenter::present(const InAppMessage& message) {
  auto choice = InAppMessageDisplayChoice::now;
  if (auto delegate = this->delegate()) choice = delegate->displayChoiceForMessage(*this, message);
  // With discard neither branch runs, so the message is dropped.
  if (choice == InAppMessageDisplayChoice::now) show(message);
  if (choice == InAppMessageDisplayChoice::later) {
    std::lock_guard lock(mutex_);
    held_.push_back(message);
  }
}

void InAppMessagePresenter::presentNext() {
  std::optional<InAppMessage> next;
  {
    std::lock_guard lock(mutex_);
    if (held_.empty()) return;
    // Held messages come out newest first: with A and then B held, presentNext shows B and leaves
    // A.
    next = std::move(held_.back());
    held_.pop_back();
  }
  show(*next);
}

void InAppMessagePresenter::show(const InAppMessage& message) {
  PresentedInAppMessage presented{message, nullptr};
  // makeView is copied under the provider lock and called with no lock held. A message without an
  // image URL, or with no makeView set, gets a null imageView.
  auto makeView = animatedImageViewProvider().makeView;
  if (message.imageURL && makeView) presented.imageView = makeView(message.imageURL);
  std::lock_guard lock(mutex_);
  presented_.push_back(std::move(presented));
}

std::vector<InAppMessage> InAppMessagePresenter::heldMessages() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::vector<PresentedInAppMessage> InAppMessagePresenter::presentedMessages() const {
  std::lock_guard lock(mutex_);
  return presented_;
}

}  // namespace platform
