#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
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

namespace {

// Counts down the items of a burst and wakes the benchmark thread after the last one.
class Countdown {
 public:
  void expect(int64_t items) { left_.store(items); }
  void itemDone() {
    if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) finished_.put(true);
  }
  void wait() { finished_.take(); }

 private:
  std::atomic<int64_t> left_{0};
  bench_support::Handoff<bool> finished_;
};

// A plain queue with one worker thread: a mutex, a deque and a condition variable.
class OneWorkerQueue {
 public:
  OneWorkerQueue() : worker_([this] { serve(); }) {}
  ~OneWorkerQueue() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    available_.notify_one();
    worker_.join();
  }
  void async(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(work));
    }
    available_.notify_one();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      available_.wait(lock, [this] { return stopping_ || !items_.empty(); });
      if (items_.empty()) return;
      auto work = std::move(items_.front());
      items_.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable available_;
  std::deque<std::function<void()>> items_;
  bool stopping_ = false;
  std::thread worker_;
};

constexpr int kTinyItems = 100000;

// Seconds for kTinyItems tiny items submitted to submit from the given number of threads at once,
// until the last has run.
double burstSeconds(int submitters, Countdown& countdown, const std::function<void(std::function<void()>)>& submit) {
  countdown.expect(kTinyItems);
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < submitters; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < kTinyItems; i += submitters) submit([&countdown] { countdown.itemDone(); });
    });
  }
  for (auto& thread : threads) thread.join();
  countdown.wait();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Tiny work items through a global queue from the given number of submitting threads, beside the
// project's serial queue fed by one thread and by as many threads, in alternating bursts of the same run.
// It runs for a quarter of a second even in a brief pass: a single burst was the process's first, with
// the pool's threads still to start.
static void BM_TinyItemsOnAGlobalQueue(benchmark::State& state) {
  const int submitters = static_cast<int>(state.range(0));
  auto global = DispatchQueue::global();
  auto serial = DispatchQueue::make("bench.tiny");
  Countdown countdown;
  double globalSeconds = 0;
  double serialOneSeconds = 0;
  double serialSameSeconds = 0;
  for (auto _ : state) {
    double seconds = burstSeconds(submitters, countdown, [&](auto work) { global->async(std::move(work)); });
    state.SetIterationTime(seconds);
    globalSeconds += seconds;
    serialOneSeconds += burstSeconds(1, countdown, [&](auto work) { serial->async(std::move(work)); });
    serialSameSeconds += burstSeconds(submitters, countdown, [&](auto work) { serial->async(std::move(work)); });
  }
  const double items = double(kTinyItems) * double(state.iterations());
  state.counters["global_per_s"] = items / globalSeconds;
  state.counters["serial_one_submitter_per_s"] = items / serialOneSeconds;
  state.counters["ratio_to_serial_one_submitter"] = serialOneSeconds / globalSeconds;
  state.counters["serial_same_submitters_per_s"] = items / serialSameSeconds;
  state.counters["ratio_to_serial_same_submitters"] = serialSameSeconds / globalSeconds;
  state.SetItemsProcessed(static_cast<int64_t>(items));
}
BENCHMARK(BM_TinyItemsOnAGlobalQueue)->Arg(1)->Arg(8)->MinTime(0.25)->UseManualTime()->Unit(benchmark::kMillisecond);

// The other yardstick: a plain queue with one worker thread, fed by one thread.
static void BM_TinyItemsOnAOneWorkerQueue(benchmark::State& state) {
  OneWorkerQueue queue;
  Countdown countdown;
  for (auto _ : state) {
    state.SetIterationTime(burstSeconds(1, countdown, [&](auto work) { queue.async(std::move(work)); }));
  }
  state.SetItemsProcessed(int64_t{kTinyItems} * state.iterations());
}
BENCHMARK(BM_TinyItemsOnAOneWorkerQueue)->UseManualTime()->Unit(benchmark::kMillisecond);

// Idle workers sleep: processor time the process spends over a tenth of a second with nothing queued,
// after a burst has woken every worker.
static void BM_IdleWorkersSleep(benchmark::State& state) {
  auto global = DispatchQueue::global();
  Countdown countdown;
  double busyFraction = 0;
  for (auto _ : state) {
    burstSeconds(8, countdown, [&](auto work) { global->async(std::move(work)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto cpuBefore = std::clock();
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    double wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    busyFraction = cpuSeconds / wallSeconds;
    state.SetIterationTime(wallSeconds);
  }
  state.counters["idle_cpu_fraction"] = busyFraction;
}
BENCHMARK(BM_IdleWorkersSleep)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
