#include "platform/Engagement/InAppMessagePresenter.h"

namespace platform {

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
  std::lock_guard lock(mutex_);
  if (choice == InAppMessageDisplayChoice::now) presented_.push_back(message);
  if (choice == InAppMessageDisplayChoice::later) held_.push_back(message);
}

void InAppMessagePresenter::presentNext() {
  std::lock_guard lock(mutex_);
  if (held_.empty()) return;
  presented_.push_back(held_.back());
  held_.pop_back();
}

std::vector<InAppMessage> InAppMessagePresenter::heldMessages() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::vector<InAppMessage> InAppMessagePresenter::presentedMessages() const {
  std::lock_guard lock(mutex_);
  return presented_;
}

}  // namespace platform
