#include "platform/AVFoundation/HLS/HlsLineReader.h"

#include <cstdint>

namespace platform {

namespace {

constexpr std::string_view kHeader = "#EXTM3U";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Valid UTF-8 without control characters other than tab.
bool isAcceptableText(std::string_view text) {
  size_t index = 0;
  while (index < text.size()) {
    const auto byte = static_cast<uint8_t>(text[index]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
      ++index;
      continue;
    }
    size_t length = 0;
    uint32_t codePoint = 0;
    if ((byte & 0xE0) == 0xC0) {
      length = 2;
      codePoint = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      codePoint = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      codePoint = byte & 0x07;
    } else {
      return false;
    }
    if (index + length > text.size()) return false;
    for (size_t offset = 1; offset < length; ++offset) {
      const auto continuation = static_cast<uint8_t>(text[index + offset]);
      if ((continuation & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
    index += length;
  }
  return true;
}

}  // namespace

HlsLineReader::HlsLineReader(std::string_view text) : remaining_(text) {}

std::optional<HlsLine> HlsLineReader::next() {
  if (error_) return std::nullopt;
  if (!headerRead_ && !readHeader()) return std::nullopt;
  while (auto physical = nextPhysicalLine()) {
    const std::string_view text = trimmed(*physical);
    if (text.empty()) continue;
    HlsLine line;
    line.number = lineNumber_;
    line.text = text;
    if (text.front() != '#') return line;
    if (!text.starts_with("#EXT")) continue;  // a comment
    line.kind = HlsLine::Kind::kTag;
    const std::string_view tag = text.substr(1);
    const size_t colon = tag.find(':');
    line.tagName = tag.substr(0, colon);
    if (colon != std::string_view::npos) line.tagValue = tag.substr(colon + 1);
    return line;
  }
  return std::nullopt;
}

bool HlsLineReader::readHeader() {
  headerRead_ = true;
  auto first = nextPhysicalLine();
  if (!first) {
    if (!error_) fail(HlsParseErrorCode::kMissingHeader, "the playlist is empty, #EXTM3U expected");
    return false;
  }
  if (first->starts_with(kByteOrderMark)) {
    return fail(HlsParseErrorCode::kInvalidEncoding, "the playlist starts with a byte-order mark");
  }
  if (trimmed(*first) != kHeader) {
    return fail(HlsParseErrorCode::kMissingHeader, "the playlist does not start with #EXTM3U");
  }
  return true;
}

std::optional<std::string_view> HlsLineReader::nextPhysicalLine() {
  if (remaining_.empty() || error_) return std::nullopt;
  const size_t end = remaining_.find('\n');
  const std::string_view line = remaining_.substr(0, end);
  remaining_ = end == std::string_view::npos ? std::string_view() : remaining_.substr(end + 1);
  ++lineNumber_;
  if (line.size() > kMaxLineLength) {
    fail(HlsParseErrorCode::kLineTooLong,
         "the line is longer than " + std::to_string(kMaxLineLength) + " characters");
    return std::nullopt;
  }
  std::string_view content = line;
  if (content.ends_with('\r')) content.remove_suffix(1);
  if (!isAcceptableText(content)) {
    fail(HlsParseErrorCode::kInvalidEncoding, "the line is not UTF-8 text without control characters");
    return std::nullopt;
  }
  return line;
}

bool HlsLineReader::fail(HlsParseErrorCode code, std::string message) {
  error_ = HlsParseError{code, std::move(message), lineNumber_};
  return false;
}

}  // namespace platform
