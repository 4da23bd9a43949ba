/*
 * Finds the media playlists of a title and collects key URLs across all its playlists. A lookup
 * resolves a URI against the title's URL and compares it with each media playlist's resolved URL.
 */
#include "platform/AVFoundation/HLS/HlsTitle.h"

#include <algorithm>

namespace platform {

const HlsTitle::MediaPlaylist* HlsTitle::mediaPlaylist(const std::string& uri) const {
  // A URI that does not resolve finds nothing.
  const auto resolved = URL::fromString(uri, url);
  if (!resolved) return nullptr;
  auto found = std::find_if(mediaPlaylists.begin(), mediaPlaylists.end(),
                            [&](const MediaPlaylist& media) { return media.url == *resolved; });
  return found == mediaPlaylists.end() ? nullptr : &*found;
}

const HlsTitle::MediaPlaylist* HlsTitle::firstMediaPlaylist() const {
  // Without a multivariant playlist, the title's own media playlist is the first in the list.
  if (!multivariant) return mediaPlaylists.empty() ? nullptr : &mediaPlaylists.front();
  if (multivariant->variants.empty()) return nullptr;
  return mediaPlaylist(multivariant->variants.front().uri);
}

std::vector<URL> HlsTitle::keyUrls(const std::string& keyFormat) const {
  std::vector<URL> urls;
  // Keys of other formats and URIs that do not resolve are skipped; a URL already collected is not
  // added again, so first-seen order holds.
  auto add = [&](const HlsKey& key, const URL& base) {
    if (key.keyFormat != keyFormat) return;
    auto keyUrl = URL::fromString(key.uri, base);
    if (keyUrl && std::find(urls.begin(), urls.end(), *keyUrl) == urls.end()) urls.push_back(*keyUrl);
  };
  if (multivariant) {
    for (const auto& key : multivariant->sessionKeys) add(key, url);
  }
  for (const auto& media : mediaPlaylists) {
    // Each segment carries the keys in force; they change only where the playlist names new ones.
    const HlsSegmentKeys* previous = nullptr;
    for (const auto& segment : media.playlist.segments) {
      // Consecutive segments usually carry the same key list, so a list equal to the previous one
      // is passed over; shared lists compare equal by pointer alone.
      if (previous && segment.keys == *previous) continue;
      previous = &segment.keys;
      for (const auto& key : segment.keys) add(key, media.baseUrl);
    }
  }
  return urls;
}

}  // namespace platform
