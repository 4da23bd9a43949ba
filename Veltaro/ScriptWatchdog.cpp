/*
 * Schedules expire on the shared clock when constructed and cancels it on disarm or destruction,
 * holding the clock only weakly.
 */
#include "Veltaro/ScriptWatchdog.h"

namespace veltaro {

ScriptWatchdog::ScriptWatchdog(std::chrono::nanoseconds limit, std::function<void()> expire) {
  auto clock = platform::Clock::shared();
  clock_ = clock;
  expiry_ = clock->schedule(clock->now() + limit, std::move(expire));
}

ScriptWatchdog::~ScriptWatchdog() { disarm(); }

void ScriptWatchdog::disarm() {
  if (auto clock = clock_.lock()) clock->cancel(expiry_);
}

}  // namespace veltaro
