#pragma once

#include <concepts>
#include <optional>
#include <string>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/GroupActivities/GroupActivityActivationResult.h"
#include "platform/GroupActivities/GroupActivityMetadata.h"
#include "platform/GroupActivities/GroupActivitiesSimulation.h"

namespace platform {

// An activity that people in a call do together: it names its type, describes itself, and travels
// between their devices in encoded form.
template <class A>
concept GroupActivity = requires(const A& activity, const Value& payload) {
  { A::activityIdentifier() } -> std::convertible_to<std::string>;
  { activity.metadata() } -> std::same_as<GroupActivityMetadata>;
  { activity.encode() } -> std::same_as<Value>;
  { A::decode(payload) } -> std::same_as<std::optional<A>>;
};

// Asks the system whether activity should start in the call; the system reads its metadata to show it.
template <GroupActivity A>
GroupActivityActivationResult prepareForActivation(const A& activity) {
  return GroupActivitiesSimulation::shared().prepareForActivation(activity.metadata());
}

// Starts activity for the call; the system then offers the new session through the session sequence.
template <GroupActivity A>
Result<bool> activate(const A& activity) {
  return GroupActivitiesSimulation::shared().activate(A::activityIdentifier(), activity.encode());
}

}  // namespace platform
