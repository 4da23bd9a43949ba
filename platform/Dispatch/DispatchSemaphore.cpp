/*
 * Counts signals under a mutex; a wait on a worker-pool thread is bracketed as blocking, so the
 * pool may add a thread while it waits.
 */
#include "platform/Dispatch/DispatchSemaphore.h"

#include "platform/Dispatch/DispatchWorkerPool.h"

namespace platform {

void DispatchSemaphore::signal() {
  {
    std::lock_guard lock(mutex_);
    ++value_;
  }
  signalled_.notify_one();
}

void DispatchSemaphore::wait() {
  bool worker = isDispatchWorkerThread();
  if (worker) DispatchWorkerPool::shared().blockingBegin();
  {
    std::unique_lock lock(mutex_);
    signalled_.wait(lock, [this] { return value_ > 0; });
    --value_;
  }
  if (worker) DispatchWorkerPool::shared().blockingEnd();
}

}  // namespace platform
