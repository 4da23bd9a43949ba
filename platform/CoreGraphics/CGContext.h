#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreGraphics/CGImage.h"

namespace platform {

// A bitmap to draw into: user space in points with the origin at the top left, scale pixels per point.
// Starts transparent. Used by one thread at a time.
class CGContext {
 public:
  CGContext(size_t pixelWidth, size_t pixelHeight, double scale);

  // Narrows drawing to the ellipse inscribed in rect; pixels on its edge are covered in part.
  void clipToEllipseInRect(CGRect rect);
  // Draws image (upright) stretched over rect, blending over what is there, within the clip.
  void drawImage(const CGImage& image, CGRect rect);
  // The bitmap as it is now.
  std::shared_ptr<CGImage> makeImage() const;

  size_t pixelWidth() const { return width_; }
  size_t pixelHeight() const { return height_; }

 private:
  struct Ellipse {
    double centerX, centerY, radiusX, radiusY;  // in pixels
  };
  // How much of the pixel whose top-left corner is (x, y) lies inside every clip, from 0 to 1.
  double coverage(size_t x, size_t y) const;

  size_t width_;
  size_t height_;
  double scale_;
  std::vector<Ellipse> clips_;
  std::vector<uint8_t> pixels_;  // red, green, blue premultiplied by alpha, and alpha
};

}  // namespace platform
