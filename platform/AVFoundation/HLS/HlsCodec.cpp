#include "platform/AVFoundation/HLS/HlsCodec.h"

#include <array>
#include <utility>

namespace platform {

std::optional<HlsCodec> HlsCodec::fromCodecString(std::string_view codec) {
  static constexpr std::array<std::pair<std::string_view, HlsCodec>, 7> kCodecs = {{
      {"avc1", {HlsCodecMediaType::kVideo, hlsFourCharCode("avc1")}},
      {"avc3", {HlsCodecMediaType::kVideo, hlsFourCharCode("avc1")}},
      {"hvc1", {HlsCodecMediaType::kVideo, hlsFourCharCode("hvc1")}},
      {"hev1", {HlsCodecMediaType::kVideo, hlsFourCharCode("hvc1")}},
      {"mp4a", {HlsCodecMediaType::kAudio, hlsFourCharCode("mp4a")}},
      {"ac-3", {HlsCodecMediaType::kAudio, hlsFourCharCode("ac-3")}},
      {"ec-3", {HlsCodecMediaType::kAudio, hlsFourCharCode("ec-3")}},
  }};
  const std::string_view family = codec.substr(0, codec.find('.'));
  for (const auto& [name, known] : kCodecs) {
    if (family == name) return known;
  }
  return std::nullopt;
}

}  // namespace platform
