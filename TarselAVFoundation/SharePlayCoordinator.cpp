/*
 * Coordinates the current shared-watching group session: it starts activities for a video, takes
 * in sessions the system offers, and tells the host through callbacks about videos to join, the
 * active session and call eligibility. Sessions reach receiveSession from the sequence
 * startSessionListener starts; each session's state and activity subscriptions then drive
 * sessionInvalidated and receiveActivity. mutex_ guards the callbacks, the current session, the
 * last known activity and the subscriptions, and every callback and publication runs after the
 * lock is released. Session changes are queued in publications_ under the lock and sent to
 * _groupSession subscribers in that order by publishGroupSessions.
 */
#include "TarselAVFoundation/SharePlayCoordinator.h"

#include <utility>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/URL.h"
#include "platform/GroupActivities/GroupActivity.h"

namespace tarsel {

using platform::AnyCancellable;

// The pointer is allocated once and never deleted, so the shared coordinator survives static
// destruction at exit.
std::shared_ptr<SharePlayCoordinator> SharePlayCoordinator::shared() {
  static auto* coordinator = new std::shared_ptr<SharePlayCoordinator>(make());
  return *coordinator;
}

// observeEligibility runs only after the shared_ptr owns the object, since weak_from_this is empty
// inside the constructor and the eligibility handler would then never reach the coordinator.
std::shared_ptr<SharePlayCoordinator> SharePlayCoordinator::make(std::shared_ptr<platform::DispatchQueue> taskQueue) {
  std::shared_ptr<SharePlayCoordinator> coordinator(new SharePlayCoordinator(std::move(taskQueue)));
  coordinator->observeEligibility();
  return coordinator;
}

SharePlayCoordinator::JoinSessionCallback SharePlayCoordinator::joinSessionCallback() const {
  std::lock_guard lock(mutex_);
  return joinSessionCallback_;
}

void SharePlayCoordinator::setJoinSessionCallback(JoinSessionCallback callback) {
  std::lock_guard lock(mutex_);
  joinSessionCallback_ = std::move(callback);
}

SharePlayCoordinator::FlagCallback SharePlayCoordinator::hasActiveFaceTimeCallChangedCallback() const {
  std::lock_guard lock(mutex_);
  return hasActiveFaceTimeCallChangedCallback_;
}

void SharePlayCoordinator::setHasActiveFaceTimeCallChangedCallback(FlagCallback callback) {
  std::lock_guard lock(mutex_);
  hasActiveFaceTimeCallChangedCallback_ = std::move(callback);
}

SharePlayCoordinator::FlagCallback SharePlayCoordinator::hasActiveSessionChangedCallback() const {
  std::lock_guard lock(mutex_);
  return hasActiveSessionChangedCallback_;
}

void SharePlayCoordinator::setHasActiveSessionChangedCallback(FlagCallback callback) {
  std::lock_guard lock(mutex_);
  hasActiveSessionChangedCallback_ = std::move(callback);
}

std::string SharePlayCoordinator::sessionIdentifier() const {
  std::lock_guard lock(mutex_);
  return sessionIdentifier_;
}

void SharePlayCoordinator::setSessionIdentifier(std::string identifier) {
  std::lock_guard lock(mutex_);
  sessionIdentifier_ = std::move(identifier);
}

bool SharePlayCoordinator::hasActiveFaceTimeCall() const {
  std::lock_guard lock(mutex_);
  return _hasActiveFaceTimeCall;
}

void SharePlayCoordinator::setHasActiveFaceTimeCall(bool value) {
  FlagCallback callback;
  {
    std::lock_guard lock(mutex_);
    _hasActiveFaceTimeCall = value;
    callback = hasActiveFaceTimeCallChangedCallback_;
  }
  // The callback is copied under the lock and called after releasing it, so it may call back into
  // the coordinator without blocking; the other flag callbacks follow the same pattern.
  callback(value);
}

SharePlayCoordinator::GroupSessionPtr SharePlayCoordinator::groupSession() const {
  std::lock_guard lock(mutex_);
  return currentGroupSession_;
}

AnyCancellable SharePlayCoordinator::sinkGroupSession(std::function<void(const GroupSessionPtr&)> receiver) {
  return _groupSession.sink(std::move(receiver));
}

std::optional<SharePlayError> SharePlayCoordinator::startSharePlay(const std::string& videoUri,
                                                                   std::optional<std::string> editLanguage,
                                                                   std::optional<std::string> imageUri,
                                                                   std::optional<std::string> videoSubtitle,
                                                                   std::optional<std::string> videoTitle,
                                                                   ActivationCompletion completion) {
  auto url = platform::URL::fromString(videoUri);
  // Only an unparsable URI fails synchronously; activation errors reach completion on the task
  // queue.
  if (!url) return SharePlayError::invalidVideoUri;
  taskQueue_->async([self = shared_from_this(), url = *url, editLanguage = std::move(editLanguage),
                     imageUri = std::move(imageUri), subtitle = std::move(videoSubtitle),
                     title = std::move(videoTitle), completion = std::move(completion)] {
    // The session identifier is read when the task runs, not when startSharePlay is called.
    auto outcome =
        self->activate(SharePlayVideo{imageUri, editLanguage, self->sessionIdentifier(), subtitle, title, url});
    if (completion) completion(outcome);
  });
  return std::nullopt;
}

std::optional<SharePlayError> SharePlayCoordinator::activate(const SharePlayVideo& video) {
  // With a session already current, the activity is replaced only when its video differs, so
  // repeating the same request sends nothing to other participants.
  if (auto session = groupSession()) {
    auto current = session->activity();
    if (!current || current->video != video) session->setActivity(SharePlayActivity{video});
    return std::nullopt;
  }
  SharePlayActivity activity{video};
  // Any result other than activationPreferred ends with no error and activates nothing.
  if (platform::prepareForActivation(activity) != platform::GroupActivityActivationResult::activationPreferred) {
    return std::nullopt;
  }
  // Recorded before activating: the system may offer the new session before activation returns,
  // and this device must then recognise its own video.
  std::optional<SharePlayActivity> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(_activity, activity);
  }
  auto outcome = platform::activate(activity);
  if (!outcome) {
    {
      std::lock_guard lock(mutex_);
      // The earlier activity is restored only if the recorded video is still there; an activity
      // that receiveActivity stored meanwhile is kept.
      if (_activity && _activity->video == video) _activity = std::move(previous);
    }
    platform::NSLog("SharePlay activity could not be activated: " + outcome.error()->description());
    return SharePlayError::failedToActivateActivity;
  }
  return std::nullopt;
}

