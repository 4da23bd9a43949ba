#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

// The main run loop: serves the main queue on the thread that runs it.
class RunLoop {
 public:
  using Work = std::function<void()>;

  static RunLoop& main();

  // Serves work until stop() is called.
  void run();
  void stop();
  // Serves work until condition holds or timeout passes; answers whether it held. For tests and
  // for a program that runs for a bounded time.
  bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
  // Serves the work already queued, and what that work queues, until the queue is empty.
  void runPending();

  void enqueue(Work work);

 private:
  RunLoop() = default;
  // Waits up to timeout for one item and runs it; answers whether one ran.
  bool serveOne(std::chrono::steady_clock::duration timeout);

  std::mutex mutex_;  // guards pending_ and stopRequested_; never held while work runs
  std::condition_variable changed_;
  std::deque<Work> pending_;
  bool stopRequested_ = false;
};

}  // namespace platform
