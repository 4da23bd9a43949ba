/*
 * Holds all of the audio session's settings in one State under a mutex. Each setter first asks
 * admitChangeLocked, under the same lock, whether a simulated failure refuses the change, and
 * writes nothing when it does. Getters return copies of single fields. The simulation calls set
 * the failure, replace the route's outputs, or restore a fresh State.
 */
#include "platform/AVFoundation/AVAudioSession.h"

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/NotificationCenter.h"

namespace platform {
std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance() {
  // The shared pointer is allocated and never freed, so the instance outlives static destruction
  // and every call returns the same session.
  static auto* instance = new std::shared_ptr<AVAudioSession>(std::make_shared<AVAudioSession>());
  return *instance;
}

bool AVAudioSession::setCategory(const AVAudioSessionCategory& category, const AVAudioSessionMode& mode,
                                 AVAudioSessionRouteSharingPolicy policy, AVAudioSessionCategoryOptions options,
                                 ErrorPtr* error) {
  std::lock_guard lock(mutex_);
  auto admitted = admitChangeLocked();
  if (!admitted) {
    // error may be null; the refusal is then reported only by the false result.
    if (error) *error = admitted.error();
    return false;
  }
  state_.category = category;
  state_.mode = mode;
  state_.policy = policy;
  state_.options = options;
  return true;
}

bool AVAudioSession::setActive(bool active, ErrorPtr* error) {
  std::lock_guard lock(mutex_);
  auto admitted = admitChangeLocked();
  if (!admitted) {
    if (error) *error = admitted.error();
    return false;
  }
  state_.active = active;
  return true;
}

AVAudioSessionCategory AVAudioSession::category() const {
  std::lock_guard lock(mutex_);
  return state_.category;
}

AVAudioSessionMode AVAudioSession::mode() const {
  std::lock_guard lock(mutex_);
  return state_.mode;
}

AVAudioSessionRouteSharingPolicy AVAudioSession::routeSharingPolicy() const {
  std::lock_guard lock(mutex_);
  return state_.policy;
}

AVAudioSessionCategoryOptions AVAudioSession::categoryOptions() const {
  std::lock_guard lock(mutex_);
  return state_.options;
}

bool AVAudioSession::isActive() const {
  std::lock_guard lock(mutex_);
  return state_.active;
}

AVAudioSessionRouteDescription AVAudioSession::currentRoute() const {
  std::lock_guard lock(mutex_);
  return state_.route;
}

void AVAudioSession::simulateFailure(ErrorPtr error) {
  std::lock_guard lock(mutex_);
  state_.simulatedFailure = std::move(error);
}

void AVAudioSession::simulateRouteChange(std::vector<AVAudioSessionPortDescription> outputs) {
  {
    std::lock_guard lock(mutex_);
    state_.route.outputs = std::move(outputs);
  }
  // The notification is posted after the lock is released, on the main queue; self keeps the
  // session alive until the post runs.
  auto self = shared_from_this();
  DispatchQueue::main()->async([self] {
    NotificationCenter::defaultCenter()->post(AVAudioSessionRouteChangeNotification, self);
  });
}

void AVAudioSession::resetSimulation() {
  std::lock_guard lock(mutex_);
  // Also clears any simulated failure, since it lives in State; no route change notification is
  // posted.
  state_ = State{};
}

Result<void> AVAudioSession::admitChangeLocked() const {
  // A set failure becomes a failed Result; a null one admits the change.
  if (state_.simulatedFailure) return state_.simulatedFailure;
  return {};
}

}  // namespace platform
