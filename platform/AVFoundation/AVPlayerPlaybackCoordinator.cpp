/*
 * Keeps a weakly held delegate and the coordinated group session behind one mutex, and answers
 * item identifier questions by asking the delegate.
 */
#include "platform/AVFoundation/AVPlayerPlaybackCoordinator.h"

namespace platform {

void AVPlayerPlaybackCoordinator::setDelegate(const std::shared_ptr<AVPlayerPlaybackCoordinatorDelegate>& delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = delegate;
}

std::shared_ptr<AVPlayerPlaybackCoordinatorDelegate> AVPlayerPlaybackCoordinator::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void AVPlayerPlaybackCoordinator::coordinateWithSession(std::shared_ptr<AnyGroupSession> session) {
  std::lock_guard lock(mutex_);
  session_ = std::move(session);
}

std::shared_ptr<AnyGroupSession> AVPlayerPlaybackCoordinator::coordinatedSession() const {
  std::lock_guard lock(mutex_);
  return session_;
}

std::optional<std::string> AVPlayerPlaybackCoordinator::identifierForPlayerItem(
    const std::shared_ptr<AVPlayerItem>& item) {
  // The delegate is taken out under the lock and called after the lock is released, so it may call
  // back into the coordinator without deadlock; a delegate already destroyed gives none.
  auto currentDelegate = delegate();
  if (!currentDelegate) return std::nullopt;
  return currentDelegate->playbackCoordinatorIdentifierForPlayerItem(*this, item);
}

}  // namespace platform
