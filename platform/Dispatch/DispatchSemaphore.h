#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

// A counting semaphore. A wait of a dispatch pool thread lets the pool start another thread, so
// the work that will signal is never starved by the waiter.
class DispatchSemaphore {
 public:
  explicit DispatchSemaphore(long value = 0) : value_(value) {}

  void signal();
  // Blocks until the count is positive, then takes one.
  void wait();

 private:
  std::mutex mutex_;  // guards value_
  std::condition_variable signalled_;
  long value_;
};

}  // namespace platform
