/*
 * The center holds fifteen commands, each made with the center and never replaced, because the
 * pointers are const. Callers keep a command's pointer and change only its state, such as enabling
 * it or adding targets. A reset clears that state but keeps the same command objects, so any
 * pointers held stay valid.
 */
#pragma once

#include <memory>

#include "platform/MediaPlayer/MPRemoteCommand.h"

namespace platform {

// The process's remote commands. Each command starts enabled with no handler.
class MPRemoteCommandCenter {
 public:
  // The center is made on the first call and never destroyed, so every call returns the same one.
  static std::shared_ptr<MPRemoteCommandCenter> shared();

  // Simulation: every command back to enabled without handlers or intervals, as after a relaunch.
  void reset();

  // These fields are public but const: a caller can reconfigure a command but never swap it for
  // another.
  const MPRemoteCommandPtr playCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr pauseCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr stopCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr nextTrackCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr previousTrackCommand = std::make_shared<MPRemoteCommand>();
  // The skip commands are MPSkipIntervalCommand so they can carry preferred intervals, which their
  // reset also clears.
  const MPSkipIntervalCommandPtr skipForwardCommand = std::make_shared<MPSkipIntervalCommand>();
  const MPSkipIntervalCommandPtr skipBackwardCommand = std::make_shared<MPSkipIntervalCommand>();
  const MPRemoteCommandPtr seekForwardCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr seekBackwardCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr changePlaybackPositionCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr changePlaybackRateCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr ratingCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr likeCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr dislikeCommand = std::make_shared<MPRemoteCommand>();
  const MPRemoteCommandPtr bookmarkCommand = std::make_shared<MPRemoteCommand>();
};

}  // namespace platform
