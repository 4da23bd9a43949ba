#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Foundation/Data.h"

namespace test_support {

// Encodes RGBA pixels (alpha dropped) as a baseline JPEG with libjpeg, with an EXIF orientation tag
// (1 to 8) when one is given.
platform::Data encodeJpeg(size_t width, size_t height, const std::vector<uint8_t>& rgba,
                          std::optional<uint16_t> exifOrientation = std::nullopt, int quality = 92);

// The EXIF block of a file with only an orientation tag: "Exif\0\0" then a big-endian TIFF structure.
std::vector<uint8_t> exifWithOrientation(uint16_t orientation);

}  // namespace test_support
