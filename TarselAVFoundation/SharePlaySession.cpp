/*
 * Holds one player's binding to a group session behind one mutex. setGroupSession and bindPlayer
 * store their values and bump a generation counter. coordinateWithGroupSession snapshots the
 * session and playback coordinator under the lock, calls out without it, and retries until no
 * change happened during the call. The delegate method answers identifiers from the group
 * session's activity, or else from the coordinator.
 */
#include "TarselAVFoundation/SharePlaySession.h"

namespace tarsel {

SharePlaySession::SharePlaySession(std::shared_ptr<SharePlayCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {}

SharePlayCoordinator::GroupSessionPtr SharePlaySession::groupSession() const {
  std::lock_guard lock(mutex_);
  return groupSession_;
}

void SharePlaySession::setGroupSession(SharePlayCoordinator::GroupSessionPtr session) {
  {
    std::lock_guard lock(mutex_);
    groupSession_ = std::move(session);
    // Counts this change, so a coordination already running with the old session repeats with the
    // new one.
    ++bindingGeneration_;
  }
  coordinateWithGroupSession();
}

bool SharePlaySession::hasPlayerRef() const {
  std::lock_guard lock(mutex_);
  return playerRef_ != nullptr;
}

void SharePlaySession::coordinateWithGroupSession() {
  for (;;) {
    SharePlayCoordinator::GroupSessionPtr session;
    std::shared_ptr<platform::AVPlayerPlaybackCoordinator> playbackCoordinator;
    uint64_t generation;
    {
      std::lock_guard lock(mutex_);
      session = groupSession_;
      playbackCoordinator = playbackCoordinator_;
      generation = bindingGeneration_;
    }
    // Nothing happens until both a session and a bound player's playback coordinator exist. For
    // example, a session set before any player waits for a later call after bindPlayer.
    if (!session || !playbackCoordinator) return;
    playbackCoordinator->coordinateWithSession(session);
    // A binding changed meanwhile may have coordinated first with what is now the newer value.
    std::lock_guard lock(mutex_);
    if (bindingGeneration_ == generation) return;
  }
}

void SharePlaySession::addSubscription(platform::AnyCancellable subscription) {
  std::lock_guard lock(mutex_);
  subscriptions_.push_back(std::move(subscription));
}

std::string SharePlaySession::playbackCoordinatorIdentifierForPlayerItem(platform::AVPlayerPlaybackCoordinator&,
                                                                         const std::shared_ptr<platform::AVPlayerItem>&) {
  if (auto session = groupSession()) {
    if (auto activity = session->activity()) return activity->video.sessionIdentifier;
  }
  return coordinator_->sessionIdentifier();
}

void SharePlaySession::bindPlayer(std::shared_ptr<const void> player,
                                  std::shared_ptr<platform::AVPlayerPlaybackCoordinator> playbackCoordinator) {
  std::lock_guard lock(mutex_);
  playerRef_ = std::move(player);
  playbackCoordinator_ = std::move(playbackCoordinator);
  ++bindingGeneration_;
}

}  // namespace tarsel
