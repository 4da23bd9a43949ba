#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/HLS/HlsMediaPlaylist.h"
#include "platform/AVFoundation/HLS/HlsMultivariantPlaylist.h"
#include "platform/Foundation/URL.h"

namespace platform {

// A title as its playlists describe it: the multivariant playlist (none when the title's URL names a
// media playlist) and every media playlist it names, each with the URL it was read from.
struct HlsTitle {
  struct MediaPlaylist {
    URL url;      // as the multivariant playlist names it, resolved
    URL baseUrl;  // where it was read from, after redirects; its own URIs resolve against this
    HlsMediaPlaylist playlist;
  };

  URL url;  // where the first playlist was read from, after redirects; its URIs resolve against this
  std::optional<HlsMultivariantPlaylist> multivariant;
  std::vector<MediaPlaylist> mediaPlaylists;  // variants in order, then renditions; each URL once

  // The media playlist read from the URL uri names relative to the title's URL, or nullptr.
  const MediaPlaylist* mediaPlaylist(const std::string& uri) const;
  // The media playlist that playback starts with: the first variant's, or the title's own.
  const MediaPlaylist* firstMediaPlaylist() const;
  // Every distinct key URI of keyFormat that the playlists name, session keys first, resolved.
  std::vector<URL> keyUrls(const std::string& keyFormat) const;
};

}  // namespace platform
