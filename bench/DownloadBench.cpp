#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "TarselAVFoundation/PlayItemStorage.h"
#include "bench/LoopbackFetchReference.h"
#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/AVFoundation/AVAssetDownloadURLSession.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/UserDefaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TemporaryHome.h"

using platform::Array;
using platform::Dictionary;
using platform::PropertyListSerialization;
using platform::URL;
using platform::Value;
using tarsel::PlayItemStorage;

namespace {

// A title of equal segments written at run time into a folder of its own, with one file of all
// their bytes beside it for the wire's speed.
class GeneratedTitle {
 public:
  GeneratedTitle(int segments, size_t segmentBytes) : segments_(segments), segmentBytes_(segmentBytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltaro-bench-title-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    std::filesystem::create_directories(root_ / "title");
    std::ofstream(root_ / "title/master.m3u8")
        << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=8000000,CODECS=\"avc1.64001f\"\nvideo.m3u8\n";
    std::ofstream media(root_ / "title/video.m3u8");
    std::ofstream whole(root_ / kWholeFile, std::ios::binary);
    media << "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    std::string bytes(segmentBytes, '\0');
    for (int segment = 0; segment < segments; ++segment) {
      for (size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<char>((index * 31 + segment) & 0xFF);
      const std::string name = "segment_" + std::to_string(segment) + ".ts";
      std::ofstream(root_ / "title" / name, std::ios::binary) << bytes;
      whole << bytes;
      media << "#EXTINF:4.0,\n" << name << "\n";
      files_.push_back("title/" + name);
    }
    media << "#EXT-X-ENDLIST\n";
  }
  ~GeneratedTitle() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  static constexpr char kWholeFile[] = "whole.bin";

  const std::filesystem::path& root() const { return root_; }
  const std::vector<std::string>& segmentPaths() const { return files_; }
  double megabytes() const { return double(segments_) * double(segmentBytes_) / 1e6; }

 private:
  const int segments_;
  const size_t segmentBytes_;
  std::filesystem::path root_;
  std::vector<std::string> files_;
};

// What plain libcurl does with the same segments and as many connections as the downloader uses.
bench_support::LoopbackFetchReference::Timing referenceTiming(const test_support::LoopbackServer& server,
                                                              const GeneratedTitle& title) {
  const std::filesystem::path saved = title.root() / "saved-by-reference";
  std::filesystem::create_directories(saved);
  std::vector<bench_support::LoopbackFetchReference::File> files;
  for (const auto& path : title.segmentPaths()) {
    files.push_back({server.url(path), (saved / std::filesystem::path(path).filename()).string()});
  }
  const int connections = static_cast<int>(platform::AVAssetDownloadURLSession::settings().maxConcurrentFetches);
  const auto timing = bench_support::LoopbackFetchReference::fetchAll(files, connections);
  std::filesystem::remove_all(saved);
  return timing;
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
  std::atomic<bool> started = false;
  platform::DispatchQueue::global()->async([&] {
    storage->download(*URL::fromString(uri), std::nullopt, "Benchmark", std::nullopt, [](auto) {});
    started = true;
  });
  const bool done = test_support::pumpUntil(
      [&] { return storage->getStatus(uri) == PlayItemStorage::kDownloaded; }, std::chrono::minutes(5));
  test_support::pumpUntil([&] { return started.load(); });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PlayItemStorage::resetProcessState();
  return done ? seconds : 0;
}

}  // namespace

// Download of a title served on loopback, beside plain libcurl fetching the same segments with as
// many connections (renaming each file into place as the package does; "rename ms" is what that
// took it) and the wire's speed for one fetch of all the bytes, in the same run. Arguments: the
// number of segments and the bytes of each.
static void BM_DownloadTitleOnLoopback(benchmark::State& state) {
  GeneratedTitle title(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
  test_support::LoopbackServer server(title.root());
  server.start();
  double ours = 0, reference = 0, renaming = 0, wire = 0;
  for (auto _ : state) {
    double seconds = 0;
    {
      test_support::TemporaryHome home;
      seconds = downloadSeconds(server);
    }
    const auto timing = referenceTiming(server, title);
    const double wireSeconds = bench_support::LoopbackFetchReference::wireSeconds(server.url(GeneratedTitle::kWholeFile));
    if (seconds == 0 || timing.seconds == 0 || wireSeconds == 0) {
      state.SkipWithError("a download did not finish");
      return;
    }
    state.SetIterationTime(seconds);
    ours += seconds;
    reference += timing.seconds;
    renaming += timing.renameSeconds;
    wire += wireSeconds;
  }
  const double iterations = double(state.iterations());
  const double ourRate = title.megabytes() * iterations / ours;
  const double referenceRate = title.megabytes() * iterations / reference;
  const double wireRate = title.megabytes() * iterations / wire;
  state.counters["MB/s"] = ourRate;
  state.counters["reference MB/s"] = referenceRate;
  state.counters["ratio"] = ourRate / referenceRate;
  state.counters["rename ms"] = renaming * 1000 / iterations;
  state.counters["wire MB/s"] = wireRate;
  state.counters["wire ratio"] = ourRate / wireRate;
}
BENCHMARK(BM_DownloadTitleOnLoopback)
    ->ArgNames({"segments", "bytes"})
    ->Args({2000, 10 << 10})
    ->Args({100, 1 << 20})
    ->Args({20, 20 << 20})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// One status change with 1,000 stored titles while a download reports its progress.
static void BM_StoreChangeWhileDownloading(benchmark::State& state) {
  GeneratedTitle title(100, 1 << 20);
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

namespace {

constexpr char kSessionIdentifier[] = "RNOfflineDownload";

std::string taskRecordsPath() {
  return platform::FileManager::defaultManager().libraryDirectory().path() + "/BackgroundSessions/" +
         kSessionIdentifier + ".plist";
}

size_t taskRecordsBytes(const Array& records) {
  return PropertyListSerialization::data(Value(records), PropertyListSerialization::Format::xml)->size();
}

// Leaves in the home directory what a run killed with tasks unfinished leaves: a record per task,
// each with its package.
void leaveUnfinishedTasks(int tasks) {
  Array records;
  for (int task = 1; task <= tasks; ++task) {
    const std::string url = "https://cdn.example.com/" + std::to_string(task) + "/master.m3u8";
    const auto package = platform::AVAssetDownloadPackage::named("Title " + std::to_string(task));
    if (package.create(*URL::fromString(url))) std::abort();
    records.push_back(Value(Dictionary{{"taskIdentifier", int64_t{task}},
                                       {"url", url},
                                       {"title", "Title " + std::to_string(task)},
                                       {"location", package.relativePath()}}));
  }
  auto& files = platform::FileManager::defaultManager();
  files.createDirectory(files.libraryDirectory().path() + "/BackgroundSessions", true);
  if (files.write(taskRecordsPath(), *PropertyListSerialization::data(Value(records),
                                                                      PropertyListSerialization::Format::xml),
                  true)) {
    std::abort();
  }
  // On disk, as an earlier run leaves them: the launch does not pay for writing them out.
  ::sync();
}

// Seconds from the launch's start-up until every task handed back is cancelled and its record gone
// from disk; 0 when that did not happen.
double cancelRestoredTasksSeconds(int tasks) {
  test_support::TemporaryHome home;
  leaveUnfinishedTasks(tasks);
  PlayItemStorage::resetProcessState();
  auto storage = PlayItemStorage::make(kSessionIdentifier, nullptr, nullptr, nullptr);
  const size_t noRecordBytes = taskRecordsBytes({});
  const auto start = std::chrono::steady_clock::now();
  storage->appStartup();
  const bool done = test_support::pumpUntil(
      [&] {
        std::error_code error;
        return std::filesystem::file_size(taskRecordsPath(), error) == noRecordBytes;
      },
      std::chrono::minutes(5));
  test_support::pumpPending();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PlayItemStorage::resetProcessState();
  return done ? seconds : 0;
}

}  // namespace

// Start-up cancelling the tasks a killed run left, at the number of tasks given and at ten times
// as many, in the same run: the growth stays near ten when the cost per task does not grow.
static void BM_CancelRestoredTasksAtLaunch(benchmark::State& state) {
  const int tasks = static_cast<int>(state.range(0));
  double fewer = 0;
  double more = 0;
  for (auto _ : state) {
    fewer = cancelRestoredTasksSeconds(tasks);
    more = cancelRestoredTasksSeconds(tasks * 10);
    if (fewer == 0 || more == 0) {
      state.SkipWithError("the restored tasks were not all cancelled");
      return;
    }
    state.SetIterationTime(fewer + more);
  }
  state.counters["tasks_ms"] = fewer * 1000;
  state.counters["ten_times_the_tasks_ms"] = more * 1000;
  state.counters["growth"] = more / fewer;
}
BENCHMARK(BM_CancelRestoredTasksAtLaunch)->Arg(500)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
