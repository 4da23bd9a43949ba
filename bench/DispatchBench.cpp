#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/LatencyCounters.h"
#include "platform/Dispatch/DispatchQueue.h"

using platform::DispatchQueue;
using Clock = std::chrono::steady_clock;

// A round trip: work on serial queue a hops to serial queue b and back to a.
static void BM_SerialQueueRoundTrip(benchmark::State& state) {
  auto a = DispatchQueue::make("bench.a");
  auto b = DispatchQueue::make("bench.b");
  bench_support::Handoff<std::chrono::nanoseconds> finished;
  std::vector<std::chrono::nanoseconds> latencies;
  for (auto _ : state) {
    a->async([&] {
      auto start = Clock::now();
      b->async([&, start] { a->async([&, start] { finished.put(Clock::now() - start); }); });
    });
    latencies.push_back(finished.take());
  }
  bench_support::setLatencyCounters(state, std::move(latencies));
}
BENCHMARK(BM_SerialQueueRoundTrip)->UseRealTime();
