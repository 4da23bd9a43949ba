#include "platform/AVFoundation/HLS/HlsLineReader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/Foundation/Utf16Text.h"

namespace platform {

namespace {

constexpr std::string_view kHeader = "#EXTM3U";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimmedLine(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Marks (high bit of each byte) the bytes of word that need a closer look: anything but printable
// ASCII (0x20 to 0x7E). The lowest mark is exact, so the first such byte is found from it.
uint64_t specialBytes(uint64_t word) {
  static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const uint64_t belowSpace = (word - 0x20 * kOnes) & ~word & kHighs;
  const uint64_t deleteCharacter = ((word ^ 0x7F * kOnes) - kOnes) & ~(word ^ 0x7F * kOnes) & kHighs;
  return (word & kHighs) | belowSpace | deleteCharacter;
}

}  // namespace

HlsLineReader::HlsLineReader(std::string_view text) : remaining_(text) {}

const HlsLine* HlsLineReader::next() {
  if (!status_.ok()) return nullptr;
  if (!headerRead_ && !readHeader()) return nullptr;
  while (auto physical = nextPhysicalLine()) {
    const std::string_view text = trimmedLine(*physical);
    if (text.empty()) continue;
    if (text.front() == '#' && !text.starts_with("#EXT")) continue;  // a comment
    // Each field is set on its own: a whole-line assignment compiles to a slow copy through the stack.
    line_.number = lineNumber_;
    line_.text = text;
    if (text.front() != '#') {
      line_.kind = HlsLine::Kind::kUri;
      line_.tagName = {};
      line_.tagValue = {};
      line_.tag = HlsTag::kOther;
      return &line_;
    }
    line_.kind = HlsLine::Kind::kTag;
    const std::string_view tag = text.substr(1);
    const size_t colon = tag.find(':');
    line_.tagName = tag.substr(0, colon);
    line_.tagValue = colon == std::string_view::npos ? std::string_view() : tag.substr(colon + 1);
    line_.tag = HlsLine::tagNamed(line_.tagName);
    return &line_;
  }
  return nullptr;
}

bool HlsLineReader::readHeader() {
  headerRead_ = true;
  auto first = nextPhysicalLine();
  if (!first) {
    if (status_.ok()) fail(HlsParseErrorCode::kMissingHeader, "the playlist is empty, #EXTM3U expected");
    return false;
  }
  if (first->starts_with(kByteOrderMark)) {
    return fail(HlsParseErrorCode::kInvalidEncoding, "the playlist starts with a byte-order mark");
  }
  if (trimmedLine(*first) != kHeader) {
    return fail(HlsParseErrorCode::kMissingHeader, "the playlist does not start with #EXTM3U");
  }
  return true;
}

// Finds the end of the line and checks its text in the same pass over the bytes: UTF-8 without
// control characters other than tab, and a CR only before the line break.
std::optional<std::string_view> HlsLineReader::nextPhysicalLine() {
  if (remaining_.empty() || !status_.ok()) return std::nullopt;
  ++lineNumber_;
  const std::string_view text = remaining_.substr(0, kMaxLineLength + 1);  // enough to tell a line too long
  size_t index = 0;
  bool acceptable = true;
  bool lineBreakFound = false;
  while (index < text.size()) {
    if (index + 8 <= text.size()) {
      uint64_t word = 0;
      std::memcpy(&word, text.data() + index, 8);
      const uint64_t special = specialBytes(word);
      if (special == 0) {
        index += 8;
        continue;
      }
      index += static_cast<size_t>(std::countr_zero(special)) / 8;
    }
    const auto byte = static_cast<uint8_t>(text[index]);
    if (byte == '\n') {
      lineBreakFound = true;
      break;
    }
    if (byte >= 0x80) {
      const size_t length = utf8SequenceLength(text, index);
      acceptable = acceptable && length > 0;
      index += length > 0 ? length : 1;
      continue;
    }
    const bool lineEndingCr = byte == '\r' && (index + 1 == remaining_.size() || text.substr(index + 1, 1) == "\n");
    if ((byte < 0x20 && byte != '\t' && !lineEndingCr) || byte == 0x7F) acceptable = false;
    ++index;
  }
  const size_t lineLength = index;
  if (lineLength > kMaxLineLength) {
    fail(HlsParseErrorCode::kLineTooLong,
         "the line is longer than " + std::to_string(kMaxLineLength) + " characters");
    return std::nullopt;
  }
  const std::string_view line = remaining_.substr(0, lineLength);
  remaining_ = lineBreakFound ? remaining_.substr(lineLength + 1) : std::string_view();
  if (!acceptable) {
    fail(HlsParseErrorCode::kInvalidEncoding, "the line is not UTF-8 text without control characters");
    return std::nullopt;
  }
  return line;
}

bool HlsLineReader::fail(HlsParseErrorCode code, std::string message) {
  status_ = HlsParseError{code, std::move(message), lineNumber_};
  return false;
}

}  // namespace platform
