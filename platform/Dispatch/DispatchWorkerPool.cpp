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
  Worker& worker = *workers_.emplace_back(std::make_unique<Worker>());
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
    worker.inWork.store(true, std::memory_order_relaxed);
    runningOwner = task.owner;
    task.work();
    task.work = nullptr;
    runningOwner = nullptr;
    worker.inWork.store(false, std::memory_order_relaxed);
    lock.lock();
  }
}

bool DispatchWorkerPool::threadsBusyInWorkLocked() const {
  const int awake = threads_ - sleepingThreads_;
  int inWork = 0;
  for (const auto& worker : workers_) inWork += worker->inWork.load(std::memory_order_relaxed);
  return 2 * inWork >= awake;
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
    // Fewer items started during the tick than wait now: the awake threads are busy or blocked. When
    // they spend their time taking tiny items rather than running them, another thread would only
    // contend for the lock; when nothing started at all, one is added whatever they do.
    const uint64_t started = taken_ - takenBefore;
    if (tasks_.empty() || started >= tasks_.size()) continue;
    if (started > 0 && !threadsBusyInWorkLocked()) continue;
    if (wakeThreadLocked()) {
      lock.unlock();
      startThread();
      lock.lock();
    }
  }
}

}  // namespace platform
