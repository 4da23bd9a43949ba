/*
 * Simulates the system notification centre as one shared object. Its permission status, simulated
 * user answer, categories, recorded requests and weak delegate all sit behind one mutex. Queries
 * read state under the lock, then post their completion to a global queue. Simulated deliveries
 * post to the main queue and forward to the delegate, or answer with a default when none is alive.
 * reset returns all state to a fresh installation.
 */
#include "platform/UserNotifications/UNUserNotificationCenter.h"

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

std::shared_ptr<UNUserNotificationCenter> UNUserNotificationCenter::currentNotificationCenter() {
  // Allocated once and never freed, so all callers share one centre that survives static
  // destruction.
  static auto* center = new std::shared_ptr<UNUserNotificationCenter>(std::make_shared<UNUserNotificationCenter>());
  return *center;
}

std::shared_ptr<UNUserNotificationCenterDelegate> UNUserNotificationCenter::delegate() const {
  std::lock_guard lock(mutex_);
  // lock yields null once the delegate object is destroyed, so every caller checks the result.
  return delegate_.lock();
}

void UNUserNotificationCenter::setDelegate(const std::shared_ptr<UNUserNotificationCenterDelegate>& delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = delegate;
}

void UNUserNotificationCenter::getNotificationSettings(std::function<void(UNNotificationSettings)> completion) {
  UNNotificationSettings settings;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock so the completion gets a snapshot and runs with the lock released.
    settings.authorizationStatus = status_;
  }
  DispatchQueue::global()->async([completion = std::move(completion), settings] { completion(settings); });
}

void UNUserNotificationCenter::requestAuthorization(UNAuthorizationOptions options,
                                                    AuthorizationCompletion completion) {
  bool granted = false;
  {
    std::lock_guard lock(mutex_);
    // Every call is recorded, even when the status is already decided.
    requests_.push_back(options);
    bool provisionalOnly = (options & UNAuthorizationOptionProvisional) != 0;
    // A full request while the status is provisional counts as undecided and asks again; a
    // provisional request while provisional does not.
    bool undecided = status_ == UNAuthorizationStatus::notDetermined ||
                     (status_ == UNAuthorizationStatus::provisional && !provisionalOnly);
    if (undecided) {
      // Example: notDetermined with the provisional bit becomes provisional without asking.
      // notDetermined or provisional with alert only becomes authorized or denied according to
      // userAllows_. Authorized and denied never change here.
      if (provisionalOnly && status_ == UNAuthorizationStatus::notDetermined) {
        status_ = UNAuthorizationStatus::provisional;
      } else {
        status_ = userAllows_ ? UNAuthorizationStatus::authorized : UNAuthorizationStatus::denied;
      }
    }
    granted = status_ == UNAuthorizationStatus::authorized || status_ == UNAuthorizationStatus::provisional ||
              status_ == UNAuthorizationStatus::ephemeral;
  }
  // The status still changes without a completion; only the callback is skipped.
  if (!completion) return;
  // The error passed is always null.
  DispatchQueue::global()->async([completion = std::move(completion), granted] { completion(granted, nullptr); });
}

void UNUserNotificationCenter::setNotificationCategories(std::vector<UNNotificationCategoryPtr> categories) {
  std::lock_guard lock(mutex_);
  categories_ = std::move(categories);
}

std::vector<UNNotificationCategoryPtr> UNUserNotificationCenter::notificationCategories() const {
  std::lock_guard lock(mutex_);
  return categories_;
}

void UNUserNotificationCenter::setUserAllowsNotifications(bool allows) {
  std::lock_guard lock(mutex_);
  userAllows_ = allows;
}

std::vector<UNAuthorizationOptions> UNUserNotificationCenter::authorizationRequests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void UNUserNotificationCenter::deliverForegroundNotification(
    UNNotificationPtr notification, std::function<void(UNNotificationPresentationOptions)> completion) {
  // The strong self keeps the centre alive until the main-queue block runs; shared_from_this needs
  // the centre to be owned by a shared_ptr.
  auto self = std::static_pointer_cast<UNUserNotificationCenter>(shared_from_this());
  DispatchQueue::main()->async([self, notification, completion = std::move(completion)] {
    // delegate() takes the lock and releases it before the delegate is called.
    if (auto delegate = self->delegate()) {
      delegate->willPresentNotification(*self, notification, completion);
    } else {
      completion(UNNotificationPresentationOptionNone);
    }
  });
}

void UNUserNotificationCenter::deliverResponse(UNNotificationResponsePtr response, std::function<void()> completion) {
  auto self = std::static_pointer_cast<UNUserNotificationCenter>(shared_from_this());
  DispatchQueue::main()->async([self, response, completion = std::move(completion)] {
    if (auto delegate = self->delegate()) {
      delegate->didReceiveNotificationResponse(*self, response, completion);
    } else {
      completion();
    }
  });
}

void UNUserNotificationCenter::reset() {
  std::lock_guard lock(mutex_);
  delegate_.reset();
  status_ = UNAuthorizationStatus::notDetermined;
  // Back to allowing, the field's default.
  userAllows_ = true;
  categories_.clear();
  requests_.clear();
}

}  // namespace platform
