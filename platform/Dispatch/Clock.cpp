/*
 * Keeps scheduled work in a map ordered by deadline and then id, so work with equal deadlines runs
 * in the order it was scheduled. Each subclass decides how time moves: SteadyClock reads the
 * monotonic clock and runs due work on its own thread, while ManualClock runs it from advance() on
 * the caller. A process-wide slot holds the clock that shared() hands out, and it starts as a
 * SteadyClock.
 */
#include "platform/Dispatch/Clock.h"

namespace platform {
namespace {

std::mutex sharedClockMutex;
std::shared_ptr<Clock>& sharedClockSlot() {
  // Allocated on the heap and never freed, so shared() still works while other statics are being
  // destroyed.
  static auto* slot = new std::shared_ptr<Clock>(std::make_shared<SteadyClock>());
  return *slot;
}

}  // namespace

Clock::Duration Clock::now() const { return currentTime(); }

Clock::ScheduleId Clock::schedule(Duration deadline, std::function<void()> work) {
  ScheduleId id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    due_.emplace(Key{deadline, id}, std::move(work));
  }
  // Called after the lock is released, so the serving thread can wake and recheck the earliest
  // deadline, which may now be this one.
  scheduleChanged();
  return id;
}

void Clock::cancel(ScheduleId id) {
  std::lock_guard lock(mutex_);
  // The id is only the second half of the key, so cancelling scans every entry; an id that has
  // already run or been cancelled matches nothing.
  for (auto it = due_.begin(); it != due_.end(); ++it) {
    if (it->first.second == id) {
      due_.erase(it);
      return;
    }
  }
}

std::shared_ptr<Clock> Clock::shared() {
  std::lock_guard lock(sharedClockMutex);
  return sharedClockSlot();
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(sharedClockMutex);
  sharedClockSlot() = std::move(clock);
}

SteadyClock::SteadyClock() { thread_ = std::thread([this] { serve(); }); }

SteadyClock::~SteadyClock() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

Clock::Duration SteadyClock::currentTime() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::scheduleChanged() { changed_.notify_all(); }

void SteadyClock::serve() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (due_.empty()) {
      changed_.wait(lock);
      continue;
    }
    auto first = due_.begin();
    Duration deadline = first->first.first;
    if (currentTime() < deadline) {
      // Both clocks count from the steady clock's epoch, so the deadline converts directly; a new
      // earlier deadline wakes this wait through scheduleChanged.
      changed_.wait_until(lock, std::chrono::steady_clock::time_point(deadline));
      continue;
    }
    auto work = std::move(first->second);
    due_.erase(first);
    lock.unlock();
    work();
    lock.lock();
  }
}

void ManualClock::advance(Duration by) {
  std::unique_lock lock(mutex_);
  const Duration target = time_ + by;
  while (!due_.empty() && due_.begin()->first.first <= target) {
    auto first = due_.begin();
    // Time jumps to each deadline before its work runs and never moves backwards. For example,
    // from time 10, advance(5) runs work due at 12 with now() reading 12, then leaves the time at
    // 15.
    time_ = std::max(time_, first->first.first);
    auto work = std::move(first->second);
    due_.erase(first);
    lock.unlock();
    work();
    lock.lock();
  }
  time_ = target;
}

Clock::Duration ManualClock::currentTime() const {
  std::lock_guard lock(mutex_);
  return time_;
}

}  // namespace platform
