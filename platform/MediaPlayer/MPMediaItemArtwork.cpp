/*
 * Keeps the artwork's size and its draw handler; each image request calls the handler again.
 */
#include "platform/MediaPlayer/MPMediaItemArtwork.h"

namespace platform {

MPMediaItemArtwork::MPMediaItemArtwork(CGSize boundsSize, RequestHandler requestHandler)
    : boundsSize_(boundsSize), requestHandler_(std::move(requestHandler)) {}

std::shared_ptr<UIImage> MPMediaItemArtwork::imageWithSize(CGSize size) const {
  // An empty handler gives nullptr instead of throwing.
  return requestHandler_ ? requestHandler_(size) : nullptr;
}

}  // namespace platform
