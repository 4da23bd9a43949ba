/*
 * Holds a packed bitmap of four bytes per pixel and cuts rectangular copies out of it. The
 * constructor refuses any buffer whose length is not width × height × 4, so every later index into
 * pixels_ stays in bounds. croppedToRect builds its result through that same constructor.
 */
#include "platform/CoreGraphics/CGImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace platform {

CGImage::CGImage(size_t width, size_t height, std::vector<uint8_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
  if (pixels_.size() != width_ * height_ * kBytesPerPixel) {
    throw std::invalid_argument("CGImage: pixel buffer does not match its size");
  }
}

std::shared_ptr<CGImage> CGImage::croppedToRect(CGRect rect) const {
  auto clampTo = [](double value, size_t limit) {
    return static_cast<size_t>(std::clamp(value, 0.0, static_cast<double>(limit)));
  };
  // Rounds the rect outward to whole pixels and clamps each edge into the bitmap. For example, x
  // 1.5 with width 2 on a 3-pixel-wide image gives left 1 and right min(ceil 3.5, 3) = 3.
  size_t left = clampTo(std::floor(rect.origin.x), width_), right = clampTo(std::ceil(rect.origin.x + rect.size.width), width_);
  size_t top = clampTo(std::floor(rect.origin.y), height_), bottom = clampTo(std::ceil(rect.origin.y + rect.size.height), height_);
  // After clamping, a rect lying wholly outside the bitmap, or one of zero size, leaves nothing to
  // copy.
  if (left >= right || top >= bottom) return nullptr;
  const size_t width = right - left, height = bottom - top;
  std::vector<uint8_t> pixels(width * height * kBytesPerPixel);
  for (size_t row = 0; row < height; ++row) {
    // Rows are contiguous in both buffers, so one copy per row moves width × 4 bytes, starting at
    // column left of source row top + row.
    std::memcpy(&pixels[row * width * kBytesPerPixel], &pixels_[((top + row) * width_ + left) * kBytesPerPixel],
                width * kBytesPerPixel);
  }
  return std::make_shared<CGImage>(width, height, std::move(pixels));
}

}  // namespace platform
