/*
 * Builds an AnimatedImage from GIF data or a GIF file by decoding every frame with GifDecoder.
 * Failures are logged and return null.
 */
#include "platform/ImageLoading/AnimatedImage.h"

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"

namespace platform {

// front() needs at least one frame, which a successful full decode always has; as a plain UIImage
// the object is its first frame.
AnimatedImage::AnimatedImage(GifAnimation animation)
    : UIImage(animation.frames.front().image), frames_(std::move(animation.frames)) {}

std::shared_ptr<AnimatedImage> AnimatedImage::animatedImageWithGIFData(const Data& data) {
  auto result = GifDecoder::decode(data);
  if (!result) {
    // The log line carries the decoder's reason.
    NSLog("AnimatedImage: cannot decode GIF: " + result.error());
    return nullptr;
  }
  return std::make_shared<AnimatedImage>(std::move(result).value());
}

std::shared_ptr<AnimatedImage> AnimatedImage::animatedImageWithContentsOfFile(const std::string& path) {
  auto data = FileManager::defaultManager().contents(path);
  if (!data) {
    NSLog("AnimatedImage: cannot read " + path);
    return nullptr;
  }
  return animatedImageWithGIFData(*data);
}

}  // namespace platform
