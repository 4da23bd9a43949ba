#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/CoreMedia/CMTime.h"
#include "platform/Dispatch/Clock.h"

namespace platform {

// The position of simulated playback: it moves with the shared clock at a rate, stops at the end
// and reports each arrival there. Safe from any thread.
class SimulatedPlayhead {
 public:
  SimulatedPlayhead();
  ~SimulatedPlayhead();
  SimulatedPlayhead(const SimulatedPlayhead&) = delete;
  SimulatedPlayhead& operator=(const SimulatedPlayhead&) = delete;

  // onEnd runs each time advancing reaches the end: on the clock's thread, or on the caller that
  // starts advancing at the end. It may outlive the playhead.
  void setOnEnd(std::function<void()> onEnd);

  CMTime position() const;
  // A numeric end, or a non-numeric one (indefinite) for media that never ends.
  void setEnd(CMTime end);
  // Media seconds per clock second; 0 holds the position.
  void setRate(double rate);
  // Moves to position, kept within [0, end].
  void seek(CMTime position);
  bool isAtEnd() const;

 private:
  using Nanoseconds = Clock::Duration;

  Nanoseconds positionLocked() const;
  // Starts counting from the current position at the current clock time.
  void reanchorLocked();
  // Schedules the end for the current anchor and rate; answers the handler to run now when the
  // end is already reached.
  std::function<void()> rescheduleLocked();

  const std::shared_ptr<Clock> clock_ = Clock::shared();
  mutable std::mutex mutex_;  // guards the fields below; never held while onEnd_ runs
  Nanoseconds anchorPosition_{0};
  Nanoseconds anchorTime_{0};
  double rate_ = 0;
  bool hasEnd_ = false;
  Nanoseconds end_{0};
  Clock::ScheduleId endSchedule_ = 0;
  std::function<void()> onEnd_;
};

}  // namespace platform
