#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/AVFoundation/HLS/HlsByteRange.h"
#include "platform/AVFoundation/HLS/HlsMediaInitializationSection.h"
#include "platform/AVFoundation/HLS/HlsSegmentKeys.h"

namespace platform {

// One media segment of a media playlist, with the keys and initialisation section that apply.
struct HlsSegment {
  std::string uri;                  // as written, relative to the playlist
  double duration = 0;              // EXTINF duration in seconds
  std::string title;                // EXTINF title, empty when none
  uint64_t mediaSequenceNumber = 0;
  std::optional<HlsByteRange> byteRange;  // EXT-X-BYTERANGE: only this part of the resource
  HlsSegmentKeys keys;              // one per key format in force; empty for clear segments
  // The EXT-X-MAP in force, shared by the segments it applies to; null when none.
  std::shared_ptr<const HlsMediaInitializationSection> initializationSection;
};

}  // namespace platform
