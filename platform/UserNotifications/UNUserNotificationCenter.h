#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/UserNotifications/UNNotificationCategory.h"
#include "platform/UserNotifications/UNNotificationSettings.h"
#include "platform/UserNotifications/UNUserNotificationCenterDelegate.h"

namespace platform {

// The app's notification permission, categories and delegate. The user's answer to the permission
// prompt is simulated: tests choose it. Completions of queries run on a global queue, delegate
// calls on the main queue, as the system does. Safe from any thread.
class UNUserNotificationCenter : public NSObject {
 public:
  using AuthorizationCompletion = std::function<void(bool granted, ErrorPtr error)>;

  static std::shared_ptr<UNUserNotificationCenter> currentNotificationCenter();

  // Held weakly.
  std::shared_ptr<UNUserNotificationCenterDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<UNUserNotificationCenterDelegate>& delegate);

  void getNotificationSettings(std::function<void(UNNotificationSettings)> completion);
  // Asks the user while the status is not determined (provisional options are granted without
  // asking); afterwards answers from the status.
  void requestAuthorization(UNAuthorizationOptions options, AuthorizationCompletion completion);
  // Replaces the categories the app registered.
  void setNotificationCategories(std::vector<UNNotificationCategoryPtr> categories);
  std::vector<UNNotificationCategoryPtr> notificationCategories() const;

  // Simulation: what the user answers the permission prompt (allow by default).
  void setUserAllowsNotifications(bool allows);
  // Simulation: the options of every authorization request, in order.
  std::vector<UNAuthorizationOptions> authorizationRequests() const;
  // Simulation: a notification arrives while the app is in the foreground; completion gets how it
  // is shown (nothing without a delegate).
  void deliverForegroundNotification(UNNotificationPtr notification,
                                     std::function<void(UNNotificationPresentationOptions)> completion);
  // Simulation: the user answers a notification.
  void deliverResponse(UNNotificationResponsePtr response, std::function<void()> completion);
  // Simulation: a fresh installation: status not determined, no categories, no delegate, no requests.
  void reset();

 private:
  mutable std::mutex mutex_;  // guards the fields below; never held while calling out
  std::weak_ptr<UNUserNotificationCenterDelegate> delegate_;
  UNAuthorizationStatus status_ = UNAuthorizationStatus::notDetermined;
  bool userAllows_ = true;
  std::vector<UNNotificationCategoryPtr> categories_;
  std::vector<UNAuthorizationOptions> requests_;
};

}  // namespace platform
