#pragma once

#include <string>

#include "platform/AVFoundation/HLS/HlsLine.h"
#include "platform/AVFoundation/HLS/HlsParseResult.h"

namespace platform {

// An EXT-X-MAP tag: the resource that initialises the decoder for the segments after it.
struct HlsMediaInitializationSection {
  std::string uri;  // as written, relative to the playlist

  // The section of an EXT-X-MAP line; URI is required.
  static HlsParseResult<HlsMediaInitializationSection> fromTag(const HlsLine& line);

  bool operator==(const HlsMediaInitializationSection&) const = default;
};

}  // namespace platform
