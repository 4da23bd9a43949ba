/*
 * Holds a delivered notification as a fixed value: its identifier, the content it shows and
 * carries, and its delivery date, all set at construction and read through const accessors.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/Foundation/Date.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/Value.h"

namespace platform {

// What a notification shows and carries.
struct UNNotificationContent {
  std::string title;
  std::string body;
  std::string categoryIdentifier;
  Dictionary userInfo;
};

// A notification that the system delivered.
class UNNotification : public NSObject {
 public:
  // When no date is given, the notification is stamped with the moment of construction.
  UNNotification(std::string identifier, UNNotificationContent content, Date date = Date::now())
      : identifier_(std::move(identifier)), content_(std::move(content)), date_(date) {}

  const std::string& identifier() const { return identifier_; }
  const UNNotificationContent& content() const { return content_; }
  Date date() const { return date_; }

 private:
  std::string identifier_;
  UNNotificationContent content_;
  Date date_;
};

using UNNotificationPtr = std::shared_ptr<UNNotification>;

}  // namespace platform
