#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// Expands the variable-width LZW codes of one GIF frame into colour indices.
class GifLzwDecoder {
 public:
  // Indices for exactly pixelCount pixels, or none when the codes are invalid or end too early.
  // Codes past the last pixel are ignored, so the output never exceeds pixelCount.
  static std::optional<std::vector<uint8_t>> decode(std::span<const uint8_t> codes, int minimumCodeSize,
                                                    size_t pixelCount);
};

}  // namespace platform
