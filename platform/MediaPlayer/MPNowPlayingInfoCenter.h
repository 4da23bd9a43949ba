#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/MediaPlayer/MPNowPlayingInfo.h"

namespace platform {

// What the lock screen and the control centre show about the app's playback. Safe from any thread.
class MPNowPlayingInfoCenter {
 public:
  static std::shared_ptr<MPNowPlayingInfoCenter> defaultCenter();

  // The entry the panel shows; none when the app shows nothing.
  std::optional<MPNowPlayingInfo> nowPlayingInfo() const;
  void setNowPlayingInfo(std::optional<MPNowPlayingInfo> info);

  // Simulation: how often the entry was set, to tell a publication from a quiet update.
  int publicationCount() const;
  // Simulation: an empty panel, as after a relaunch.
  void reset();

 private:
  mutable std::mutex mutex_;  // guards the fields below
  std::optional<MPNowPlayingInfo> info_;
  int publicationCount_ = 0;
};

}  // namespace platform
