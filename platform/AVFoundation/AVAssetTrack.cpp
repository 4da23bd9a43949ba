/*
 * Builds a track that never changes, moving in the media type and the description list.
 */
#include "platform/AVFoundation/AVAssetTrack.h"

#include <utility>

namespace platform {

AVAssetTrack::AVAssetTrack(AVMediaType mediaType, std::vector<NSObjectPtr> formatDescriptions)
    : mediaType_(std::move(mediaType)), formatDescriptions_(std::move(formatDescriptions)) {}

}  // namespace platform
