#pragma once

#include <optional>
#include <string_view>

namespace tarsel {

// The one playback state the player reports at a time.
enum class PlaybackState { buffering, ended, idle, paused, playing, prepared, preparing, seeking };

// The state's string value ("BUFFERING", "ENDED", ...), as the script layer receives it.
std::string_view playbackStateString(PlaybackState state);
// The state whose string value is exactly text (case-sensitive), or none.
std::optional<PlaybackState> playbackStateFromString(std::string_view text);
// The case name ("buffering", "ended", ...) used in log lines.
std::string_view caseName(PlaybackState state);

}  // namespace tarsel
