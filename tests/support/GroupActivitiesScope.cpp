/*
 * Resets the shared simulation and serves pending main-loop work on both entry and exit, so each
 * test starts and ends quiet.
 */
#include "tests/support/GroupActivitiesScope.h"

#include "tests/support/MainLoop.h"

namespace test_support {

GroupActivitiesScope::GroupActivitiesScope() {
  simulation().reset();
  pumpPending();
}

GroupActivitiesScope::~GroupActivitiesScope() {
  simulation().reset();
  pumpPending();
}

}  // namespace test_support
