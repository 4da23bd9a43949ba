#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/GroupActivities/AnyGroupSession.h"
#include "platform/GroupActivities/GroupSession.h"
#include "platform/AVFoundation/AVPlayerPlaybackCoordinatorDelegate.h"

namespace platform {

// Keeps one player's playback in step with a group session. Each player owns one.
class AVPlayerPlaybackCoordinator {
 public:
  // Held weakly.
  void setDelegate(const std::shared_ptr<AVPlayerPlaybackCoordinatorDelegate>& delegate);
  std::shared_ptr<AVPlayerPlaybackCoordinatorDelegate> delegate() const;

  // Coordinates with session from now on, in place of any earlier session.
  void coordinateWithSession(std::shared_ptr<AnyGroupSession> session);
  template <GroupActivity A>
  void coordinateWithSession(const std::shared_ptr<GroupSession<A>>& session) {
    coordinateWithSession(session ? session->erased() : nullptr);
  }
  // The session coordinated with, or null before the first coordination.
  std::shared_ptr<AnyGroupSession> coordinatedSession() const;

  // The group identifier of item: the delegate's answer, or none without a delegate.
  std::optional<std::string> identifierForPlayerItem(const std::shared_ptr<AVPlayerItem>& item);

 private:
  mutable std::mutex mutex_;  // guards both fields, set and read from any thread; never held while calling out
  std::weak_ptr<AVPlayerPlaybackCoordinatorDelegate> delegate_;
  std::shared_ptr<AnyGroupSession> session_;
};

}  // namespace platform
