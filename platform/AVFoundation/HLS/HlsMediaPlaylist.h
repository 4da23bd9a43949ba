#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/AVFoundation/HLS/HlsParseResult.h"
#include "platform/AVFoundation/HLS/HlsSegment.h"

namespace platform {

// EXT-X-PLAYLIST-TYPE: whether segments may still be appended (kEvent) or nothing changes (kVod).
enum class HlsPlaylistType { kEvent, kVod };

// A media playlist: the segments of one rendition or variant.
struct HlsMediaPlaylist {
  std::optional<uint64_t> version;              // EXT-X-VERSION
  uint64_t targetDuration = 0;                  // EXT-X-TARGETDURATION in seconds
  uint64_t mediaSequence = 0;                   // EXT-X-MEDIA-SEQUENCE of the first segment
  std::optional<HlsPlaylistType> playlistType;  // EXT-X-PLAYLIST-TYPE
  bool endList = false;                         // EXT-X-ENDLIST: no segment will be added
  std::vector<HlsSegment> segments;             // in playlist order

  // The playlist, or the first error. EXT-X-TARGETDURATION is required; every EXTINF needs a
  // URI line after it; multivariant-playlist tags are errors.
  static HlsParseResult<HlsMediaPlaylist> parse(std::string_view text);

  // The sum of the segment durations in seconds.
  double totalDuration() const;
  // Without EXT-X-ENDLIST the server may still add segments: the title is live.
  bool isLive() const { return !endList; }
};

}  // namespace platform
