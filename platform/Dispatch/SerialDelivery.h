#pragma once

#include <deque>
#include <mutex>
#include <utility>

namespace platform {

// Items queued from any thread and delivered one at a time, oldest first: whichever caller finds no
// delivery running delivers everything queued, so deliveries never overlap and never reorder.
template <class Item>
class SerialDelivery {
 public:
  void push(Item item) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(item));
  }

  // Calls deliver with each queued item in order, unless another thread is delivering: that thread
  // then delivers these items too. The lock is never held while deliver runs.
  template <class Deliver>
  void deliverPending(Deliver&& deliver) {
    std::unique_lock lock(mutex_);
    if (delivering_) return;
    delivering_ = true;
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
      Item item = std::move(pending_.front());
      pending_.pop_front();
      lock.unlock();
      deliver(item);
      lock.lock();
    }
  }

 private:
  std::mutex mutex_;  // guards pending_ and delivering_; never held while an item is delivered
  std::deque<Item> pending_;
  bool delivering_ = false;
};

}  // namespace platform
