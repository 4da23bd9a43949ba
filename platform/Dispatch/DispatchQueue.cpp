/*
 * Routes work by queue kind: main-queue work goes to the main run loop, global-queue work goes
 * straight to the worker pool tagged with its queue, and serial-queue work goes into a pending
 * list that one drain empties, on the pool or on the queue's own thread. The owned_ flag lets at
 * most one drain or inline sync run a serial queue at a time. A thread-local stack of running
 * queues, kept by runMarked, lets isCurrent catch a sync onto a queue the caller is already
 * running.
 */
#include "platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Dispatch/DispatchSemaphore.h"
#include "platform/Dispatch/DispatchWorkerPool.h"
#include "platform/Dispatch/RunLoop.h"

namespace platform {
namespace {

// Taken during static initialisation, which runs on the main thread.
const std::thread::id kMainThreadId = std::this_thread::get_id();

// The queues whose work the calling thread is running, innermost last.
thread_local std::vector<const DispatchQueue*> runningQueues;

}  // namespace

// The serving side of a queue with a thread of its own.
struct DispatchQueue::OwnThread {
  std::mutex mutex;
  std::condition_variable wake;
  Work drain;  // guarded by mutex; at most one is outstanding, as on the pool
  bool queueGone = false;  // guarded by mutex

  void hand(Work nextDrain) {
    {
      std::lock_guard lock(mutex);
      drain = std::move(nextDrain);
    }
    wake.notify_one();
  }

  void endServing() {
    {
      std::lock_guard lock(mutex);
      queueGone = true;
    }
    wake.notify_one();
  }

  // Runs each drain handed over until the queue has gone.
  void serve() {
    for (;;) {
      Work next;
      {
        std::unique_lock lock(mutex);
        // A drain handed over just before the queue went still runs; the thread ends only once no
        // drain is left.
        wake.wait(lock, [&] { return drain != nullptr || queueGone; });
        if (!drain) return;
        next = std::move(drain);
        drain = nullptr;
      }
      next();
    }
  }
};

bool isMainThread() { return std::this_thread::get_id() == kMainThreadId; }

std::shared_ptr<DispatchQueue> DispatchQueue::make(std::string label) {
  return std::make_shared<DispatchQueue>(std::move(label), Kind::serial);
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeWithOwnThread(std::string label) {
  auto queue = make(std::move(label));
  queue->ownThread_ = std::make_shared<OwnThread>();
  // The thread holds its own reference to the serving state, so that state outlives the queue
  // until endServing lets the loop return.
  std::thread([serving = queue->ownThread_] { serving->serve(); }).detach();
  return queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
  static auto* queue = new std::shared_ptr<DispatchQueue>(
      std::make_shared<DispatchQueue>("com.apple.main-thread", Kind::main));
  return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QoSClass qos) {
  static auto* queues = new std::vector<std::shared_ptr<DispatchQueue>>{
      std::make_shared<DispatchQueue>("com.apple.root.background-qos", Kind::concurrent),
      std::make_shared<DispatchQueue>("com.apple.root.utility-qos", Kind::concurrent),
      std::make_shared<DispatchQueue>("com.apple.root.default-qos", Kind::concurrent),
      std::make_shared<DispatchQueue>("com.apple.root.user-initiated-qos", Kind::concurrent),
      std::make_shared<DispatchQueue>("com.apple.root.user-interactive-qos", Kind::concurrent),
  };
  // The vector follows the enum order, so every class but unspecified indexes its own queue.
  if (qos == QoSClass::unspecified) qos = QoSClass::defaultClass;
  return (*queues)[static_cast<size_t>(qos)];
}

DispatchQueue::DispatchQueue(std::string label, Kind kind) : label_(std::move(label)), kind_(kind) {}

DispatchQueue::~DispatchQueue() {
  if (ownThread_) ownThread_->endServing();
}

bool DispatchQueue::isCurrent() const {
  if (kind_ == Kind::main && isMainThread()) return true;
  if (kind_ == Kind::concurrent && DispatchWorkerPool::currentOwner() == this) return true;
  return std::find(runningQueues.begin(), runningQueues.end(), this) != runningQueues.end();
}

void DispatchQueue::runMarked(const Work& work) {
  struct Mark {
    explicit Mark(const DispatchQueue* queue) { runningQueues.push_back(queue); }
    // Pops in the destructor, so the stack stays correct even when the work throws.
    ~Mark() { runningQueues.pop_back(); }
  } mark(this);
  work();
}

void DispatchQueue::async(Work work) {
  switch (kind_) {
    case Kind::main:
      RunLoop::main().enqueue(std::move(work));
      return;
    case Kind::concurrent:
      // Handed over as it is, with no wrapper to allocate: a global queue lives as long as the process.
      DispatchWorkerPool::shared().submit(std::move(work), this);
      return;
    case Kind::serial: {
      bool idle;
      {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
        // Only the push that finds the queue unowned starts a drain; later pushes are picked up by
        // that drain.
        idle = !owned_;
        owned_ = true;
      }
      if (idle) startDrain();
      return;
    }
  }
}

void DispatchQueue::startDrain() {
  // The captured pointer keeps the queue alive until its pending list is empty.
  Work drainWork = [self = shared_from_this()] { self->drain(); };
  if (ownThread_) {
    ownThread_->hand(std::move(drainWork));
    return;
  }
  DispatchWorkerPool::shared().submit(std::move(drainWork));
}

void DispatchQueue::drain() {
  for (;;) {
    Work work;
    {
      std::lock_guard lock(mutex_);
      // Clearing owned_ under the same lock as the empty check means an async arriving just after
      // sees the queue as idle and starts a new drain.
      if (pending_.empty()) {
        owned_ = false;
        return;
      }
      work = std::move(pending_.front());
      pending_.pop_front();
    }
    runMarked(work);
  }
}

void DispatchQueue::sync(const Work& work) {
  if (kind_ == Kind::concurrent) {
    // A concurrent queue imposes no order, so the work runs on the caller straight away.
    runMarked(work);
    return;
  }
  if (isCurrent()) {
    throw std::logic_error("dispatch_sync called on queue already owned by current thread: " + label_);
  }
  if (kind_ == Kind::serial && !ownThread_) {
    bool runInline = false;
    {
      std::lock_guard lock(mutex_);
      if (!owned_) owned_ = runInline = true;
    }
    if (runInline) {
      // Idle queue: run on the caller, as the platform does, then hand work queued meanwhile on.
      runMarked(work);
      bool queuedMeanwhile;
      {
        std::lock_guard lock(mutex_);
        queuedMeanwhile = !pending_.empty();
        // Work queued during the inline run found owned_ set and started no drain, so ownership
        // passes to the drain started here.
        owned_ = queuedMeanwhile;
      }
      if (queuedMeanwhile) startDrain();
      return;
    }
  }
  auto done = std::make_shared<DispatchSemaphore>();
  // Capturing work by reference is sound because this call waits on done before returning.
  async([&work, done] {
    work();
    done->signal();
  });
  done->wait();
}

void DispatchQueue::asyncAfter(Clock::Duration delay, Work work) {
  auto clock = Clock::shared();
  clock->schedule(clock->now() + delay,
                  [self = shared_from_this(), work = std::move(work)]() mutable { self->async(std::move(work)); });
}

}  // namespace platform
