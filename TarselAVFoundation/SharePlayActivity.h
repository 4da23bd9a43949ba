#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/Value.h"
#include "platform/GroupActivities/GroupActivityMetadata.h"
#include "TarselAVFoundation/SharePlayVideo.h"

namespace tarsel {

// The group activity of watching one video together.
struct SharePlayActivity {
  SharePlayVideo video;

  static std::string activityIdentifier();
  // Built afresh at each call; reads the preview image (see SharePlayPreviewImage), so call it off
  // the main thread.
  platform::GroupActivityMetadata metadata() const;

  // The video under "video".
  platform::Value encode() const;
  static std::optional<SharePlayActivity> decode(const platform::Value& encoded);
};

}  // namespace tarsel
