#include "platform/Dispatch/DispatchWorkerPool.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {
namespace {

thread_local bool onWorkerThread = false;
thread_local const void* runningOwner = nullptr;

// How long queued work may wait behind busy threads before another thread is added.
constexpr std::chrono::milliseconds kWatchTick{1};

}  // namespace

bool isDispatchWorkerThread() { return onWorkerThread; }

const void* DispatchWorkerPool::currentOwner() { return runningOwner; }

DispatchWorkerPool::DispatchWorkerPool()
    : maxRunnableThreads_(std::max(8, 2 * static_cast<int>(std::thread::hardware_concurrency()))) {
  std::thread([this] { watch(); }).detach();
}

DispatchWorkerPool& DispatchWorkerPool::shared() {
  // Never destroyed: worker threads may still be serving while the process exits.
  static auto* pool = new DispatchWorkerPool();
  return *pool;
}

bool DispatchWorkerPool::wakeThreadLocked() {
  if (sleepingThreads_ > 0) {
    --sleepingThreads_;
    ++wakeUps_;
    wake_.notify_one();
    return false;
  }
  if (threads_ - blockedThreads_ >= maxRunnableThreads_) return false;
  ++threads_;
  return true;
}

void DispatchWorkerPool::startThread() {
  std::thread([this] {
    onWorkerThread = true;
    serve();
  }).detach();
}

void DispatchWorkerPool::submit(std::function<void()> work, const void* owner) {
  bool startNeeded = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back({std::move(work), owner});
    if (!anyThreadAvailableLocked()) {
      startNeeded = wakeThreadLocked();
    } else if (watcherIdle_) {
      // The work waits for threads already busy: the watcher sees whether they come back for it.
      watcherIdle_ = false;
      watcherWake_.notify_one();
    }
  }
  if (startNeeded) startThread();
}

void DispatchWorkerPool::blockingBegin() {
  bool startNeeded = false;
  {
    std::lock_guard lock(mutex_);
    ++blockedThreads_;
    if (!tasks_.empty() && !anyThreadAvailableLocked()) startNeeded = wakeThreadLocked();
  }
  if (startNeeded) startThread();
}

void DispatchWorkerPool::blockingEnd() {
  std::lock_guard lock(mutex_);
  --blockedThreads_;
}

void DispatchWorkerPool::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (tasks_.empty()) {
      ++sleepingThreads_;
      wake_.wait(lock, [this] { return wakeUps_ > 0; });
      --wakeUps_;
      continue;
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    ++taken_;
    lock.unlock();
    runningOwner = task.owner;
    task.work();
    task.work = nullptr;
    runningOwner = nullptr;
    lock.lock();
  }
}

void DispatchWorkerPool::watch() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (tasks_.empty()) {
      watcherIdle_ = true;
      watcherWake_.wait(lock, [this] { return !watcherIdle_; });
    }
    const uint64_t takenBefore = taken_;
    watcherWake_.wait_for(lock, kWatchTick);
    // Fewer items started during the tick than wait now: the awake threads are busy or blocked.
    if (tasks_.empty() || taken_ - takenBefore >= tasks_.size()) continue;
    if (wakeThreadLocked()) {
      lock.unlock();
      startThread();
      lock.lock();
    }
  }
}

}  // namespace platform
