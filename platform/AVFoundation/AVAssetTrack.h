#pragma once

#include <memory>
#include <vector>

#include "platform/AVFoundation/AVMediaType.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// One track of an asset: its media type and format descriptions. Immutable once made.
class AVAssetTrack : public NSObject {
 public:
  // The descriptions are normally CMFormatDescription objects; the list is typed loosely, as the
  // platform's is, so readers must check each element.
  AVAssetTrack(AVMediaType mediaType, std::vector<NSObjectPtr> formatDescriptions);

  const AVMediaType& mediaType() const { return mediaType_; }
  const std::vector<NSObjectPtr>& formatDescriptions() const { return formatDescriptions_; }

 private:
  const AVMediaType mediaType_;
  const std::vector<NSObjectPtr> formatDescriptions_;
};

using AVAssetTrackPtr = std::shared_ptr<AVAssetTrack>;

}  // namespace platform
