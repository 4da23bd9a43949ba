#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TarselAVFoundation/PlayItemStorage.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/UserDefaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TemporaryHome.h"

using platform::Dictionary;
using platform::URL;
using tarsel::PlayItemStorage;

namespace {

constexpr int kSegments = 100;
constexpr size_t kSegmentBytes = 1 << 20;  // about 100 MB in all

// A title of kSegments one-megabyte segments written at run time into a folder of its own.
class GeneratedTitle {
 public:
  GeneratedTitle() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltaro-bench-title-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    std::filesystem::create_directories(root_ / "title");
    std::ofstream(root_ / "title/master.m3u8")
        << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=8000000,CODECS=\"avc1.64001f\"\nvideo.m3u8\n";
    std::ofstream media(root_ / "title/video.m3u8");
    media << "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    std::string bytes(kSegmentBytes, '\0');
    for (int segment = 0; segment < kSegments; ++segment) {
      for (size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<char>((index * 31 + segment) & 0xFF);
      const std::string name = "segment_" + std::to_string(segment) + ".ts";
      std::ofstream(root_ / "title" / name, std::ios::binary) << bytes;
      media << "#EXTINF:4.0,\n" << name << "\n";
      files_.push_back("title/" + name);
    }
    media << "#EXT-X-ENDLIST\n";
  }
  ~GeneratedTitle() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::filesystem::path& root() const { return root_; }
  const std::vector<std::string>& segmentPaths() const { return files_; }
  static double megabytes() { return double(kSegments) * double(kSegmentBytes) / 1e6; }

 private:
  std::filesystem::path root_;
  std::vector<std::string> files_;
};

// Seconds curl takes to fetch every segment, several at a time as the downloader does, saving each
// to a file as the downloader does.
double curlSeconds(const test_support::LoopbackServer& server, const GeneratedTitle& title) {
  const std::filesystem::path saved = title.root() / "saved-by-curl";
  std::filesystem::create_directories(saved);
  std::string command = "curl --silent --fail --parallel --parallel-max 6 --output-dir " + saved.string();
  for (const auto& path : title.segmentPaths()) {
    command += " -o " + std::filesystem::path(path).filename().string() + " " + server.url(path);
  }
  const auto start = std::chrono::steady_clock::now();
  const bool fetched = std::system(command.c_str()) == 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove_all(saved);
  return fetched ? seconds : 0;
}

std::shared_ptr<PlayItemStorage> makeStorage() {
  return PlayItemStorage::make("RNOfflineDownload", nullptr, nullptr, nullptr);
}

// Downloads the title with the download manager; answers the seconds it took, 0 when it failed.
double downloadSeconds(const test_support::LoopbackServer& server) {
  PlayItemStorage::resetProcessState();
  auto storage = makeStorage();
  const std::string uri = server.url("title/master.m3u8");
  const auto start = std::chrono::steady_clock::now();
  bool started = false;
  platform::DispatchQueue::global()->async([&] {
    storage->download(*URL::fromString(uri), std::nullopt, "Benchmark", std::nullopt, [](auto) {});
    started = true;
  });
  const bool done = test_support::pumpUntil(
      [&] { return storage->getStatus(uri) == PlayItemStorage::kDownloaded; }, std::chrono::minutes(5));
  test_support::pumpUntil([&] { return started; });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PlayItemStorage::resetProcessState();
  return done ? seconds : 0;
}

}  // namespace

// Download of a ~100 MB title served on loopback, beside curl fetching the same segments in the same run.
static void BM_DownloadTitleOnLoopback(benchmark::State& state) {
  GeneratedTitle title;
  test_support::LoopbackServer server(title.root());
  server.start();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    test_support::TemporaryHome home;
    const double seconds = downloadSeconds(server);
    if (seconds == 0) {
      state.SkipWithError("the download did not finish");
      return;
    }
    state.SetIterationTime(seconds);
    ours += seconds;
    theirs += curlSeconds(server, title);
  }
  const double iterations = double(state.iterations());
  const double ourRate = GeneratedTitle::megabytes() * iterations / ours;
  state.counters["MB/s"] = ourRate;
  if (theirs > 0) {
    const double curlRate = GeneratedTitle::megabytes() * iterations / theirs;
    state.counters["curl MB/s"] = curlRate;
    state.counters["ratio"] = ourRate / curlRate;
  }
}
BENCHMARK(BM_DownloadTitleOnLoopback)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One status change with 1,000 stored titles while a download reports its progress.
static void BM_StoreChangeWhileDownloading(benchmark::State& state) {
  GeneratedTitle title;
  test_support::LoopbackServer server(title.root());
  server.start();
  test_support::TemporaryHome home;
  Dictionary store;
  for (int stored = 0; stored < 1000; ++stored) {
    store.set("https://cdn.example.com/" + std::to_string(stored) + "/master.m3u8",
              Dictionary{{"status", "DOWNLOADED"}, {"licenses", Dictionary()}, {"retryCounter", 0}});
  }
  platform::UserDefaults::standard()->set("downloadedAssets", std::move(store));
  PlayItemStorage::resetProcessState();
  auto storage = makeStorage();
  const std::string uri = server.url("title/master.m3u8");
  platform::DispatchQueue::global()->async(
      [&] { storage->download(*URL::fromString(uri), std::nullopt, "Benchmark", std::nullopt, [](auto) {}); });
  const std::string changed = "https://cdn.example.com/500/master.m3u8";
  int64_t iteration = 0;
  for (auto _ : state) {
    storage->setStatus(changed, iteration++ % 2 ? PlayItemStorage::kDownloaded : PlayItemStorage::kDownloadPaused);
    state.PauseTiming();
    test_support::pumpPending();  // the download's progress reports land between the changes
    state.ResumeTiming();
  }
  test_support::pumpUntil([&] { return storage->getStatus(uri) == PlayItemStorage::kDownloaded; },
                          std::chrono::minutes(5));
  PlayItemStorage::resetProcessState();
}
BENCHMARK(BM_StoreChangeWhileDownloading)->Iterations(200)->Unit(benchmark::kMicrosecond);
