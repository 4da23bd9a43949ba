#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform {

// The threads behind every queue but the main one. Work is taken in submission order by the awake
// threads; a sleeping thread is woken (or a new one started, up to a bound of runnable threads) when
// no thread is awake to take new work, when a thread blocks in a wait, and when the queued work has
// not kept up for a tick because the awake threads are busy running work. So a burst of small items
// is served by the threads already awake, without a wake per item and without threads that would only
// contend for the lock, and a blocked or long item never starves the work queued behind it. Idle
// threads sleep.
//
// A submitter that finds the pool's lock taken does not wait for it: it adds its work to a list of
// incoming items with a compare-and-swap on one pointer, and whoever next holds the lock moves those
// items, oldest first, ahead of anything added after them. So submitters from many threads do not queue on the lock.
//
// A thread the system refuses to start is logged; the work waits for the threads the pool has, and
// while it waits the watcher tries again each tick, so a pool left with no thread at all gets one.
class DispatchWorkerPool {
 public:
  // Starts a detached thread that runs body; throws std::system_error when the system refuses one.
  using ThreadStarter = std::function<void(std::function<void()> body)>;

  static DispatchWorkerPool& shared();
  // A pool of its own whose threads start through starter, for tests that refuse a start; never destroyed.
  static DispatchWorkerPool& makeForTesting(ThreadStarter starter);
  // Runs work on a pool thread; owner (the queue it belongs to, if any) is what currentOwner answers
  // while it runs.
  void submit(std::function<void()> work, const void* owner = nullptr);
  // The owner given with the work the calling pool thread runs; nullptr elsewhere.
  static const void* currentOwner();

  // Bracket a wait of a pool thread (a sync onto another queue).
  void blockingBegin();
  void blockingEnd();

 private:
  explicit DispatchWorkerPool(ThreadStarter starter);
  void serve();
  // Looks at queued work once a tick while there is any, and adds a thread when it does not move
  // because the threads are busy running work.
  void watch();
  // With mutex_ held: moves the incoming items behind tasks_, oldest first.
  void moveIncomingLocked();
  // With mutex_ held: whether at least half the awake threads are running work rather than taking it.
  bool threadsBusyInWorkLocked() const;
  // With mutex_ held: wakes a sleeping thread, or answers true when the caller must start one.
  bool wakeThreadLocked();
  // With mutex_ held: whether any thread is awake and not blocked, so it will come back for work.
  bool anyThreadAvailableLocked() const { return threads_ - sleepingThreads_ - blockedThreads_ > 0; }
  // With mutex_ held: publishes anyThreadAvailableLocked for submitters, who read it without the lock.
  void availabilityChangedLocked() { threadAvailable_.store(anyThreadAvailableLocked()); }
  void startThread();
  // Gives back the thread counted for a start the system refused, and has the watcher try again.
  void threadStartRefused(const std::system_error& failure);

  // What a pool thread is doing, for the watcher to look at.
  struct alignas(64) Worker {
    std::atomic<bool> inWork{false};
  };

  struct Task {
    std::function<void()> work;
    const void* owner;
  };
  // A task added while another thread held the lock.
  struct IncomingItem {
    Task task;
    IncomingItem* next;
  };

  const int maxRunnableThreads_;
  const ThreadStarter threadStarter_;
  // Newest first. Submitters add to it without the lock; it is emptied only with mutex_ held.
  alignas(64) std::atomic<IncomingItem*> incoming_{nullptr};
  // Both written with mutex_ held and read by submitters without it.
  alignas(64) std::atomic<bool> threadAvailable_{false};
  std::atomic<bool> watcherIdle_{false};  // the watcher waits for work to be queued
  alignas(64) std::mutex mutex_;  // guards what follows; never held while work runs
  std::condition_variable wake_;
  std::condition_variable watcherWake_;
  std::deque<Task> tasks_;
  std::vector<std::unique_ptr<Worker>> workers_;
  int threads_ = 0;
  int sleepingThreads_ = 0;  // waiting for a wake-up, not counting those already handed one
  int wakeUps_ = 0;          // handed to sleeping threads and not yet taken
  int blockedThreads_ = 0;
  uint64_t taken_ = 0;  // items taken so far, to see whether the queued ones move
  bool startsRefused_ = false;  // a start was refused and none has succeeded since: logged once
};

// Whether the calling thread is one of the pool's.
bool isDispatchWorkerThread();

}  // namespace platform
