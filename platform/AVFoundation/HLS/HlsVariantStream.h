#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/HLS/HlsLine.h"
#include "platform/AVFoundation/HLS/HlsParseResult.h"
#include "platform/AVFoundation/HLS/HlsResolution.h"

namespace platform {

// An EXT-X-STREAM-INF tag and the URI line after it: one encoding of the title.
struct HlsVariantStream {
  std::string uri;                            // as written, relative to the playlist
  uint64_t bandwidth = 0;                     // BANDWIDTH, peak bits per second
  std::optional<uint64_t> averageBandwidth;   // AVERAGE-BANDWIDTH
  std::vector<std::string> codecs;            // CODECS, split at commas
  std::optional<HlsResolution> resolution;    // RESOLUTION
  std::optional<double> frameRate;            // FRAME-RATE
  std::optional<std::string> audioGroup;      // AUDIO, a GROUP-ID of audio renditions
  std::optional<std::string> videoGroup;      // VIDEO
  std::optional<std::string> subtitlesGroup;  // SUBTITLES
  std::optional<std::string> closedCaptionsGroup;  // CLOSED-CAPTIONS; none also for NONE

  // The variant of an EXT-X-STREAM-INF line, without its URI. BANDWIDTH is required.
  static HlsParseResult<HlsVariantStream> fromTag(const HlsLine& line);
};

}  // namespace platform
