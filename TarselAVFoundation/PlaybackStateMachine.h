#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TarselAVFoundation/PlaybackState.h"
#include "TarselAVFoundation/PlaybackStateListener.h"
#include "TarselAVFoundation/PlayerEvent.h"
#include "platform/Dispatch/SerialDelivery.h"

namespace tarsel {

// Turns player observations into playback state changes and tells one listener about each real change.
// Safe from any thread: changes reach the listener in the order they were made, and the listener may
// call back into the machine (its calls are reported after it returns).
class PlaybackStateMachine {
 public:
  PlaybackStateMachine() = default;
  PlaybackStateMachine(const PlaybackStateMachine&) = delete;
  PlaybackStateMachine& operator=(const PlaybackStateMachine&) = delete;

  // Back to idle without telling the listener.
  void reset();
  // Makes listener the one listener (held weakly), goes to idle and reports idle to it.
  void initializeWithListener(const std::shared_ptr<PlaybackStateListener>& listener);
  // Applies event to the current state; an event that does not fit the state is ignored. Without a
  // live listener nothing changes.
  void update(PlayerEvent event);
  PlaybackState state() const;
  // 0 buffering, 1 ended, 2 paused, 3 playing, 4 prepared, 5 preparing, 6 seeking, 7 idle.
  int stateIndex() const;

 private:
  // One update's output: its log line and, for a change, the listener to tell and the new state.
  struct Report {
    std::string line;
    std::shared_ptr<PlaybackStateListener> listener;
    std::optional<PlaybackState> newState;
  };
  void deliverReports();

  mutable std::mutex mutex_;  // guards the two fields below; never held while the listener runs
  std::weak_ptr<PlaybackStateListener> playbackStateListener_;  // weak: the listener owns the machine
  PlaybackState activePlaybackState_ = PlaybackState::idle;
  platform::SerialDelivery<Report> reports_;  // pushed under mutex_, so reports keep the order of the changes
};

}  // namespace tarsel
