#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

// The threads behind every queue but the main one. It keeps a bounded number of threads running
// and adds one whenever a thread blocks in sync, so a blocked queue never starves the one it waits for.
class DispatchWorkerPool {
 public:
  static DispatchWorkerPool& shared();
  void submit(std::function<void()> work);

  // Bracket a wait of a pool thread (a sync onto another queue).
  void blockingBegin();
  void blockingEnd();

 private:
  DispatchWorkerPool();
  void serve();
  // With mutex_ held: whether a new thread is needed to serve queued work.
  bool needsThreadLocked() const;
  void startThread();

  const int maxRunnableThreads_;
  std::mutex mutex_;  // guards the counters and tasks_; never held while work runs
  std::condition_variable available_;
  std::deque<std::function<void()>> tasks_;
  int threads_ = 0;
  int idleThreads_ = 0;
  int blockedThreads_ = 0;
};

// Whether the calling thread is one of the pool's.
bool isDispatchWorkerThread();

}  // namespace platform
