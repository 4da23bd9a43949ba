#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ImageIO/GifDecoder.h"

// Any bytes must give frames of the logical screen's size or a failure reason, never a crash or an
// unbounded cost.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto result = platform::GifDecoder::decode(platform::Data(std::vector<uint8_t>(data, data + size)));
  if (!result) {
    if (result.error().empty()) __builtin_trap();
    return 0;
  }
  for (const auto& frame : result->frames) {
    if (frame.image->width() != result->width || frame.image->height() != result->height) {
      __builtin_trap();
    }
  }
  return 0;
}
