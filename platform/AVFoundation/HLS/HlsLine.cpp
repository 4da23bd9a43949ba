#include "platform/AVFoundation/HLS/HlsLine.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/AVFoundation/HLS/HlsValueParser.h"

namespace platform {

namespace {

constexpr std::array<std::string_view, 12> kMediaPlaylistTags = {
    "EXTINF",          "EXT-X-TARGETDURATION",     "EXT-X-MEDIA-SEQUENCE", "EXT-X-PLAYLIST-TYPE",
    "EXT-X-ENDLIST",   "EXT-X-KEY",                "EXT-X-MAP",            "EXT-X-BYTERANGE",
    "EXT-X-DISCONTINUITY", "EXT-X-DISCONTINUITY-SEQUENCE", "EXT-X-PROGRAM-DATE-TIME", "EXT-X-I-FRAMES-ONLY"};

constexpr std::array<std::string_view, 5> kMultivariantPlaylistTags = {
    "EXT-X-STREAM-INF", "EXT-X-MEDIA", "EXT-X-SESSION-KEY", "EXT-X-SESSION-DATA", "EXT-X-I-FRAME-STREAM-INF"};

template <size_t N>
bool holds(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool HlsLine::isMediaPlaylistTag() const { return kind == Kind::kTag && holds(kMediaPlaylistTags, tagName); }

bool HlsLine::isMultivariantPlaylistTag() const {
  return kind == Kind::kTag && holds(kMultivariantPlaylistTags, tagName);
}

HlsParseResult<uint64_t> HlsLine::decimalIntegerValue() const {
  if (auto value = HlsValueParser::decimalInteger(tagValue)) return *value;
  return error(HlsParseErrorCode::kMalformedTag, "the value must be a decimal integer");
}

HlsParseError HlsLine::error(HlsParseErrorCode code, std::string_view message) const {
  const std::string_view subject = kind == Kind::kTag ? tagName : std::string_view("URI");
  return HlsParseError{code, std::string(subject) + ": " + std::string(message), number};
}

}  // namespace platform
