#pragma once

#include <optional>

namespace platform {

// One press of a remote command, as the system hands it to the command's handlers.
struct MPRemoteCommandEvent {
  // Seconds of a skip command's press.
  std::optional<double> interval;
  // The position, in seconds, a change-playback-position press asks for.
  std::optional<double> positionTime;
};

}  // namespace platform
