#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// What a codec carries.
enum class HlsCodecMediaType { kVideo, kAudio };

// A CODECS entry understood as a media type and the four-character media subtype of the format
// description that a track of it has ('avc1', 'hvc1', 'mp4a', 'ac-3', 'ec-3').
struct HlsCodec {
  HlsCodecMediaType mediaType = HlsCodecMediaType::kVideo;
  uint32_t subtype = 0;

  // The codec of one RFC 6381 codec string ("avc1.64001f", "mp4a.40.2", "ec-3"), or none for a
  // codec this stack does not play.
  static std::optional<HlsCodec> fromCodecString(std::string_view codec);

  bool operator==(const HlsCodec&) const = default;
};

// The four-character code of text, first character in the high byte.
constexpr uint32_t hlsFourCharCode(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

}  // namespace platform
