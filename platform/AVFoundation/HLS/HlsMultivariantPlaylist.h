#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/AVFoundation/HLS/HlsKey.h"
#include "platform/AVFoundation/HLS/HlsParseResult.h"
#include "platform/AVFoundation/HLS/HlsRendition.h"
#include "platform/AVFoundation/HLS/HlsVariantStream.h"

namespace platform {

// A multivariant playlist: the variants of a title, their alternative renditions and the keys
// announced for the whole session.
struct HlsMultivariantPlaylist {
  std::optional<uint64_t> version;           // EXT-X-VERSION
  std::vector<HlsVariantStream> variants;    // in playlist order
  std::vector<HlsRendition> renditions;      // in playlist order
  std::vector<HlsKey> sessionKeys;           // EXT-X-SESSION-KEY tags, in playlist order

  // The playlist, or the first error. Media-playlist tags, a variant without URI and a variant
  // naming a rendition group that is not defined are errors.
  static HlsParseResult<HlsMultivariantPlaylist> parse(std::string_view text);
};

}  // namespace platform
