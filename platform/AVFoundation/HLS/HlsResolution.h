#pragma once

#include <cstdint>

namespace platform {

// A RESOLUTION attribute: the encoded picture size in pixels.
struct HlsResolution {
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const HlsResolution&) const = default;
};

}  // namespace platform
