#pragma once

#include <optional>

#include "platform/Cast/MediaStatus.h"
#include "platform/Foundation/Value.h"

namespace platform {

// Reads one entry of a MEDIA_STATUS message's "status" array. Fields of the wrong type count as
// missing; an entry without a media session id is no status.
class MediaStatusReader {
 public:
  static std::optional<MediaStatus> read(const Dictionary& entry, Clock::Duration receivedAt);
  static MediaInformation readMediaInformation(const Dictionary& media);
};

}  // namespace platform
