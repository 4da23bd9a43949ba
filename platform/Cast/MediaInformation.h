#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cast/MediaMetadata.h"
#include "platform/Cast/MediaTrack.h"
#include "platform/Foundation/Value.h"

namespace platform {

enum class MediaStreamType { unknown = -1, none = 0, buffered = 1, live = 2 };

// The media item a receiver plays.
struct MediaInformation {
  std::string contentID;
  MediaStreamType streamType = MediaStreamType::none;
  double streamDuration = 0;  // seconds; infinite for a live stream
  std::optional<MediaMetadata> metadata;
  std::optional<std::vector<MediaTrack>> mediaTracks;
  std::optional<Value> customData;
};

}  // namespace platform
