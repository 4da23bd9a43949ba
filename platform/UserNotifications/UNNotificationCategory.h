/*
 * Describes a kind of notification: its identifier, the buttons shown with it, its intent
 * identifiers and its options, all fixed at construction. Equality and hashing look only at the
 * identifier. Two categories with the same identifier but different actions therefore count as the
 * same object in any NSObject comparison or hash.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/NSObject.h"
#include "platform/UserNotifications/UNNotificationAction.h"

namespace platform {

// A kind of notification and the actions shown with it; equal when the identifiers are.
class UNNotificationCategory : public NSObject {
 public:
  UNNotificationCategory(std::string identifier, std::vector<UNNotificationActionPtr> actions,
                         std::vector<std::string> intentIdentifiers, UNNotificationCategoryOptions options)
      : identifier_(std::move(identifier)),
        actions_(std::move(actions)),
        intentIdentifiers_(std::move(intentIdentifiers)),
        options_(options) {}
  static std::shared_ptr<UNNotificationCategory> make(std::string identifier,
                                                      std::vector<UNNotificationActionPtr> actions,
                                                      std::vector<std::string> intentIdentifiers,
                                                      UNNotificationCategoryOptions options) {
    return std::make_shared<UNNotificationCategory>(std::move(identifier), std::move(actions),
                                                    std::move(intentIdentifiers), options);
  }

  const std::string& identifier() const { return identifier_; }
  // Copying the returned vector copies only the pointers, so copies share the same action objects.
  const std::vector<UNNotificationActionPtr>& actions() const { return actions_; }
  const std::vector<std::string>& intentIdentifiers() const { return intentIdentifiers_; }
  UNNotificationCategoryOptions options() const { return options_; }

  // dynamic_cast turns away any object that is not a category, so comparing with another NSObject
  // type gives false.
  bool isEqual(const NSObject& other) const override {
    auto* category = dynamic_cast<const UNNotificationCategory*>(&other);
    return category && category->identifier_ == identifier_;
  }
  // Hashes the identifier alone, matching isEqual, so equal categories always hash the same.
  size_t hash() const override { return std::hash<std::string>()(identifier_); }

 private:
  std::string identifier_;
  std::vector<UNNotificationActionPtr> actions_;
  std::vector<std::string> intentIdentifiers_;
  UNNotificationCategoryOptions options_;
};

using UNNotificationCategoryPtr = std::shared_ptr<UNNotificationCategory>;

}  // namespace platform
