#include "platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Dispatch/DispatchSemaphore.h"
#include "platform/Dispatch/DispatchThread.h"
#include "platform/Dispatch/DispatchWorkerPool.h"
#include "platform/Dispatch/RunLoop.h"

namespace platform {
namespace {

// Taken during static initialisation, which runs on the main thread.
const std::thread::id kMainThreadId = std::this_thread::get_id();

// The queues whose work the calling thread is running, innermost last.
thread_local std::vector<const DispatchQueue*> runningQueues;

// The serving side of a queue with a thread of its own.
struct OwnThread {
  static constexpr auto kIdleCheck = std::chrono::seconds(1);
  std::mutex mutex;
  std::condition_variable wake;
  std::function<void()> drain;  // guarded by mutex; at most one is outstanding, as on the pool
};

// Queues served by a thread of their own, by address. An entry whose queue has gone is stale: its
// thread ends within kIdleCheck, and a new queue at the same address does not match it.
struct OwnThreadRegistry {
  std::mutex mutex;
  std::unordered_map<const DispatchQueue*, std::pair<std::weak_ptr<DispatchQueue>, std::shared_ptr<OwnThread>>> entries;

  std::shared_ptr<OwnThread> find(const DispatchQueue* queue) {
    std::lock_guard lock(mutex);
    auto found = entries.find(queue);
    if (found == entries.end()) return nullptr;
    if (found->second.first.lock().get() != queue) {
      entries.erase(found);
      return nullptr;
    }
    return found->second.second;
  }
};

OwnThreadRegistry& ownThreads() {
  static auto* registry = new OwnThreadRegistry;
  return *registry;
}

}  // namespace

std::shared_ptr<DispatchQueue> makeQueueWithOwnThread(std::string label) {
  auto queue = std::make_shared<DispatchQueue>(std::move(label), DispatchQueue::Kind::serial);
  auto serving = std::make_shared<OwnThread>();
  {
    auto& registry = ownThreads();
    std::lock_guard lock(registry.mutex);
    registry.entries[queue.get()] = {queue, serving};
  }
  std::thread([serving, weakQueue = std::weak_ptr<DispatchQueue>(queue)] {
    for (;;) {
      std::function<void()> drain;
      {
        std::unique_lock lock(serving->mutex);
        serving->wake.wait_for(lock, OwnThread::kIdleCheck, [&] { return serving->drain != nullptr; });
        drain = std::move(serving->drain);
        serving->drain = nullptr;
      }
      if (drain) {
        drain();
      } else if (weakQueue.expired()) {
        return;
      }
    }
  }).detach();
  return queue;
}

namespace {

// Runs a serial queue's drain on its own thread, or else on the worker pool.
void submitDrain(const DispatchQueue* queue, std::function<void()> drain) {
  if (auto serving = ownThreads().find(queue)) {
    {
      std::lock_guard lock(serving->mutex);
      serving->drain = std::move(drain);
    }
    serving->wake.notify_one();
    return;
  }
  DispatchWorkerPool::shared().submit(std::move(drain));
}

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == kMainThreadId; }

std::shared_ptr<DispatchQueue> DispatchQueue::make(std::string label) {
  return std::make_shared<DispatchQueue>(std::move(label), Kind::serial);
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
  if (qos == QoSClass::unspecified) qos = QoSClass::defaultClass;
  return (*queues)[static_cast<size_t>(qos)];
}

DispatchQueue::DispatchQueue(std::string label, Kind kind) : label_(std::move(label)), kind_(kind) {}

bool DispatchQueue::isCurrent() const {
  if (kind_ == Kind::main && isMainThread()) return true;
  return std::find(runningQueues.begin(), runningQueues.end(), this) != runningQueues.end();
}

void DispatchQueue::runMarked(const Work& work) {
  struct Mark {
    explicit Mark(const DispatchQueue* queue) { runningQueues.push_back(queue); }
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
      DispatchWorkerPool::shared().submit([self = shared_from_this(), work = std::move(work)] { self->runMarked(work); });
      return;
    case Kind::serial: {
      bool startDrain;
      {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
        startDrain = !owned_;
        owned_ = true;
      }
      if (startDrain) submitDrain(this, [self = shared_from_this()] { self->drain(); });
      return;
    }
  }
}

void DispatchQueue::drain() {
  for (;;) {
    Work work;
    {
      std::lock_guard lock(mutex_);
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
    runMarked(work);
    return;
  }
  if (isCurrent()) {
    throw std::logic_error("dispatch_sync called on queue already owned by current thread: " + label_);
  }
  if (kind_ == Kind::serial && !ownThreads().find(this)) {
    bool runInline = false;
    {
      std::lock_guard lock(mutex_);
      if (!owned_) owned_ = runInline = true;
    }
    if (runInline) {
      // Idle queue: run on the caller, as the platform does, then hand work queued meanwhile on.
      runMarked(work);
      bool startDrain;
      {
        std::lock_guard lock(mutex_);
        startDrain = !pending_.empty();
        owned_ = startDrain;
      }
      if (startDrain) submitDrain(this, [self = shared_from_this()] { self->drain(); });
      return;
    }
  }
  auto done = std::make_shared<DispatchSemaphore>();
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
