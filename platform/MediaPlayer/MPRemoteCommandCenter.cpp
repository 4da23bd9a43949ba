/*
 * Gives the process one lasting command center, and resets all of its commands in place.
 */
#include "platform/MediaPlayer/MPRemoteCommandCenter.h"

namespace platform {

std::shared_ptr<MPRemoteCommandCenter> MPRemoteCommandCenter::shared() {
  static auto* center = new std::shared_ptr<MPRemoteCommandCenter>(std::make_shared<MPRemoteCommandCenter>());
  return *center;
}

void MPRemoteCommandCenter::reset() {
  // The thirteen plain commands share one list; the skip pointers have another type, so they are
  // reset apart, and their override also clears the intervals.
  for (const auto& command :
       {playCommand, pauseCommand, stopCommand, nextTrackCommand, previousTrackCommand, seekForwardCommand,
        seekBackwardCommand, changePlaybackPositionCommand, changePlaybackRateCommand, ratingCommand, likeCommand,
        dislikeCommand, bookmarkCommand}) {
    command->reset();
  }
  skipForwardCommand->reset();
  skipBackwardCommand->reset();
}

}  // namespace platform
