#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/AVFoundation/HLS/HlsByteRange.h"
#include "platform/AVFoundation/HLS/HlsLine.h"
#include "platform/AVFoundation/HLS/HlsParseResult.h"

namespace platform {

// An EXT-X-MAP tag: the resource that initialises the decoder for the segments after it.
struct HlsMediaInitializationSection {
  std::string uri;                        // as written, relative to the playlist
  std::optional<HlsByteRange> byteRange;  // BYTERANGE: only this part of the resource

  // The section of an EXT-X-MAP line; URI is required. A BYTERANGE without offset follows the
  // previous sub-range of the same resource, recorded in nextOffsets (see HlsByteRange::resolve).
  static HlsParseResult<HlsMediaInitializationSection> fromTag(const HlsLine& line,
                                                               std::map<std::string, uint64_t>& nextOffsets);

  bool operator==(const HlsMediaInitializationSection&) const = default;
};

}  // namespace platform
