#pragma once

#include <string_view>

namespace tarsel {

// The player's observations, as inputs of the playback state machine.
enum class PlayerEvent { buffering, ended, pause, play, prepared, preparing, seek };

// The case name ("buffering", "pause", ...) used in log lines.
std::string_view caseName(PlayerEvent event);

}  // namespace tarsel
