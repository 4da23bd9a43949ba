#pragma once

#include <deque>
#include <mutex>
#include <utility>

namespace platform {

// Items queued from any thread and delivered one at a time, oldest first, so deliveries never
// overlap and never reorder. Two ways to drive it: callers that deliver on their own thread push and
// then call deliverPending; callers that hand delivery to a queue use pushAndClaim, and schedule one
// deliverClaimed only when it answers true, so a burst of items costs one hop.
template <class Item>
class SerialDelivery {
 public:
  void push(Item item) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(item));
  }

  // Queues item and answers whether the caller now owns delivery: true when no delivery is running
  // or already promised, and the caller must then see to one call of deliverClaimed.
  bool pushAndClaim(Item item) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(item));
    if (delivering_) return false;
    delivering_ = true;
    return true;
  }

  // Calls deliver with each queued item in order, unless another thread is delivering: that thread
  // then delivers these items too. The lock is never held while deliver runs.
  template <class Deliver>
  void deliverPending(Deliver&& deliver) {
    std::unique_lock lock(mutex_);
    if (delivering_) return;
    delivering_ = true;
    deliverAll(lock, deliver);
  }

  // The delivery that a true pushAndClaim promised: every item queued until none is left, then the
  // claim is given up.
  template <class Deliver>
  void deliverClaimed(Deliver&& deliver) {
    std::unique_lock lock(mutex_);
    deliverAll(lock, deliver);
  }

 private:
  // Takes the queued items a batch at a time, so emitters and the deliverer rarely meet on the lock.
  template <class Deliver>
  void deliverAll(std::unique_lock<std::mutex>& lock, Deliver& deliver) {
    // Hands delivery on even if deliver throws, so later items are not stranded.
    struct Release {
      std::unique_lock<std::mutex>& lock;
      bool& delivering;
      ~Release() {
        if (!lock.owns_lock()) lock.lock();
        delivering = false;
      }
    } release{lock, delivering_};
    while (!pending_.empty()) {
      std::deque<Item> batch = std::exchange(pending_, {});
      lock.unlock();
      try {
        for (; !batch.empty(); batch.pop_front()) deliver(batch.front());
      } catch (...) {
        lock.lock();
        pending_.insert(pending_.begin(), std::make_move_iterator(batch.begin() + 1),
                        std::make_move_iterator(batch.end()));
        throw;
      }
      lock.lock();
    }
  }

  std::mutex mutex_;  // guards pending_ and delivering_; never held while an item is delivered
  std::deque<Item> pending_;
  bool delivering_ = false;
};

}  // namespace platform
