#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/Dispatch/Clock.h"

namespace veltaro {

// Ends a run that does not stop in time, whatever its script is doing: the expiry runs on the
// clock's own thread, so neither a script that never yields nor a blocked main thread holds it up.
class ScriptWatchdog {
 public:
  // Arms the watchdog: expire runs once the limit has passed, unless disarm() came first.
  ScriptWatchdog(std::chrono::nanoseconds limit, std::function<void()> expire);
  ~ScriptWatchdog();
  ScriptWatchdog(const ScriptWatchdog&) = delete;
  ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

  void disarm();

 private:
  std::weak_ptr<platform::Clock> clock_;
  platform::Clock::ScheduleId expiry_;
};

}  // namespace veltaro
