/*
 * Describes the info in one line: the dictionary's own description, with the artwork's size added
 * after it.
 */
#include "platform/MediaPlayer/MPNowPlayingInfo.h"

#include <sstream>

#include "platform/MediaPlayer/MPNowPlayingInfoProperty.h"

namespace platform {

std::string MPNowPlayingInfo::description() const {
  std::string text = Value(values_).description();
  if (!artwork_) return text;
  std::ostringstream artwork;
  // The artwork lives outside values_, so its key and size are written by hand; a 600 by 600
  // artwork adds " artwork: 600x600".
  artwork << " " << MPMediaItemPropertyArtwork << ": " << artwork_->bounds().width << "x"
          << artwork_->bounds().height;
  return text + artwork.str();
}

}  // namespace platform
