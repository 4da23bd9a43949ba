/*
 * Makes observers through the simulation, so each one is registered for call changes. A sink gets
 * the current eligibility at once, then each change.
 */
#include "platform/GroupActivities/GroupStateObserver.h"

#include "platform/GroupActivities/GroupActivitiesSimulation.h"

namespace platform {

std::shared_ptr<GroupStateObserver> GroupStateObserver::make() {
  return GroupActivitiesSimulation::shared().makeObserver();
}

AnyCancellable GroupStateObserver::sinkIsEligibleForGroupSession(std::function<void(const bool&)> receiver) {
  return isEligibleForGroupSession_.sink(std::move(receiver));
}

}  // namespace platform
