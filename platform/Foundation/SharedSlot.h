#pragma once

#include <memory>
#include <mutex>

namespace platform {

// One object that the process installs and replaces, read from any thread.
template <typename T>
class SharedSlot {
 public:
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  // The object, made first by make when there is none; make runs under the lock, so it is made once.
  template <typename Make>
  std::shared_ptr<T> getOrMake(Make make) {
    std::lock_guard lock(mutex_);
    if (!value_) value_ = make();
    return value_;
  }
  void set(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;  // guards value_; held only to copy, make or replace it
  std::shared_ptr<T> value_;
};

}  // namespace platform
