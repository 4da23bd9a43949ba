#pragma once

#include <string>

namespace cast_bridge {

// The playback state name of a receiver player state: 2 "PLAYING", 3 "PAUSED", 4 "BUFFERING",
// 5 "PREPARING", anything else "IDLE".
class RNCastPlaybackStateAdapter {
 public:
  static std::string convert(int playerState);
};

}  // namespace cast_bridge
