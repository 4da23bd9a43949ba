#pragma once

#include <cstddef>
#include <string>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"

namespace platform {

// The text of a resource and the URL it came from after redirects, which relative URIs in it
// resolve against.
struct HlsFetchedText {
  URL url;
  std::string text;
};

// Reads playlists for the media stack: file URLs from disk, http and https URLs through a URL
// session of its own. Failures are NSURLErrorDomain errors naming the URL without its query.
class HlsResourceFetcher {
 public:
  // Larger resources are refused, so a hostile server cannot make a playlist cost without bound.
  static constexpr size_t kMaxResourceSize = 8 * 1024 * 1024;

  // Blocks the calling thread until the resource is read or has failed; off the main thread only
  // for http and https.
  static Result<HlsFetchedText> fetchText(const URL& url);
};

}  // namespace platform
