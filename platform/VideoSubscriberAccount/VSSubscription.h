#pragma once

#include <string>
#include <vector>

#include "platform/Foundation/Date.h"

namespace platform {

enum class VSSubscriptionAccessLevel : int64_t { unknown = 0, freeWithAccount = 1, paid = 2 };

// A subscription the app tells the system's TV app about.
struct VSSubscription {
  VSSubscriptionAccessLevel accessLevel = VSSubscriptionAccessLevel::unknown;
  Date expirationDate = Date::distantFuture();
  std::vector<std::string> tierIdentifiers;

  bool operator==(const VSSubscription&) const = default;
};

}  // namespace platform
