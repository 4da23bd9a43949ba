#pragma once

#include <memory>
#include <string>

namespace platform {

class AVPlayerItem;
class AVPlayerPlaybackCoordinator;

// Answers a playback coordinator's questions about the items it coordinates.
class AVPlayerPlaybackCoordinatorDelegate {
 public:
  virtual ~AVPlayerPlaybackCoordinatorDelegate() = default;

  // The identifier under which the group knows item: items with the same identifier play in step.
  virtual std::string playbackCoordinatorIdentifierForPlayerItem(AVPlayerPlaybackCoordinator& coordinator,
                                                                 const std::shared_ptr<AVPlayerItem>& item) = 0;
};

}  // namespace platform
