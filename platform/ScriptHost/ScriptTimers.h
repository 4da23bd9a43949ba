#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

// The script's timers, on the shared clock: each firing is handed to the script queue as fire(id).
// Used on the script queue.
class ScriptTimers {
 public:
  // fire is called on queue; it must be safe to call after this object is gone.
  ScriptTimers(std::shared_ptr<DispatchQueue> queue, std::function<void(int64_t id)> fire)
      : queue_(std::move(queue)), fire_(std::move(fire)) {}
  ~ScriptTimers() { cancelAll(); }
  ScriptTimers(const ScriptTimers&) = delete;
  ScriptTimers& operator=(const ScriptTimers&) = delete;

  // Fires id once after milliseconds, or every milliseconds (at least one) when repeats.
  void schedule(int64_t id, double milliseconds, bool repeats);
  void cancel(int64_t id);
  void cancelAll();
  // Whether id is still a timer as its firing reaches the script queue; a one-shot one is done then.
  bool takeFiring(int64_t id);

  struct Timer;

 private:
  const std::shared_ptr<DispatchQueue> queue_;
  const std::function<void(int64_t id)> fire_;
  std::map<int64_t, std::shared_ptr<Timer>> timers_;
};

}  // namespace platform
