#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/CoreGraphics/CGImage.h"

namespace tarsel {

// Reads the preview image of a shared video. The address comes from the script layer or from
// another participant, so only http(s) URLs (through the shared network reader) and file URLs
// inside the app's home are read, never on the main thread and never beyond kMaxBytes; anything
// else is refused with a log line.
class SharePlayPreviewImage {
 public:
  static constexpr size_t kMaxBytes = 10 * 1024 * 1024;

  // The image's bitmap, or null when refused, unreadable or not an image.
  static std::shared_ptr<platform::CGImage> load(const std::string& imageUri);
};

}  // namespace tarsel
