#pragma once

#include "TarselAVFoundation/PlaybackState.h"

namespace tarsel {

// Told about every real change of a playback state machine.
class PlaybackStateListener {
 public:
  virtual ~PlaybackStateListener() = default;
  virtual void onPlaybackStateChanged(PlaybackState state) = 0;
};

}  // namespace tarsel