std::optional<SharePlayError> SharePlayCoordinator::leaveSession() {
  FlagCallback callback;
  {
    std::lock_guard lock(mutex_);
    // The host hears false before the session is inspected, even when there is no session.
    _hasActiveSession = false;
    callback = hasActiveSessionChangedCallback_;
  }
  callback(false);
  auto session = groupSession();
  if (!session) return std::nullopt;
  // An already invalidated session cannot be left, so it is dropped locally: cleared, published as
  // null, and its subscriptions taken.
  if (session->state().isInvalidated()) {
    std::vector<AnyCancellable> cancelled;
    {
      std::lock_guard lock(mutex_);
      if (currentGroupSession_ == session) {
        currentGroupSession_ = nullptr;
        publications_.push(nullptr);
        cancelled = std::exchange(_subscriptions, {});
      }
    }
    publishGroupSessions();
    return std::nullopt;
  }
  // The last active participant ends the session; with others present this device only leaves.
  if (session->activeParticipants().size() == 1) {
    session->end();
  } else {
    session->leave();
  }
  return std::nullopt;
}

std::optional<SharePlayError> SharePlayCoordinator::startSessionListener() {
  {
    std::lock_guard lock(mutex_);
    // _listener makes repeated calls start the session sequence only once.
    if (_listener) return std::nullopt;
    _listener = true;
  }
  platform::GroupSession<SharePlayActivity>::forEachSession(
      [self = shared_from_this()](const GroupSessionPtr& session) { self->receiveSession(session); });
  return std::nullopt;
}

