/*
 * Measures the real time from Video.load of a clear loopback title to the PLAYING state. Each
 * iteration pauses the clock to build a Video, listener and view, and again to dispose it, so only
 * load and the wait are counted. The server and temporary home are shared by all iterations.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "TarselAVFoundation/Video.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/UIKit/UIView.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TemporaryHome.h"

using namespace std::chrono_literals;

namespace {

// Notes when a video reports PLAYING.
struct PlayingListener {
  std::atomic<bool> playing = false;
};

// Time from Video.load of a clear title on the loopback server to the PLAYING state.
void BM_LoadToPlaying(benchmark::State& state) {
  test_support::TemporaryHome home;
  test_support::LoopbackServer server;
  server.start();
  const std::string manifestUri = server.url("hls/clear/master.m3u8");
  for (auto _ : state) {
    // Setup is excluded from the timing.
    state.PauseTiming();
    auto video = tarsel::Video::make();
    auto listener = std::make_shared<PlayingListener>();
    video->playbackStateChangedEvent.addListener(listener, [](PlayingListener& l, const tarsel::PlaybackState& s) {
      if (s == tarsel::PlaybackState::playing) l.playing = true;
    });
    video->bindView(std::make_shared<platform::UIView>(platform::CGRect{{0, 0}, {320, 180}}));
    state.ResumeTiming();

    video->load(manifestUri, std::nullopt, std::nullopt, 0);
    // Waits at most 5 s; false means PLAYING never came.
    const bool playing = platform::RunLoop::main().runUntil([&] { return listener->playing.load(); }, 5000ms);

    state.PauseTiming();
    video->dispose();
    // Drains work queued by dispose before the next iteration.
    platform::RunLoop::main().runPending();
    state.ResumeTiming();
    // Checked after teardown so a failed video is still disposed.
    if (!playing) {
      state.SkipWithError("the title never reached PLAYING");
      break;
    }
  }
}
BENCHMARK(BM_LoadToPlaying)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
