#pragma once

#include <string>
#include <vector>

#include "platform/Foundation/URL.h"

namespace tarsel {

// Finds the content keys a title's playlists name, as the inventory ids the key session manager
// asks licences for, before the title is downloaded.
class ContentKeyDiscovery {
 public:
  // The FairPlay key ids of the title's playlists: the master's session keys, else those of every
  // variant. A remote master leads only to http(s) playlists. Blocks the calling thread for every read.
  static std::vector<std::string> getInventoryListFromAssetUrl(const platform::URL& manifestURL);
  // The FairPlay key ids of a playlist's key lines, in order.
  static std::vector<std::string> keyIdsOfPlaylist(const std::string& text);
  // The variant playlist URLs of a master playlist, resolved against manifestURL.
  static std::vector<platform::URL> variantURLsOfPlaylist(const std::string& text, const platform::URL& manifestURL);
};

}  // namespace tarsel
