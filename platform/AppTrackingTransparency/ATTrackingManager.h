#pragma once

#include <cstdint>
#include <functional>

namespace platform {

enum class ATTrackingManagerAuthorizationStatus : uint64_t {
  notDetermined = 0,
  restricted = 1,
  denied = 2,
  authorized = 3,
};

// Whether the user lets the app track them across apps (from system version 14 on). The user is
// simulated with the controls below. Any thread.
class ATTrackingManager {
 public:
  using Completion = std::function<void(ATTrackingManagerAuthorizationStatus status)>;

  static ATTrackingManagerAuthorizationStatus trackingAuthorizationStatus();
  // Asks the user while nothing is decided, and keeps the answer; completion runs on a global queue
  // with the status then.
  static void requestTrackingAuthorizationWithCompletionHandler(Completion completion);

  // Simulation: the status now, and what the user answers when asked.
  static void setSimulatedStatus(ATTrackingManagerAuthorizationStatus status);
  static void setSimulatedAnswer(ATTrackingManagerAuthorizationStatus answer);
  // Simulation: how often the status was read since the last reset.
  static int statusReadCount();
  // Simulation: not determined, an answer of authorized, nothing counted.
  static void resetSimulation();
};

}  // namespace platform
