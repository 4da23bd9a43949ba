#pragma once

#include <memory>

#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// A view that shows a plain image or an animated one. Used on the main thread only.
class AnimatedImageView : public UIView {
 public:
  AnimatedImageView() = default;
  explicit AnimatedImageView(std::shared_ptr<UIImage> image) : image_(std::move(image)) {}

  // The image shown, an AnimatedImage when it animates; null shows nothing.
  const std::shared_ptr<UIImage>& image() const { return image_; }
  void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }

 private:
  std::shared_ptr<UIImage> image_;
};

using AnimatedImageViewPtr = std::shared_ptr<AnimatedImageView>;

}  // namespace platform
