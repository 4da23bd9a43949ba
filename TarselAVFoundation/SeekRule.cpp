/*
 * Chooses seek targets and the state-machine input that restores the pre-seek state once a seek
 * finishes.
 */
#include "TarselAVFoundation/SeekRule.h"

#include <algorithm>

namespace tarsel {

double seekTargetSeconds(double durationSeconds, double requestedSeconds) {
  // Example: duration 120 with request 130 gives 119; duration 0.5 with request 1 gives 0; an
  // unknown duration of 0 lets request 130 through unchanged.
  if (durationSeconds > 0 && requestedSeconds >= durationSeconds) return std::max(durationSeconds - 1.0, 0.0);
  return std::max(requestedSeconds, 0.0);
}

std::optional<PlayerEvent> inputLeadingBackTo(PlaybackState state) {
  switch (state) {
    case PlaybackState::buffering: return PlayerEvent::buffering;
    case PlaybackState::ended: return PlayerEvent::ended;
    case PlaybackState::paused: return PlayerEvent::pause;
    case PlaybackState::playing: return PlayerEvent::play;
    case PlaybackState::prepared: return PlayerEvent::prepared;
    case PlaybackState::preparing: return PlayerEvent::preparing;
    case PlaybackState::idle:
    case PlaybackState::seeking: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<PlayerEvent> inputAfterSeek(PlayerEvent saved, std::optional<PlayerEvent> playerInput) {
  // Example: saved prepared while the player now plays feeds play, while saved pause feeds pause
  // whatever the player reports.
  switch (saved) {
    case PlayerEvent::buffering:
    case PlayerEvent::pause:
    case PlayerEvent::play: return saved;
    default: return playerInput;
  }
}

}  // namespace tarsel
