#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/CurrentValueSubject.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Dispatch/SerialDelivery.h"
#include "platform/GroupActivities/GroupSession.h"
#include "platform/GroupActivities/GroupStateObserver.h"
#include "TarselAVFoundation/SharePlayActivity.h"
#include "TarselAVFoundation/SharePlayError.h"
#include "TarselAVFoundation/SharePlayVideo.h"

namespace tarsel {

// The process's group-watching coordinator: starts activities, joins the sessions the system offers,
// tells its callbacks what the group watches and whether a session and a FaceTime call are active,
// and publishes the joined session for the players to follow. Safe from any thread; callbacks run on
// the threads where the system publishes, never under a lock of the coordinator.
class SharePlayCoordinator : public std::enable_shared_from_this<SharePlayCoordinator> {
 public:
  using GroupSessionPtr = std::shared_ptr<platform::GroupSession<SharePlayActivity>>;
  // The watched video's absolute URL string, then its editLanguage (absent when it has none).
  using JoinSessionCallback = std::function<void(const std::vector<std::optional<std::string>>&)>;
  using FlagCallback = std::function<void(bool)>;

  // Created on first use, never released.
  static std::shared_ptr<SharePlayCoordinator> shared();
  // A coordinator of its own, as shared() makes it; its activation tasks run on taskQueue.
  static std::shared_ptr<SharePlayCoordinator> make(
      std::shared_ptr<platform::DispatchQueue> taskQueue = platform::DispatchQueue::global());

  JoinSessionCallback joinSessionCallback() const;
  void setJoinSessionCallback(JoinSessionCallback callback);
  FlagCallback hasActiveFaceTimeCallChangedCallback() const;
  void setHasActiveFaceTimeCallChangedCallback(FlagCallback callback);
  FlagCallback hasActiveSessionChangedCallback() const;
  void setHasActiveSessionChangedCallback(FlagCallback callback);
  // "unknown" until set.
  std::string sessionIdentifier() const;
  void setSessionIdentifier(std::string identifier);

  bool hasActiveFaceTimeCall() const;
  // Stores value, then calls hasActiveFaceTimeCallChangedCallback with it, changed or not.
  void setHasActiveFaceTimeCall(bool value);

  // The joined group session, or null.
  GroupSessionPtr groupSession() const;
  // The current group session at once, then each new one (null included), on the publishing thread.
  [[nodiscard]] platform::AnyCancellable sinkGroupSession(std::function<void(const GroupSessionPtr&)> receiver);

  // How an activation task ended: nothing, or failedToActivateActivity when the system refused to activate.
  using ActivationCompletion = std::function<void(std::optional<SharePlayError>)>;

  // Starts a group activity for the video, or, while a session is joined, makes the session watch it.
  // Fails at once with invalidVideoUri when videoUri is not a URL; otherwise returns without waiting,
  // and completion (optional) hears the task's outcome on the task's queue.
  std::optional<SharePlayError> startSharePlay(const std::string& videoUri, std::optional<std::string> editLanguage,
                                               std::optional<std::string> imageUri,
                                               std::optional<std::string> videoSubtitle,
                                               std::optional<std::string> videoTitle,
                                               ActivationCompletion completion = {});
  // Reports no active session, then leaves the joined session, or ends it when this device is alone in it.
  std::optional<SharePlayError> leaveSession();
  // Starts receiving the sessions the system offers; later calls do nothing.
  std::optional<SharePlayError> startSessionListener();

 private:
  explicit SharePlayCoordinator(std::shared_ptr<platform::DispatchQueue> taskQueue)
      : taskQueue_(std::move(taskQueue)) {}
  void observeEligibility();
  std::optional<SharePlayError> activate(const SharePlayVideo& video);
  void receiveSession(const GroupSessionPtr& session);
  void receiveActivity(const SharePlayActivity& activity);
  void sessionInvalidated(const GroupSessionPtr& session);
  // Keeps subscription while session is still the joined one; otherwise cancels it.
  void keepSubscription(const GroupSessionPtr& session, platform::AnyCancellable subscription);
  // Tells the publisher's subscribers about the changes of currentGroupSession_, in order.
  void publishGroupSessions();

  const std::shared_ptr<platform::DispatchQueue> taskQueue_;
  platform::CurrentValueSubject<GroupSessionPtr> _groupSession;  // guarded by its own lock
  mutable std::mutex mutex_;  // guards every field below; never held while calling out or cancelling
  GroupSessionPtr currentGroupSession_;  // decides; _groupSession follows through publications_
  platform::SerialDelivery<GroupSessionPtr> publications_;  // pushed under mutex_, so they keep its order
  JoinSessionCallback joinSessionCallback_ = [](const std::vector<std::optional<std::string>>&) {};
  FlagCallback hasActiveFaceTimeCallChangedCallback_ = [](bool) {};
  FlagCallback hasActiveSessionChangedCallback_ = [](bool) {};
  std::string sessionIdentifier_ = "unknown";
  std::optional<SharePlayActivity> _activity;
  std::shared_ptr<platform::GroupStateObserver> _groupStateObserver;
  bool _hasActiveFaceTimeCall = false;
  bool _hasActiveSession = false;
  bool _listener = false;
  std::vector<platform::AnyCancellable> _subscriptions;  // the current session's state and activity
  platform::AnyCancellable eligibilitySubscription_;     // kept apart, so it outlives every session
};

}  // namespace tarsel
