#pragma once

#include <optional>

#include "platform/Cast/MediaInformation.h"
#include "platform/Foundation/Value.h"

namespace cast_bridge {

// The media dictionary of a media item; none without the item or its metadata.
class RNCastMediaAdapter {
 public:
  static std::optional<platform::Dictionary> convert(const platform::MediaInformation* media);
};

}  // namespace cast_bridge
