#pragma once

#include <optional>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/Data.h"

namespace platform {

// Encodes bitmaps as PNG files (libpng): 8-bit RGBA, non-interlaced.
class PNGEncoder {
 public:
  // The PNG file of image; none when libpng fails.
  static std::optional<Data> encode(const CGImage& image);
};

}  // namespace platform
