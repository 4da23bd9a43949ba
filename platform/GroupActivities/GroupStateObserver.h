#pragma once

#include <functional>
#include <memory>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/CurrentValueSubject.h"

namespace platform {

// Tells whether this device can take part in a group session, that is whether a FaceTime call is
// active. Changes are published on the main queue.
class GroupStateObserver {
 public:
  static std::shared_ptr<GroupStateObserver> make();

  bool isEligibleForGroupSession() const { return isEligibleForGroupSession_.value(); }
  // The current value at once, then each change.
  [[nodiscard]] AnyCancellable sinkIsEligibleForGroupSession(std::function<void(const bool&)> receiver);

 private:
  friend class GroupActivitiesSimulation;
  explicit GroupStateObserver(bool eligible) : isEligibleForGroupSession_(eligible) {}
  void publish(bool eligible) { isEligibleForGroupSession_.send(eligible); }

  CurrentValueSubject<bool> isEligibleForGroupSession_;
};

}  // namespace platform
