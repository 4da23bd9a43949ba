#pragma once

#include <memory>
#include <optional>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/Data.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/GifDecoder.h"

namespace platform {

// Decodes encoded image data (PNG, JPEG, or the first frame of a GIF) into a bitmap.
// Each format's decoder refuses images above its pixel limit before allocating them.
class CGImageSource {
 public:
  // The most pixels an image may have to be decoded.
  static constexpr size_t kMaxPixelCount = GifDecoder::kMaxPixelCount;

  // The first image of data, or null when data is not a complete PNG, JPEG or GIF image or is too large.
  static std::shared_ptr<CGImage> createImage(const Data& data);
  // Size and orientation of a PNG or JPEG from its header, without decoding the pixels; none for
  // anything else.
  static std::optional<CGImageProperties> copyProperties(const Data& data);
};

}  // namespace platform
