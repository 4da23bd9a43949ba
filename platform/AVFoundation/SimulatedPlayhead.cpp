/*
 * Tracks the playhead as an anchor position, an anchor clock time and a rate, computing the
 * position on demand rather than ticking. Each change to end, rate or position first reanchors at
 * the current position, then rescheduleLocked replaces the pending end work on the shared clock.
 * When the end is already reached the handler is returned instead and called after the lock is
 * released, so it may call back into the playhead.
 */
#include "platform/AVFoundation/SimulatedPlayhead.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr CMTimeScale kNanosecondTimescale = 1'000'000'000;

Clock::Duration toNanoseconds(const CMTime& time) {
  // Rounds to the nearest nanosecond, e.g. 1.5 s gives 1'500'000'000.
  return Clock::Duration(static_cast<int64_t>(std::llround(time.seconds() * kNanosecondTimescale)));
}

}  // namespace

SimulatedPlayhead::SimulatedPlayhead() { anchorTime_ = clock_->now(); }

SimulatedPlayhead::~SimulatedPlayhead() {
  std::lock_guard lock(mutex_);
  if (endSchedule_) clock_->cancel(endSchedule_);
}

void SimulatedPlayhead::setOnEnd(std::function<void()> onEnd) {
  std::lock_guard lock(mutex_);
  onEnd_ = std::move(onEnd);
}

CMTime SimulatedPlayhead::position() const {
  std::lock_guard lock(mutex_);
  return CMTimeMake(positionLocked().count(), kNanosecondTimescale);
}

bool SimulatedPlayhead::isAtEnd() const {
  std::lock_guard lock(mutex_);
  return hasEnd_ && positionLocked() >= end_;
}

void SimulatedPlayhead::setEnd(CMTime end) {
  std::function<void()> ended;
  {
    std::lock_guard lock(mutex_);
    reanchorLocked();
    hasEnd_ = end.isNumeric();
    // A negative end clamps to 0; a non-numeric end removes the end, and rescheduling then leaves
    // nothing pending.
    end_ = hasEnd_ ? std::max(Nanoseconds(0), toNanoseconds(end)) : Nanoseconds(0);
    // A position past the new end is pulled back to it.
    if (hasEnd_) anchorPosition_ = std::min(anchorPosition_, end_);
    ended = rescheduleLocked();
  }
  if (ended) ended();
}

void SimulatedPlayhead::setRate(double rate) {
  std::function<void()> ended;
  {
    std::lock_guard lock(mutex_);
    // An equal rate returns before reanchoring and leaves the schedule as it is; a negative rate
    // compares unequal but is stored as 0.
    if (rate == rate_) return;
    reanchorLocked();
    rate_ = std::max(rate, 0.0);
    ended = rescheduleLocked();
  }
  if (ended) ended();
}

void SimulatedPlayhead::seek(CMTime position) {
  if (!position.isNumeric()) return;
  std::function<void()> ended;
  {
    std::lock_guard lock(mutex_);
    reanchorLocked();
    anchorPosition_ = std::max(Nanoseconds(0), toNanoseconds(position));
    if (hasEnd_) anchorPosition_ = std::min(anchorPosition_, end_);
    ended = rescheduleLocked();
  }
  if (ended) ended();
}

SimulatedPlayhead::Nanoseconds SimulatedPlayhead::positionLocked() const {
  auto elapsed = clock_->now() - anchorTime_;
  // Example: anchored at 10 s with rate 2, 3 s of clock later gives 16 s, capped at the end.
  auto position = anchorPosition_ + Nanoseconds(static_cast<int64_t>(std::llround(elapsed.count() * rate_)));
  return hasEnd_ ? std::min(position, end_) : position;
}

void SimulatedPlayhead::reanchorLocked() {
  anchorPosition_ = positionLocked();
  anchorTime_ = clock_->now();
}

std::function<void()> SimulatedPlayhead::rescheduleLocked() {
  if (endSchedule_) clock_->cancel(endSchedule_);
  endSchedule_ = 0;
  if (!hasEnd_ || rate_ <= 0 || !onEnd_) return nullptr;
  auto remaining = end_ - anchorPosition_;
  // Already at the end, e.g. after seeking there while playing, the handler is handed back to run
  // now rather than scheduled.
  if (remaining <= Nanoseconds(0)) return onEnd_;
  // Rounding up keeps the work from running before the position reaches the end: 1 s remaining at
  // rate 3 gives 333'333'334 ns, not 333'333'333.
  auto deadline = anchorTime_ + Nanoseconds(static_cast<int64_t>(std::ceil(remaining.count() / rate_)));
  // The work holds its own copy of the handler: it may run after the playhead is gone.
  endSchedule_ = clock_->schedule(deadline, [onEnd = onEnd_] { onEnd(); });
  return nullptr;
}

}  // namespace platform
