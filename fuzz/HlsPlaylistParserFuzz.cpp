#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/AVFoundation/HLS/HlsPlaylistParser.h"

// Any bytes must give a playlist or an error, never a crash or an unbounded cost.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto playlist = platform::HlsPlaylistParser::parse(text);
  if (!playlist) {
    (void)playlist.error().description();
  } else if (const auto* media = std::get_if<platform::HlsMediaPlaylist>(&*playlist)) {
    (void)media->totalDuration();
  }
  return 0;
}
