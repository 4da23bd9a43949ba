#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ImageIO/GifDecoder.h"

// Any bytes must give frames of the logical screen's size or a failure reason, never a crash or an
// unbounded cost.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto result = platform::GifDecoder::decode(platform::Data(std::vector<uint8_t>(data, data + size)));
  if (!result.animation) {
    if (result.failureReason.empty()) __builtin_trap();
    return 0;
  }
  for (const auto& frame : result.animation->frames) {
    if (frame.image->width() != result.animation->width || frame.image->height() != result.animation->height) {
      __builtin_trap();
    }
  }
  return 0;
}
