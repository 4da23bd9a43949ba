/*
 * Owns the single current CastSession: it creates one when a start is asked for and drops it when
 * that session reports failure, suspension or end. The session reports back through the
 * CastSessionObserver overrides. Each override forwards to listeners through tell, which skips
 * listeners that no longer exist. release clears currentSession_ and pings the state observer.
 */
#include "platform/Cast/SessionManager.h"

namespace platform {

void SessionManager::addListener(const std::weak_ptr<SessionManagerListener>& listener) {
  listeners_.push_back(listener);
}

void SessionManager::setDefaultSessionOptions(const Dictionary& options, CastDeviceCategory) {
  const Value* id = options.find(kCastSessionOptionReceiverApplicationID);
  // A missing, non-string or empty id keeps the previous application id; the category is not used.
  if (id && id->isString() && !id->asString().empty()) applicationID_ = id->asString();
}

bool SessionManager::startSessionWithDevice(const CastDevicePtr& device) {
  // Only one session may exist at a time, whether it is still starting or already connected.
  if (!device || currentSession_) return false;
  // The session reports back through a weak reference, so this manager must be owned by a
  // shared_ptr.
  currentSession_ = std::make_shared<CastSession>(device, applicationID_, weak_from_this());
  // The local copy keeps the session alive through this call, even if a listener ends it and
  // currentSession_ is cleared.
  auto session = currentSession_;
  // Listeners hear willStartSession, and the observer sees the new session, before start runs.
  tell([&](SessionManagerListener& listener) { listener.willStartSession(*this, session); });
  if (stateObserver_) stateObserver_();
  session->start();
  return true;
}

bool SessionManager::hasConnectedSession() const {
  return currentSession_ && currentSession_->state() == CastSession::State::connected;
}

bool SessionManager::endSession() {
  if (!currentSession_) return false;
  auto session = currentSession_;
  // willEndSession is told only for a connected session; a session still starting ends without it.
  if (session->state() == CastSession::State::connected) {
    tell([&](SessionManagerListener& listener) { listener.willEndSession(*this, session); });
  }
  // currentSession_ is not cleared here; that happens when the session reports back through
  // sessionEnded.
  session->end();
  return true;
}

void SessionManager::sessionStarted(const CastSessionPtr& session) {
  tell([&](SessionManagerListener& listener) { listener.didStartSession(*this, session); });
  if (stateObserver_) stateObserver_();
}

void SessionManager::sessionFailedToStart(const CastSessionPtr& session, const ErrorPtr& error) {
  // The session is released before listeners are told, so they already see no current session.
  release(session);
  tell([&](SessionManagerListener& listener) { listener.didFailToStartSession(*this, session, error); });
}

void SessionManager::sessionSuspended(const CastSessionPtr& session, CastConnectionSuspendReason reason) {
  release(session);
  tell([&](SessionManagerListener& listener) { listener.didSuspendSession(*this, session, reason); });
}

void SessionManager::sessionEnded(const CastSessionPtr& session, const ErrorPtr& error) {
  release(session);
  tell([&](SessionManagerListener& listener) { listener.didEndSession(*this, session, error); });
}

void SessionManager::sessionDeviceVolumeChanged(const CastSessionPtr& session, float volume, bool muted) {
  tell([&](SessionManagerListener& listener) { listener.didReceiveDeviceVolume(*this, session, volume, muted); });
}

void SessionManager::release(const CastSessionPtr& session) {
  // A report from a session that is no longer current leaves the state alone, though listeners are
  // still told.
  if (currentSession_ != session) return;
  currentSession_ = nullptr;
  if (stateObserver_) stateObserver_();
}

void SessionManager::tell(const std::function<void(SessionManagerListener&)>& notice) {
  // Iterates over a copy, so a listener may add listeners during a notice.
  auto listeners = listeners_;
  for (const auto& each : listeners) {
    if (auto listener = each.lock()) notice(*listener);
  }
}

}  // namespace platform
