/*
 * Maps a numeric receiver player state to a playback state name.
 */
#include "cast_bridge/RNCastPlaybackStateAdapter.h"

#include "cast_bridge/RNPlaybackState.h"

namespace cast_bridge {

std::string RNCastPlaybackStateAdapter::convert(int playerState) {
  switch (playerState) {
    case 2:
      return RNPlaybackState::kPlaying;
    case 3:
      return RNPlaybackState::kPaused;
    case 4:
      return RNPlaybackState::kBuffering;
    case 5:
      return RNPlaybackState::kPreparing;
    // State 0, state 1, negative numbers and any other unlisted value all read as idle.
    default:
      return RNPlaybackState::kIdle;
  }
}

}  // namespace cast_bridge
