/*
 * Keeps one process-wide registration center holding at most one subscription.
 * setCurrentSubscription and currentSubscription take mutex_, so each caller on any thread sees
 * either the old value or the new one, never a mix.
 */
#include "platform/VideoSubscriberAccount/VSSubscriptionRegistrationCenter.h"

namespace platform {

std::shared_ptr<VSSubscriptionRegistrationCenter> VSSubscriptionRegistrationCenter::defaultSubscriptionRegistrationCenter() {
  // Built on the first call under the static-local initialisation rule and never deleted, so the
  // pointer is never destroyed at exit.
  static auto* center =
      new std::shared_ptr<VSSubscriptionRegistrationCenter>(std::make_shared<VSSubscriptionRegistrationCenter>());
  return *center;
}

void VSSubscriptionRegistrationCenter::setCurrentSubscription(std::optional<VSSubscription> subscription) {
  std::lock_guard lock(mutex_);
  current_ = std::move(subscription);
}

std::optional<VSSubscription> VSSubscriptionRegistrationCenter::currentSubscription() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace platform
