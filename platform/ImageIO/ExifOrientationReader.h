#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/ImageIO/CGImagePropertyOrientation.h"

namespace platform {

// Finds the orientation tag in EXIF data (a TIFF structure), bounds-checked against hostile input.
class ExifOrientationReader {
 public:
  // tiff starts at the TIFF byte-order mark ("II" or "MM"); none when the data hold no valid tag.
  static std::optional<CGImagePropertyOrientation> orientation(const uint8_t* tiff, size_t size);
};

}  // namespace platform
