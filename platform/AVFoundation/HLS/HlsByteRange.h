#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A sub-range of a resource (EXT-X-BYTERANGE, or the BYTERANGE of EXT-X-MAP): length bytes from offset.
struct HlsByteRange {
  // What "<length>[@<offset>]" says; without an offset, the range follows the previous one.
  struct LengthAndOptionalOffset {
    uint64_t length = 0;
    std::optional<uint64_t> offset;
  };

  uint64_t length = 0;
  uint64_t offset = 0;

  // The length and offset "<length>[@<offset>]" says; none when the text does not follow that grammar.
  static std::optional<LengthAndOptionalOffset> parseLengthAndOptionalOffset(std::string_view text);
  // The range written within the resource at uri. One written without offset starts where the previous
  // sub-range of the same resource ended; with none before it, there is no range. nextOffsets,
  // keyed by uri as written, records where each resource's last sub-range ended.
  static std::optional<HlsByteRange> resolve(const LengthAndOptionalOffset& written, const std::string& uri,
                                             std::map<std::string, uint64_t>& nextOffsets);

  // The first byte after the range.
  uint64_t end() const { return offset + length; }
  // The HTTP Range header value: "bytes=<first>-<last>".
  std::string httpRangeHeader() const;

  bool operator==(const HlsByteRange&) const = default;
};

}  // namespace platform
