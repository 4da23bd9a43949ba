/*
 * Keeps the process-wide cast context behind a mutex and works out its cast state from the session
 * and discovery managers. Set-up builds the context under the lock. Then, outside the lock, it
 * hooks one weak observer into both managers, so each device-list or session change recomputes the
 * state. Only an actual change posts kCastStateDidChangeNotification.
 */
#include "platform/Cast/CastContext.h"

#include <mutex>

#include "platform/Foundation/Log.h"
#include "platform/Foundation/NotificationCenter.h"

namespace platform {
namespace {

struct Shared {
  std::mutex mutex;  // guards context, read from any thread
  std::shared_ptr<CastContext> context;
};

Shared& shared() {
  // Never deleted, so the holder outlives static destructors.
  static auto* instance = new Shared;
  return *instance;
}

}  // namespace

void CastContext::setSharedInstanceWithOptions(const CastOptions& options) {
  if (options.discoveryCriteria.applicationIDs().empty() || options.discoveryCriteria.primaryApplicationID().empty()) {
    NSLog("Cast: no receiver application id; no context was made");
    return;
  }
  std::shared_ptr<CastContext> made;
  {
    std::lock_guard lock(shared().mutex);
    if (shared().context) return;
    made = std::make_shared<CastContext>(options);
    shared().context = made;
  }
  // The observer captures the context weakly. The managers belong to the context and keep the
  // observer, so a strong capture would form a cycle that keeps the context alive after
  // resetSharedInstance.
  std::weak_ptr<CastContext> weak = std::static_pointer_cast<CastContext>(made->shared_from_this());
  auto update = [weak] {
    if (auto self = weak.lock()) self->updateCastState();
  };
  made->discoveryManager_->setListObserver(update);
  made->sessionManager_->setStateObserver(update);
}

std::shared_ptr<CastContext> CastContext::sharedInstance() {
  std::lock_guard lock(shared().mutex);
  return shared().context;
}

void CastContext::resetSharedInstance() {
  std::lock_guard lock(shared().mutex);
  shared().context = nullptr;
}

CastContext::CastContext(const CastOptions& options)
    : discoveryManager_(std::make_shared<DiscoveryManager>()),
      sessionManager_(std::make_shared<SessionManager>(options.discoveryCriteria.primaryApplicationID())) {}

void CastContext::updateCastState() {
  CastState state = CastState::noDevicesAvailable;
  auto session = sessionManager_->currentCastSession();
  if (session && session->state() == CastSession::State::connected) {
    state = CastState::connected;
  } else if (session) {
    state = CastState::connecting;
  } else if (discoveryManager_->deviceCount() > 0) {
    state = CastState::notConnected;
  }
  // Only a real change is posted. For example, a second device appearing while the state is
  // already notConnected posts nothing.
  if (state == castState_) return;
  castState_ = state;
  NotificationCenter::defaultCenter()->post(kCastStateDidChangeNotification, shared_from_this());
}

}  // namespace platform
