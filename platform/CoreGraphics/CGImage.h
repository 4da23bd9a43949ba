#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// A decoded bitmap: 8-bit red, green, blue and alpha per pixel, rows top to bottom, packed.
class CGImage {
 public:
  static constexpr size_t kBytesPerPixel = 4;

  CGImage(size_t width, size_t height, std::vector<uint8_t> pixels);

  size_t width() const { return width_; }
  size_t height() const { return height_; }
  size_t bytesPerRow() const { return width_ * kBytesPerPixel; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // A copy of the part of the bitmap inside rect (in pixels, rounded out); null when they do not meet.
  std::shared_ptr<CGImage> croppedToRect(CGRect rect) const;

 private:
  size_t width_;
  size_t height_;
  std::vector<uint8_t> pixels_;
};

}  // namespace platform
