/*
 * Holds a list of work that the thread calling run, runUntil or runPending serves one item at a
 * time, with the lock released while each item runs. stop() sets a flag that run() consumes.
 */
#include "platform/Dispatch/RunLoop.h"

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

RunLoop& RunLoop::main() {
  static auto* loop = new RunLoop();
  return *loop;
}

void RunLoop::enqueue(Work work) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
  }
  changed_.notify_all();
}

void RunLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  changed_.notify_all();
}

bool RunLoop::serveOne(std::chrono::steady_clock::duration timeout) {
  Work work;
  {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return !pending_.empty() || stopRequested_; })) return false;
    // Woken by stop with nothing queued, so it answers that nothing ran.
    if (pending_.empty()) return false;
    work = std::move(pending_.front());
    pending_.pop_front();
  }
  work();
  return true;
}

void RunLoop::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopRequested_) {
        // Cleared so that a later run() serves work again instead of returning at once.
        stopRequested_ = false;
        return;
      }
    }
    serveOne(std::chrono::milliseconds(100));
  }
}

bool RunLoop::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Wake at least every few milliseconds: the condition may turn true through another thread.
    serveOne(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(2)));
  }
  return true;
}

void RunLoop::runPending() {
  // A zero timeout ends the loop the first time the queue is found empty.
  while (serveOne(std::chrono::steady_clock::duration::zero())) {
  }
}

}  // namespace platform
