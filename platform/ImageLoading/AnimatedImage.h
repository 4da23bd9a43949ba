#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/ImageIO/GifDecoder.h"
#include "platform/UIKit/UIImage.h"

namespace platform {

// An image with frames and per-frame delays, decoded from a GIF; as a plain image it is its first frame.
class AnimatedImage : public UIImage {
 public:
  explicit AnimatedImage(GifAnimation animation);

  // The animation data encodes, or null (with a log line) when it is not a GIF this system decodes.
  static std::shared_ptr<AnimatedImage> animatedImageWithGIFData(const Data& data);
  // The animation in the file at path, or null (with a log line) when it cannot be read or decoded.
  static std::shared_ptr<AnimatedImage> animatedImageWithContentsOfFile(const std::string& path);

  size_t frameCount() const { return frames_.size(); }
  const std::vector<GifFrame>& frames() const { return frames_; }

 private:
  std::vector<GifFrame> frames_;
};

using AnimatedImagePtr = std::shared_ptr<AnimatedImage>;

}  // namespace platform
