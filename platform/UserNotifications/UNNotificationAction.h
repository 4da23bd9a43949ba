/*
 * Describes one notification button as an identifier, a title and an option mask, all fixed at
 * construction. make returns the shared pointer that categories keep in their action lists.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/Foundation/NSObject.h"
#include "platform/UserNotifications/UNNotificationOptions.h"

namespace platform {

// A button shown with a notification.
class UNNotificationAction : public NSObject {
 public:
  UNNotificationAction(std::string identifier, std::string title, UNNotificationActionOptions options)
      : identifier_(std::move(identifier)), title_(std::move(title)), options_(options) {}
  // Same as the constructor, but returns a shared_ptr, the form UNNotificationCategory takes for
  // its actions.
  static std::shared_ptr<UNNotificationAction> make(std::string identifier, std::string title,
                                                    UNNotificationActionOptions options) {
    return std::make_shared<UNNotificationAction>(std::move(identifier), std::move(title), options);
  }

  const std::string& identifier() const { return identifier_; }
  const std::string& title() const { return title_; }
  // A mask of the UNNotificationActionOption bits; zero means no options.
  UNNotificationActionOptions options() const { return options_; }

 private:
  std::string identifier_;
  std::string title_;
  UNNotificationActionOptions options_;
};

using UNNotificationActionPtr = std::shared_ptr<UNNotificationAction>;

}  // namespace platform
