#pragma once

#include <memory>
#include <string>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/NSObject.h"

namespace platform {

// An image over a decoded bitmap, at scale 1.
class UIImage : public NSObject {
 public:
  explicit UIImage(std::shared_ptr<CGImage> cgImage);

  // The image that data encodes, or null when it is not an image this system decodes.
  static std::shared_ptr<UIImage> imageWithData(const Data& data);
  // The image in the file at path, or null when it cannot be read or decoded.
  static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);

  const std::shared_ptr<CGImage>& cgImage() const { return cgImage_; }
  CGSize size() const;

 private:
  std::shared_ptr<CGImage> cgImage_;
};

}  // namespace platform
