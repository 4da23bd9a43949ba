/*
 * Times a clear title's Video.load until PLAYING two ways in each iteration: straight through
 * tarsel::Video in C++, then through the script host driver's "RNVideo" calls and recorded events.
 * Both roads load the same manifest from one loopback server. The driver and its view tag are
 * built once and shared by every iteration, while the C++ road makes a fresh Video each time.
 * Iteration time is the bridge road's, and the counters hold each road's median and their ratio.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarselAVFoundation/Video.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/UIKit/UIView.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScriptHostDriver.h"
#include "tests/support/TemporaryHome.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Written by the playback-state listener and read by the run-loop condition that ends the wait.
struct PlayingListener {
  std::atomic<bool> playing = false;
};

// Pumps the main run loop until the condition holds or 5 s pass; false on timeout, which both
// roads turn into nullopt.
bool runUntil(const std::function<bool()>& condition) { return platform::RunLoop::main().runUntil(condition, 5000ms); }

// Video.load of a clear title on loopback to the PLAYING state, in C++ alone.
std::optional<Clock::duration> loadToPlayingInCpp(const std::string& manifestUri) {
  auto video = tarsel::Video::make();
  auto listener = std::make_shared<PlayingListener>();
  video->playbackStateChangedEvent.addListener(listener, [](PlayingListener& l, const tarsel::PlaybackState& s) {
    if (s == tarsel::PlaybackState::playing) l.playing = true;
  });
  // The listener and view are set up before the clock starts, so only load-to-PLAYING is timed.
  video->bindView(std::make_shared<platform::UIView>(platform::CGRect{{0, 0}, {320, 180}}));
  const auto start = Clock::now();
  video->load(manifestUri, std::nullopt, std::nullopt, 0);
  const bool playing = runUntil([&] { return listener->playing.load(); });
  const auto elapsed = Clock::now() - start;
  video->dispose();
  // Runs tasks left on the main loop by dispose here, outside the timed span, so they do not spill
  // into the next measurement.
  platform::RunLoop::main().runPending();
  return playing ? std::optional(elapsed) : std::nullopt;
}

// The script's "RNVideo.load" to "RNVideo.playbackStateChanged" with PLAYING at a listener of the host.
std::optional<Clock::duration> loadToPlayingThroughTheHost(test_support::ScriptHostDriver& driver, int64_t tag,
                                                           const std::string& manifestUri) {
  driver.callAndWait("RNVideo", "playerInitialize");
  driver.callAndWait("RNVideo", "bindView", {tag});
  auto view = driver.host().viewForScriptTag(tag);
  // The bind runs 0.1 s after the call; the player's layer then joins the view.
  const size_t layers = view->layer()->sublayers().size();
  if (!runUntil([&] { return view->layer()->sublayers().size() > layers; })) return std::nullopt;
  // Drops events from earlier iterations, so an old PLAYING cannot end the wait at once.
  driver.clearEvents();
  const auto start = Clock::now();
  // call, not callAndWait: the clock runs until the PLAYING event is recorded, not just until the
  // call returns.
  driver.call("RNVideo", "load", {manifestUri, nullptr, nullptr, 0});
  const bool playing = runUntil([&] {
    for (const auto& event : driver.events("RNVideo.playbackStateChanged")) {
      if (*event.body->find("state") == "PLAYING") return true;
    }
    return false;
  });
  const auto elapsed = Clock::now() - start;
  driver.callAndWait("RNVideo", "dispose");
  platform::RunLoop::main().runPending();
  return playing ? std::optional(elapsed) : std::nullopt;
}

// Both roads in turn, each iteration timed by the bridge's road; the counters give each road's
// median and the ratio of the medians, the cost of crossing the host.
void BM_LoadToPlayingBridgeBesideCpp(benchmark::State& state) {
  test_support::TemporaryHome home;
  test_support::LoopbackServer server;
  server.start();
  const std::string manifestUri = server.url("hls/clear/master.m3u8");
  test_support::ScriptHostDriver driver;
  // Registers for the state events so driver.events can return them.
  driver.addListener("RNVideo", "RNVideo.playbackStateChanged");
  const int64_t tag = driver.host().createView("View", {});
  driver.host().setViewFrame(tag, platform::CGRect{{0, 0}, {320, 180}});
  runUntil([&] { return driver.host().viewForScriptTag(tag) != nullptr; });

  std::vector<std::chrono::nanoseconds> cpp;
  std::vector<std::chrono::nanoseconds> bridge;
  for (auto _ : state) {
    auto cppTime = loadToPlayingInCpp(manifestUri);
    // C++ first, then the bridge, so each pair is measured moments apart.
    auto bridgeTime = loadToPlayingThroughTheHost(driver, tag, manifestUri);
    if (!cppTime || !bridgeTime) {
      state.SkipWithError("a title never reached PLAYING");
      break;
    }
    cpp.push_back(*cppTime);
    bridge.push_back(*bridgeTime);
    // With UseManualTime, the reported iteration time is the bridge road alone.
    state.SetIterationTime(std::chrono::duration<double>(*bridgeTime).count());
  }
  // Nothing is recorded if the first iteration failed; the median would otherwise index an empty
  // vector.
  if (cpp.empty()) return;
  auto median = [](std::vector<std::chrono::nanoseconds> values) {
    std::sort(values.begin(), values.end());
    // Takes the upper middle for even counts: with 20 samples, index 10, the 11th smallest.
    return std::chrono::duration<double, std::micro>(values[values.size() / 2]).count();
  };
  const double cppMedian = median(cpp);
  const double bridgeMedian = median(bridge);
  state.counters["cpp_median_us"] = cppMedian;
  state.counters["bridge_median_us"] = bridgeMedian;
  // For example, 120 ms over 100 ms gives 1.2, the host adding a fifth.
  state.counters["bridge_to_cpp_ratio"] = bridgeMedian / cppMedian;
}
BENCHMARK(BM_LoadToPlayingBridgeBesideCpp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
