#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "TarselAVFoundation/Video.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/UserDefaults.h"
#include "platform/UIKit/UIView.h"

using namespace std::chrono_literals;

namespace {

// Serves tests/fixtures over HTTP on 127.0.0.1, with an empty home directory for the app.
class FixtureServer {
 public:
  FixtureServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltaro-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    home_ = pattern;
    platform::FileManager::defaultManager().setHomeDirectory(home_);
    platform::UserDefaults::resetStandard();

    const auto fixtures = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures";
    if (!server_.set_mount_point("/", fixtures.string())) std::abort();
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) std::abort();
    // Bound and listening already: connections wait in the backlog until the thread accepts them.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  ~FixtureServer() {
    server_.stop();
    thread_.join();
    platform::FileManager::defaultManager().resetHomeDirectory();
    platform::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + path; }

 private:
  std::string home_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Notes when a video reports PLAYING.
struct PlayingListener {
  std::atomic<bool> playing = false;
};

// Time from Video.load of a clear title on the loopback server to the PLAYING state.
void BM_LoadToPlaying(benchmark::State& state) {
  FixtureServer server;
  const std::string manifestUri = server.url("hls/clear/master.m3u8");
  for (auto _ : state) {
    state.PauseTiming();
    auto video = tarsel::Video::make();
    auto listener = std::make_shared<PlayingListener>();
    video->playbackStateChangedEvent.addListener(listener, [](PlayingListener& l, const tarsel::PlaybackState& s) {
      if (s == tarsel::PlaybackState::playing) l.playing = true;
    });
    video->bindView(std::make_shared<platform::UIView>(platform::CGRect{{0, 0}, {320, 180}}));
    state.ResumeTiming();

    video->load(manifestUri, std::nullopt, std::nullopt, 0);
    const bool playing = platform::RunLoop::main().runUntil([&] { return listener->playing.load(); }, 5000ms);

    state.PauseTiming();
    video->dispose();
    platform::RunLoop::main().runPending();
    state.ResumeTiming();
    if (!playing) {
      state.SkipWithError("the title never reached PLAYING");
      break;
    }
  }
}
BENCHMARK(BM_LoadToPlaying)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
