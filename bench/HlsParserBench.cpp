#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/AVFoundation/HLS/HlsPlaylistParser.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// The reference: a bare memchr split of the text into lines, the least any line reader must do.
size_t splitLinesWithMemchr(const std::string& text) {
  size_t lines = 0;
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    const void* lineBreak = std::memchr(at, '\n', static_cast<size_t>(end - at));
    at = lineBreak ? static_cast<const char*>(lineBreak) + 1 : end;
    ++lines;
  }
  return lines;
}

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Each iteration parses the playlist (the timed part, destroying the result included) and then splits
// the same bytes with memchr, so both figures come from the same moments of a shared machine.
void parseMediaPlaylistBesideMemchr(benchmark::State& state) {
  const std::string text = mediaPlaylistText(10000);
  double parseSeconds = 0;
  double splitSeconds = 0;
  for (auto _ : state) {
    const auto parseStart = Clock::now();
    {
      auto playlist = platform::HlsPlaylistParser::parse(text);
      if (!playlist) state.SkipWithError(playlist.error().description().c_str());
      benchmark::DoNotOptimize(playlist);
    }
    const auto splitStart = Clock::now();
    benchmark::DoNotOptimize(splitLinesWithMemchr(text));
    const auto splitEnd = Clock::now();
    state.SetIterationTime(seconds(splitStart - parseStart));
    parseSeconds += seconds(splitStart - parseStart);
    splitSeconds += seconds(splitEnd - splitStart);
  }
  const double megabytes = static_cast<double>(text.size()) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["MB/s"] = megabytes / parseSeconds;
  state.counters["memchr MB/s"] = megabytes / splitSeconds;
  state.counters["ratio"] = splitSeconds / parseSeconds;
}
BENCHMARK(parseMediaPlaylistBesideMemchr)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
