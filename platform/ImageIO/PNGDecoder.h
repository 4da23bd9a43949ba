#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/Data.h"
#include "platform/ImageIO/CGImageProperties.h"

namespace platform {

// Decodes PNG files (libpng).
class PNGDecoder {
 public:
  static bool hasSignature(const Data& data);
  // Size and orientation (from an eXIf chunk) read from the chunks before the pixel data; none when
  // the header is not a PNG's.
  static std::optional<CGImageProperties> readProperties(const Data& data);
  // The pixels as RGBA; null when the file is damaged, cut short or has more than maxPixelCount pixels,
  // which is checked before any pixel memory is taken.
  static std::shared_ptr<CGImage> decode(const Data& data, size_t maxPixelCount);
};

}  // namespace platform
