#pragma once

#include <memory>
#include <string>

#include "platform/Foundation/NSObject.h"
#include "platform/UserNotifications/UNNotification.h"

namespace platform {

// Identifier of the response when the user opened the notification itself.
inline constexpr char UNNotificationDefaultActionIdentifier[] = "com.apple.UNNotificationDefaultActionIdentifier";
// Identifier of the response when the user dismissed the notification.
inline constexpr char UNNotificationDismissActionIdentifier[] = "com.apple.UNNotificationDismissActionIdentifier";

// The user's answer to a notification: which action they chose.
class UNNotificationResponse : public NSObject {
 public:
  UNNotificationResponse(UNNotificationPtr notification, std::string actionIdentifier)
      : notification_(std::move(notification)), actionIdentifier_(std::move(actionIdentifier)) {}

  const UNNotificationPtr& notification() const { return notification_; }
  const std::string& actionIdentifier() const { return actionIdentifier_; }

 private:
  UNNotificationPtr notification_;
  std::string actionIdentifier_;
};

using UNNotificationResponsePtr = std::shared_ptr<UNNotificationResponse>;

}  // namespace platform
