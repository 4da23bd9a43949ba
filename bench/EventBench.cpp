#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "TarselAVFoundation/Event.h"
#include "bench/LatencyCounters.h"

using platform::QoSClass;
using tarsel::Event;
using Clock = std::chrono::steady_clock;

namespace {

struct LatencyListener {
  bench_support::Handoff<std::chrono::nanoseconds> delivered;
  void onValue(const Clock::time_point& emittedAt) { delivered.put(Clock::now() - emittedAt); }
};

// Handler calls of all listeners; the call that reaches target wakes the benchmark thread.
struct CallCounter {
  std::atomic<int64_t> calls{0};
  std::atomic<int64_t> target{0};
  bench_support::Handoff<bool> done;
};

struct CountingListener {
  CallCounter* counter;
  void onValue(const int&) {
    if (counter->calls.fetch_add(1) + 1 == counter->target.load()) counter->done.put(true);
  }
};

}  // namespace

// From emit on the benchmark thread to the start of the one listener's handler.
static void BM_EventEmitToDelivery(benchmark::State& state) {
  Event<Clock::time_point> event;
  auto listener = std::make_shared<LatencyListener>();
  event.addListener(listener, &LatencyListener::onValue);
  std::vector<std::chrono::nanoseconds> latencies;
  for (auto _ : state) {
    event.emit(Clock::now(), QoSClass::userInteractive);
    latencies.push_back(listener->delivered.take());
  }
  bench_support::setLatencyCounters(state, std::move(latencies));
}
BENCHMARK(BM_EventEmitToDelivery)->UseRealTime();

// Emissions delivered to every listener per second, for a burst of emissions at a time.
static void BM_EventDeliveredEmissions(benchmark::State& state) {
  const int listenerCount = static_cast<int>(state.range(0));
  constexpr int kBurst = 1000;
  Event<int> event;
  CallCounter counter;
  std::vector<std::shared_ptr<CountingListener>> listeners;
  for (int i = 0; i < listenerCount; ++i) {
    listeners.push_back(std::make_shared<CountingListener>(CountingListener{&counter}));
    event.addListener(listeners.back(), &CountingListener::onValue);
  }
  for (auto _ : state) {
    counter.target += int64_t{kBurst} * listenerCount;
    for (int i = 0; i < kBurst; ++i) event.emit(i, QoSClass::userInteractive);
    counter.done.take();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_EventDeliveredEmissions)->Arg(1)->Arg(16)->UseRealTime();

// The reference for the figure above: bare work items per second through the same global queue,
// each doing what one delivery to one listener does (count and wake the benchmark at the end).
static void BM_GlobalQueueDispatches(benchmark::State& state) {
  constexpr int kBurst = 1000;
  CallCounter counter;
  CountingListener listener{&counter};
  auto queue = platform::DispatchQueue::global(QoSClass::userInteractive);
  for (auto _ : state) {
    counter.target += kBurst;
    for (int i = 0; i < kBurst; ++i) queue->async([&listener, i] { listener.onValue(i); });
    counter.done.take();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_GlobalQueueDispatches)->UseRealTime();
