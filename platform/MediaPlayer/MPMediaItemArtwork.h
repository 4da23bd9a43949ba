#pragma once

#include <functional>
#include <memory>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/UIKit/UIImage.h"

namespace platform {

// The picture of the now-playing entry: its size and a handler that draws it at a requested size.
class MPMediaItemArtwork : public NSObject {
 public:
  using RequestHandler = std::function<std::shared_ptr<UIImage>(CGSize)>;

  MPMediaItemArtwork(CGSize boundsSize, RequestHandler requestHandler);

  CGSize bounds() const { return boundsSize_; }
  // The image the handler answers for size, as the lock screen asks for it.
  std::shared_ptr<UIImage> imageWithSize(CGSize size) const;

 private:
  const CGSize boundsSize_;
  const RequestHandler requestHandler_;
};

using MPMediaItemArtworkPtr = std::shared_ptr<MPMediaItemArtwork>;

}  // namespace platform
