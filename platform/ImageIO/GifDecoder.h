#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"

namespace platform {

// One frame of a GIF as it is seen: the whole logical screen after the frame was drawn.
struct GifFrame {
  std::shared_ptr<CGImage> image;
  double delay = 0;  // seconds before the next frame; 0 when the frame gives none
};

struct GifAnimation {
  size_t width = 0;
  size_t height = 0;
  std::vector<GifFrame> frames;  // at least one
};

// The decoded animation, or why the data could not be decoded.
using GifDecodeResult = Result<GifAnimation, std::string>;

// Decodes GIF87a and GIF89a data into composited RGBA frames.
class GifDecoder {
 public:
  // Refused before decoding: a logical screen or a frame above this many pixels, more frames than
  // kMaxFrameCount, or more than kMaxTotalPixelCount pixels over all frames together, so a small
  // hostile file cannot claim gigabytes or minutes.
  static constexpr size_t kMaxPixelCount = 16 * 1024 * 1024;
  static constexpr size_t kMaxFrameCount = 1000;
  static constexpr size_t kMaxTotalPixelCount = 64 * 1024 * 1024;

  // Every frame of data; a malformed, truncated or oversized file gives a failure reason.
  static GifDecodeResult decode(const Data& data);
  // Only the first frame, for a still image; the rest of the file is not read.
  static GifDecodeResult decodeFirstFrame(const Data& data);
  // Whether data starts with a GIF signature.
  static bool hasSignature(const Data& data);
};

}  // namespace platform
