#pragma once

#include <functional>

#include "platform/UserNotifications/UNNotification.h"
#include "platform/UserNotifications/UNNotificationOptions.h"
#include "platform/UserNotifications/UNNotificationResponse.h"

namespace platform {

class UNUserNotificationCenter;

// Answers the notification centre about notifications in the foreground and the user's responses.
class UNUserNotificationCenterDelegate {
 public:
  virtual ~UNUserNotificationCenterDelegate() = default;

  // A notification arrived while the app is in the foreground; completion says how to show it.
  virtual void willPresentNotification(UNUserNotificationCenter& center, const UNNotificationPtr& notification,
                                       std::function<void(UNNotificationPresentationOptions)> completion) {
    completion(UNNotificationPresentationOptionNone);
  }
  // The user answered a notification; completion says the app has dealt with it.
  virtual void didReceiveNotificationResponse(UNUserNotificationCenter& center,
                                              const UNNotificationResponsePtr& response,
                                              std::function<void()> completion) {
    completion();
  }
};

}  // namespace platform
