/*
 * Assembles GIF bytes in call order. The constructor writes the header, logical screen and global
 * colour table; control and frame or rawFrame append blocks; data() copies the bytes and adds the
 * trailer, so the builder can keep growing. frame derives the minimum code size from its largest
 * index and compresses through encodeLzw, which packs codes with BitWriter; rawFrame splits the
 * codes into sub-blocks.
 */
#include "tests/support/GifBuilder.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace test_support {
namespace {

constexpr int kMaxCodeWidth = 12;
constexpr int kMaxCodeCount = 1 << kMaxCodeWidth;

// Packs codes least significant bit first.
class BitWriter {
 public:
  // Pending bits sit at the bottom of bits_ and whole bytes leave low first. Example: write(4, 3)
  // then write(1, 3) gives bits_ = 4 | 1 << 3 = 12 with six bits pending and no byte flushed.
  void write(int code, int width) {
    bits_ |= static_cast<uint32_t>(code) << bitCount_;
    bitCount_ += width;
    while (bitCount_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      bitCount_ -= 8;
    }
  }
  std::vector<uint8_t> finish() {
    // The last partial byte is padded with zero high bits.
    if (bitCount_ > 0) bytes_.push_back(static_cast<uint8_t>(bits_));
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
};

// Standard GIF LZW: the code width grows after writing a code once the next table entry needs more bits.
std::vector<uint8_t> encodeLzw(const std::vector<uint8_t>& indices, int minimumCodeSize) {
  // Clear is 1 << minimumCodeSize, end of information one above, and the first free entry two
  // above; with size 2 they are 4, 5 and 6 at width 3.
  const int clearCode = 1 << minimumCodeSize;
  int width = minimumCodeSize + 1;
  int next = clearCode + 2;
  std::map<std::pair<int, uint8_t>, int> table;
  BitWriter writer;
  auto emit = [&](int code) {
    writer.write(code, width);
    // This check runs right after a code is written and before the table entry for it is added;
    // width stops growing at 12 bits.
    if (next >= (1 << width) && width < kMaxCodeWidth) ++width;
  };
  emit(clearCode);
  if (!indices.empty()) {
    int current = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      // Entries are keyed by (prefix code, next index), so current grows while the pair is known,
      // giving the longest known match.
      auto found = table.find({current, indices[i]});
      if (found != table.end()) {
        current = found->second;
        continue;
      }
      emit(current);
      // Once 4096 codes exist no entries are added and no clear code is written, so the table
      // stays frozen.
      if (next < kMaxCodeCount) table[{current, indices[i]}] = next++;
      current = indices[i];
    }
    emit(current);
  }
  emit(clearCode + 1);
  return writer.finish();
}

// Entries of a colour table are a power of two, at least two.
int tableSizeBits(size_t entryCount) {
  // Example: 3 entries give 2 bits (4 entries), and 1 entry gives the minimum of 1 bit (2
  // entries).
  int bits = 1;
  while ((size_t{1} << bits) < entryCount) ++bits;
  return bits;
}

// The flags announcing a colour table of these entries; none when empty.
uint8_t colourTableFlags(const std::vector<uint8_t>& colours) {
  if (colours.empty()) return 0;
  // The size field holds bits minus one, so 3 colours (9 bytes) give 0x80 | 1 = 0x81.
  return static_cast<uint8_t>(0x80 | (tableSizeBits(colours.size() / 3) - 1));
}

}  // namespace

GifBuilder::GifBuilder(uint16_t width, uint16_t height, const std::vector<uint8_t>& globalColours) {
  for (char c : std::string_view("GIF89a")) bytes_.push_back(static_cast<uint8_t>(c));
  appendWord(width);
  appendWord(height);
  bytes_.push_back(colourTableFlags(globalColours));
  bytes_.push_back(0);  // background colour
  bytes_.push_back(0);  // pixel aspect ratio
  appendColourTable(globalColours);
}

GifBuilder& GifBuilder::control(uint16_t delayHundredths, std::optional<uint8_t> transparentIndex, int disposal) {
  // Extension introducer, label and block size 4; the packed byte holds disposal in bits 2 to 4
  // and the transparency flag in bit 0.
  bytes_.insert(bytes_.end(), {0x21, 0xf9, 4, static_cast<uint8_t>(disposal << 2 | (transparentIndex ? 1 : 0))});
  appendWord(delayHundredths);
  bytes_.push_back(transparentIndex.value_or(0));
  bytes_.push_back(0);
  return *this;
}

GifBuilder& GifBuilder::frame(const GifFrameSpec& frame) {
  uint8_t largest = frame.indices.empty() ? 0 : *std::max_element(frame.indices.begin(), frame.indices.end());
  // GIF requires a minimum code size of at least 2; largest index 5 gives tableSizeBits(6) = 3.
  uint8_t minimumCodeSize = static_cast<uint8_t>(std::max(2, tableSizeBits(size_t{largest} + 1)));
  return rawFrame(frame, minimumCodeSize, encodeLzw(frame.indices, minimumCodeSize));
}

GifBuilder& GifBuilder::rawFrame(const GifFrameSpec& frame, uint8_t minimumCodeSize,
                                 const std::vector<uint8_t>& codes) {
  bytes_.push_back(0x2c);
  appendWord(frame.left);
  appendWord(frame.top);
  appendWord(frame.width);
  appendWord(frame.height);
  // Interlace is bit 0x40, combined with the local table flags.
  bytes_.push_back(static_cast<uint8_t>(colourTableFlags(frame.localColours) | (frame.interlaced ? 0x40 : 0)));
  appendColourTable(frame.localColours);
  bytes_.push_back(minimumCodeSize);
  appendSubBlocks(codes);
  return *this;
}

platform::Data GifBuilder::data() const {
  auto bytes = bytes_;
  bytes.push_back(0x3b);
  return platform::Data(std::move(bytes));
}

platform::Data GifBuilder::dataWithoutTrailer() const { return platform::Data(bytes_); }

void GifBuilder::appendColourTable(const std::vector<uint8_t>& colours) {
  if (colours.empty()) return;
  bytes_.insert(bytes_.end(), colours.begin(), colours.end());
  // Pads with zero bytes up to the power-of-two entry count; 3 colours (9 bytes) pad to 4 entries
  // (12 bytes).
  bytes_.resize(bytes_.size() + (size_t{3} << tableSizeBits(colours.size() / 3)) - colours.size());
}

void GifBuilder::appendSubBlocks(const std::vector<uint8_t>& bytes) {
  for (size_t start = 0; start < bytes.size(); start += 255) {
    size_t length = std::min<size_t>(255, bytes.size() - start);
    bytes_.push_back(static_cast<uint8_t>(length));
    bytes_.insert(bytes_.end(), bytes.begin() + start, bytes.begin() + start + length);
  }
  // A zero-length block ends the image data.
  bytes_.push_back(0);
}

void GifBuilder::appendWord(uint16_t value) {
  // GIF words are little-endian.
  bytes_.push_back(static_cast<uint8_t>(value & 0xff));
  bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace test_support
