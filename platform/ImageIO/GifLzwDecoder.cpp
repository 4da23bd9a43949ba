#include "platform/ImageIO/GifLzwDecoder.h"

#include <array>
#include <memory>

namespace platform {
namespace {

constexpr int kMaxCodeWidth = 12;
constexpr size_t kMaxCodeCount = size_t{1} << kMaxCodeWidth;
constexpr uint32_t kNoCode = UINT32_MAX;

// Reads codes least significant bit first, as GIF packs them.
class CodeReader {
 public:
  explicit CodeReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // The next code of width bits, or none when the bytes run out.
  std::optional<uint32_t> next(int width) {
    while (bitCount_ < width) {
      if (position_ == bytes_.size()) return std::nullopt;
      bits_ |= uint32_t{bytes_[position_++]} << bitCount_;
      bitCount_ += 8;
    }
    uint32_t code = bits_ & ((1u << width) - 1);
    bits_ >>= width;
    bitCount_ -= width;
    return code;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
};

// The string table: each code is a shorter code plus one last index.
class CodeTable {
 public:
  explicit CodeTable(int minimumCodeSize)
      : clearCode_(1u << minimumCodeSize), minimumCodeSize_(minimumCodeSize) {
    for (uint32_t code = 0; code < clearCode_; ++code) {
      prefix_[code] = kNoCode;
      suffix_[code] = static_cast<uint8_t>(code);
      first_[code] = static_cast<uint8_t>(code);
    }
    reset();
  }

  uint32_t clearCode() const { return clearCode_; }
  uint32_t endCode() const { return clearCode_ + 1; }
  uint32_t nextCode() const { return next_; }
  int codeWidth() const { return width_; }
  uint8_t firstIndex(uint32_t code) const { return first_[code]; }

  void reset() {
    next_ = clearCode_ + 2;
    width_ = minimumCodeSize_ + 1;
  }

  // Adds prefix followed by last; a full table stays as it is until the next clear code.
  void add(uint32_t prefix, uint8_t last) {
    if (next_ == kMaxCodeCount) return;
    prefix_[next_] = prefix;
    suffix_[next_] = last;
    first_[next_] = first_[prefix];
    ++next_;
    if (next_ == (1u << width_) && width_ < kMaxCodeWidth) ++width_;
  }

  // Appends the indices of code to output, stopping at limit entries.
  void append(uint32_t code, std::vector<uint8_t>& output, size_t limit) const {
    std::array<uint8_t, kMaxCodeCount> reversed;
    size_t length = 0;
    for (uint32_t current = code; current != kNoCode; current = prefix_[current]) {
      reversed[length++] = suffix_[current];
    }
    while (length > 0 && output.size() < limit) output.push_back(reversed[--length]);
  }

 private:
  uint32_t clearCode_;
  int minimumCodeSize_;
  uint32_t next_ = 0;
  int width_ = 0;
  std::array<uint32_t, kMaxCodeCount> prefix_;
  std::array<uint8_t, kMaxCodeCount> suffix_;
  std::array<uint8_t, kMaxCodeCount> first_;
};

}  // namespace

std::optional<std::vector<uint8_t>> GifLzwDecoder::decode(std::span<const uint8_t> codes, int minimumCodeSize,
                                                          size_t pixelCount) {
  if (minimumCodeSize < 2 || minimumCodeSize > 8) return std::nullopt;
  auto table = std::make_unique<CodeTable>(minimumCodeSize);
  CodeReader reader(codes);
  std::vector<uint8_t> output;
  uint32_t previous = kNoCode;
  while (output.size() < pixelCount) {
    auto code = reader.next(table->codeWidth());
    if (!code || *code == table->endCode()) break;
    if (*code == table->clearCode()) {
      table->reset();
      previous = kNoCode;
      continue;
    }
    if (previous == kNoCode) {
      if (*code >= table->clearCode()) return std::nullopt;
    } else if (*code < table->nextCode()) {
      table->add(previous, table->firstIndex(*code));
    } else if (*code == table->nextCode()) {
      // The code being defined by this very step: the previous string plus its own first index.
      table->add(previous, table->firstIndex(previous));
    } else {
      return std::nullopt;
    }
    table->append(*code, output, pixelCount);
    previous = *code;
  }
  if (output.size() < pixelCount) return std::nullopt;
  return output;
}

}  // namespace platform
