#pragma once

#include <cstdint>

namespace platform {

// How a stored bitmap is turned to be shown upright, as EXIF numbers it.
enum class CGImagePropertyOrientation : uint32_t {
  up = 1,
  upMirrored = 2,
  down = 3,
  downMirrored = 4,
  leftMirrored = 5,
  right = 6,
  rightMirrored = 7,
  left = 8,
};

}  // namespace platform
