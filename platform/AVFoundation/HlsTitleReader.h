#pragma once

#include "platform/AVFoundation/HLS/HlsTitle.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"

namespace platform {

// Reads a title's playlists: the one at its URL and every media playlist that one names.
class HlsTitleReader {
 public:
  // The title, or the first failure: the URL's error for a playlist that cannot be read, an
  // AVFoundation error (with the parser's reason underneath) for one that is malformed, and
  // localFileError for a playlist read over the network that names a file URL (a segment, an
  // initialisation section, a key or another playlist): only local playlists lead to local files.
  // Blocks the calling thread for every read.
  static Result<HlsTitle> read(const URL& url);

  // The error of a playlist at playlistUrl, read over the network, that names the local file.
  static ErrorPtr localFileError(const URL& playlistUrl, const URL& file);

  // The error of a playlist at url that the parser refused for reason.
  static ErrorPtr malformedPlaylistError(const URL& url, const HlsParseError& reason);
};

}  // namespace platform
