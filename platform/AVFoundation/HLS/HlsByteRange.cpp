/*
 * Parses "<length>[@<offset>]" and resolves a range with no offset by continuing where the same
 * URI's previous range ended, as recorded in nextOffsets.
 */
#include "platform/AVFoundation/HLS/HlsByteRange.h"

#include <limits>

#include "platform/AVFoundation/HLS/HlsValueParser.h"

namespace platform {

std::optional<HlsByteRange::LengthAndOptionalOffset> HlsByteRange::parseLengthAndOptionalOffset(std::string_view text) {
  const size_t at = text.find('@');
  // Without '@', substr(0, npos) is the whole text: "1000" gives length 1000 and no offset,
  // "1000@200" gives both.
  auto length = HlsValueParser::decimalInteger(text.substr(0, at));
  if (!length) return std::nullopt;
  LengthAndOptionalOffset written{*length, std::nullopt};
  if (at != std::string_view::npos) {
    written.offset = HlsValueParser::decimalInteger(text.substr(at + 1));
    if (!written.offset) return std::nullopt;
  }
  return written;
}

std::optional<HlsByteRange> HlsByteRange::resolve(const LengthAndOptionalOffset& written, const std::string& uri,
                                                  std::map<std::string, uint64_t>& nextOffsets) {
  std::optional<uint64_t> offset = written.offset;
  if (!offset) {
    auto previous = nextOffsets.find(uri);
    if (previous == nextOffsets.end()) return std::nullopt;
    offset = previous->second;
  }
  // Refuses a range whose end would go past the largest uint64, so end() cannot wrap.
  if (written.length > std::numeric_limits<uint64_t>::max() - *offset) return std::nullopt;
  HlsByteRange range{written.length, *offset};
  // "1000@200" followed by "500" for the same uri gives 1000 bytes from 200, then 500 from 1200,
  // and 1700 is recorded.
  nextOffsets[uri] = range.end();
  return range;
}

std::string HlsByteRange::httpRangeHeader() const {
  // An empty range has no last byte; asking for the first one keeps the header well formed.
  const uint64_t last = length == 0 ? offset : end() - 1;
  // For 1000@200 this gives "bytes=200-1199".
  return "bytes=" + std::to_string(offset) + "-" + std::to_string(last);
}

}  // namespace platform
