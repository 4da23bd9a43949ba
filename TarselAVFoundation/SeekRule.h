#pragma once

#include <optional>

#include "TarselAVFoundation/PlaybackState.h"
#include "TarselAVFoundation/PlayerEvent.h"

namespace tarsel {

// Seconds to seek to for a requested position: one second before the end when the request reaches
// the end of an item of known positive duration, otherwise the request raised to 0. A duration under
// one second gives 0, not a negative time.
double seekTargetSeconds(double durationSeconds, double requestedSeconds);

// The input that brings the state machine back to state once a seek from it completes; none for
// idle, and for seeking, which starts no new seek.
std::optional<PlayerEvent> inputLeadingBackTo(PlaybackState state);

// The input to feed when a seek completes: the saved input when it is one the machine follows out of
// seeking and that still holds after the seek (buffering, pause, play); otherwise the input that
// matches what the player is doing now (playerInput), since prepared is ignored in seeking and ended
// no longer holds once the position moved.
std::optional<PlayerEvent> inputAfterSeek(PlayerEvent saved, std::optional<PlayerEvent> playerInput);

}  // namespace tarsel
