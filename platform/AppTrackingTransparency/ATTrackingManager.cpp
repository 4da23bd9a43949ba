/*
 * Simulates the tracking authorization prompt with one process-wide user record: a status, the
 * answer the user gives when asked, and a count of status reads. A request applies the answer only
 * while the status is not determined; later requests report the settled status. Completions are
 * handed to the global queue rather than called directly.
 */
#include "platform/AppTrackingTransparency/ATTrackingManager.h"

#include <mutex>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {
namespace {

struct TrackingUser {
  std::mutex mutex;  // guards the fields below; never held while calling out
  ATTrackingManagerAuthorizationStatus status = ATTrackingManagerAuthorizationStatus::notDetermined;
  ATTrackingManagerAuthorizationStatus answer = ATTrackingManagerAuthorizationStatus::authorized;
  // Counts only trackingAuthorizationStatus calls; authorization requests are not counted.
  int reads = 0;
};

TrackingUser& user() {
  static auto* instance = new TrackingUser;
  return *instance;
}

}  // namespace

ATTrackingManagerAuthorizationStatus ATTrackingManager::trackingAuthorizationStatus() {
  std::lock_guard lock(user().mutex);
  ++user().reads;
  return user().status;
}

void ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(Completion completion) {
  ATTrackingManagerAuthorizationStatus status;
  {
    std::lock_guard lock(user().mutex);
    // Example: from the default state the first request settles the status to authorized, and
    // after setSimulatedStatus has set a settled status, the answer is ignored.
    if (user().status == ATTrackingManagerAuthorizationStatus::notDetermined) user().status = user().answer;
    // Copied under the lock, so the completion reports this call's status even if the simulation
    // changes before it runs.
    status = user().status;
  }
  DispatchQueue::global()->async([status, completion = std::move(completion)] { completion(status); });
}

// Setting notDetermined again makes the next request apply the answer afresh.
void ATTrackingManager::setSimulatedStatus(ATTrackingManagerAuthorizationStatus status) {
  std::lock_guard lock(user().mutex);
  user().status = status;
}

void ATTrackingManager::setSimulatedAnswer(ATTrackingManagerAuthorizationStatus answer) {
  std::lock_guard lock(user().mutex);
  user().answer = answer;
}

int ATTrackingManager::statusReadCount() {
  std::lock_guard lock(user().mutex);
  return user().reads;
}

void ATTrackingManager::resetSimulation() {
  std::lock_guard lock(user().mutex);
  user().status = ATTrackingManagerAuthorizationStatus::notDetermined;
  user().answer = ATTrackingManagerAuthorizationStatus::authorized;
  user().reads = 0;
}

}  // namespace platform
