#include "platform/Dispatch/DispatchWorkerPool.h"

#include <algorithm>
#include <thread>

namespace platform {
namespace {
thread_local bool onWorkerThread = false;
}

bool isDispatchWorkerThread() { return onWorkerThread; }

DispatchWorkerPool::DispatchWorkerPool()
    : maxRunnableThreads_(std::max(8, 2 * static_cast<int>(std::thread::hardware_concurrency()))) {}

DispatchWorkerPool& DispatchWorkerPool::shared() {
  // Never destroyed: worker threads may still be serving while the process exits.
  static auto* pool = new DispatchWorkerPool();
  return *pool;
}

bool DispatchWorkerPool::needsThreadLocked() const {
  return idleThreads_ < static_cast<int>(tasks_.size()) && threads_ - blockedThreads_ < maxRunnableThreads_;
}

void DispatchWorkerPool::startThread() {
  std::thread([this] {
    onWorkerThread = true;
    serve();
  }).detach();
}

void DispatchWorkerPool::submit(std::function<void()> work) {
  bool needThread;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(work));
    needThread = needsThreadLocked();
    if (needThread) ++threads_;
  }
  if (needThread) startThread();
  available_.notify_one();
}

void DispatchWorkerPool::blockingBegin() {
  bool needThread;
  {
    std::lock_guard lock(mutex_);
    ++blockedThreads_;
    needThread = needsThreadLocked();
    if (needThread) ++threads_;
  }
  if (needThread) startThread();
}

void DispatchWorkerPool::blockingEnd() {
  std::lock_guard lock(mutex_);
  --blockedThreads_;
}

void DispatchWorkerPool::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idleThreads_;
    available_.wait(lock, [this] { return !tasks_.empty(); });
    --idleThreads_;
    auto work = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
  }
}

}  // namespace platform
