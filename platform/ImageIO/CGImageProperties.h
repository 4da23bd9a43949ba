#pragma once

#include <cstddef>

#include "platform/ImageIO/CGImagePropertyOrientation.h"

namespace platform {

// What an image file's header tells without decoding its pixels.
struct CGImageProperties {
  size_t pixelWidth = 0;
  size_t pixelHeight = 0;
  CGImagePropertyOrientation orientation = CGImagePropertyOrientation::up;
};

}  // namespace platform
