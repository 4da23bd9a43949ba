#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/Data.h"
#include "platform/ImageIO/CGImageProperties.h"

namespace platform {

// Decodes JPEG files (libjpeg).
class JPEGDecoder {
 public:
  static bool hasSignature(const Data& data);
  // Size and EXIF orientation from the header; none when it is not a JPEG header.
  static std::optional<CGImageProperties> readProperties(const Data& data);
  // The pixels as opaque RGBA; null when the file is damaged or cut short (any decoder warning counts)
  // or has more than maxPixelCount pixels, which is checked before any pixel memory is taken.
  static std::shared_ptr<CGImage> decode(const Data& data, size_t maxPixelCount);
};

}  // namespace platform
