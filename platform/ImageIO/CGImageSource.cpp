#include "platform/ImageIO/CGImageSource.h"

#include "platform/ImageIO/GifDecoder.h"
#include "platform/ImageIO/JPEGDecoder.h"
#include "platform/ImageIO/PNGDecoder.h"

namespace platform {

std::shared_ptr<CGImage> CGImageSource::createImage(const Data& data) {
  // A cut-off JPEG is refused here, not padded, so every image source sees whole images only.
  if (PNGDecoder::hasSignature(data)) return PNGDecoder::decode(data, kMaxPixelCount);
  if (JPEGDecoder::hasSignature(data)) return JPEGDecoder::decode(data, kMaxPixelCount);
  if (GifDecoder::hasSignature(data)) {
    auto gif = GifDecoder::decodeFirstFrame(data);
    return gif ? gif->frames.front().image : nullptr;
  }
  return nullptr;
}

std::optional<CGImageProperties> CGImageSource::copyProperties(const Data& data) {
  if (PNGDecoder::hasSignature(data)) return PNGDecoder::readProperties(data);
  if (JPEGDecoder::hasSignature(data)) return JPEGDecoder::readProperties(data);
  return std::nullopt;
}

}  // namespace platform
