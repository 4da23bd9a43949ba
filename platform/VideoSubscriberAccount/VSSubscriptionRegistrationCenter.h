#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/Foundation/NSObject.h"
#include "platform/VideoSubscriberAccount/VSSubscription.h"

namespace platform {

// Where the app registers its current subscription for the system's TV app. Any thread.
class VSSubscriptionRegistrationCenter : public NSObject {
 public:
  static std::shared_ptr<VSSubscriptionRegistrationCenter> defaultSubscriptionRegistrationCenter();

  // Replaces the registered subscription; none clears it.
  void setCurrentSubscription(std::optional<VSSubscription> subscription);
  // Simulation: what the TV app sees now.
  std::optional<VSSubscription> currentSubscription() const;

 private:
  mutable std::mutex mutex_;  // guards current_; never held while calling out
  std::optional<VSSubscription> current_;
};

}  // namespace platform
