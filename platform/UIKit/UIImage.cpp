/*
 * Implements UIImage over a stored bitmap. Decoding reads the EXIF orientation along with the
 * pixels, and size reports the dimensions as shown. uprightBitmap rotates or mirrors the stored
 * pixels into a new bitmap, which both drawing and PNG encoding use. The stored bitmap is never
 * changed. An upright image hands out its own bitmap; any other orientation copies every pixel on
 * each call.
 */
#include "platform/UIKit/UIImage.h"

#include <cstring>

#include "platform/Foundation/FileManager.h"
#include "platform/ImageIO/CGImageSource.h"
#include "platform/ImageIO/PNGEncoder.h"

namespace platform {
namespace {

// Maps case by case because the two enums number their orientations differently. Any value not
// listed is taken as up.
UIImageOrientation orientationOf(CGImagePropertyOrientation exif) {
  switch (exif) {
    case CGImagePropertyOrientation::up: return UIImageOrientation::up;
    case CGImagePropertyOrientation::upMirrored: return UIImageOrientation::upMirrored;
    case CGImagePropertyOrientation::down: return UIImageOrientation::down;
    case CGImagePropertyOrientation::downMirrored: return UIImageOrientation::downMirrored;
    case CGImagePropertyOrientation::leftMirrored: return UIImageOrientation::leftMirrored;
    case CGImagePropertyOrientation::right: return UIImageOrientation::right;
    case CGImagePropertyOrientation::rightMirrored: return UIImageOrientation::rightMirrored;
    case CGImagePropertyOrientation::left: return UIImageOrientation::left;
  }
  return UIImageOrientation::up;
}

// These four orientations show the bitmap with width and height swapped.
bool isQuarterTurned(UIImageOrientation orientation) {
  return orientation == UIImageOrientation::left || orientation == UIImageOrientation::right ||
         orientation == UIImageOrientation::leftMirrored || orientation == UIImageOrientation::rightMirrored;
}

}  // namespace

UIImage::UIImage(std::shared_ptr<CGImage> cgImage, double scale, UIImageOrientation orientation)
    : cgImage_(std::move(cgImage)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

std::shared_ptr<UIImage> UIImage::imageWithData(const Data& data) {
  auto bitmap = CGImageSource::createImage(data);
  if (!bitmap) return nullptr;
  // Properties are read separately from the same data. Without them the image is taken as up.
  auto properties = CGImageSource::copyProperties(data);
  auto orientation = properties ? orientationOf(properties->orientation) : UIImageOrientation::up;
  // Images from data always get scale 1.
  return std::make_shared<UIImage>(std::move(bitmap), 1, orientation);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
  auto data = FileManager::defaultManager().contents(path);
  return data ? imageWithData(*data) : nullptr;
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(std::shared_ptr<CGImage> cgImage, double scale,
                                                   UIImageOrientation orientation) {
  return std::make_shared<UIImage>(std::move(cgImage), scale, orientation);
}

CGSize UIImage::size() const {
  double width = static_cast<double>(cgImage_->width()) / scale_;
  double height = static_cast<double>(cgImage_->height()) / scale_;
  // For example, a 300×200 pixel bitmap at scale 2 with orientation right shows as 100×150 points.
  return isQuarterTurned(orientation_) ? CGSize{height, width} : CGSize{width, height};
}

std::shared_ptr<CGImage> UIImage::uprightBitmap() const {
  if (orientation_ == UIImageOrientation::up) return cgImage_;
  const size_t w = cgImage_->width(), h = cgImage_->height();
  const bool turned = isQuarterTurned(orientation_);
  // A quarter turn swaps the output's width and height.
  const size_t outWidth = turned ? h : w, outHeight = turned ? w : h;
  std::vector<uint8_t> pixels(outWidth * outHeight * CGImage::kBytesPerPixel);
  for (size_t y = 0; y < outHeight; ++y) {
    for (size_t x = 0; x < outWidth; ++x) {
      // The stored pixel shown at (x, y).
      size_t sx = 0, sy = 0;
      // Maps each shown pixel back to the stored one. For right, shown (0, 0) reads stored (0,
      // h-1), the stored bottom-left pixel.
      switch (orientation_) {
        case UIImageOrientation::up: sx = x; sy = y; break;
        case UIImageOrientation::upMirrored: sx = w - 1 - x; sy = y; break;
        case UIImageOrientation::down: sx = w - 1 - x; sy = h - 1 - y; break;
        case UIImageOrientation::downMirrored: sx = x; sy = h - 1 - y; break;
        case UIImageOrientation::leftMirrored: sx = y; sy = x; break;
        case UIImageOrientation::right: sx = y; sy = h - 1 - x; break;
        case UIImageOrientation::rightMirrored: sx = w - 1 - y; sy = h - 1 - x; break;
        case UIImageOrientation::left: sx = w - 1 - y; sy = x; break;
      }
      // The indexing assumes rows packed at w pixels in the source and outWidth in the output.
      std::memcpy(&pixels[(y * outWidth + x) * 4], &cgImage_->pixels()[(sy * w + sx) * 4], 4);
    }
  }
  return std::make_shared<CGImage>(outWidth, outHeight, std::move(pixels));
}

// Builds the upright bitmap on each draw, which copies the pixels unless the image is up.
void UIImage::drawInRect(CGRect rect, CGContext& context) const { context.drawImage(*uprightBitmap(), rect); }

// The orientation is baked into the PNG's pixels. The scale is not passed to the encoder.
std::optional<Data> UIImagePNGRepresentation(const UIImage& image) { return PNGEncoder::encode(*image.uprightBitmap()); }

}  // namespace platform
