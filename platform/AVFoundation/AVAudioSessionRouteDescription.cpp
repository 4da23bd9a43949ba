/*
 * Answers whether any output of the route has the given port type; an empty route has no outputs,
 * so the answer is false.
 */
#include "platform/AVFoundation/AVAudioSessionRouteDescription.h"

#include <algorithm>

namespace platform {

bool AVAudioSessionRouteDescription::hasOutput(const AVAudioSessionPort& portType) const {
  return std::any_of(outputs.begin(), outputs.end(),
                     [&](const AVAudioSessionPortDescription& output) { return output.portType == portType; });
}

}  // namespace platform
