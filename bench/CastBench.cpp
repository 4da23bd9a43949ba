/*
 * Measures the Cast sender path with Google Benchmark in three ways: a script-driven command round
 * trip against a simulated receiver on loopback, the time to start a session as the device profile
 * lists more receivers, and the decoding of framed media-status messages. Both session benchmarks
 * start a simulated receiver and reset the shared CastContext before and after. They then drive
 * the script host in a fixed order: listeners, then configure, then the device-list event,
 * startSession and SESSION_STARTED. sessionStartMilliseconds answers -1 when the receiver cannot
 * start or no session starts, and the growth benchmark turns that into a skip.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/LatencyCounters.h"
#include "cast_bridge/RNCastReceiverApplicationID.h"
#include "platform/Cast/CastContext.h"
#include "platform/Cast/CastFrameDecoder.h"
#include "platform/Cast/CastMessageCodec.h"
#include "platform/Cast/CastNamespace.h"
#include "platform/Simulation/SimulatedCastReceiver.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/ScriptHostDriver.h"

using namespace std::chrono_literals;

namespace {

// From the script's call of setStreamVolume to its settled promise, after the simulated receiver on
// loopback answered the request. The clock stands still, so the title never plays to its end and
// the receiver takes commands however long the run takes.
void BM_CommandRoundTrip(benchmark::State& state) {
  test_support::ManualClockScope clock;
  // Reset here and again after the receiver stops, so this benchmark begins and ends with the
  // shared context in the same reset state.
  platform::CastContext::resetSharedInstance();
  platform::SimulatedCastReceiver::Configuration configuration;
  configuration.applicationIDs = cast_bridge::RNCastReceiverApplicationID::all();
  auto started = platform::SimulatedCastReceiver::start(configuration);
  if (!started) {
    state.SkipWithError("the simulated receiver cannot listen");
    return;
  }
  auto receiver = *started;
  {
    test_support::ScriptHostDriver driver;
    driver.addListener("RNCastSender", "SESSION_STARTED");
    driver.addListener("RNCastSender", "AVAILABLE_DEVICES_CHANGED");
    driver.call("RNCastSender", "configure");
    // The && chain stops at the first failing step, so no later call runs. It ends only once the
    // receiver reports PLAYING, so every timed volume command reaches a playing title.
    bool ready = driver.waitForEvents("AVAILABLE_DEVICES_CHANGED", 1) &&
                 driver.callAndWait("RNCastSender", "startSession", {"simulated-receiver"})->isResolved() &&
                 driver.waitForEvents("SESSION_STARTED", 1) &&
                 driver.callAndWait("RNCastSender", "sendCustomMessage",
                                    {R"({"type":"LOAD","items":[{"contentId":"file://)" VELTARO_SOURCE_DIR
                                     R"(/tests/fixtures/hls/clear/master.m3u8"}]})"})
                     ->isResolved() &&
                 test_support::pumpUntil([&] { return receiver->snapshot().playerState == "PLAYING"; });
    if (!ready) {
      state.SkipWithError("no session with the simulated receiver");
    } else {
      std::vector<std::chrono::nanoseconds> latencies;
      double volume = 0;
      for (auto _ : state) {
        // Starting from 0, this yields 0.125, 0.25, …, 1.0, then 0 again: a cycle of nine values.
        // Each call asks for a volume different from the one before. 0.125 is exact in binary, so
        // the >= 1 test lands exactly on 1.0.
        volume = volume >= 1 ? 0 : volume + 0.125;
        auto start = std::chrono::steady_clock::now();
        auto call = driver.callAndWait("RNCastSender", "setStreamVolume", {volume});
        // Recorded before the resolution check, so a failing call's time is still in the
        // latencies.
        latencies.push_back(std::chrono::steady_clock::now() - start);
        if (!call->isResolved()) {
          state.SkipWithError("the command did not resolve");
          break;
        }
      }
      bench_support::setLatencyCounters(state, std::move(latencies));
      driver.callAndWait("RNCastSender", "endSession");
    }
  }
  receiver->stop();
  platform::CastContext::resetSharedInstance();
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// From configure to SESSION_STARTED on the simulated receiver with count receivers listed in the
// device profile beside it, the others refusing connections at once; milliseconds.
double sessionStartMilliseconds(int count) {
  platform::CastContext::resetSharedInstance();
  platform::SimulatedCastReceiver::Configuration configuration;
  configuration.applicationIDs = cast_bridge::RNCastReceiverApplicationID::all();
  auto started = platform::SimulatedCastReceiver::start(configuration);
  if (!started) return -1;
  auto receiver = *started;
  double milliseconds = -1;
  {
    test_support::DeviceProfileScope profile([count](platform::DeviceProfile& current) {
      // Starting at 1 makes count the total including the simulated receiver. For example, count
      // 1000 adds 999 listed entries.
      for (int index = 1; index < count; ++index) {
        // Port 1 on loopback: nothing listens there.
        current.castReceivers.push_back(platform::DeviceProfile::CastReceiver{
            "listed-" + std::to_string(index), "Listed TV " + std::to_string(index), "Listed model", "1.0", "127.0.0.1", 1, "", 1});
      }
    });
    test_support::ScriptHostDriver driver;
    driver.addListener("RNCastSender", "SESSION_STARTED");
    driver.addListener("RNCastSender", "AVAILABLE_DEVICES_CHANGED");
    // Timed from before configure, so discovering the listed receivers is part of the figure.
    auto start = std::chrono::steady_clock::now();
    driver.call("RNCastSender", "configure");
    if (driver.waitForEvents("AVAILABLE_DEVICES_CHANGED", 1, 60s) &&
        driver.callAndWait("RNCastSender", "startSession", {"simulated-receiver"})->isResolved() &&
        driver.waitForEvents("SESSION_STARTED", 1, 60s)) {
      milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // Called whether or not the session started, so a partial session is not left open before the
    // receiver stops.
    driver.callAndWait("RNCastSender", "endSession");
  }
  receiver->stop();
  platform::CastContext::resetSharedInstance();
  return milliseconds;
}

// A session started among 10,000 listed receivers, beside the same among 1,000: ten times the
// receivers may cost at most about ten times the time.
void BM_SessionStartAmongListedReceivers(benchmark::State& state) {
  // Measured once, outside the loop. With Iterations(1) the loop also runs once, giving one sample
  // at each size.
  double reference = sessionStartMilliseconds(1000);
  double measured = 0;
  for (auto _ : state) {
    measured = sessionStartMilliseconds(10000);
    if (measured < 0 || reference < 0) {
      state.SkipWithError("no session with the simulated receiver");
      return;
    }
  }
  state.counters["ms_at_10000"] = measured;
  state.counters["ms_at_1000"] = reference;
  // For example, 20 ms at 1,000 and 150 ms at 10,000 give 7.5, within the tenfold bound.
  state.counters["growth_for_10x"] = measured / reference;
}
BENCHMARK(BM_SessionStartAmongListedReceivers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Frames of a typical media status cut from one stream, as a sender's reader sees them.
void BM_FramesDecoded(benchmark::State& state) {
  std::string payload = R"({"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":1,"playerState":"PLAYING",)"
                        R"("currentTime":12.5,"media":{"contentId":"https://cdn.example/title/master.m3u8",)"
                        R"("streamType":"BUFFERED","duration":5400,"tracks":[)";
  for (int track = 1; track <= 8; ++track) {
    // A comma goes before every track but the first, giving a valid JSON array of eight audio
    // tracks.
    if (track > 1) payload += ",";
    payload += R"({"trackId":)" + std::to_string(track) + R"(,"type":"AUDIO","name":"Track","language":"en"})";
  }
  payload += "]}}]}";
  // The frame is encoded once and copied 256 times, so the timed loop measures decoding only.
  auto frame = *platform::CastMessageCodec::encodeFrame(platform::CastWireMessage::text(
      "web-1", platform::CastNamespace::kPlatformSenderId, platform::CastNamespace::kMedia, payload));
  constexpr int kFrames = 256;
  std::string stream;
  for (int i = 0; i < kFrames; ++i) stream += frame;
  for (auto _ : state) {
    // A new decoder each iteration, so no partial frame buffered in the previous pass carries
    // over.
    platform::CastFrameDecoder decoder;
    size_t decoded = 0;
    // Reads arrive in 16 KiB pieces, as the socket hands them over.
    for (size_t at = 0; at < stream.size(); at += 16384) {
      decoder.append(std::string_view(stream).substr(at, 16384), [&](platform::CastWireMessage) { ++decoded; });
    }
    benchmark::DoNotOptimize(decoded);
  }
  // Items are frames: 256 per iteration, matching the callback count in decoded.
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_FramesDecoded);

}  // namespace
