#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace bench_support {

// Reports the median and 99th percentile of per-iteration latencies as counters in microseconds.
inline void setLatencyCounters(benchmark::State& state, std::vector<std::chrono::nanoseconds> latencies) {
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double fraction) {
    size_t index = std::min(latencies.size() - 1, static_cast<size_t>(fraction * latencies.size()));
    return std::chrono::duration<double, std::micro>(latencies[index]).count();
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
}

// One value handed from a worker thread to the waiting benchmark thread.
template <class T>
class Handoff {
 public:
  void put(T value) {
    std::lock_guard lock(mutex_);
    value_ = value;
    ready_ = true;
    changed_.notify_one();
  }
  T take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
    ready_ = false;
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  T value_{};
  bool ready_ = false;
};

}  // namespace bench_support
