#include "platform/CoreGraphics/CGImage.h"

#include <stdexcept>

namespace platform {

CGImage::CGImage(size_t width, size_t height, std::vector<uint8_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
  if (pixels_.size() != width_ * height_ * kBytesPerPixel) {
    throw std::invalid_argument("CGImage: pixel buffer does not match its size");
  }
}

}  // namespace platform
