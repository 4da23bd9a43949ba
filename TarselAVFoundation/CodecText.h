#pragma once

#include <cstdint>
#include <string>

#include "platform/AVFoundation/AVAssetTrack.h"

namespace tarsel {

// The text of a four-character code: its bytes up to the first zero, trimmed of white space at both
// ends; a byte of 0x80 or above, which no codec code uses, reads as U+FFFD.
std::string fourCharCodeText(uint32_t code);

// The media subtypes of the track's format descriptions joined by ","; empty when the track has none
// or when an element of its list is not a format description.
std::string trackCodecText(const platform::AVAssetTrack& track);

}  // namespace tarsel
