#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// The time source behind delays and timers: the real steady clock in the app, a manual clock in
// tests. Scheduled work is tiny (it hands the real work to a queue) and runs on the clock's thread.
class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using ScheduleId = uint64_t;

  virtual ~Clock() = default;

  // Time since the clock's own epoch.
  Duration now() const;
  // Runs work once the clock reaches deadline; the id cancels it.
  ScheduleId schedule(Duration deadline, std::function<void()> work);
  void cancel(ScheduleId id);

  // The clock that delays and timers use; tests swap in a ManualClock.
  static std::shared_ptr<Clock> shared();
  static void setShared(std::shared_ptr<Clock> clock);

 protected:
  using Key = std::pair<Duration, ScheduleId>;

  virtual Duration currentTime() const = 0;
  // Called after schedule() added work, with mutex_ not held.
  virtual void scheduleChanged() {}

  mutable std::mutex mutex_;  // guards due_ and nextId_; never held while scheduled work runs
  std::condition_variable changed_;
  std::map<Key, std::function<void()>> due_;
  ScheduleId nextId_ = 1;
};

// The real monotonic clock; one background thread runs work as it falls due.
class SteadyClock final : public Clock {
 public:
  SteadyClock();
  ~SteadyClock() override;

 protected:
  Duration currentTime() const override;
  void scheduleChanged() override;

 private:
  void serve();

  bool stopping_ = false;  // guarded by mutex_
  std::thread thread_;
};

// A clock that moves only when told; advance() runs due work in deadline order, on the caller.
class ManualClock final : public Clock {
 public:
  void advance(Duration by);

 protected:
  Duration currentTime() const override;

 private:
  Duration time_{0};  // guarded by mutex_
};

}  // namespace platform
