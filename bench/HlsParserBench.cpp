#include <benchmark/benchmark.h>

#include <string>

#include "platform/AVFoundation/HLS/HlsPlaylistParser.h"

namespace {

// A long on-demand media playlist of protected fMP4 segments, its key rotated every 100 segments.
std::string mediaPlaylistText(int segmentCount) {
  std::string text =
      "#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-TARGETDURATION:7\n#EXT-X-MEDIA-SEQUENCE:0\n"
      "#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-MAP:URI=\"init.mp4\"\n";
  for (int index = 0; index < segmentCount; ++index) {
    if (index % 100 == 0) {
      text += "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://keys.example/key-" + std::to_string(index / 100) +
              "\",KEYFORMAT=\"com.apple.streamingkeydelivery\",KEYFORMATVERSIONS=\"1\"\n";
    }
    text += "#EXTINF:6.006,\nsegments/video_1080p_" + std::to_string(index) + ".m4s\n";
  }
  return text + "#EXT-X-ENDLIST\n";
}

void parseMediaPlaylist(benchmark::State& state) {
  const std::string text = mediaPlaylistText(10000);
  for (auto _ : state) {
    auto playlist = platform::HlsPlaylistParser::parse(text);
    if (!playlist) state.SkipWithError(playlist.error().description().c_str());
    benchmark::DoNotOptimize(playlist);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(parseMediaPlaylist)->Unit(benchmark::kMillisecond);

}  // namespace
