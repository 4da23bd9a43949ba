/*
 * Maps the family that starts a codec string to the media type and subtype a track of it carries,
 * using a fixed table.
 */
#include "platform/AVFoundation/HLS/HlsCodec.h"

#include <array>
#include <utility>

namespace platform {

std::optional<HlsCodec> HlsCodec::fromCodecString(std::string_view codec) {
  static constexpr std::array<std::pair<std::string_view, HlsCodec>, 7> kCodecs = {{
      {"avc1", {kCMMediaType_Video, fourCharCode("avc1")}},
      {"avc3", {kCMMediaType_Video, fourCharCode("avc1")}},
      {"hvc1", {kCMMediaType_Video, fourCharCode("hvc1")}},
      {"hev1", {kCMMediaType_Video, fourCharCode("hvc1")}},
      {"mp4a", {kCMMediaType_Audio, fourCharCode("mp4a")}},
      {"ac-3", {kCMMediaType_Audio, fourCharCode("ac-3")}},
      {"ec-3", {kCMMediaType_Audio, fourCharCode("ec-3")}},
  }};
  // The family is the text before the first dot, or all of it: "mp4a.40.2" gives "mp4a", and
  // "ec-3" stays "ec-3". Matching is exact and case-sensitive; avc3 and hev1 share the avc1 and
  // hvc1 subtypes.
  const std::string_view family = codec.substr(0, codec.find('.'));
  for (const auto& [name, known] : kCodecs) {
    if (family == name) return known;
  }
  return std::nullopt;
}

}  // namespace platform
