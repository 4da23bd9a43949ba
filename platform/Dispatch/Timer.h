#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Dispatch/Clock.h"

namespace platform {

// A one-shot or repeating timer on the main run loop, driven by the shared clock. The run loop
// keeps a valid timer alive; invalidate() stops it for good.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Block = std::function<void(Timer&)>;

  static std::shared_ptr<Timer> scheduledTimer(Clock::Duration interval, bool repeats, Block block);

  Timer(Clock::Duration interval, bool repeats, Block block);
  void invalidate();
  bool isValid() const { return valid_.load(); }
  Clock::Duration timeInterval() const { return interval_; }

 private:
  void scheduleAt(Clock::Duration deadline);
  void fire();

  const Clock::Duration interval_;
  const bool repeats_;
  const Block block_;
  std::atomic<bool> valid_{true};
  std::mutex mutex_;  // guards clock_ and scheduleId_
  std::shared_ptr<Clock> clock_;
  Clock::ScheduleId scheduleId_ = 0;
};

}  // namespace platform
