#include "platform/AVFoundation/HLS/HlsPlaylistParser.h"

#include "platform/AVFoundation/HLS/HlsLineReader.h"

namespace platform {

namespace {

template <typename Playlist>
HlsParseResult<HlsPlaylist> widened(HlsParseResult<Playlist> result) {
  if (!result) return result.error();
  return HlsPlaylist(std::move(result).value());
}

}  // namespace

HlsParseResult<HlsPlaylist> HlsPlaylistParser::parse(std::string_view text) {
  HlsLineReader reader(text);
  while (auto line = reader.next()) {
    if (line->isMultivariantPlaylistTag()) return widened(HlsMultivariantPlaylist::parse(text));
    if (line->isMediaPlaylistTag()) break;
  }
  if (reader.error()) return *reader.error();
  return widened(HlsMediaPlaylist::parse(text));
}

}  // namespace platform
