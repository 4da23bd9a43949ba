#pragma once

#include "platform/UserNotifications/UNNotificationOptions.h"

namespace platform {

// The user's notification settings for the app.
struct UNNotificationSettings {
  UNAuthorizationStatus authorizationStatus = UNAuthorizationStatus::notDetermined;
};

}  // namespace platform
