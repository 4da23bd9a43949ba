#include "platform/UIKit/UIImage.h"

#include "platform/Foundation/FileManager.h"
#include "platform/ImageIO/CGImageSource.h"

namespace platform {

UIImage::UIImage(std::shared_ptr<CGImage> cgImage) : cgImage_(std::move(cgImage)) {}

std::shared_ptr<UIImage> UIImage::imageWithData(const Data& data) {
  auto bitmap = CGImageSource::createImage(data);
  return bitmap ? std::make_shared<UIImage>(std::move(bitmap)) : nullptr;
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
  auto data = FileManager::defaultManager().contents(path);
  return data ? imageWithData(*data) : nullptr;
}

CGSize UIImage::size() const {
  return {static_cast<double>(cgImage_->width()), static_cast<double>(cgImage_->height())};
}

}  // namespace platform
