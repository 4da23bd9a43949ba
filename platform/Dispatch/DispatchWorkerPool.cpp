#include "platform/Dispatch/DispatchWorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

DispatchWorkerPool::DispatchWorkerPool(ThreadStarter starter)
    : maxRunnableThreads_(std::max(8, 2 * static_cast<int>(std::thread::hardware_concurrency()))),
      threadStarter_(std::move(starter)) {
  std::thread([this] { watch(); }).detach();
}

DispatchWorkerPool& DispatchWorkerPool::shared() {
  // Never destroyed: worker threads may still be serving while the process exits.
  static auto* pool = new DispatchWorkerPool([](std::function<void()> body) { std::thread(std::move(body)).detach(); });
  return *pool;
}

DispatchWorkerPool& DispatchWorkerPool::makeForTesting(ThreadStarter starter) {
  return *new DispatchWorkerPool(std::move(starter));
}

bool DispatchWorkerPool::wakeThreadLocked() {
  if (sleepingThreads_ > 0) {
    --sleepingThreads_;
    ++wakeUps_;
    availabilityChangedLocked();
    wake_.notify_one();
    return false;
  }
  if (threads_ - blockedThreads_ >= maxRunnableThreads_) return false;
  ++threads_;
  availabilityChangedLocked();
  return true;
}

void DispatchWorkerPool::startThread() {
  try {
    threadStarter_([this] {
      onWorkerThread = true;
      serve();
    });
  } catch (const std::system_error& failure) {
    threadStartRefused(failure);
  }
}

void DispatchWorkerPool::threadStartRefused(const std::system_error& failure) {
  bool firstRefusal;
  {
    std::lock_guard lock(mutex_);
    --threads_;
    availabilityChangedLocked();
    firstRefusal = !startsRefused_;
    startsRefused_ = true;
    watcherIdle_.store(false);
    watcherWake_.notify_one();
  }
  // The log lives above this layer: the line goes where the system log goes, to standard error.
  if (firstRefusal) {
    std::fprintf(stderr, "DispatchWorkerPool: cannot start a thread (%s); queued work waits for the threads running\n",
                 failure.what());
    std::fflush(stderr);
  }
}

// A submitter that adds to incoming_ then reads threadAvailable_ and watcherIdle_. A thread going to
// sleep or blocking, or the watcher going idle, changes those and then reads incoming_. All of these
// are sequentially consistent, so at least one side sees the other's write: either the submitter
// wakes someone, or the one going to sleep finds the work.
void DispatchWorkerPool::submit(std::function<void()> work, const void* owner) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) {
    moveIncomingLocked();
    tasks_.push_back({std::move(work), owner});
  } else {
    auto* item = new IncomingItem{{std::move(work), owner}, incoming_.load(std::memory_order_relaxed)};
    while (!incoming_.compare_exchange_weak(item->next, item)) {
    }
    if (threadAvailable_.load() && !watcherIdle_.load()) return;
    lock.lock();
  }
  bool startNeeded = false;
  if (!anyThreadAvailableLocked()) {
    startNeeded = wakeThreadLocked();
  } else if (watcherIdle_.load()) {
    // The work waits for threads already busy: the watcher sees whether they come back for it.
    watcherIdle_.store(false);
    watcherWake_.notify_one();
  }
  lock.unlock();
  if (startNeeded) startThread();
}

void DispatchWorkerPool::blockingBegin() {
  bool startNeeded = false;
  {
    std::lock_guard lock(mutex_);
    ++blockedThreads_;
    availabilityChangedLocked();
    const bool workQueued = !tasks_.empty() || incoming_.load() != nullptr;
    if (workQueued && !anyThreadAvailableLocked()) startNeeded = wakeThreadLocked();
  }
  if (startNeeded) startThread();
}

void DispatchWorkerPool::blockingEnd() {
  std::lock_guard lock(mutex_);
  --blockedThreads_;
  availabilityChangedLocked();
}

void DispatchWorkerPool::moveIncomingLocked() {
  // A stale look only leaves the items to the next holder of the lock.
  if (incoming_.load(std::memory_order_relaxed) == nullptr) return;
  IncomingItem* newestFirst = incoming_.exchange(nullptr);
  IncomingItem* oldestFirst = nullptr;
  while (newestFirst != nullptr) {
    IncomingItem* next = newestFirst->next;
    newestFirst->next = oldestFirst;
    oldestFirst = newestFirst;
    newestFirst = next;
  }
  while (oldestFirst != nullptr) {
    std::unique_ptr<IncomingItem> item(oldestFirst);
    oldestFirst = item->next;
    tasks_.push_back(std::move(item->task));
  }
}

void DispatchWorkerPool::serve() {
  std::unique_lock lock(mutex_);
  startsRefused_ = false;
  Worker& worker = *workers_.emplace_back(std::make_unique<Worker>());
  for (;;) {
    if (tasks_.empty()) moveIncomingLocked();
    if (tasks_.empty()) {
      ++sleepingThreads_;
      availabilityChangedLocked();
      if (incoming_.load() != nullptr) {
        // Work came in while going to sleep.
        --sleepingThreads_;
        availabilityChangedLocked();
        continue;
      }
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
    moveIncomingLocked();
    if (tasks_.empty()) {
      watcherIdle_.store(true);
      if (incoming_.load() == nullptr) {
        watcherWake_.wait(lock, [this] { return !watcherIdle_.load(); });
      } else {
        watcherIdle_.store(false);
      }
      continue;
    }
    const uint64_t takenBefore = taken_;
    watcherWake_.wait_for(lock, kWatchTick);
    moveIncomingLocked();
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
