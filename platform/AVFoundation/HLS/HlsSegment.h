#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/HLS/HlsKey.h"
#include "platform/AVFoundation/HLS/HlsMediaInitializationSection.h"

namespace platform {

// One media segment of a media playlist, with the keys and initialisation section that apply.
struct HlsSegment {
  std::string uri;                  // as written, relative to the playlist
  double duration = 0;              // EXTINF duration in seconds
  std::string title;                // EXTINF title, empty when none
  uint64_t mediaSequenceNumber = 0;
  std::vector<HlsKey> keys;         // one per key format in force; empty for clear segments
  std::optional<HlsMediaInitializationSection> initializationSection;  // the EXT-X-MAP in force
};

}  // namespace platform
