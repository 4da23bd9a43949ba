#pragma once

#include "platform/GroupActivities/GroupActivitiesSimulation.h"

namespace test_support {

// Starts from a quiet simulated call (no call, default answers, no session) and, on the way out,
// ends every group session and session sequence and serves the main queue, so nothing a test set
// in motion runs after it.
class GroupActivitiesScope {
 public:
  GroupActivitiesScope();
  ~GroupActivitiesScope();
  GroupActivitiesScope(const GroupActivitiesScope&) = delete;
  GroupActivitiesScope& operator=(const GroupActivitiesScope&) = delete;

  platform::GroupActivitiesSimulation& simulation() { return platform::GroupActivitiesSimulation::shared(); }
};

}  // namespace test_support
