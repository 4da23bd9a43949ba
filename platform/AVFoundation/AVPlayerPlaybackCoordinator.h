#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/AVFoundation/AVPlayerPlaybackCoordinatorDelegate.h"

namespace platform {

// Keeps one player's playback in step with a group session. Each player owns one.
class AVPlayerPlaybackCoordinator {
 public:
  // Held weakly.
  void setDelegate(const std::shared_ptr<AVPlayerPlaybackCoordinatorDelegate>& delegate);
  std::shared_ptr<AVPlayerPlaybackCoordinatorDelegate> delegate() const;

  // The group identifier of item: the delegate's answer, or none without a delegate.
  std::optional<std::string> identifierForPlayerItem(const std::shared_ptr<AVPlayerItem>& item);

 private:
  mutable std::mutex mutex_;  // guards delegate_, set and read from any thread; never held while calling out
  std::weak_ptr<AVPlayerPlaybackCoordinatorDelegate> delegate_;
};

}  // namespace platform
