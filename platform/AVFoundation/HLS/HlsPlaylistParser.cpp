/*
 * Picks the parser from the first tag that only one kind of playlist may hold, then parses the
 * whole text again with that parser.
 */
#include "platform/AVFoundation/HLS/HlsPlaylistParser.h"

#include "platform/AVFoundation/HLS/HlsLineReader.h"

namespace platform {

namespace {

template <typename Playlist>
HlsParseResult<HlsPlaylist> widened(HlsParseResult<Playlist> result) {
  // A failure passes through unchanged; only a success is wrapped into the variant.
  RETURN_IF_FAILED(result);
  return HlsPlaylist(std::move(result).value());
}

}  // namespace

HlsParseResult<HlsPlaylist> HlsPlaylistParser::parse(std::string_view text) {
  HlsLineReader reader(text);
  while (auto line = reader.next()) {
    if (line->isMultivariantPlaylistTag()) return widened(HlsMultivariantPlaylist::parse(text));
    if (line->isMediaPlaylistTag()) break;
  }
  RETURN_IF_FAILED(reader.status());
  return widened(HlsMediaPlaylist::parse(text));
}

}  // namespace platform
