#include "platform/ScriptHost/ScriptTimers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/Dispatch/Clock.h"

namespace platform {

// A timer, shared with the work scheduled on the clock.
struct ScriptTimers::Timer {
  std::shared_ptr<Clock> clock;
  std::shared_ptr<DispatchQueue> queue;
  std::function<void(int64_t id)> fire;
  int64_t id = 0;
  Clock::Duration interval{0};
  bool repeats = false;
  std::mutex mutex;  // guards scheduleId and cancelled: armed on the clock's thread, cancelled on the script queue
  Clock::ScheduleId scheduleId = 0;
  bool cancelled = false;

  void cancel() {
    Clock::ScheduleId scheduled;
    {
      std::lock_guard lock(mutex);
      cancelled = true;
      scheduled = scheduleId;
    }
    clock->cancel(scheduled);
  }
  bool isCancelled() {
    std::lock_guard lock(mutex);
    return cancelled;
  }
};

namespace {

void armScriptTimer(const std::shared_ptr<ScriptTimers::Timer>& timer, Clock::Duration deadline) {
  auto scheduled = timer->clock->schedule(deadline, [timer, deadline] {
    if (timer->isCancelled()) return;
    timer->queue->async([fire = timer->fire, id = timer->id] { fire(id); });
    // The next firing is due an interval after this one, so a long clock advance fires each in turn.
    if (timer->repeats) armScriptTimer(timer, deadline + timer->interval);
  });
  bool cancelled;
  {
    std::lock_guard lock(timer->mutex);
    timer->scheduleId = scheduled;
    cancelled = timer->cancelled;
  }
  if (cancelled) timer->clock->cancel(scheduled);
}

}  // namespace

void ScriptTimers::schedule(int64_t id, double milliseconds, bool repeats) {
  auto timer = std::make_shared<Timer>();
  timer->clock = Clock::shared();
  timer->queue = queue_;
  timer->fire = fire_;
  timer->id = id;
  timer->repeats = repeats;
  // A repeating timer waits at least a millisecond, so one clock advance cannot spin on it.
  double wait = std::max(std::isfinite(milliseconds) ? milliseconds : 0.0, repeats ? 1.0 : 0.0);
  timer->interval = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double, std::milli>(wait));
  timers_[id] = timer;
  armScriptTimer(timer, timer->clock->now() + timer->interval);
}

void ScriptTimers::cancel(int64_t id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  found->second->cancel();
  timers_.erase(found);
}

void ScriptTimers::cancelAll() {
  for (auto& [id, timer] : timers_) timer->cancel();
  timers_.clear();
}

bool ScriptTimers::takeFiring(int64_t id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return false;
  if (!found->second->repeats) timers_.erase(found);
  return true;
}

}  // namespace platform
