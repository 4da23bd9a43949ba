#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Foundation/Value.h"

namespace platform {

enum class MediaTrackType { unknown = 0, text = 1, audio = 2, video = 3 };

// One track of a media item as the receiver describes it.
struct MediaTrack {
  int64_t identifier = 0;
  MediaTrackType type = MediaTrackType::unknown;
  std::optional<std::string> name;
  std::optional<std::string> languageCode;
  std::optional<Value> customData;  // whatever JSON the receiver sent
};

}  // namespace platform
