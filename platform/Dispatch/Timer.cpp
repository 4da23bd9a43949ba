#include "platform/Dispatch/Timer.h"

#include <algorithm>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

std::shared_ptr<Timer> Timer::scheduledTimer(Clock::Duration interval, bool repeats, Block block) {
  auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
  auto clock = Clock::shared();
  timer->scheduleAt(clock->now() + interval);
  return timer;
}

Timer::Timer(Clock::Duration interval, bool repeats, Block block)
    // As on the platform, a non-positive interval becomes 0.1 ms.
    : interval_(std::max(interval, Clock::Duration(std::chrono::microseconds(100)))), repeats_(repeats), block_(std::move(block)) {}

void Timer::scheduleAt(Clock::Duration deadline) {
  std::lock_guard lock(mutex_);
  if (!valid_) return;
  if (!clock_) clock_ = Clock::shared();
  // The scheduled work holds the timer strongly: a scheduled timer lives until it fires or is invalidated.
  // The next firing is scheduled as soon as this one falls due, so one long clock advance fires a
  // repeating timer once per interval.
  scheduleId_ = clock_->schedule(deadline, [self = shared_from_this(), deadline] {
    DispatchQueue::main()->async([self] { self->fire(); });
    if (self->repeats_) self->scheduleAt(deadline + self->interval_);
  });
}

void Timer::fire() {
  if (!valid_) return;
  if (!repeats_) valid_ = false;
  block_(*this);
}

void Timer::invalidate() {
  std::lock_guard lock(mutex_);
  if (!valid_.exchange(false)) return;
  if (clock_) clock_->cancel(scheduleId_);
}

}  // namespace platform
