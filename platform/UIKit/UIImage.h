#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/CoreGraphics/CGContext.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// How an image's bitmap is turned to be shown upright.
enum class UIImageOrientation : int64_t {
  up = 0,
  down = 1,
  left = 2,
  right = 3,
  upMirrored = 4,
  downMirrored = 5,
  leftMirrored = 6,
  rightMirrored = 7,
};

// An image over a decoded bitmap, with the scale (pixels per point) and orientation it is shown with.
class UIImage : public NSObject {
 public:
  explicit UIImage(std::shared_ptr<CGImage> cgImage, double scale = 1,
                   UIImageOrientation orientation = UIImageOrientation::up);

  // The image that data encodes, turned as its EXIF orientation says, at scale 1; null when it is not
  // an image this system decodes.
  static std::shared_ptr<UIImage> imageWithData(const Data& data);
  // The image in the file at path, or null when it cannot be read or decoded.
  static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
  static std::shared_ptr<UIImage> imageWithCGImage(std::shared_ptr<CGImage> cgImage, double scale,
                                                   UIImageOrientation orientation);

  const std::shared_ptr<CGImage>& cgImage() const { return cgImage_; }
  double scale() const { return scale_; }
  UIImageOrientation imageOrientation() const { return orientation_; }
  // The size shown, in points: turned by the orientation, divided by the scale.
  CGSize size() const;
  // The bitmap turned upright.
  std::shared_ptr<CGImage> uprightBitmap() const;
  // Draws the image upright, stretched over rect, into context.
  void drawInRect(CGRect rect, CGContext& context) const;

 private:
  std::shared_ptr<CGImage> cgImage_;
  double scale_;
  UIImageOrientation orientation_;
};

// The PNG file of image, upright; none when it cannot be encoded.
std::optional<Data> UIImagePNGRepresentation(const UIImage& image);

}  // namespace platform
