#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Foundation/Data.h"

namespace test_support {

// One frame to write: colour indices row by row, in the order the file stores them.
struct GifFrameSpec {
  uint16_t left = 0;
  uint16_t top = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> indices = {};
  bool interlaced = false;
  std::vector<uint8_t> localColours = {};  // red, green, blue per entry; none when empty
};

// Writes a GIF block by block, its frames compressed with LZW as an encoder would, so tests can
// build exactly the file that shows a fault. Meant for small images (the code table never fills).
class GifBuilder {
 public:
  // The header and logical screen; colours (red, green, blue per entry) become the global table.
  GifBuilder(uint16_t width, uint16_t height, const std::vector<uint8_t>& globalColours);

  // A graphic control extension for the next frame (disposal 2 clears, 3 restores the previous).
  GifBuilder& control(uint16_t delayHundredths, std::optional<uint8_t> transparentIndex = {}, int disposal = 0);
  GifBuilder& frame(const GifFrameSpec& frame);
  // A frame whose image data is exactly the given LZW bytes.
  GifBuilder& rawFrame(const GifFrameSpec& frame, uint8_t minimumCodeSize, const std::vector<uint8_t>& codes);
  // The file so far, ended by a trailer.
  platform::Data data() const;
  // The file so far, without a trailer.
  platform::Data dataWithoutTrailer() const;

 private:
  void appendColourTable(const std::vector<uint8_t>& colours);
  void appendSubBlocks(const std::vector<uint8_t>& bytes);
  void appendWord(uint16_t value);

  std::vector<uint8_t> bytes_;
};

}  // namespace test_support