void SharePlayCoordinator::observeEligibility() {
  auto observer = platform::GroupStateObserver::make();
  {
    std::lock_guard lock(mutex_);
    _groupStateObserver = observer;
  }
  // The handler holds the coordinator weakly, since the coordinator keeps the subscription and a
  // strong capture would keep both alive for good.
  auto subscription = observer->sinkIsEligibleForGroupSession([weakSelf = weak_from_this()](const bool& eligible) {
    if (auto self = weakSelf.lock()) self->setHasActiveFaceTimeCall(eligible);
  });
  std::lock_guard lock(mutex_);
  eligibilitySubscription_ = std::move(subscription);
}

void SharePlayCoordinator::receiveSession(const GroupSessionPtr& session) {
  std::vector<AnyCancellable> cancelled;
  {
    std::lock_guard lock(mutex_);
    currentGroupSession_ = session;
    publications_.push(session);
    // The previous session's subscriptions are taken under the lock and dropped only after the new
    // session is published.
    cancelled = std::exchange(_subscriptions, {});
  }
  publishGroupSessions();
  cancelled.clear();

  std::weak_ptr<SharePlayCoordinator> weakSelf = weak_from_this();
  std::weak_ptr<platform::GroupSession<SharePlayActivity>> weakSession = session;
  // Each handler holds the coordinator and session weakly and is stored through keepSubscription,
  // which drops it if another session has replaced this one meanwhile.
  keepSubscription(session, session->sinkState([weakSelf, weakSession](const platform::GroupSessionState& state) {
    if (!state.isInvalidated()) return;
    auto self = weakSelf.lock();
    auto invalidated = weakSession.lock();
    if (self && invalidated) self->sessionInvalidated(invalidated);
  }));
  session->join();
  keepSubscription(session, session->sinkActivity([weakSelf, weakSession](const SharePlayActivity& activity) {
    auto self = weakSelf.lock();
    // Activities from a session that is no longer current are ignored.
    if (self && self->groupSession() == weakSession.lock()) self->receiveActivity(activity);
  }));
}

void SharePlayCoordinator::receiveActivity(const SharePlayActivity& activity) {
  bool isNewVideo;
  JoinSessionCallback joinCallback;
  FlagCallback activeCallback;
  {
    std::lock_guard lock(mutex_);
    // Comparing with the recorded activity keeps the device that activated a video from being
    // asked to join its own video again; the active flag is reported true on every activity.
    isNewVideo = !_activity || _activity->video != activity.video;
    if (isNewVideo) _activity = activity;
    _hasActiveSession = true;
    joinCallback = joinSessionCallback_;
    activeCallback = hasActiveSessionChangedCallback_;
  }
  if (isNewVideo) joinCallback({activity.video.url.absoluteString(), activity.video.editLanguage});
  activeCallback(true);
}

void SharePlayCoordinator::sessionInvalidated(const GroupSessionPtr& session) {
  std::vector<AnyCancellable> cancelled;
  FlagCallback callback;
  {
    std::lock_guard lock(mutex_);
    // A session replaced meanwhile by a newer one no longer speaks for the coordinator.
    if (currentGroupSession_ != session) return;
    // Clearing the activity lets the next session's first activity count as a new video.
    _activity.reset();
    currentGroupSession_ = nullptr;
    publications_.push(nullptr);
    cancelled = std::exchange(_subscriptions, {});
    _hasActiveSession = false;
    callback = hasActiveSessionChangedCallback_;
  }
  publishGroupSessions();
  cancelled.clear();
  callback(false);
}

void SharePlayCoordinator::keepSubscription(const GroupSessionPtr& session, AnyCancellable subscription) {
  std::unique_lock lock(mutex_);
  // The session may have been replaced between receiveSession's steps; its subscription is then
  // cancelled after unlocking instead of kept.
  if (currentGroupSession_ != session) {
    lock.unlock();
    subscription.cancel();
    return;
  }
  _subscriptions.push_back(std::move(subscription));
}

void SharePlayCoordinator::publishGroupSessions() {
  // Pending sessions are sent in the order they were queued, outside mutex_, so subscribers may
  // call groupSession.
  publications_.deliverPending([this](const GroupSessionPtr& session) { _groupSession.send(session); });
}

}  // namespace tarsel
