#pragma once

#include <string_view>
#include <variant>

#include "platform/AVFoundation/HLS/HlsMediaPlaylist.h"
#include "platform/AVFoundation/HLS/HlsMultivariantPlaylist.h"
#include "platform/AVFoundation/HLS/HlsParseResult.h"

namespace platform {

using HlsPlaylist = std::variant<HlsMultivariantPlaylist, HlsMediaPlaylist>;

// Reads a playlist of either kind: the first tag that only one kind may hold decides which;
// a playlist with neither is read as a media playlist.
class HlsPlaylistParser {
 public:
  static HlsParseResult<HlsPlaylist> parse(std::string_view text);
};

}  // namespace platform
