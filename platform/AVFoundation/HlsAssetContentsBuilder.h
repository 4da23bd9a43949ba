#pragma once

#include "platform/AVFoundation/AVAssetContents.h"
#include "platform/AVFoundation/HLS/HlsTitle.h"

namespace platform {

// What a URL asset learns from an HLS title: the duration of the media playlist playback starts
// with (indefinite while the title is live), one variant per EXT-X-STREAM-INF, tracks from the
// first variant's CODECS, and the audible and legible media-selection groups of its renditions.
class HlsAssetContentsBuilder {
 public:
  static AVAssetContents build(const HlsTitle& title);
};

}  // namespace platform
