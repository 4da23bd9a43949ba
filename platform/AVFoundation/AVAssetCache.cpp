/*
 * Decides whether a downloaded title plays offline: it reads the HLS title from the package's main
 * playlist, or from the URL itself, and requires each segment and initialisation section of each
 * media playlist to resolve to a regular file.
 */
#include "platform/AVFoundation/AVAssetCache.h"

#include <filesystem>

#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/AVFoundation/HlsTitleReader.h"

namespace platform {

namespace {

// A URI that does not resolve against base, is not a file URL, or names no regular file counts as
// not local; filesystem errors read as false.
bool isLocalFile(const std::string& uri, const URL& base) {
  auto url = URL::fromString(uri, base);
  std::error_code error;
  return url && url->isFileURL() && std::filesystem::is_regular_file(url->path(), error);
}

}  // namespace

AVAssetCache::AVAssetCache(URL url) : url_(std::move(url)) {}

bool AVAssetCache::isPlayableOffline() const {
  if (!url_.isFileURL()) return false;
  auto title = HlsTitleReader::read(AVAssetDownloadPackage::playlistURL(url_));
  if (!title) return false;
  for (const auto& media : title->mediaPlaylists) {
    for (const auto& segment : media.playlist.segments) {
      if (!isLocalFile(segment.uri, media.baseUrl)) return false;
      if (segment.initializationSection && !isLocalFile(segment.initializationSection->uri, media.baseUrl)) return false;
    }
  }
  return true;
}

}  // namespace platform
