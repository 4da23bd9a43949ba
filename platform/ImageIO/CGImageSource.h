#pragma once

#include <cstddef>
#include <memory>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/Data.h"

namespace platform {

// Decodes encoded image data (PNG, JPEG, or the first frame of a GIF) into a bitmap.
class CGImageSource {
 public:
  // Larger images are refused before their pixels are allocated, so a small file cannot claim gigabytes.
  static constexpr size_t kMaxPixelCount = 64 * 1024 * 1024;

  // The first image of data, or null when data is not a complete PNG, JPEG or GIF image or is too large.
  static std::shared_ptr<CGImage> createImage(const Data& data);
};

}  // namespace platform
