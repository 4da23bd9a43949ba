#pragma once

#include <optional>
#include <string_view>

#include "platform/CoreMedia/CMFormatDescription.h"

namespace platform {

// A CODECS entry understood as the media type and media subtype of the format description that
// a track of it has ('avc1', 'hvc1', 'mp4a', 'ac-3', 'ec-3').
struct HlsCodec {
  CMMediaType mediaType = kCMMediaType_Video;
  FourCharCode subtype = 0;

  // The codec of one RFC 6381 codec string ("avc1.64001f", "mp4a.40.2", "ec-3"), or none for a
  // codec this stack does not play.
  static std::optional<HlsCodec> fromCodecString(std::string_view codec);

  bool operator==(const HlsCodec&) const = default;
};

}  // namespace platform
