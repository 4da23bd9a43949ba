/*
 * Draws images into a premultiplied RGBA8 pixel buffer, clipped by ellipses, and exports the
 * result unpremultiplied. Rectangles are in points and are multiplied by scale_ to give pixels.
 * Clips accumulate, and drawImage weights each pixel by the product of their coverages.
 */
#include "platform/CoreGraphics/CGContext.h"

#include <algorithm>
#include <cmath>

namespace platform {

CGContext::CGContext(size_t pixelWidth, size_t pixelHeight, double scale)
    : width_(pixelWidth), height_(pixelHeight), scale_(scale), pixels_(pixelWidth * pixelHeight * 4, 0) {}

void CGContext::clipToEllipseInRect(CGRect rect) {
  // Stored in pixels as centre and radii. A rect at (10,10) sized 20×10 at scale 2 gives centre
  // (40,30) and radii (20,10).
  clips_.push_back({(rect.origin.x + rect.size.width / 2) * scale_, (rect.origin.y + rect.size.height / 2) * scale_,
                    rect.size.width / 2 * scale_, rect.size.height / 2 * scale_});
}

double CGContext::coverage(size_t x, size_t y) const {
  double covered = 1;
  for (const Ellipse& clip : clips_) {
    // A clip with a zero or negative radius hides every pixel.
    if (clip.radiusX <= 0 || clip.radiusY <= 0) return 0;
    double dx = (x + 0.5 - clip.centerX) / clip.radiusX;
    double dy = (y + 0.5 - clip.centerY) / clip.radiusY;
    // Distance to the edge in pixels, roughly: the pixel is covered in part within half a pixel of it.
    double outside = (std::sqrt(dx * dx + dy * dy) - 1) * std::min(clip.radiusX, clip.radiusY);
    // Multiplying coverages intersects the clips.
    covered *= std::clamp(0.5 - outside, 0.0, 1.0);
  }
  return covered;
}

void CGContext::drawImage(const CGImage& image, CGRect rect) {
  if (image.width() == 0 || image.height() == 0 || rect.isEmpty()) return;
  double left = rect.origin.x * scale_, top = rect.origin.y * scale_;
  double width = rect.size.width * scale_, height = rect.size.height * scale_;
  // The pixel range is clamped to the buffer, so parts of rect outside it are never visited.
  auto firstX = static_cast<size_t>(std::clamp(std::floor(left), 0.0, static_cast<double>(width_)));
  auto endX = static_cast<size_t>(std::clamp(std::ceil(left + width), 0.0, static_cast<double>(width_)));
  auto firstY = static_cast<size_t>(std::clamp(std::floor(top), 0.0, static_cast<double>(height_)));
  auto endY = static_cast<size_t>(std::clamp(std::ceil(top + height), 0.0, static_cast<double>(height_)));
  // Source pixels per target pixel: an image 100 pixels wide drawn 50 pixels wide steps 2.
  const double stepX = image.width() / width, stepY = image.height() / height;
  const auto& source = image.pixels();
  const double maxX = static_cast<double>(image.width() - 1), maxY = static_cast<double>(image.height() - 1);

  for (size_t y = firstY; y < endY; ++y) {
    // Bilinear sampling around the point of the image under the pixel's centre.
    double sy = std::clamp((y + 0.5 - top) * stepY - 0.5, 0.0, maxY);
    auto y0 = static_cast<size_t>(sy);
    size_t y1 = std::min(y0 + 1, image.height() - 1);
    double fy = sy - y0;
    for (size_t x = firstX; x < endX; ++x) {
      double cover = coverage(x, y);
      if (cover <= 0) continue;
      double sx = std::clamp((x + 0.5 - left) * stepX - 0.5, 0.0, maxX);
      auto x0 = static_cast<size_t>(sx);
      size_t x1 = std::min(x0 + 1, image.width() - 1);
      double fx = sx - x0;
      double sample[4] = {0, 0, 0, 0};
      const std::pair<size_t, double> taps[4] = {{(y0 * image.width() + x0) * 4, (1 - fx) * (1 - fy)},
                                                  {(y0 * image.width() + x1) * 4, fx * (1 - fy)},
                                                  {(y1 * image.width() + x0) * 4, (1 - fx) * fy},
                                                  {(y1 * image.width() + x1) * 4, fx * fy}};
      for (const auto& [at, weight] : taps) {
        // Each tap's colour is weighted by its alpha times its bilinear weight, so transparent
        // texels lend no colour.
        double alpha = source[at + 3] / 255.0 * weight;
        for (int channel = 0; channel < 3; ++channel) sample[channel] += source[at + channel] / 255.0 * alpha;
        sample[3] += alpha;
      }
      uint8_t* target = &pixels_[(y * width_ + x) * 4];
      // Source-over blending: the target keeps the share not covered by the sample's clipped
      // alpha.
      double keep = 1 - sample[3] * cover;
      for (int channel = 0; channel < 4; ++channel) {
        double blended = sample[channel] * cover + target[channel] / 255.0 * keep;
        target[channel] = static_cast<uint8_t>(std::lround(std::clamp(blended, 0.0, 1.0) * 255));
      }
    }
  }
}

std::shared_ptr<CGImage> CGContext::makeImage() const {
  std::vector<uint8_t> bytes(width_ * height_ * CGImage::kBytesPerPixel);
  for (size_t at = 0; at < width_ * height_ * 4; at += 4) {
    uint8_t alpha = pixels_[at + 3];
    // Fully transparent pixels stay all zero.
    if (alpha == 0) continue;
    for (int channel = 0; channel < 3; ++channel) {
      // Unpremultiplies: a stored 64 with alpha 128 gives 128. The min caps rounding above 255.
      bytes[at + channel] = static_cast<uint8_t>(std::min(255L, std::lround(pixels_[at + channel] * 255.0 / alpha)));
    }
    bytes[at + 3] = alpha;
  }
  return std::make_shared<CGImage>(width_, height_, std::move(bytes));
}

}  // namespace platform
